#pragma once
// One paragraph into lines: tokens, greedy filling within each line's band, tabs, list
// labels, alignment and justification, line heights from the font metrics.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout/display_items.h"
#include "layout/fonts.h"
#include "layout/text_measure.h"
#include "model/model_types.h"

namespace docx::layout {

struct InlinePicture {
  std::uint32_t image_index = 0;  // position in the paragraph's images
  double x = 0.0;
};

// A note reference mark drawn raised in a line.
struct LineMark {
  std::uint32_t mark_index = 0;  // position in the paragraph's note marks
  std::string text;
  double x = 0.0, width = 0.0;
  double size = 0.0;
  std::optional<std::string> family;
  bool bold = false, italic = false;
  std::string color;
};

struct Line {
  double height = 0.0;    // the line box
  double advance = 0.0;   // how far y moves after it (0 for the first row of a split line)
  double baseline = 0.0;  // from the line top
  double space_above = 0.0;
  // The part of the line box below the text that line spacing added: it may reach past the
  // body's bottom on the last line of a page.
  double hang = 0.0;
  double x = 0.0;
  double natural_width = 0.0;
  double max_width = 0.0;
  double space_extra = 0.0;
  double left = 0.0, right = 0.0;
  std::uint32_t start = 0, end = 0;
  std::string text;
  std::vector<TextItemRun> runs;
  std::vector<InlinePicture> pictures;
  std::vector<LineMark> marks;
  std::vector<TextItemRun> leaders;  // tab leaders: dots, hyphens or rules drawn over tab gaps
  bool is_last = false;
  bool page_break_after = false;
  bool column_break_after = false;
};

struct LabelLayout {
  std::string text;
  double x = 0.0;
  double width = 0.0;
  double size = 0.0;
  std::string family;
  bool bold = false, italic = false;
  std::string color;
};

// Room a floating object leaves to one row of text: edges measured in from the
// paragraph's sides; `continues` marks a row on the same baseline as the row before it.
struct LineBand {
  double left = 0.0;
  double right = 0.0;
  double space_above = 0.0;
  bool continues = false;
  bool operator==(const LineBand&) const = default;
};

struct LaidOutParagraph {
  const ParagraphInfo* paragraph = nullptr;
  double font_size = kDefaultFontSizePx;
  std::string family_list;
  std::string weight = "400";
  std::string style = "normal";
  std::string color = "#000000";
  double x = 0.0, width = 0.0;
  double space_before = 0.0, space_after = 0.0;
  double top_border_extra = 0.0;
  std::optional<LabelLayout> label;
  std::vector<Line> lines;

  double height() const;  // the lines' space above and advances
};

// Room between two paragraphs placed one after the other: the larger of the first one's
// space after and the second one's space before (the two overlap), or their sum where the
// document's spacing adds up. A paragraph with contextual spacing keeps none of its own
// next to one of the same style.
double paragraph_gap(const std::optional<std::string>& previous_style, bool previous_contextual, double previous_after,
                     const ParagraphInfo& next, double next_before, bool spacing_adds);
double paragraph_gap(const LaidOutParagraph& previous, const LaidOutParagraph& next, bool spacing_adds);

// Height of paragraphs stacked in a cell or a text box: the first one's space before, their
// lines, the gaps between them and the last one's space after. From content line `from_line`
// on, the paragraph that line continues adds no space before.
double stacked_height(const std::vector<LaidOutParagraph>& paragraphs, bool spacing_adds, std::size_t from_line = 0);

// Lays the paragraph out at x with the given width. `text_color` replaces the default colour
// (cells with dark shading); `bands` apply row by row.
LaidOutParagraph layout_paragraph(const ParagraphInfo& paragraph, double x, double width,
                                  const std::optional<std::string>& text_color, Measure& measure,
                                  const std::vector<LineBand>& bands = {});

// A text item on the line's baseline with the paragraph's font, colour and indices; the
// caller fills in the text, runs, x and widths.
TextItem line_text_item(const LaidOutParagraph& laid, std::size_t line_index, double top);

// The marks of a line's tabs: its leaders as text items (no line metrics: the caret stays
// out) and a vertical rule for each bar stop of the paragraph. `top` is the line box top.
void append_tab_marks(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, std::size_t line_index, double top);

}  // namespace docx::layout
