#pragma once
// Reads stories (the body, a header, a footer, a text box) into model records in one
// streaming pass, numbering paragraphs through the ParagraphEnumerator.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"
#include "model/paragraph_enumerator.h"
#include "model/style_sheet.h"
#include "package/package.h"
#include "result.h"

namespace docx {



// The body model: its elements in order, every body and cell paragraph ordered by index,
// and where each numbered paragraph (body, cells, text boxes) lies in its part.
struct DocumentModel {
  DocumentModel() = default;
  DocumentModel(const DocumentModel&) = delete;  // `paragraphs` points into `elements`
  DocumentModel& operator=(const DocumentModel&) = delete;
  DocumentModel(DocumentModel&&) = default;
  DocumentModel& operator=(DocumentModel&&) = default;

  std::vector<BodyElement> elements;
  std::vector<const ParagraphInfo*> paragraphs;  // body and table cells, by index
  std::vector<const ParagraphInfo*> text_box_paragraphs;  // numbered text-box paragraphs, by index
  std::vector<ParagraphLocation> locations;      // body, cells, then text boxes: ascending index

  // The paragraph with this index (body, cell or text box), or null.
  const ParagraphInfo* find_paragraph(std::uint32_t index) const;
  const ParagraphLocation* find_location(std::uint32_t index) const;
};

// A story's elements plus the locations of its numbered paragraphs.
struct Story {
  std::vector<BodyElement> elements;
  std::vector<ParagraphLocation> locations;
};

// Nesting of text boxes inside text boxes that is still read; deeper ones are left empty.
inline constexpr std::size_t kMaxTextBoxDepth = 8;

// Sees each token of the story that is neither a story paragraph nor a table, with the
// number of elements read before it.
using StoryTokenVisitor = std::function<void(const XmlToken&, std::size_t)>;

// Reads the first body, hdr, ftr, footnotes or endnotes of the text. Malformed XML ends the
// story with what was read so far; only an index-space overflow fails.
Result<Story> read_story(std::string_view xml, const StyleSheet& sheet, std::string part = std::string(kDocumentPart),
                         IndexSpace space = IndexSpace::body(), const StoryTokenVisitor& visit = {});

// Reads one p element; the source is just after its start tag. Consumes up to its end tag,
// whose end offset becomes source.end (the caller knows source.begin). `text_box_depth`
// counts the text boxes around the paragraph.
ParagraphInfo read_paragraph(XmlTokenSource& source, const StyleSheet& sheet, std::uint32_t index,
                             ListCounters& counters, std::size_t text_box_depth = 0);
// The paragraphs of a txbxContent element (source just after its start tag), indices 0.
std::vector<ParagraphInfo> read_text_box_content(XmlTokenSource& source, const StyleSheet& sheet,
                                                 std::size_t text_box_depth);

// The body model read from the package's document part, with text-box paragraphs numbered
// from TEXT_BOX_PARAGRAPH_BASE.
Result<DocumentModel> read_document_model(const Package& package, const StyleSheet& sheet);
// The body-level paragraphs of the document part, read afresh (no cell paragraphs; indices
// keep their gaps).
Result<std::vector<ParagraphInfo>> document_paragraphs(const Package& package, const StyleSheet& sheet);

// The character a column break stands for in paragraph texts.
inline constexpr char32_t kColumnBreak = U'\x0E';
// The character a br element stands for: form feed for type "page", kColumnBreak for type
// "column", line feed otherwise.
char32_t break_char(const XmlToken& br);

}  // namespace docx
