/*
 * Compares the JSON views with literal text, so a changed key name, key order or number form fails
 * here. The write_ functions run through the helper `written`, which returns what they put into a
 * JsonWriter, while the header, footer and picture list builders return a JsonValue whose dump()
 * is compared. Several tests start from the same sample paragraph and alter a copy. The last two
 * tests cover the body counts and the word, code point and trimming functions.
 */
#include "json/model_views.h"

#include <gtest/gtest.h>

#include "json/text_words.h"

namespace docx::json {
namespace {

// The writer function is an argument, so one helper serves records as different as a paragraph and
// a list of elements. Its type is deduced from the name passed, which therefore must not be
// overloaded.
template <typename T, typename Write>
std::string written(const T& record, Write write) {
  JsonWriter out;
  write(out, record);
  return out.take();
}

// Mixes set and unset fields so that both forms appear in the output. run_count is 3 although runs
// holds one entry, which shows that the field is written as it stands and not recomputed. The
// label "1.\t" is part of the text but is kept out of runs.
ParagraphInfo sample_paragraph() {
  ParagraphInfo p;
  p.index = 4;
  p.text = "1.\tHola";
  p.style = "Normal";
  p.run_count = 3;
  p.font_size = 11;
  p.runs.push_back(RunInfo{"Hola", true, false, false, "FF0000", 11.0, "Calibri"});
  p.list_label = RunInfo{"1.\t", false, false, false, "", std::nullopt, std::nullopt};
  p.borders.bottom = BorderInfo{"single", "auto", 1.0, 0.0};
  return p;
}

// Doubles keep a decimal point even when whole (11 becomes 11.0), while integers such as index do
// not. An unset optional becomes null, but an empty string stays "", so a reader can tell the two
// apart.
TEST(ModelViews, ParagraphKeysInOrderWithNumberForms) {
  EXPECT_EQ(written(sample_paragraph(), write_paragraph),
            R"({"index":4,"text":"1.\tHola","style":"Normal","is_heading":false,"outline_level":null,)"
            R"("run_count":3,"align":"left","color":"","bold":false,"italic":false,"font_size":11.0,)"
            R"("font_family":null,"indent_left":0.0,"indent_first_line":0.0,"indent_right":0.0,)"
            R"("space_before":0.0,"space_after":0.0,"line_spacing":null,"borders":{"top":null,)"
            R"("bottom":{"val":"single","color":"auto","sz_px":1.0,"space":0.0},"left":null,"right":null},)"
            R"("runs":[{"text":"Hola","bold":true,"italic":false,"underline":false,"color":"FF0000",)"
            R"("font_size":11.0,"font_family":"Calibri"}],"list_label":{"text":"1.\t","bold":false,)"
            R"("italic":false,"underline":false,"color":"","font_size":null,"font_family":null},)"
            R"("line_exact":null,"line_at_least":null,"keep_next":false,"keep_lines":false,)"
            R"("page_break_before":false,"widow_control":true,"contextual_spacing":false,)"
            R"("spacing_resolved":true,"section_break_after":false,"images":[]})");
  // The fields key follows images and appears when there is a field; the text above, with none,
  // ends at images. The range is copied as given: the text has 7 characters, so 7 to 8 lies past
  // its end.
  ParagraphInfo with_field = sample_paragraph();
  with_field.fields.push_back(PageField{"PAGE", 7, 8});
  EXPECT_NE(written(with_field, write_paragraph).find(R"("images":[],"fields":[{"kind":"PAGE","start":7,"end":8}]})"),
            std::string::npos);
}

TEST(ModelViews, ElementsTagTheirTypeFirst) {
  TableInfo table;
  table.index = 0;
  // The plain rows have two cells and the rich row has one, and the expected text repeats both as
  // given: neither list is derived from the other.
  table.rows = {{"a b", "c"}};
  TableRowInfo row;
  TableCellInfo cell;
  cell.text = "a b";
  cell.font_family = "Calibri";
  row.cells.push_back(cell);
  table.rich_rows.push_back(row);
  table.grid_cols = {4513, 4513};
  table.tbl_width = 601.7;
  const std::string json = written(std::vector<BodyElement>{sample_paragraph(), table}, write_elements);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the list begins with this text.
  EXPECT_EQ(json.rfind(R"([{"type":"paragraph","index":4,)", 0), 0u);
  EXPECT_NE(json.find(R"({"type":"table","index":0,"rows":[["a b","c"]],"rich_rows":[{"cells":[{"text":"a b",)"
                      R"("bg_color":null,"color":"","align":"left","bold":false,"italic":false,"font_size":9.5,)"
                      R"("font_family":"Calibri","border_color":"","borders":{"top":null,"left":null,)"
                      R"("bottom":null,"right":null},"paragraphs":[],"valign":null,"margins":{"top":null,)"
                      R"("left":null,"bottom":null,"right":null},"grid_span":1,"v_merge":null}],)"
                      R"("is_header":false,"height_px":null,"height_rule":null,"cant_split":false,)"
                      R"("grid_before":0}],"grid_cols":[4513.0,4513.0],"header_row":false,"borders":{"top":null,)"
                      R"("left":null,"bottom":null,"right":null,"inside_h":null,"inside_v":null},)"
                      R"("cell_margins":{"top":null,"left":null,"bottom":null,"right":null},)"
                      R"("tbl_width":601.7,"tbl_indent":null}])"),
            std::string::npos)
      << json;
}

TEST(ModelViews, HeaderFooterParagraphIsSortedWithSlotAndNoImages) {
  ParagraphInfo p = sample_paragraph();
  // The number is 2^25 + 2^16, and the view must report part_slot 1 for it.
  p.index = 33'619'968;  // slot 1, position 0
  // With a picture present, the missing images key below cannot be explained by an empty list.
  p.images.push_back(ImageRef{});
  const std::string json = header_footer_paragraph(p).dump();
  EXPECT_EQ(json.find("\"images\""), std::string::npos);
  // The nested border record is sorted too: bottom, left, right, top outside, and color, space,
  // sz_px, val inside. The streamed form of the same paragraph starts with index instead.
  EXPECT_EQ(json.rfind(R"({"align":"left","bold":false,"borders":{"bottom":{"color":"auto","space":0.0,)"
                       R"("sz_px":1.0,"val":"single"},"left":null,"right":null,"top":null},"color":"",)",
                       0),
            0u)
      << json;
  // part_slot takes its alphabetical place between page_break_before and run_count; it is not
  // appended at the end.
  EXPECT_NE(json.find(R"("outline_level":null,"page_break_before":false,"part_slot":1,"run_count":3,)"
                      R"("runs":[{"bold":true,"color":"FF0000","font_family":"Calibri","font_size":11.0,)"),
            std::string::npos)
      << json;
}

TEST(ModelViews, ImageListEntryKindsTextAndBounds) {
  ImageRef picture;
  // Set so that the full comparison below proves that the relationship id is left out.
  picture.rel_id = "rId5";
  picture.width = 100;
  picture.height = 50;
  const std::string plain = image_list_entry(picture, 2, 0, std::nullopt).dump();
  EXPECT_EQ(plain,
            R"({"alt":"","anchored":false,"behind_text":false,"bounds":null,"dist_bottom":0.0,)"
            R"("dist_left":0.0,"dist_right":0.0,"dist_top":0.0,"doc_pr_id":0,"h_align":null,)"
            R"("h_offset":0.0,"h_relative":"column","height":50.0,"index":0,"kind":"picture",)"
            R"("offset":0,"paragraph":2,"shape":null,"text":"","v_align":null,"v_offset":0.0,)"
            R"("v_relative":"paragraph","width":100.0,"wrap":"inline","wrap_polygon":null,)"
            R"("wrap_side":"bothSides","z_order":0})");
  // Carries both a shape and a text box. The expected kind is textbox, so the text box decides
  // when both are present.
  ImageRef box = picture;
  box.shape = ShapeStyle{};
  box.text_box = TextBox{};
  // Two paragraphs show that their texts are joined by one line feed, with none after the last.
  box.text_box->paragraphs.resize(2);
  box.text_box->paragraphs[0].text = "uno";
  box.text_box->paragraphs[1].text = "dos";
  const std::string with_box = image_list_entry(box, 3, 1, ImageBounds{2, 10, 20.5, 100, 50}).dump();
  EXPECT_NE(with_box.find(R"("bounds":{"height":50.0,"page":2,"width":100.0,"x":10.0,"y":20.5})"), std::string::npos);
  EXPECT_NE(with_box.find(R"("kind":"textbox")"), std::string::npos);
  EXPECT_NE(with_box.find(R"("text":"uno\ndos")"), std::string::npos);
  EXPECT_NE(with_box.find(R"("shape":{"fill":null,"geometry":"rect","stroke":null,"stroke_width":0.0})"),
            std::string::npos);
  // The shape style is still set, so without its text box the same picture changes from textbox to
  // shape.
  box.text_box.reset();
  EXPECT_NE(image_list_entry(box, 3, 1, std::nullopt).dump().find(R"("kind":"shape")"), std::string::npos);
}

// The words are 2 in the paragraph plus 2 and 1 in the cells, and the code points are 10 + 3 + 1 =
// 14. The rich cells have empty texts, so these numbers can come only from the plain rows. The
// paragraph inside a rich cell must not raise the paragraph count to 2.
TEST(ModelViews, BodyCountsSkipCellParagraphsAndCountCellTexts) {
  ParagraphInfo p;
  p.text = "Hola mundo";
  TableInfo t;
  t.rows = {{"a b", "c"}};
  TableRowInfo row;
  row.cells.resize(2);
  row.cells[0].paragraphs.resize(1);
  t.rich_rows.push_back(row);
  const BodyCounts counts = count_body({p, t});
  EXPECT_EQ(counts.paragraphs, 1u);
  EXPECT_EQ(counts.tables, 1u);
  EXPECT_EQ(counts.words, 5u);
  EXPECT_EQ(counts.chars, 14u);
}

// The third text has 18 code points: 15 outside the ends and the wide space, since three words of
// 5, 5 and 3 letters give 13 and five white spaces are added. Trimming removes the outer spaces
// but leaves the inner ones untouched.
TEST(TextWords, UnicodeWhiteSpaceSeparatesAndTrims) {
  const struct {
    const char* text;
    std::uint64_t words, chars;
    const char* trimmed;
  } cases[] = {
      {"", 0, 0, ""},
      {"  \t\n ", 0, 5, ""},
      {" Señor\u00A0López\u3000 año ", 3, 18, "Señor\u00A0López\u3000 año"},
      {"a\u2028b", 2, 3, "a\u2028b"},
      {"x", 1, 1, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_words(c.text), c.words) << c.text;
    EXPECT_EQ(count_code_points(c.text), c.chars) << c.text;
    EXPECT_EQ(trim_spaces(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace docx::json
