/*
 * Tests the display list from two sides: the exact text of hand-built pages, and the behaviour of
 * whole layouts over repeated calls. A small session fixture keeps the layout state between runs,
 * so the tests can watch stubs, cached widths and fingerprints carry over. Sent lists are split
 * back into page texts to compare them byte for byte. The last tests check that broken
 * measurements leave the JSON valid and that lines cover their paragraphs without gaps on
 * generated documents.
 */
#include "layout/canvas_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "json/json_reader.h"
#include "layout/code_points.h"
#include "layout/display_list_json.h"
#include "layout/layout_test_support.h"

namespace docx::layout {
namespace {

using testing::FixedMeasurer;
using testing::MapPictures;
using testing::paragraph;
using testing::plain_info;

// One item of each kind goes through a single page, so the expected text fixes both the key order
// inside an item and the order of the items, which is the order they were added in.
TEST(DisplayListJson, EveryItemKindWithItsKeysInOrder) {
  DisplayPage page;
  page.page_number = 2;
  page.width = 816;
  page.height = 1056;
  page.margin_left = page.margin_right = 96;
  page.printable_width = 624;
  page.items.emplace_back(WatermarkItem{"COPIA", 408, 528, 0.2, 73.5});
  ImageItem image;
  // The image leaves its paragraph and image indices unset, and the expected text has no such
  // keys. The shape below sets both and they appear, while its unset fill is written as null: the
  // two kinds of missing value are treated differently.
  image.data_url = std::make_shared<const std::string>("data:image/png;base64,AA==");
  image.width = image.height = 10;
  image.is_background = true;
  page.items.emplace_back(image);
  ShapeItem shape;
  shape.geometry = "rect";
  shape.stroke = "#000000";
  shape.paragraph_index = 3;
  shape.image_index = 0;
  shape.anchored = true;
  page.items.emplace_back(shape);
  page.items.emplace_back(LineItem{1, 2, 3, 4, "#CBD5E1", 0.75});
  TableCellItem cell;
  cell.color = "";
  cell.font_size = 12;
  cell.borders.top = BorderInfo{"single", "auto", 0.5, 0};
  page.items.emplace_back(cell);
  TextItem text;
  text.text = "Hola";
  text.font_family = "Arimo, Arial, Helvetica, sans-serif";
  text.align = "left";
  // The run's values appear in the order given, from text to start. The closing false has no key
  // in the expected text.
  text.runs.push_back(TextItemRun{"Hola", true, false, false, "#000000", 16.0, std::nullopt, 30, 96, 0, false});
  // The line covers code points 0 to 4, the length of "Hola", and the pair at the end is written
  // as the array text_box.
  text.line = LineMetrics{0, 4, 96, 0, 96, 720, std::array<std::uint32_t, 2>{7, 1}};
  page.items.emplace_back(text);
  EXPECT_EQ(
      page_json(page),
      R"({"page_number":2,"width":816.0,"height":1056.0,"margin_left":96.0,"margin_right":96.0,"printable_width":624.0,"bg_color":"#FFFFFF","items":[)"
      R"({"type":"watermark","text":"COPIA","x":408.0,"y":528.0,"opacity":0.2,"font_size":73.5,"color":"#64748B","rotation_deg":-30.0},)"
      R"({"type":"image","data_url":"data:image/png;base64,AA==","x":0.0,"y":0.0,"width":10.0,"height":10.0,"is_background":true,"opacity":1.0,"anchored":false},)"
      R"({"type":"shape","x":0.0,"y":0.0,"width":0.0,"height":0.0,"geometry":"rect","fill":null,"stroke":"#000000","stroke_width":0.0,"is_background":false,"paragraph_index":3,"image_index":0,"anchored":true,"editable_text":false},)"
      R"({"type":"line","x1":1.0,"y1":2.0,"x2":3.0,"y2":4.0,"color":"#CBD5E1","line_width":0.75},)"
      R"({"type":"table_cell","table_index":0,"row":0,"col":0,"x":0.0,"y":0.0,"width":0.0,"height":0.0,"text":"","lines":[],"is_header":false,"bg_color":null,"color":"","font_size":12.0,"font_family":"","font_weight":"400","align":"","border_color":"","borders":{"top":{"val":"single","color":"auto","sz_px":0.5,"space":0.0},"left":null,"bottom":null,"right":null}},)"
      R"({"type":"text","text":"Hola","x":0.0,"y":0.0,"width":0.0,"height":0.0,"font_size":0.0,"font_family":"Arimo, Arial, Helvetica, sans-serif","font_weight":"400","font_style":"normal","color":"#000000","align":"left","paragraph_index":0,"line_index":0,"is_last_line":false,"max_width":0.0,)"
      R"("runs":[{"text":"Hola","bold":true,"italic":false,"underline":false,"color":"#000000","font_size":16.0,"font_family":null,"width":30.0,"x":96.0,"start":0}],)"
      R"("line":{"start":0,"end":4,"top":96.0,"space_extra":0.0,"left":96.0,"right":720.0,"text_box":[7,1]}}]})");
}

TEST(DisplayListJson, OuterRecordStubsAndFingerprints) {
  // The outer page sizes drop the decimals of whole numbers (612.0 becomes 612), unlike the sizes
  // inside a page, which keep them. Ready page texts are inserted as they are, so a stub and a
  // full page can stand side by side.
  const std::string stub = unchanged_page_stub(2);
  EXPECT_EQ(display_list_json(612.0, 791.5, {"{\"a\":1}", stub}),
            R"({"total_pages":2,"page_width":612,"page_height":791.5,"pages":[{"a":1},{"page_number":2,"unchanged":true}]})");
  EXPECT_EQ(display_list_json(320, 400, {}), R"({"total_pages":0,"page_width":320,"page_height":400,"pages":[]})");
  // Fixes the value for one known text, so a change to the fingerprint function is noticed.
  EXPECT_EQ(page_fingerprint("{\"page_number\":1}"), 11845498288461134027ULL);
}

// Keeps the state, pictures and measurer together across runs. No hint is passed, so pages are
// laid out afresh each time, and reuse of page texts rests on comparing them with the last layout.
// The call count of the measurer shows whether widths came from the cache.
struct Session {
  LayoutState state;
  MapPictures pictures;
  FixedMeasurer host;
  std::string run(const std::vector<BodyElement>& body, bool incremental, const DocumentInfo& info = plain_info()) {
    CanvasLayoutRequest request;
    request.measurer = &host;
    request.incremental = incremental;
    return compute_canvas_layout_json(body, info, pictures, request, state);
  }
};

// The page texts of a list exactly as sent, split at the top level of "pages".
std::vector<std::string> page_texts(const std::string& list) {
  // Cuts the pages out of the raw text instead of writing parsed values again, because that could
  // change number forms or key order and hide a difference. Brackets are counted only outside
  // strings.
  EXPECT_TRUE(json::parse(list).ok());
  std::vector<std::string> out;
  // Skips the 9 characters of the key, colon and opening bracket, so that the scan starts inside
  // the array.
  std::size_t pos = list.find("\"pages\":[") + 9;
  int depth = 0;
  bool in_string = false;
  std::size_t start = pos;
  for (; pos < list.size(); ++pos) {
    const char c = list[pos];
    if (in_string) {
      // Steps over the escaped character, so that an escaped quote does not end the string early.
      if (c == '\\')
        ++pos;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // The depth is tested before it is raised: only the opening brace of a page, at depth 0,
      // sets the start.
      if (depth++ == 0) start = pos;
    } else if (c == '}' || c == ']') {
      // A closing bracket at depth 0 belongs to the pages array itself, so the list is finished.
      if (depth == 0) break;
      if (--depth == 0) out.push_back(list.substr(start, pos - start + 1));
    }
  }
  return out;
}

TEST(CanvasLayout, IncrementalListsSendOnlyChangedPagesAtTheirPositions) {
  std::vector<BodyElement> body = testing::generated_body(7, 5);
  Session session;
  const std::string full = session.run(body, true);
  const std::vector<std::string> first = page_texts(full);
  // Several pages are needed, or "only the last page is sent" would mean the same as "everything
  // is sent".
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(full.find("\"unchanged\""), std::string::npos) << "nothing to compare with yet";

  // The same document again: every page is a stub.
  const std::vector<std::string> same = page_texts(session.run(body, true));
  // Page numbers count from 1 while positions count from 0.
  for (std::size_t i = 0; i < same.size(); ++i)
    EXPECT_EQ(same[i], "{\"page_number\":" + std::to_string(i + 1) + ",\"unchanged\":true}");

  // Without the flag every page is sent, and the fingerprints are still replaced.
  EXPECT_EQ(page_texts(session.run(body, false)), first);

  // One character changed on the last page: only that page is sent.
  auto& last = std::get<ParagraphInfo>(body.back());
  // The text and its last run are changed together, so that they still describe the same
  // characters.
  last.text += "x";
  last.runs.back().text += "x";
  // A new session has no stored fingerprints and gives the full text of the edited document as a
  // reference for the incremental answer.
  Session fresh;
  const std::vector<std::string> edited_full = page_texts(fresh.run(body, false));
  const std::vector<std::string> edited = page_texts(session.run(body, true));
  ASSERT_EQ(edited.size(), edited_full.size());
  std::size_t sent = 0;
  for (std::size_t i = 0; i < edited.size(); ++i) {
    if (edited[i].find("\"unchanged\":true") != std::string::npos) {
      // Checks that a stub is truthful: the page it replaces must read the same before and after
      // the edit.
      EXPECT_EQ(first[i], edited_full[i]) << "a stub stands for an unchanged page";
    } else {
      EXPECT_EQ(edited[i], edited_full[i]);
      ++sent;
    }
  }
  // The loop alone would also accept a list that sends every page, so the count is needed.
  EXPECT_EQ(sent, 1u);

  // A page inserted at the front moves every page: all are sent again.
  ParagraphInfo breaker = paragraph(9999, "nueva");
  // The section break pushes the old content to the following page. Comparison goes by position,
  // so page 2 now meets the old page 2 while holding what was on page 1, and no stub is possible.
  breaker.section_break_after = true;
  body.insert(body.begin(), breaker);
  for (const std::string& page : page_texts(session.run(body, true))) EXPECT_EQ(page.find("\"unchanged\""), std::string::npos);
}

TEST(CanvasLayout, WidthCacheStaysInTheStateOnlyWithAMeasurer) {
  Session session;
  const std::vector<BodyElement> body{paragraph(0, "hola mundo")};
  session.run(body, false);
  const std::size_t cached = session.state.widths.size();
  EXPECT_GT(cached, 0u);
  // Saved after the first run, which fills the cache; any further call would mean that a width was
  // measured twice.
  const int calls = session.host.calls;
  session.run(body, false);
  EXPECT_EQ(session.host.calls, calls) << "a second layout measures nothing new";

  // The default request has no measurer, so the estimated widths must not reach the state. The
  // layout and fingerprints are stored all the same.
  LayoutState without;
  CanvasLayoutRequest request;
  compute_canvas_layout_json(body, plain_info(), session.pictures, request, without);
  EXPECT_EQ(without.widths.size(), 0u);
  ASSERT_TRUE(without.last_layout);
  EXPECT_EQ(without.last_layout->pages.size(), 1u);
  EXPECT_EQ(without.fingerprints.size(), 1u);

  session.state.reset_measurements();
  EXPECT_EQ(session.state.widths.size(), 0u);
}

// Returns a value that is present but not a number, which differs from returning nothing: the
// layout has to check the number itself before using it.
class NanMeasurer : public TextMeasurer {
 public:
  std::optional<double> measure(std::string_view, std::string_view, double, bool, bool) override {
    return std::numeric_limits<double>::quiet_NaN();
  }
};

TEST(CanvasLayout, ListNeverCarriesNonFiniteNumbers) {
  LayoutState state;
  MapPictures pictures;
  NanMeasurer nan;
  CanvasLayoutRequest request;
  request.measurer = &nan;
  const std::string list = compute_canvas_layout_json(testing::generated_body(3, 2), plain_info(), pictures, request, state);
  // Only keys documented as "or null" may be null; widths fell back to the estimate.
  const std::set<std::string> nullable{"font_family", "fill", "stroke", "bg_color", "top", "left", "bottom", "right"};
  // Looks at each null in the text and reads the key in front of it, since a number that could not
  // be written might show up as null.
  for (std::size_t at = list.find(":null"); at != std::string::npos; at = list.find(":null", at + 1)) {
    // `at` is the colon and at - 1 the closing quote, so the search starts inside the key. For
    // "fill":null at offset 0 the colon is at 6, and the length 6 - 0 - 2 = 4 yields fill.
    const std::size_t open = list.rfind('"', at - 2);
    EXPECT_TRUE(nullable.count(list.substr(open + 1, at - open - 2))) << list.substr(open, 40);
  }
  for (const char* bad : {":nan", ":-nan", ":inf", ":-inf", ":NaN", ":Infinity"}) EXPECT_EQ(list.find(bad), std::string::npos);
  EXPECT_TRUE(json::parse(list).ok());
}

// Invariants over generated documents of several sizes and seeds.
TEST(CanvasLayout, LayoutInvariantsOverGeneratedDocuments) {
  // Several seeds give different bodies, and the same seed gives the same body again, so a failure
  // can be repeated from the seed in its message.
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::vector<BodyElement> body = testing::generated_body(seed, 12);
    // Length of each paragraph in code points, keyed by index and including paragraphs inside
    // table cells, because their lines are checked in the same way.
    std::map<std::uint32_t, std::uint32_t> lengths;
    for (const BodyElement& element : body) {
      if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
        lengths[paragraph->index] = static_cast<std::uint32_t>(code_point_count(paragraph->text));
      } else {
        for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
          for (const TableCellInfo& c : row.cells)
            for (const ParagraphInfo& p : c.paragraphs) lengths[p.index] = static_cast<std::uint32_t>(code_point_count(p.text));
      }
    }
    Session a, b;
    const std::string first = a.run(body, false);
    EXPECT_EQ(first, b.run(body, false)) << "layout is deterministic";
    // The second run of the same session finds its widths cached, so equal text shows that cached
    // and newly measured widths lead to the same layout.
    EXPECT_EQ(first, a.run(body, false)) << "a warm width cache changes nothing";

