#pragma once
// Internal state of one layout pass: the open page, its floating objects and wrapping
// floats, and the running y. Paragraph placement, tables, pictures and floats are split
// over page_layout.cpp, table_layout.cpp, picture_layout.cpp and float_layout.cpp.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "layout/line_layout.h"
#include "layout/page_layout.h"
#include "layout/paragraph_cache.h"

namespace docx::layout {

struct FloatingObject {
  DisplayItem item;
  std::int64_t z_order = 0;
  std::uint64_t placement = 0;
};

struct FloatRecord {
  double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;  // enlarged by the distances
  double dist_left = 0.0, dist_right = 0.0;
  std::uint32_t paragraph_index = 0;
  std::uint32_t image_index = 0;
  std::vector<std::pair<double, double>> polygon;  // page coordinates, empty without a polygon wrap
  std::string wrap_side;
  bool top_and_bottom = false;
};

// How a story's items are marked: body, header or footer, inside a repeated header row.
struct StoryContext {
  bool header_footer = false;
  std::string_view part_name;
  bool line_metrics = true;
  bool spacing_adds = false;  // the document's paragraph spacings add up (DocumentInfo)
};

// The open box of bordered or shaded paragraphs: its part on the current page.
struct ParagraphBox {
  const ParagraphInfo* paragraph = nullptr;  // the first of the group: borders, fill, indents
  double top = 0.0;                          // where the fill starts
  double rule_top = 0.0;                     // where the side rules start
  std::size_t flow_at = 0;                   // the fill goes here in the flow, behind the text
  double x = 0.0, width = 0.0;               // the column the box stands in
};

// A drop cap's letter, laid out, waiting for the paragraph it stands beside.
struct DropCapLetter {
  LaidOutParagraph laid;
  DropCap cap;
  double width = 0.0;  // of its widest line
};

// Paragraphs that draw a box (borders or shading), and whether two share one.
bool has_box(const ParagraphInfo& paragraph);
bool same_box(const ParagraphInfo& a, const ParagraphInfo& b);

struct PreparedCell {
  const TableCellInfo* cell = nullptr;
  std::uint32_t col = 0;       // position in its row
  std::uint32_t grid_col = 0;
  double x = 0.0, width = 0.0;
  double content_height = 0.0;  // paragraphs plus the top and bottom margins
  double margin_top = 0.0, margin_bottom = 0.0;
  std::vector<LaidOutParagraph> paragraphs;
  CellBorders borders;
  enum class Merge { None, Start, Continue } merge = Merge::None;
  std::uint32_t row_span = 1;
};

struct PreparedRow {
  double height = 0.0;      // with the room merged cells ending in it need on one page
  double own_height = 0.0;  // its own cells' and its height rule's
  bool is_header = false;
  bool exact = false;
  std::vector<PreparedCell> cells;
};

struct PreparedTable {
  const TableInfo* table = nullptr;
  double left = 0.0, right = 0.0;
  std::vector<PreparedRow> rows;
};

// A vertically merged cell being placed: one box per page it reaches, its lines flowing
// from box to box.
struct OpenMergedCell {
  const PreparedCell* cell = nullptr;
  std::size_t row = 0, last_row = 0;
  double start = 0.0;  // top of its box on this page
  bool first_box = true;
  std::size_t next_line = 0;  // content lines placed in earlier boxes
};

// A stretch of one column's flow items that moves as a whole when columns are balanced: a
// line with its label and pictures, or a table row.
struct ColumnUnit {
  std::size_t begin = 0, end = 0;  // flow items
  std::size_t column = 0;
  double top = 0.0, bottom = 0.0;
  double gap = 0.0;  // room above it that it keeps unless it starts a column
};

struct ColumnFrame {
  double x = 0.0, width = 0.0;
};

// What one section gives the pages and columns its body fills.
struct SectionFrame {
  PageGeometry geometry;
  std::vector<ColumnFrame> columns;  // at least one
  bool separator = false;
  // Body top and bottom by the HeaderFooterType of the header and footer a page shows.
  std::array<double, 3> tops{}, bottoms{};
  bool title_page = false;
  std::string start = "nextPage";
  std::optional<std::uint32_t> number_start;
};

// The columns of a section within the geometry's printable width.
std::vector<ColumnFrame> column_frames(const PageGeometry& geometry, const SectionColumns& columns);

class PageBuilder {
 public:
  // A story laid out on its own (a header, a footer): one frame from the geometry whose body
  // starts at `top` and never breaks.
  PageBuilder(const PageGeometry& geometry, Measure& measure, PictureSource& pictures, StoryContext story, double top);
  // The body: the sections' frames, each page numbered and given a header and footer type.
  PageBuilder(std::vector<SectionFrame> frames, bool even_and_odd, Measure& measure, PictureSource& pictures,
              StoryContext story);

