#pragma once
// Footnotes and endnotes: the notes parts read as stories, one per note, the document
// settings that number them, and the numbers of the reference marks in the body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/document_reader.h"
#include "model/section_properties.h"
#include "package/package.h"
#include "result.h"

namespace docx {

// One w:footnote or w:endnote. Its paragraphs are numbered in the notes part's own index
// space, in part order (separators included).
struct Note {
  std::string id;
  std::string type;  // "" for a note, else separator, continuationSeparator, continuationNotice
  std::vector<BodyElement> elements;
};

struct NoteStories {
  std::string part_name;
  bool endnotes = false;
  std::vector<Note> notes;  // in part order

  // The note a reference names (never a separator), or null.
  const Note* find(std::string_view id) const;
  // The first note of this type, or null.
  const Note* of_type(std::string_view type) const;
};

// Reads a footnotes or endnotes part.
Result<NoteStories> read_notes(std::string_view xml, const StyleSheet& sheet, std::string part, bool endnotes);

// The document-wide settings this engine reads from the settings part.
struct DocumentSettings {
  bool even_and_odd_headers = false;
  // Space after a paragraph and space before the next add up (compat doNotUseHTMLParagraphAutoSpacing,
  // or a package without a settings part) instead of the larger one standing for both.
  bool paragraph_spacing_adds = false;
  NoteNumbering footnotes, endnotes;
  std::optional<double> default_tab_stop;  // px
  // compat splitPgBreakAndParaMark: the mark after a final page break goes to the next page.
  bool split_page_break_mark = false;
};
DocumentSettings read_document_settings(const Package& package);

// The part the document part relates to with a relationship whose type ends in
// "/" + `type` (settings, footnotes, endnotes), or nothing.
std::optional<std::string> related_document_part(const Package& package, std::string_view type);

// The mark of note number n (from 1) in a numFmt: decimal, roman, letters, chicago symbols.
std::string note_number_text(std::uint32_t n, std::string_view format);

// Gives every reference mark of the body (paragraphs in index order) its number, counting
// footnotes and endnotes apart: settings first, then each section's own numbering; a
// restart of eachSect starts again at every section. `sections` are the body's sectPr
// numberings in order (the k-th applies up to the k-th paragraph that ends a section).
void number_note_marks(const std::vector<ParagraphInfo*>& paragraphs, const DocumentSettings& settings,
                       const std::vector<std::pair<NoteNumbering, NoteNumbering>>& sections);

}  // namespace docx
