#include "layout/page_layout.h"

#include <gtest/gtest.h>

#include "layout/layout_test_support.h"

namespace docx::layout {
namespace {

using testing::lay_out;
using testing::paragraph;
using testing::plain_info;
using testing::text_items;

constexpr double kLine = 16.0 * (0.938 + 0.212);  // one 12 pt Arial line

// `count` one-line paragraphs, numbered from `first`.
std::vector<BodyElement> filler(std::uint32_t first, int count) {
  std::vector<BodyElement> body;
  for (int i = 0; i < count; ++i) body.emplace_back(paragraph(first + static_cast<std::uint32_t>(i), "relleno"));
  return body;
}

std::vector<std::uint32_t> paragraphs_on(const DisplayPage& page) {
  std::vector<std::uint32_t> out;
  for (const TextItem* item : text_items(page)) out.push_back(item->paragraph_index);
  return out;
}

TEST(PageLayout, GeometryIsClampedToTheMinimums) {
  PageSetup setup;
  setup.width = 200;
  setup.height = 300;
  setup.margin_top = setup.margin_bottom = setup.margin_left = setup.margin_right = 5;
  const PageGeometry g = page_geometry(setup);
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.height, 400);
  EXPECT_EQ(g.top, 24);
  EXPECT_EQ(g.bottom, 24);
  EXPECT_EQ(g.left, 20);
  EXPECT_EQ(g.right, 20);
  EXPECT_EQ(g.printable_width, 280);
  setup.margin_left = setup.margin_right = 150;
  EXPECT_EQ(page_geometry(setup).printable_width, 100) << "never below 100";
}

TEST(PageLayout, EmptyBodyStillHasOnePageWithItsBackground) {
  DocumentInfo info = plain_info();
  info.background_color = "abcdef";
  const DocumentLayout layout = lay_out({}, info);
  ASSERT_EQ(layout.pages.size(), 1u);
  EXPECT_EQ(layout.pages[0].bg_color, "#abcdef");
  EXPECT_TRUE(layout.pages[0].items.empty());
  info.background_color = "auto";
  EXPECT_EQ(lay_out({}, info).pages[0].bg_color, "#FFFFFF");
}

TEST(PageLayout, SpacingBetweenParagraphsOverlapsUnlessContextualWithinOneStyle) {
  struct Case {
    const char* second_style;
    double gap;
  };
  const Case cases[] = {{"Lista", 0.0}, {"Normal", 16.0}};
  for (const Case& c : cases) {
    ParagraphInfo a = paragraph(0, "uno"), b = paragraph(1, "dos");
    a.style = "Lista";
    b.style = c.second_style;
    a.space_after = b.space_before = 12.0;
    a.contextual_spacing = b.contextual_spacing = true;
    const DocumentLayout layout = lay_out({a, b}, plain_info());
    const auto items = text_items(layout.pages[0]);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[1]->line->top - items[0]->line->top, kLine + c.gap) << c.second_style;
    EXPECT_DOUBLE_EQ(items[0]->line->top, 96.0);
  }
}

TEST(PageLayout, PageBreakBeforeAtThePageTopLeavesNoEmptyPage) {
  ParagraphInfo first = paragraph(0, "uno");
  first.page_break_before = true;
  ParagraphInfo second = paragraph(1, "dos");
  second.page_break_before = true;
  const DocumentLayout layout = lay_out({first, second}, plain_info());
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_EQ(paragraphs_on(layout.pages[0]), std::vector<std::uint32_t>{0});
  EXPECT_EQ(paragraphs_on(layout.pages[1]), std::vector<std::uint32_t>{1});
}

TEST(PageLayout, WidowControlKeepsTwoLinesTogetherOnEachPage) {
  // 46 lines fill a page; the filler leaves `room` lines for the paragraph.
  struct Case {
    int lines, room;
    bool widow;
    long on_first;
  };
  const Case cases[] = {
      {3, 2, false, 2},
      {3, 2, true, 0},  // one line on either page would stand alone: the paragraph moves whole
      {4, 3, true, 2},  // one line goes over to keep the last two together
      {3, 1, true, 0},
  };
  for (const Case& c : cases) {
    std::vector<BodyElement> body = filler(0, 46 - c.room);
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += (i ? " " : "") + std::string(70, static_cast<char>('w' + i));
    ParagraphInfo paragraph_under_test = paragraph(100, text);
    paragraph_under_test.widow_control = c.widow;
    body.emplace_back(paragraph_under_test);
    const DocumentLayout layout = lay_out(body, plain_info());
    ASSERT_EQ(layout.pages.size(), 2u);
    const std::vector<std::uint32_t> first = paragraphs_on(layout.pages[0]);
    EXPECT_EQ(std::count(first.begin(), first.end(), 100u), c.on_first) << c.lines << " lines, room " << c.room;
  }
}

