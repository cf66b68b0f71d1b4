#pragma once
// The parts a document cannot be shown without, checked when it is opened so that a broken
// one is reported by name instead of showing an empty or partial page.
#include "package/package.h"
#include "result.h"

namespace docx {

// The main part, its relationships, styles, numbering and every header, footer, footnote
// and endnote part the main part relates to must be UTF-8 and well-formed XML. Other parts
// (custom XML, properties, themes) are read leniently later and never stop opening.
Status check_essential_parts(const Package& package);

}  // namespace docx
