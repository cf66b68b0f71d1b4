#pragma once
// Distributes the body over pages of one size: geometry, paragraphs with spacing, keep and
// widow rules, tables, floating objects, headers and footers with page fields, the page
// background and the watermark.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/display_items.h"
#include "layout/text_measure.h"
#include "model/document_info.h"
#include "model/element_change.h"
#include "model/model_types.h"

namespace docx::layout {

// Data URLs of pictures, looked up by the part that references them and the relationship
// id. Implementations keep each URL built once, so pages share it.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual std::shared_ptr<const std::string> data_url(std::string_view part_name, std::string_view rel_id) = 0;
  // The page background picture, or null.
  virtual std::shared_ptr<const std::string> background_image() { return nullptr; }
};

struct LayoutOptions {
  std::optional<std::string> watermark_text;
  double watermark_opacity = 0.0;
};

struct PageGeometry {
  double width = 0.0, height = 0.0;
  double top = 0.0, bottom = 0.0, left = 0.0, right = 0.0;
  double header_distance = 0.0, footer_distance = 0.0;
  double printable_width = 0.0;
};

PageGeometry page_geometry(const PageSetup& setup);

// What a laid-out page was made of besides its items.
struct PageFrame {
  std::size_t section = 0;    // the section the page starts in
  std::uint32_t number = 1;   // the number its page fields show
  std::size_t type = kDefaultHeaderFooter;  // the header and footer it shows
};

// How the body pass arrived at the top of a page, which is where a later pass can take the
// work up again. Only pages of one-column sections that open without footnotes carried over
// can be taken up, and not those that begin inside a table or inside a paragraph whose lines
// wrap around a float.
struct PageStart {
  bool resumable = false;
  std::size_t element = 0;          // the body element placed first on the page
  std::optional<std::size_t> line;  // a paragraph begun on an earlier page: its first line here
  double previous_space_after = 0.0;
  std::optional<std::string> previous_style;
  bool previous_contextual = false;
  std::size_t section = 0;
  std::size_t sections_ended = 0;
  bool section_starts_page = false;  // as it stood when the page opened
  bool for_room = false;             // opened because the page before ran out of room
  std::vector<NoteMark> endnote_refs;
  bool operator==(const PageStart&) const = default;
};

// Where a page of a layout comes from.
enum class PageOrigin : std::uint8_t {
  laid_out,     // this pass
  kept,         // the layout before, unchanged
  redecorated,  // the layout before, with headers and footers made anew
};

struct DocumentLayout {
  double page_width = 0.0;
  double page_height = 0.0;
  std::vector<DisplayPage> pages;
  std::vector<PageFrame> frames;  // one per page

  // Not part of the display list: what a later layout of the same document reuses.
  std::vector<PageStart> starts;  // one per page
  // Items that headers, footers and the background added to each page: at the front, at the end.
  std::vector<std::pair<std::size_t, std::size_t>> decoration;
  std::vector<PageOrigin> origin;  // one per page
  // Set when the pass stopped early on request: where the next page would start. Its pages'
  // page counts are provisional until a later pass lays out the rest.
  std::optional<PageStart> pending;
};

// The layout before and how the body changed since: pages before the change are kept, the
// pass starts at the last page that can be taken up before it and stops where its pages
// meet the old ones again. `same_frame` says that headers, footers, sections, notes, the
// background and the watermark are those of the layout before. Its pages are moved out.
struct LayoutReuse {
  DocumentLayout* previous = nullptr;
  ElementChange change;
  bool same_frame = false;
};

// A pass may stop once it holds `page_limit` pages, at a page start a later pass can take up
// (none: it lays out the whole document).
struct LayoutLimit {
  std::optional<std::size_t> page_limit;
};

class ParagraphCache;

// Tables beyond these sizes are refused rather than laid out: Word itself stops at 63
// columns, and a forged grid of tens of thousands of columns costs minutes and gigabytes.
inline constexpr std::size_t kMaxTableColumns = 1000;
inline constexpr std::size_t kMaxTableCells = 100000;
// The message refusing the first table of the body, a header or a footer beyond them.
std::optional<std::string> oversized_table_message(const std::vector<BodyElement>& body, const DocumentInfo& info);

// `paragraphs`, when given, lends paragraphs laid out by earlier calls with the same widths.
DocumentLayout layout_document(const std::vector<BodyElement>& body, const DocumentInfo& info,
                               const LayoutOptions& options, Measure& measure, PictureSource& pictures,
                               ParagraphCache* paragraphs = nullptr, LayoutReuse* reuse = nullptr,
                               const LayoutLimit& limit = {});

}  // namespace docx::layout
