// The whole document: body pages, then per page its header and footer (with page fields
// filled in), the background picture and the header and footer floating pictures.
#include <algorithm>
#include <cmath>
#include <map>

#include "layout/code_points.h"
#include "layout/fonts.h"
#include "layout/page_builder.h"
#include "layout/page_layout.h"

namespace docx::layout {
namespace {

struct StoryItems {
  std::vector<DisplayItem> flow;
  double height = 0.0;
};

StoryItems layout_story(const std::vector<BodyElement>& elements, const std::string& part_name, double y,
                        const PageGeometry& geometry, Measure& measure, PictureSource& pictures) {
  PageBuilder builder(geometry, measure, pictures, StoryContext{true, part_name, true});
  builder.body_top_first = builder.body_top_other = y;
  builder.set_y(y);
  builder.place_elements(elements);
  return {std::move(builder.flow()), builder.y() - y};
}

bool has_fields(const std::vector<BodyElement>& elements) {
  for (const BodyElement& element : elements) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      if (!paragraph->fields.empty()) return true;
    } else {
      for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
        for (const TableCellInfo& cell : row.cells)
          for (const ParagraphInfo& p : cell.paragraphs)
            if (!p.fields.empty()) return true;
    }
  }
  return false;
}

// Byte position of code point `offset` in text (its end when past it).
std::size_t byte_at(std::string_view text, std::uint32_t offset) {
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < offset && pos < text.size(); ++i) next_code_point(text, pos);
  return pos;
}

void replace_range(std::string& text, std::uint32_t start, std::uint32_t end, std::string_view with) {
  const std::size_t from = byte_at(text, start);
  const std::size_t to = byte_at(text, end);
  text.replace(from, to - from, with);
}

// PAGE becomes the page number, every other field the page count.
void fill_fields(ParagraphInfo& paragraph, std::uint32_t page, std::uint32_t total) {
  std::vector<PageField> fields = paragraph.fields;
  std::sort(fields.begin(), fields.end(), [](const PageField& a, const PageField& b) { return a.start > b.start; });
  for (const PageField& field : fields) {
    if (field.end < field.start) continue;
    const std::string value = std::to_string(field.kind == "PAGE" ? page : total);
    replace_range(paragraph.text, field.start, field.end, value);
    // The runs hold the same characters; the value goes where the field starts.
    std::uint32_t run_start = 0;
    bool placed = false;
    for (RunInfo& run : paragraph.runs) {
      const std::uint32_t length = static_cast<std::uint32_t>(code_point_count(run.text));
      const std::uint32_t run_end = run_start + length;
      const std::uint32_t from = std::max(field.start, run_start), to = std::min(field.end, run_end);
      const bool holds_start = field.start >= run_start && (field.start < run_end || (field.start == run_end && !placed && field.end == field.start));
      if (from < to || holds_start) {
        replace_range(run.text, from - run_start, std::max(from, to) - run_start, placed || !holds_start ? "" : value);
        if (holds_start) placed = true;
      }
      run_start = run_end;
    }
  }
  paragraph.fields.clear();
}

std::vector<BodyElement> with_page_fields(const std::vector<BodyElement>& elements, std::uint32_t page, std::uint32_t total) {
  std::vector<BodyElement> copy = elements;
  for (BodyElement& element : copy) {
    if (auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      fill_fields(*paragraph, page, total);
    } else {
      for (TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
        for (TableCellInfo& cell : row.cells)
          for (ParagraphInfo& p : cell.paragraphs) fill_fields(p, page, total);
    }
  }
  return copy;
}

TextItem summary_text(const std::string& text, double x, double y, const std::string& align, const std::string& weight) {
  TextItem item;
  item.text = text;
  item.x = x;
  item.y = y;
  item.width = 250.0;
  item.height = 14.0;
  item.font_size = 9.0;
  item.font_family = "Inter, sans-serif";
  item.font_weight = weight;
  item.color = "#64748B";
  item.align = align;
  item.is_last_line = true;
  item.max_width = 250.0;
  return item;
}

class HeaderFooterPainter {
 public:
  HeaderFooterPainter(const PageGeometry& geometry, Measure& measure, PictureSource& pictures)
      : geometry_(geometry), measure_(measure), pictures_(pictures) {}

  double height(const std::optional<HeaderFooterStory>& story) {
    if (!story) return 0.0;
    return layout_story(story->elements, story->part_name, 0.0, geometry_, measure_, pictures_).height;
  }

  // The story's flow items for this page; laid out once when it holds no page field.
  std::vector<DisplayItem> items(const HeaderFooterStory& story, double y, std::uint32_t page, std::uint32_t total) {
    if (!has_fields(story.elements)) {
      auto key = std::make_pair(&story, y);
      auto it = cache_.find(key);
      if (it == cache_.end())
        it = cache_.emplace(key, layout_story(story.elements, story.part_name, y, geometry_, measure_, pictures_).flow).first;
      return it->second;
    }
    const std::vector<BodyElement> filled = with_page_fields(story.elements, page, total);
    return layout_story(filled, story.part_name, y, geometry_, measure_, pictures_).flow;
  }

 private:
  const PageGeometry& geometry_;
  Measure& measure_;
  PictureSource& pictures_;
  std::map<std::pair<const HeaderFooterStory*, double>, std::vector<DisplayItem>> cache_;
};

void for_each_anchored(const HeaderFooterStory& story, const auto& visit) {
  const auto visit_paragraph = [&](const ParagraphInfo& p) {
    for (std::uint32_t i = 0; i < p.images.size(); ++i)
      if (p.images[i].anchored) visit(p, i);
  };
  for (const BodyElement& element : story.elements) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      visit_paragraph(*paragraph);
    } else {
      for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
        for (const TableCellInfo& cell : row.cells)
          for (const ParagraphInfo& p : cell.paragraphs) visit_paragraph(p);
    }
  }
}

}  // namespace