TEST(PageLayout, KeepRulesMoveParagraphsButNeverLeaveAPageEmpty) {
  // A heading that keeps with the next paragraph goes to the next page with it.
  std::vector<BodyElement> body = filler(0, 45);
  ParagraphInfo heading = paragraph(45, "Título");
  heading.keep_next = true;
  body.emplace_back(heading);
  body.emplace_back(paragraph(46, std::string(70, 'a') + " " + std::string(70, 'b')));
  DocumentLayout layout = lay_out(body, plain_info());
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_EQ(paragraphs_on(layout.pages[1]).front(), 45u);

  // A paragraph taller than a page with keep-lines at the top breaks normally.
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += std::string(70, 'w') + " ";
  ParagraphInfo tall = paragraph(0, long_text);
  tall.keep_lines = true;
  layout = lay_out({tall}, plain_info());
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_EQ(text_items(layout.pages[0]).size(), 46u);
}

TEST(PageLayout, SectionBreakStartsANewPage) {
  ParagraphInfo first = paragraph(0, "uno");
  first.section_break_after = true;
  const DocumentLayout layout = lay_out({first, paragraph(1, "dos")}, plain_info());
  EXPECT_EQ(layout.pages.size(), 2u);
}

TEST(PageLayout, BordersDrawRulesAndMoveTheText) {
  ParagraphInfo bordered = paragraph(0, "uno");
  bordered.borders.top = BorderInfo{"single", "FF0000", 2.0, 4.0};
  bordered.borders.bottom = BorderInfo{"single", "", 1.0, 0.0};
  bordered.borders.left = BorderInfo{"single", "", 0.0, 0.0};
  const DocumentLayout layout = lay_out({bordered, paragraph(1, "dos")}, plain_info());
  std::vector<LineItem> rules;
  for (const DisplayItem& item : layout.pages[0].items)
    if (const auto* rule = std::get_if<LineItem>(&item)) rules.push_back(*rule);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].color, "#FF0000");
  EXPECT_DOUBLE_EQ(rules[0].y1, 96.0);
  EXPECT_EQ(rules[1].color, "#334155");  // the left rule
  EXPECT_DOUBLE_EQ(rules[1].x1, 89.0);
  EXPECT_DOUBLE_EQ(rules[1].line_width, 2.5);
  EXPECT_EQ(rules[2].color, "#CBD5E1");
  const auto items = text_items(layout.pages[0]);
  EXPECT_DOUBLE_EQ(items[0]->line->top, 96.0 + 6.0);
  EXPECT_DOUBLE_EQ(rules[2].y1, 96.0 + 6.0 + kLine + 3.0);
  EXPECT_DOUBLE_EQ(items[1]->line->top, 96.0 + 6.0 + kLine + 4.0);
}

HeaderFooterStory story(std::string part, std::uint32_t index, ParagraphInfo content) {
  HeaderFooterStory s;
  s.part_name = std::move(part);
  content.index = HEADER_FOOTER_PARAGRAPH_BASE + index;
  s.elements.emplace_back(std::move(content));
  return s;
}

TEST(PageLayout, FooterPageFieldsShowEachPageNumberAndTheTotal) {
  ParagraphInfo footer = paragraph(0, "Página 1 de 1");
  footer.fields = {{"PAGE", 7, 8}, {"NUMPAGES", 12, 13}};
  DocumentInfo info = plain_info();
  info.default_footer = story("word/footer1.xml", 0, footer);
  std::vector<BodyElement> body = filler(0, 120);
  const DocumentLayout layout = lay_out(body, info);
  ASSERT_EQ(layout.pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto items = text_items(layout.pages[i]);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front()->text, "Página " + std::to_string(i + 1) + " de 3");
    EXPECT_GE(items.front()->paragraph_index, HEADER_FOOTER_PARAGRAPH_BASE);
    ASSERT_TRUE(items.front()->line) << "header and footer paragraphs stay reachable";
    EXPECT_GT(items.front()->y, 960.0 - 48.0);
  }
}

