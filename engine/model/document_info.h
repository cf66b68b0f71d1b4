#pragma once
// Page setup, header and footer stories with their pictures, and the page background: what
// a page needs besides the body.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/document_reader.h"
#include "model/notes.h"
#include "model/section_properties.h"
#include "package/package.h"
#include "result.h"

namespace docx {

// One header or footer part read as a story; its paragraphs are numbered from
// HEADER_FOOTER_PARAGRAPH_BASE + slot × 65,536.
struct HeaderFooterStory {
  std::string part_name;
  std::uint32_t slot = 0;
  std::vector<BodyElement> elements;
  std::vector<ParagraphLocation> locations;
};

// The text of the first of word/header1…3.xml (or footer1…3) and its first picture.
struct HeaderFooterSummaryPart {
  bool found = false;
  std::string text;
  std::optional<std::string> first_image_data_url;
};

// One body section as its pages show it: its properties and the header and footer stories
// of each type, the section's own or else the previous section's.
struct PageSection {
  SectionProperties properties;
  std::array<std::optional<std::size_t>, 3> headers, footers;  // into DocumentInfo::stories, by HeaderFooterType
};

struct DocumentInfo {
  std::string document_part{kDocumentPart};  // the main part, whose pictures the body names
  PageSetup page_setup;
  std::vector<PageSection> sections;       // the body's sections in order, at least one
  std::vector<HeaderFooterStory> stories;  // every header and footer part a section shows, once
  bool even_and_odd_headers = false;
  bool paragraph_spacing_adds = false;  // see DocumentSettings
  std::optional<NoteStories> footnotes, endnotes;
  std::string background_color = "FFFFFF";
  std::optional<std::string> background_image;  // data URL
  // The last section's stories (inherited ones included); the first-page ones only with
  // its title-page flag.
  std::optional<HeaderFooterStory> default_header, default_footer;
  std::optional<HeaderFooterStory> first_header, first_footer;
  bool title_page = false;
  // "<part name>#<relationship id>" -> data URL, for the header and footer pictures.
  std::map<std::string, std::string> image_data_urls;
  HeaderFooterSummaryPart header_summary, footer_summary;
};

// The last pgSz and pgMar of the text win; bad, negative or absurd numbers are ignored.
PageSetup read_page_setup(std::string_view document_xml);

// The part a relationship target of `source_part` names. When that part does not exist, the
// target is also tried as written from word/, as files with loose targets expect.
std::string part_for_target(const Package& package, std::string_view source_part, std::string_view target);
// The part as "data:<mime>;base64,…", by its extension; nothing when the part is missing.
std::optional<std::string> part_data_url(const Package& package, std::string_view source_part,
                                         std::string_view target);
std::string base64_encode(const Bytes& bytes);

// The sorted header and footer part names directly under word/; a part's slot is its position.
std::vector<std::string> header_footer_parts(const Package& package);

// The span of the last <w:sectPr …>…</w:sectPr> of the text (never sectPrChange or a longer
// name), up to its tracked change when it has one, or nothing.
std::optional<std::string_view> last_section_properties(std::string_view document_xml);

// Reads everything afresh; fails with part_text's message for the document part, or when a
// header or footer overflows its index space.
Result<DocumentInfo> read_document_info_uncached(const Package& package, const StyleSheet& sheet);

}  // namespace docx
