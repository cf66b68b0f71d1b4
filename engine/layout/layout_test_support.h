#pragma once
// Builders and a fixed measurer shared by the layout tests.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layout/canvas_layout.h"
#include "layout/page_layout.h"
#include "layout/text_measure.h"
#include "model/model_types.h"
#include "package/package.h"

namespace docx::layout::testing {

// Every code point is half the size wide, so widths are easy to reason about.
class FixedMeasurer : public TextMeasurer {
 public:
  std::optional<double> measure(std::string_view text, std::string_view, double size_px, bool, bool) override;
  int calls = 0;
};

class MapPictures : public PictureSource {
 public:
  std::shared_ptr<const std::string> data_url(std::string_view part_name, std::string_view rel_id) override;
  std::shared_ptr<const std::string> background_image() override { return background; }
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> urls;  // by relationship id
  std::shared_ptr<const std::string> background;
};

inline ParagraphInfo paragraph(std::uint32_t index, std::string text) {
  ParagraphInfo p;
  p.index = index;
  p.text = text;
  p.font_size = 12.0;  // 16 px
  p.font_family = "Arial";
  RunInfo run;
  run.text = std::move(text);
  p.runs.push_back(std::move(run));
  return p;
}

// A document information record with a plain page: 816 × 1056, margins 96.
DocumentInfo plain_info();

struct LaidOut {
  DocumentLayout layout;
  std::vector<std::string> page_texts;
};

// Lays the body out with the fixed measurer and no watermark.
DocumentLayout lay_out(const std::vector<BodyElement>& body, const DocumentInfo& info, LayoutOptions options = {});

// Lays the package out as a session does (style sheet, body model, document information),
// with the fixed measurer or the one given.
DocumentLayout lay_out_package(const Package& package);
DocumentLayout lay_out_package(const Package& package, TextMeasurer& measurer);

// The text items of a page, in order.
std::vector<const TextItem*> text_items(const DisplayPage& page);

// A generated document of about `pages` pages: headings, lists, tables, pictures.
std::vector<BodyElement> generated_body(unsigned seed, int pages);

}  // namespace docx::layout::testing