  std::string background_color = "#FFFFFF";
  std::optional<WatermarkItem> watermark;
  ParagraphCache* paragraph_cache = nullptr;  // reuse of earlier calls' paragraphs, when given

  // Places the elements; the k-th paragraph that ends a section starts the frame k + 1 after it.
  void place_elements(const std::vector<BodyElement>& elements);

  // Body passes note where each page they open starts (the first one when placing begins).
  bool note_page_starts = false;
  // Asked at every page start that can be taken up: true ends the pass there.
  std::function<bool(std::size_t page_index, const PageStart& start)> stop_at;
  // The next place_elements takes up an earlier pass at `start`, the start of page
  // pages.size(), after that pass's pages and their frames.
  void resume(std::vector<DisplayPage> pages, std::vector<PageFrame> frames, const PageStart& start);
  bool stopped() const { return stopped_; }
  const std::vector<PageStart>& page_starts() const { return starts_; }
  double y() const { return y_; }
  // Closes the open page when it holds anything, or when no page exists yet.
  void finish();
  std::vector<DisplayPage>& pages() { return pages_; }
  const std::vector<PageFrame>& page_frames() const { return page_frames_; }

  // Footnotes go to the bottom of the page that shows their reference, endnotes after the body.
  void set_notes(const NoteStories* footnotes, const NoteStories* endnotes) {
    footnotes_ = footnotes;
    endnotes_ = endnotes;
  }
  // Places the endnotes referenced so far, in the order of their references.
  void place_endnotes();

  // The open page's contents, for stories laid out without pages (headers and footers).
  std::vector<DisplayItem>& flow() { return flow_; }
  std::vector<FloatingObject>& behind() { return behind_; }
  std::vector<FloatingObject>& in_front() { return front_; }

  // Items of a picture (a shape with its text box lines, or an image) at (x, y); nothing when
  // its data is missing.
  std::vector<DisplayItem> picture_items(const ImageRef& image, std::uint32_t paragraph_index, std::uint32_t image_index,
                                         double x, double y);
  // Top-left corner of an anchored object for a paragraph range [a, b] and start y.
  std::pair<double, double> anchor_position(const ImageRef& image, double a, double b, double y0) const;

 private:
  const PageGeometry& geometry() const { return frame().geometry; }
  const SectionFrame& frame() const { return frames_[section_]; }
  double column_x() const { return frame().columns[column_].x; }
  double column_width() const { return frame().columns[column_].width; }
  // At the top of the page or of a column the flow moved into, where the space after the
  // paragraph before is dropped. A section that starts in the middle of a page is not at a top.
  bool at_top() const { return y_ <= column_top_ + 0.01 && (column_ > 0 || column_top_ <= page_top_ + 0.01); }
  // A section begun in the middle of a page starts all its columns where its first content
  // does, below the gap that content keeps.
  void settle_section_top() {
    if (section_top_pending_ && column_ == 0) column_top_ = part_bottom_ = y_;
    section_top_pending_ = false;
  }
  // Height of an empty page of the current section.
  double empty_page() const { return body_bottom_ - frame().tops[kDefaultHeaderFooter]; }
  // Opens a page of the current section, numbered after the last one.
  void open_page();
  // Closes the page and opens the next one.
  void close_page();
  // Closes the page without opening another.
  void emit_page();
  // Moves the flow to the next column, or to the next page from the last column.
  void break_column();
  // The same, because what comes next does not fit: no break the document asks for.
  void break_for_room();
  // Starts the section `next` after the one in place: on a new page, the same page or the
  // next column, as it says.
  void begin_section(std::size_t next);
  // Ends the current section's part of the page: balances its columns when the next section
  // continues on this page, and draws the rules between its columns.
  void end_section_part(bool balance);
  void balance_columns();
  void record_unit(std::size_t begin, double top, double gap);
  // Moves the flow items from `begin` on by the table's shift into another column.
  void shift_from(std::size_t begin);