DocumentLayout layout_document(const std::vector<BodyElement>& body, const DocumentInfo& info,
                               const LayoutOptions& options, Measure& measure, PictureSource& pictures,
                               ParagraphCache* paragraphs) {
  const PageGeometry geometry = page_geometry(info.page_setup);
  const double W = geometry.width, H = geometry.height;
  HeaderFooterPainter painter(geometry, measure, pictures);
  const bool any_content = info.default_header || info.default_footer || info.first_header || info.first_footer;
  const double header_height = painter.height(info.default_header);
  const double footer_height = painter.height(info.default_footer);
  const double first_header_height = painter.height(info.first_header);
  const double first_footer_height = painter.height(info.first_footer);

  PageBuilder builder(geometry, measure, pictures, StoryContext{false, kDocumentPart, true});
  builder.background_color = normalize_color(info.background_color, "#FFFFFF");
  builder.paragraph_cache = paragraphs;
  if (options.watermark_text && !options.watermark_text->empty()) {
    WatermarkItem mark;
    mark.text = *options.watermark_text;
    mark.opacity = options.watermark_opacity > 0.0 && std::isfinite(options.watermark_opacity) ? options.watermark_opacity : 0.2;
    mark.font_size = std::clamp(W * 0.09, 48.0, 84.0);
    builder.watermark = std::move(mark);
  }
  if (any_content) {
    builder.body_top_other = std::max(geometry.top, geometry.header_distance + header_height);
    builder.body_top_first = info.first_header ? std::max(geometry.top, geometry.header_distance + first_header_height)
                                               : builder.body_top_other;
    const double footers = std::max(footer_height, first_footer_height);
    builder.body_bottom = std::max(std::min(H - geometry.bottom, H - (geometry.footer_distance + footers)),
                                   builder.body_top_other + 48.0);
  } else {
    builder.body_top_first = builder.body_top_other = geometry.top;
    builder.body_bottom = H - geometry.bottom;
  }
  builder.set_y(builder.body_top_first);
  builder.place_elements(body);
  builder.finish();

  DocumentLayout out;
  out.page_width = W;
  out.page_height = H;
  out.pages = std::move(builder.pages());
  const auto total = static_cast<std::uint32_t>(out.pages.size());
  const std::shared_ptr<const std::string> background = pictures.background_image();
  for (DisplayPage& page : out.pages) {
    const bool first = page.page_number == 1;
    const auto& header = first && info.first_header ? info.first_header : info.default_header;
    const auto& footer = first && info.first_footer ? info.first_footer : info.default_footer;
    std::vector<DisplayItem> front;
    if (header) {
      std::vector<DisplayItem> items = painter.items(*header, geometry.header_distance, page.page_number, total);
      front.insert(front.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    if (footer) {
      const double height = first && info.first_footer ? first_footer_height : footer_height;
      std::vector<DisplayItem> items =
          painter.items(*footer, H - geometry.footer_distance - height, page.page_number, total);
      front.insert(front.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    if (!any_content) {
      if (info.header_summary.found && !info.header_summary.text.empty())
        front.emplace_back(summary_text(info.header_summary.text, W - geometry.right,
                                        std::max(geometry.header_distance, 12.0) + 12.0, "right", "500"));
      if (info.footer_summary.found && !info.footer_summary.text.empty())
        front.emplace_back(summary_text(info.footer_summary.text, geometry.left,
                                        H - std::max(geometry.footer_distance, 14.0), "left", "400"));
    }
    if (background) {
      ImageItem picture;
      picture.data_url = background;
      picture.width = W;
      picture.height = H;
      picture.is_background = true;
      front.insert(front.begin(), DisplayItem(std::move(picture)));
    }
    page.items.insert(page.items.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));

    // Floating pictures of the header and footer: behind the text at the very front (each
    // before the ones placed earlier), the others painted last.
    const auto place = [&](const HeaderFooterStory& story, bool is_footer) {
      PageBuilder story_builder(geometry, measure, pictures, StoryContext{true, story.part_name, true});
      for_each_anchored(story, [&](const ParagraphInfo& p, std::uint32_t i) {
        const ImageRef& image = p.images[i];
        const double y0 = is_footer ? H - geometry.footer_distance - image.height : geometry.header_distance;
        const auto [x, y] = story_builder.anchor_position(image, geometry.left, W - geometry.right, y0);
        std::vector<DisplayItem> items = story_builder.picture_items(image, p.index, i, x, y);
        const auto at = image.behind_text ? page.items.begin() : page.items.end();
        page.items.insert(at, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
      });
    };
    if (header) place(*header, false);
    if (footer) place(*footer, true);
  }
  return out;
}

}  // namespace docx::layout
