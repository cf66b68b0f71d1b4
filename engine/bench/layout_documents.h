#pragma once
// Seeded .docx documents for the layout benchmarks: headings, bulleted paragraphs, body
// text, a table every few pages, inline pictures and a header with a PAGE field.
#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace docx::bench {

// About `pages` pages at the default page size.
Result<std::vector<std::uint8_t>> generated_docx(unsigned seed, int pages);

// The body XML of the same document (for edits that splice the document part).
std::string generated_document_xml(unsigned seed, int pages);

}  // namespace docx::bench