  // A note laid out for the page bottom: its paragraphs (copies whose own mark shows the
  // note's number) and, per line, the room it takes with its paragraph's spacing.
  struct NoteContent {
    std::deque<ParagraphInfo> paragraphs;
    std::vector<LaidOutParagraph> laid;
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // (paragraph, line)
    std::vector<double> costs;
    // Whether a page may end before each line: widow control keeps two lines of a paragraph
    // together at either side of the break.
    std::vector<bool> breakable;
    // The lines [from, to) of a part that may end its page: `to` itself or the nearest
    // break before it, never fewer than the first lines that may stand alone.
    std::size_t part_end(std::size_t from, std::size_t to) const;
  };
  // Lines [from, to) of a note shown on a page.
  struct PageNote {
    std::shared_ptr<const NoteContent> content;
    std::size_t from = 0, to = 0;
  };
  using NoteList = std::vector<std::shared_ptr<const NoteContent>>;
  // The body stops above the footnotes of its page.
  double bottom() const { return body_bottom_ - notes_height_; }
  std::shared_ptr<const NoteContent> note_content(const NoteStories& notes, const NoteMark& mark);
  // The footnotes the references of a laid-out line name, in order.
  NoteList line_footnotes(const LaidOutParagraph& laid, const Line& line);
  // Room the footnotes of a line take on this page: all of them, and at least (the separator
  // and their first line), or nothing when they must wait for the next page anyway.
  std::pair<double, double> footnote_room(const NoteList& notes, bool page_has_notes);
  // Puts the notes at this page's bottom, as much as fits below y; the rest continues on
  // the next page.
  void add_footnotes(const NoteList& notes);
  // Height of the separator paragraphs of the footnotes or the endnotes part.
  double separator_height(bool continuation, bool endnotes = false);
  void emit_footnotes();
  // At a page's start: the notes continued from the page before.
  void continue_footnotes();
  void note_endnotes(const ParagraphInfo& paragraph);
  // `continue_at`: the paragraph was begun on an earlier page; its lines go on from there.
  void place_paragraph(const ParagraphInfo& paragraph, const std::vector<BodyElement>& elements, std::size_t index,
                       std::optional<std::size_t> continue_at = std::nullopt);
  // A page start for an element placed from its beginning, after the current previous one.
  PageStart fresh_start(std::size_t element) const;
  // Notes the start of the page just opened: whether footnotes were carried onto it, and
  // whether it was to start its section.
  void note_page_start(bool carried_notes, bool starts_section);
  // The room the waiting drop cap takes from the first lines, added to `bands`.
  std::vector<LineBand> beside_drop_cap(std::vector<LineBand> bands) const;
  // Emits the waiting drop cap beside `laid`, whose first line's top is `top`: its last
  // line on the baseline of the last line it stands beside; `dx` moves it with the lines.
  void emit_drop_cap(const LaidOutParagraph& laid, double top, double dx);
  double keep_height(const LaidOutParagraph& laid, const std::vector<BodyElement>& elements, std::size_t index);
  void place_table(const TableInfo& table);
  PreparedTable prepare_table(const TableInfo& table);
  std::vector<double> content_widths(const TableInfo& table);
  // Emits a cell box and, for its first box, its paragraphs from content line `from_line` on.
  void emit_cell(const PreparedTable& table, std::size_t row, const PreparedCell& cell, double y, double height,
                 bool first_box, bool with_metrics, std::size_t from_line = 0);
  void repeat_header_rows(const PreparedTable& table, std::size_t header_rows);
  // Places a row taller than the room left, cutting its cells between lines; the first
  // `header_rows` rows repeat above the part on each next page. Merged cells it starts join
  // `open`, and every open one ends its box at each page end and goes on on the next page.
  void place_split_row(const PreparedTable& table, std::size_t row, std::size_t header_rows,
                       std::vector<OpenMergedCell>& open);
  // Emits an open merged cell's box from its start down to `end` with the lines that fit in
  // it, or with all its lines left when `last`.
  void emit_merged_box(const PreparedTable& table, OpenMergedCell& open, double end, bool last);
  // Whether the room left holds the row's first lines, so it may start here and go on.
  bool row_starts_here(const PreparedTable& table, std::size_t row) const;
  // The height of the row placed at the current y: its own, or more where a merged cell
  // ending in it still has lines to show in this box.
  double placed_row_height(const PreparedTable& table, std::size_t row, const std::vector<OpenMergedCell>& open) const;
  // The room an open merged cell's lines not yet placed take in its box, with its margins.
  double merged_rest(const OpenMergedCell& open) const;
  // Emits one line's text item and inline pictures; `top` is the line box top.
  void emit_line(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, std::size_t line_index, double top,
                 bool with_metrics, const std::optional<std::array<std::uint32_t, 2>>& text_box = std::nullopt);
  // The same, moving the text and runs out of `taken` (that line of `laid`) instead of copying them.
  void emit_line(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, std::size_t line_index, double top,
                 bool with_metrics, const std::optional<std::array<std::uint32_t, 2>>& text_box, Line* taken);
  void emit_label(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, double baseline);
  void place_anchored(const ParagraphInfo& paragraph, double a, double b, double y0);
  // Draws the open box's fill and side rules from its top on this page down to `bottom`.
  void end_box_part(double bottom);
  // Starts the open box's part at the top of the new column or page.
  void reopen_box();
  void register_floats(const ParagraphInfo& paragraph, double a, double b, double y0);
  std::vector<LineBand> exclusions(const LaidOutParagraph& laid, double y) const;
  // Lays out the paragraph's text box content inside a shape's frame.
  void emit_text_box(std::vector<DisplayItem>& out, const ImageRef& image, std::uint32_t paragraph_index,
                     std::uint32_t image_index, double x, double y, bool editable);
  // Lines of stacked paragraphs from y down (cells, text boxes); returns the y after them.
  // Lines before `from_line` (counted over all paragraphs) are skipped and take no room.
  double emit_stacked(std::vector<DisplayItem>& out, const std::vector<LaidOutParagraph>& paragraphs, double y,
                      bool with_metrics, const std::optional<std::array<std::uint32_t, 2>>& text_box,
                      std::size_t from_line = 0, double limit = std::numeric_limits<double>::infinity(),
                      std::size_t* placed_lines = nullptr);
  LaidOutParagraph layout(const ParagraphInfo& paragraph, double x, double width,
                          const std::optional<std::string>& color = std::nullopt,
                          const std::vector<LineBand>& bands = {}) {
    if (paragraph_cache == nullptr || !bands.empty()) return layout_paragraph(paragraph, x, width, color, measure_, bands);
    const std::uint64_t key = paragraph_cache->key(paragraph, x, width, color);
    if (auto kept = paragraph_cache->find(key, paragraph)) return std::move(*kept);
    LaidOutParagraph laid = layout_paragraph(paragraph, x, width, color, measure_, bands);
    paragraph_cache->store(key, laid);
    return laid;
  }