TEST(PageLayout, FirstPageHeaderOnlyOnPageOneAndItsHeightMovesTheBody) {
  ParagraphInfo tall = paragraph(0, "Portada");
  tall.font_size = 72.0;
  DocumentInfo info = plain_info();
  info.title_page = true;
  info.first_header = story("word/header2.xml", 0, tall);
  info.default_header = story("word/header1.xml", 1, paragraph(0, "Encabezado"));
  const DocumentLayout layout = lay_out(filler(0, 60), info);
  ASSERT_GE(layout.pages.size(), 2u);
  const auto first = text_items(layout.pages[0]);
  const auto second = text_items(layout.pages[1]);
  EXPECT_EQ(first.front()->text, "Portada");
  EXPECT_EQ(second.front()->text, "Encabezado");
  const double first_body = first[1]->line->top, other_body = second[1]->line->top;
  EXPECT_DOUBLE_EQ(first_body, 48.0 + 96.0 * (0.938 + 0.212));
  EXPECT_DOUBLE_EQ(other_body, 96.0);
}

TEST(PageLayout, SummaryTextsWithoutHeaderContent) {
  DocumentInfo info = plain_info();
  info.header_summary = {true, "Informe", std::nullopt};
  info.footer_summary = {true, "Confidencial", std::nullopt};
  const DocumentLayout layout = lay_out({}, info);
  const auto items = text_items(layout.pages[0]);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->text, "Informe");
  EXPECT_EQ(items[0]->align, "right");
  EXPECT_EQ(items[0]->x, 816.0 - 96.0);
  EXPECT_EQ(items[0]->y, 60.0);
  EXPECT_EQ(items[1]->font_weight, "400");
  EXPECT_EQ(items[1]->y, 1056.0 - 48.0);
  EXPECT_FALSE(items[1]->line);
}

ImageRef anchored_picture(std::string wrap, double x, double width, double height) {
  ImageRef image;
  image.rel_id = "rIdPic";
  image.anchored = true;
  image.wrap = std::move(wrap);
  image.h_relative = "page";
  image.h_offset = x;
  image.v_relative = "paragraph";
  image.width = width;
  image.height = height;
  return image;
}

TEST(PageLayout, SquareFloatNarrowsLinesAndNarrowGapsStayEmpty) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "palabra ";
  struct Case {
    double picture_x;
    double expected_right;  // right end of the first line's band
    double expected_left;
  };
  // Picture at the right half: text keeps the left part. Picture 60 px from the left
  // margin: that gap is dropped and the text goes right of it.
  const Case cases[] = {{400.0, 400.0, 96.0}, {156.0, 720.0, 356.0}};
  for (const Case& c : cases) {
    ParagraphInfo p = paragraph(0, text);
    p.images.push_back(anchored_picture("square", c.picture_x, 200.0, 100.0));
    const DocumentLayout layout = lay_out({p}, plain_info());
    const auto items = text_items(layout.pages[0]);
    ASSERT_FALSE(items.empty());
    EXPECT_DOUBLE_EQ(items[0]->line->right, c.expected_right) << c.picture_x;
    EXPECT_DOUBLE_EQ(items[0]->line->left, c.expected_left) << c.picture_x;
    const TextItem* below = nullptr;
    for (const TextItem* item : items)
      if (item->line->top >= 96.0 + 100.0) {
        below = item;
        break;
      }
    ASSERT_NE(below, nullptr);
    EXPECT_DOUBLE_EQ(below->line->left, 96.0);
    EXPECT_DOUBLE_EQ(below->line->right, 720.0);
  }
}

TEST(PageLayout, TopAndBottomFloatPushesLinesBelowIt) {
  ParagraphInfo p = paragraph(0, "texto junto a la imagen");
  p.images.push_back(anchored_picture("topAndBottom", 96.0, 100.0, 80.0));
  const DocumentLayout layout = lay_out({p}, plain_info());
  const auto items = text_items(layout.pages[0]);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_DOUBLE_EQ(items[0]->line->top, 96.0 + 80.0);
}

