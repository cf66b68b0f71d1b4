#pragma once
// Finds a numbered paragraph's element in its part, with the model's reading of it,
// through the shared paragraph enumerator (body, cells and text boxes in the document
// part; headers and footers in the part of their slot; notes in the notes parts).
#include <cstdint>
#include <string>
#include <string_view>

#include "model/model_cache.h"
#include "model/model_types.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

struct LocatedParagraph {
  std::string part;
  PartBytes bytes;       // the part when located, kept as it was (edits write new bytes)
  std::string_view xml;  // its text
  ByteRange range;       // the p element
  ParagraphInfo info;

  std::string_view element() const { return xml.substr(range.begin, range.end - range.begin); }
};

std::string missing_paragraph_message(std::uint32_t index);

// The part that holds a paragraph index: the header or footer part of its slot, the
// footnotes or endnotes part, else the document part. Unknown slots and missing notes
// parts fail with the missing-paragraph message.
Result<std::string> part_of_paragraph(const Package& package, std::uint32_t index);

Result<LocatedParagraph> locate_paragraph(const Package& package, ModelCache& models, std::uint32_t index);

// Replaces the located element by `replacement` and writes the part.
Status replace_located(Package& package, const LocatedParagraph& located, std::string_view replacement);

}  // namespace docx::edit
