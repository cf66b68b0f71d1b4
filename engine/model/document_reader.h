#pragma once
// Reads stories (the body, a header, a footer, a text box) into model records in one
// streaming pass, numbering paragraphs through the ParagraphEnumerator.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/element_change.h"
#include "model/model_types.h"
#include "model/paragraph_enumerator.h"
#include "model/style_sheet.h"
#include "package/package.h"
#include "package/text_diff.h"
#include "result.h"

namespace docx {



// Where an element of a story begins: what a reader that starts there needs to know.
struct ElementStart {
  std::size_t depth = 0;                  // elements open around its start tag
  std::uint32_t paragraphs_before = 0;    // story paragraphs before it
  std::uint32_t tables_before = 0;        // tables before it
  std::shared_ptr<const ListCounters> counters;  // list counters as they stand before it (shared while unchanged)
};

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
  // For re-reading a part of the story: one start per element, the counters after the last,
  // and whether the whole story was read (malformed XML ends it early).
  std::vector<ElementStart> starts;
  std::shared_ptr<const ListCounters> counters_after;
  bool complete = true;

  // The paragraph with this index (body, cell or text box), or null.
  const ParagraphInfo* find_paragraph(std::uint32_t index) const;
  const ParagraphLocation* find_location(std::uint32_t index) const;
};

// A story's elements plus the locations of its numbered paragraphs.
struct Story {
  std::vector<BodyElement> elements;
  std::vector<ParagraphLocation> locations;
  std::vector<ElementStart> starts;  // one per element
  std::shared_ptr<const ListCounters> counters_after;
  bool complete = true;  // no XML error ended it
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

// Reads the elements of xml[begin, end), a run of whole elements of the body's content that
// starts at `start` (its depth, the paragraphs and tables before it and the counters).
// Fails on any XML error in the run and on an overflow; section breaks are not marked.
Result<Story> read_story_run(std::string_view xml, std::size_t begin, std::size_t end, const ElementStart& start,
                             const std::string& part, const StyleSheet& sheet);

// Reads one p element; the source is just after its start tag. Consumes up to its end tag,
// whose end offset becomes source.end (the caller knows source.begin). `text_box_depth`
// counts the text boxes around the paragraph; `table_style` names the style of the table
// holding it, if any.
ParagraphInfo read_paragraph(XmlTokenSource& source, const StyleSheet& sheet, std::uint32_t index,
                             ListCounters& counters, std::size_t text_box_depth = 0,
                             std::string_view table_style = {});
// The paragraphs of a txbxContent element (source just after its start tag), indices 0.
std::vector<ParagraphInfo> read_text_box_content(XmlTokenSource& source, const StyleSheet& sheet,
                                                 std::size_t text_box_depth);

// The body model read from the package's document part, with text-box paragraphs numbered
// from TEXT_BOX_PARAGRAPH_BASE.
Result<DocumentModel> read_document_model(const Package& package, const StyleSheet& sheet);
// Numbers the text boxes' paragraphs of a model whose elements and body locations are read,
// adds their locations and lists the paragraphs by index.
Status finish_document_model(DocumentModel& model, const std::string& part);
// Lists the paragraphs of a model whose paragraphs are numbered (after its elements moved).
void list_paragraphs(DocumentModel& model);
// A copy of a model, for a holder that must keep the original as it is.
DocumentModel copy_document_model(const DocumentModel& model);
// Brings `model`, the model of `old_text`, up to `text`, which differs from it where `diff`
// says, by re-reading only the elements around the bytes that differ; the others stay where
// they are, those after the change renumbered and moved. False when that would not give
// exactly what reading the whole text gives (`model` is then untouched). `change` tells
// which elements were read anew.
bool update_document_model(DocumentModel& model, std::string_view old_text, std::string_view text,
                           const TextDiff& diff, const std::string& part, const StyleSheet& sheet,
                           ElementChange& change);
// The body-level paragraphs of the document part, read afresh (no cell paragraphs; indices
// keep their gaps).
Result<std::vector<ParagraphInfo>> document_paragraphs(const Package& package, const StyleSheet& sheet);

// The character a column break stands for in paragraph texts.
inline constexpr char32_t kColumnBreak = U'\x0E';
// The character a br element stands for: form feed for type "page", kColumnBreak for type
// "column", line feed otherwise.
char32_t break_char(const XmlToken& br);

}  // namespace docx