    std::map<std::uint32_t, std::uint32_t> next_offset;
    std::map<std::uint32_t, std::uint32_t> next_line;
    for (const DisplayPage& page : a.state.last_layout->pages) {
      for (const TextItem* item : testing::text_items(page)) {
        if (!item->line) {
          continue;
        }
        // Lines must stay between 96 and 960 from the top of the page; the 0.01 allows for
        // rounding.
        EXPECT_GE(item->line->top, 96.0 - 0.01);
        EXPECT_LE(item->line->top + item->height, 960.0 + 0.01) << "seed " << seed << " page " << page.page_number;
        EXPECT_EQ(item->line_index, next_line[item->paragraph_index]);
        // If a line covers 0 to 12, the next one of that paragraph must start at 12: a gap would
        // lose text and an overlap would repeat it.
        EXPECT_EQ(item->line->start, next_offset[item->paragraph_index]) << "lines tile the paragraph";
        next_line[item->paragraph_index] = item->line_index + 1;
        next_offset[item->paragraph_index] = item->line->end;
        if (item->is_last_line) {
          // Together with the matching starts, this shows that the lines reach the end of the text
          // with nothing cut off.
          EXPECT_EQ(item->line->end, lengths[item->paragraph_index]);
        }
      }
    }
    // The checks above see only paragraphs that produced a line, so a paragraph dropped entirely
    // is caught by comparing the counts.
    EXPECT_EQ(next_offset.size(), lengths.size()) << "every paragraph is laid out";
  }
}

}  // namespace
}  // namespace docx::layout
