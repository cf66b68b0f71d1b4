#include "layout/layout_test_support.h"

#include <random>

#include "layout/code_points.h"

namespace docx::layout::testing {

std::optional<double> FixedMeasurer::measure(std::string_view text, std::string_view, double size_px, bool, bool) {
  ++calls;
  return static_cast<double>(code_point_count(text)) * size_px * 0.5;
}

std::shared_ptr<const std::string> MapPictures::data_url(std::string_view, std::string_view rel_id) {
  auto it = urls.find(rel_id);
  return it == urls.end() ? nullptr : it->second;
}

DocumentInfo plain_info() {
  DocumentInfo info;
  info.page_setup.width = 816;
  info.page_setup.height = 1056;
  info.page_setup.margin_top = info.page_setup.margin_bottom = 96;
  info.page_setup.margin_left = info.page_setup.margin_right = 96;
  info.page_setup.header_margin = info.page_setup.footer_margin = 48;
  return info;
}

DocumentLayout lay_out(const std::vector<BodyElement>& body, const DocumentInfo& info, LayoutOptions options) {
  FixedMeasurer host;
  WidthCache cache;
  Measure measure(cache, &host);
  MapPictures pictures;
  pictures.urls["rIdPic"] = std::make_shared<const std::string>("data:image/png;base64,AAAA");
  return layout_document(body, info, options, measure, pictures);
}

DocumentLayout lay_out_package(const Package& package) {
  FixedMeasurer host;
  return lay_out_package(package, host);
}

DocumentLayout lay_out_package(const Package& package, TextMeasurer& measurer) {
  ModelCache models(load_style_sheet(package));
  LayoutState state;
  CanvasLayoutRequest request;
  request.measurer = &measurer;
  auto json = compute_document_layout_json(package, models, request, state);
  if (!json || !state.last_layout) return {};
  return std::move(*state.last_layout);
}

std::vector<const TextItem*> text_items(const DisplayPage& page) {
  std::vector<const TextItem*> out;
  for (const DisplayItem& item : page.items)
    if (const auto* text = std::get_if<TextItem>(&item)) out.push_back(text);
  return out;
}

std::vector<BodyElement> generated_body(unsigned seed, int pages) {
  std::mt19937 random(seed);
  const std::vector<std::string> words{"la", "casa", "documento", "revisión", "párrafo", "y", "de", "informe",
                                       "anual", "resultados", "mercado", "crecimiento", "equipo", "proyecto"};
  const auto sentence = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      text += words[random() % words.size()];
    }
    return text + ".";
  };
  std::vector<BodyElement> body;
  std::uint32_t index = 0;
  std::uint32_t tables = 0;
  // About eleven blocks fill a page of the plain geometry.
  for (int block = 0; block < pages * 11; ++block) {
    const auto kind = random() % 12;
    if (kind == 0) {
      ParagraphInfo heading = paragraph(index++, sentence(4));
      heading.font_size = 18.0;
      heading.bold = true;
      heading.keep_next = true;
      heading.space_before = 12.0;
      heading.space_after = 6.0;
      heading.style = "Heading1";
      body.emplace_back(std::move(heading));
    } else if (kind == 1 && block % 3 == 0) {
      TableInfo table;
      table.index = tables++;
      table.grid_cols = {3000, 3000, 3000};
      for (int r = 0; r < 4; ++r) {
        TableRowInfo row;
        row.is_header = r == 0;
        for (int c = 0; c < 3; ++c) {
          TableCellInfo cell;
          cell.paragraphs.push_back(paragraph(index++, sentence(3 + static_cast<int>(random() % 6))));
          row.cells.push_back(std::move(cell));
        }
        table.rich_rows.push_back(std::move(row));
      }
      body.emplace_back(std::move(table));
    } else if (kind == 2) {
      ParagraphInfo item = paragraph(index++, sentence(10));
      RunInfo label;
      label.text = "•";
      item.list_label = label;
      item.indent_left = 48;
      item.indent_first_line = -24;
      body.emplace_back(std::move(item));
    } else if (kind == 3) {
      ParagraphInfo with_picture = paragraph(index++, sentence(6));
      ImageRef image;
      image.rel_id = "rIdPic";
      image.width = 120;
      image.height = 80;
      image.offset = 3;
      with_picture.images.push_back(image);
      body.emplace_back(std::move(with_picture));
    } else {
      ParagraphInfo text = paragraph(index++, sentence(30 + static_cast<int>(random() % 60)));
      text.space_after = 8.0;
      text.align = random() % 4 == 0 ? "both" : "left";
      body.emplace_back(std::move(text));
    }
  }
  return body;
}

}  // namespace docx::layout::testing