TEST(PageLayout, PaintingOrderPutsBackgroundsFirstAndFrontObjectsLast) {
  ParagraphInfo p = paragraph(0, "texto");
  ImageRef behind = anchored_picture("none", 100.0, 50.0, 50.0);
  behind.behind_text = true;
  behind.z_order = 5;
  ImageRef front = anchored_picture("none", 100.0, 50.0, 50.0);
  ImageRef front_low = front;
  front_low.z_order = -1;
  p.images = {behind, front, front_low};
  DocumentInfo info = plain_info();
  info.default_header = story("word/header1.xml", 0, paragraph(0, "cabecera"));
  LayoutOptions options;
  options.watermark_text = "BORRADOR";
  const DocumentLayout layout = lay_out({p}, info, options);
  const auto& items = layout.pages[0].items;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(std::get<TextItem>(items[0]).text, "cabecera");
  EXPECT_TRUE(std::holds_alternative<WatermarkItem>(items[1]));
  EXPECT_TRUE(std::get<ImageItem>(items[2]).is_background);
  EXPECT_EQ(std::get<TextItem>(items[3]).text, "texto");
  EXPECT_EQ(std::get<ImageItem>(items[4]).image_index, 2u) << "lower z first";
  EXPECT_EQ(std::get<ImageItem>(items[5]).image_index, 1u);
}

TEST(PageLayout, WatermarkOpacityAndSize) {
  struct Case {
    double width;
    double opacity;
    double expected_size;
    double expected_opacity;
  };
  const Case cases[] = {{1000, 0.0, 84, 0.2}, {400, 0.5, 48, 0.5}, {816, -1, 73.44, 0.2}};
  for (const Case& c : cases) {
    DocumentInfo info = plain_info();
    info.page_setup.width = c.width;
    info.page_setup.margin_left = info.page_setup.margin_right = 20;
    LayoutOptions options;
    options.watermark_text = "COPIA";
    options.watermark_opacity = c.opacity;
    const DocumentLayout layout = lay_out({}, info, options);
    const auto& mark = std::get<WatermarkItem>(layout.pages[0].items.at(0));
    EXPECT_NEAR(mark.font_size, c.expected_size, 1e-9);
    EXPECT_EQ(mark.opacity, c.expected_opacity);
    EXPECT_EQ(mark.x, c.width / 2);
    EXPECT_EQ(mark.y, 528);
  }
}

TEST(PageLayout, TextBoxContentFollowsItsVerticalAnchor) {
  const auto first_text_y = [](const std::string& anchor) {
    ParagraphInfo p = paragraph(0, "");
    ImageRef box = anchored_picture("none", 200.0, 200.0, 100.0);
    box.shape = ShapeStyle{};
    box.shape->fill = "auto";
    TextBox content;
    content.inset_top = content.inset_bottom = 10.0;
    content.paragraphs.push_back(paragraph(TEXT_BOX_PARAGRAPH_BASE, "caja"));
    content.v_anchor = anchor;
    box.text_box = content;
    p.images.push_back(box);
    const DocumentLayout layout = lay_out({p}, plain_info());
    const auto& shape = std::get<ShapeItem>(layout.pages[0].items.at(1));
    EXPECT_TRUE(shape.editable_text);
    EXPECT_EQ(shape.fill, "#FFFFFF");
    EXPECT_FALSE(shape.stroke);
    const auto& text = std::get<TextItem>(layout.pages[0].items.at(2));
    EXPECT_EQ(text.text, "caja");
    EXPECT_EQ(text.line->text_box, (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_GE(text.x, 200.0 + 9.6);
    return text.line->top;
  };
  const double top = first_text_y("t");
  EXPECT_DOUBLE_EQ(top, 96.0 + 10.0);
  EXPECT_DOUBLE_EQ(first_text_y("b") - top, 80.0 - kLine);
  EXPECT_DOUBLE_EQ(first_text_y("ctr") - top, (80.0 - kLine) / 2);
}

TEST(PageLayout, InlinePicturesStandOnTheBaselineAndMissingDataGivesNoItem) {
  ParagraphInfo p = paragraph(0, "ab");
  ImageRef image;
  image.rel_id = "rIdPic";
  image.width = 40;
  image.height = 50;
  image.offset = 1;
  ImageRef missing = image;
  missing.rel_id = "rIdMissing";
  p.images = {image, missing};
  const DocumentLayout layout = lay_out({p}, plain_info());
  std::vector<ImageItem> pictures;
  for (const DisplayItem& item : layout.pages[0].items)
    if (const auto* picture = std::get_if<ImageItem>(&item)) pictures.push_back(*picture);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_DOUBLE_EQ(pictures[0].y, 96.0);  // baseline 50 px below the top, picture 50 px high
  EXPECT_EQ(pictures[0].paragraph_index, 0u);
  EXPECT_FALSE(pictures[0].anchored);
}

}  // namespace
}  // namespace docx::layout
