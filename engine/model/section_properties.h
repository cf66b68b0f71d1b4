#pragma once
// What one sectPr says about its pages: size and margins, how the section starts, its
// columns, page and note numbering, and the header and footer parts it names itself.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/xml_reader.h"

namespace docx {

// Lengths in px (twips / 15).
struct PageSetup {
  double width = 800.0;
  double height = 1130.0;
  std::string orientation = "portrait";
  double margin_top = 70.0, margin_right = 65.0, margin_bottom = 70.0, margin_left = 65.0;
  double header_margin = 36.0, footer_margin = 36.0;
  bool operator==(const PageSetup&) const = default;
};

// pgSz and pgMar over a setup; bad, negative or absurd numbers are ignored.
void apply_page_size(const XmlToken& pg_sz, PageSetup& setup);
void apply_page_margins(const XmlToken& pg_mar, PageSetup& setup);

struct SectionColumn {
  double width = 0.0;  // px
  double space = 0.0;  // px after the column
};

struct SectionColumns {
  std::uint32_t count = 1;
  double space = 48.0;                  // px between columns of equal width
  std::vector<SectionColumn> explicit_widths;  // when the columns are not of equal width
  bool separator = false;               // a rule between the columns
};

// footnotePr or endnotePr: each value absent unless written.
struct NoteNumbering {
  std::optional<std::string> format;   // numFmt
  std::optional<std::uint32_t> start;  // numStart
  std::optional<std::string> restart;  // numRestart: continuous, eachSect, eachPage
};

// The three kinds of header and footer reference, as indices of the arrays below.
enum HeaderFooterType : std::size_t { kDefaultHeaderFooter = 0, kFirstHeaderFooter = 1, kEvenHeaderFooter = 2 };

struct SectionProperties {
  PageSetup page_setup;
  std::string start = "nextPage";  // type: nextPage, continuous, nextColumn, evenPage, oddPage
  SectionColumns columns;
  bool title_page = false;
  std::optional<std::uint32_t> page_number_start;
  std::string page_number_format;  // "" for decimal
  NoteNumbering footnotes, endnotes;
  // Relationship ids of the section's own references, by HeaderFooterType.
  std::array<std::optional<std::string>, 3> header_ids, footer_ids;
};

// Reads a sectPr element's text (from its start tag to its end tag). The former properties
// kept inside a sectPrChange are not the section's and are skipped.
SectionProperties read_section_properties(std::string_view sect_pr);

// The note numbering of a footnotePr or endnotePr element (reader after its start tag),
// up to its end tag.
void read_note_numbering(XmlReader& reader, std::size_t depth, NoteNumbering& into);

}  // namespace docx