  std::vector<SectionFrame> frames_;
  bool even_and_odd_ = false;
  Measure& measure_;
  PictureSource& pictures_;
  StoryContext story_;
  std::vector<DisplayPage> pages_;
  std::vector<PageFrame> page_frames_;
  std::size_t section_ = 0;         // the section being placed
  std::size_t sections_ended_ = 0;  // paragraphs met that end a section
  bool section_starts_page_ = true; // the next page opened is the section's first
  PageFrame page_;                  // the open page
  double body_bottom_ = std::numeric_limits<double>::infinity();
  std::size_t column_ = 0;
  double page_top_ = 0.0;  // the open page's body top
  double column_top_ = 0.0;
  bool section_top_pending_ = false;  // the section begun on this page has placed nothing yet
  // The open column was reached because the one before ran out of room (not by a break the
  // document asks for): a paragraph at its top leaves out its space before, as Word does.
  bool top_for_room_ = false;
  bool next_for_room_ = false;  // the next column or page opened is reached that way
  double part_bottom_ = 0.0;  // lowest y the section's columns reached on this page
  std::vector<ColumnUnit> units_;
  double table_dx_ = 0.0;  // how far the table being placed moved from the column it was prepared for
  const NoteStories* footnotes_ = nullptr;
  const NoteStories* endnotes_ = nullptr;
  std::map<std::string, std::shared_ptr<const NoteContent>> note_contents_;  // by kind and id, this layout
  std::vector<PageNote> page_notes_, carried_;
  bool notes_continue_ = false;  // the page's notes begin with a continued one
  double notes_height_ = 0.0;    // separator and note lines at the page bottom
  std::optional<double> separator_heights_[4];  // footnotes, continued; endnotes, continued
  std::vector<NoteMark> endnote_refs_;
  std::vector<DisplayItem> flow_;
  std::vector<FloatingObject> behind_, front_;
  std::vector<FloatRecord> floats_;
  std::optional<ParagraphBox> box_;
  std::optional<DropCapLetter> drop_cap_;
  std::uint64_t placements_ = 0;
  double y_ = 0.0;
  double previous_space_after_ = 0.0;
  std::optional<std::string> previous_style_;
  bool previous_contextual_ = false;
  bool placed_since_close_ = false;
  void place_elements_from(const std::vector<BodyElement>& elements);

  const std::vector<BodyElement>* body_ = nullptr;  // the first elements placed
  bool placing_body_ = false;
  std::vector<PageStart> starts_;
  std::optional<PageStart> next_start_;  // set just before a page opens where a later pass can take up
  std::optional<PageStart> resume_from_;
  bool stopped_ = false;
};

}  // namespace docx::layout
