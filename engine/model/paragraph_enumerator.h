#pragma once
// The one place that decides which p elements of a story are numbered paragraphs and which
// index each gets. The model reader pulls its tokens through it, and every editing locator
// (paragraph edits, tables, sections, ranges) uses enumerate_paragraphs, so both always
// agree on what paragraph N is.
//
// Rules: counting starts at the first body, hdr, ftr, footnotes or endnotes start tag and
// stops at its end. Every
// p element (start or empty) met outside another paragraph is the next paragraph, in
// document order: body paragraphs, table-cell paragraphs (nested tables included) and
// paragraphs inside content controls and other wrappers alike. Paragraphs inside a
// paragraph (text boxes) are not story paragraphs, nor is the content of a markup
// compatibility Fallback (its Choice is read instead).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"
#include "model/token_source.h"

namespace docx {

// One numbered paragraph: its index, its part and the byte range of its whole p element.
struct ParagraphLocation {
  std::uint32_t index = 0;
  std::string part;
  ByteRange range;
  bool in_table = false;  // inside a tbl of the story
  bool operator==(const ParagraphLocation&) const = default;
};

// How many paragraphs an index space takes before it would run into the next one.
inline constexpr std::uint32_t kBodyParagraphCapacity = TEXT_BOX_PARAGRAPH_BASE;
inline constexpr std::uint32_t kHeaderFooterParagraphCapacity = HEADER_FOOTER_SLOT_SIZE;

struct IndexSpace {
  std::uint32_t first = 0;
  std::uint32_t capacity = kBodyParagraphCapacity;

  static IndexSpace body() { return {}; }
  static IndexSpace header_footer(std::uint32_t slot) {
    return {HEADER_FOOTER_PARAGRAPH_BASE + slot * HEADER_FOOTER_SLOT_SIZE, kHeaderFooterParagraphCapacity};
  }
  static IndexSpace notes(bool endnotes) {
    return {endnotes ? ENDNOTE_PARAGRAPH_BASE : FOOTNOTE_PARAGRAPH_BASE, NOTE_PARAGRAPH_CAPACITY};
  }
};

// The refusal for a story with more paragraphs than its index space holds.
std::string too_many_paragraphs_message(std::string_view part, std::uint32_t capacity);

class ParagraphEnumerator final : public XmlTokenSource {
 public:
  ParagraphEnumerator(std::string_view xml, std::string part, IndexSpace space = IndexSpace::body());
  // Goes through xml[begin, end) only: whole elements of the story's content, `depth`
  // elements deep and outside any table, whose first paragraph is the space's paragraph
  // number `before` (that many paragraphs come earlier in the story).
  ParagraphEnumerator(std::string_view xml, std::size_t begin, std::size_t end, std::size_t depth, std::string part,
                      IndexSpace space, std::uint32_t before);

  // Every token of the story root's content, in order (tokens before the root and after its
  // end are consumed silently; the root's own end tag ends the stream). Fails on XML errors
  // and when the paragraphs overflow the index space.
  Result<const XmlToken*> next() override;

  // After next() gave a p start or empty element that is a story paragraph: its index.
  // Nothing for every other token.
  std::optional<std::uint32_t> paragraph_index() const { return current_index_; }
  // Tables open around the current token (tbl elements of the story, not of text boxes).
  std::size_t table_depth() const { return table_depth_; }
  bool inside_paragraph() const { return paragraph_depth_.has_value(); }

  // Paragraphs whose end tag has passed, in order.
  const std::vector<ParagraphLocation>& locations() const { return locations_; }
  std::vector<ParagraphLocation> take_locations() { return std::move(locations_); }
  std::uint32_t paragraph_count() const { return count_; }
  const std::string& part() const { return part_; }
  // The last failure was an index-space overflow rather than an XML error.
  bool overflowed() const { return overflowed_; }

 private:
  Result<const XmlToken*> fail_overflow();

  XmlReader reader_;
  std::string part_;
  IndexSpace space_;
  bool in_story_ = false;
  bool done_ = false;
  bool overflowed_ = false;
  std::size_t paragraph_begin_ = 0;
  std::size_t root_depth_ = 0;
  std::optional<std::size_t> paragraph_depth_;  // depth of the open story paragraph
  std::optional<std::size_t> fallback_depth_;   // depth of a skipped Fallback
  std::size_t table_depth_ = 0;
  std::optional<std::uint32_t> current_index_;
  std::uint32_t count_ = 0;
  std::vector<ParagraphLocation> locations_;
};

// The story's paragraphs with their indices and byte ranges (no model is built). Malformed
// XML ends the list where the model reader stops too; only an overflow fails.
Result<std::vector<ParagraphLocation>> enumerate_paragraphs(std::string_view xml, std::string part,
                                                            IndexSpace space = IndexSpace::body());

}  // namespace docx
