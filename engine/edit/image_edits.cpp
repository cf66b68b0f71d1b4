#include "edit/image_edits.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "edit/drawing_xml.h"
#include "edit/paragraph_locator.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/document_info.h"
#include "model/drawing_reader.h"
#include "model/token_source.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

constexpr double kMinSide = 4.0, kMaxSide = 4000.0, kMaxDistance = 500.0;
constexpr double kMinUsable = 48.0;
constexpr std::uint64_t kFirstRelativeHeight = 251658240, kRelativeHeightStep = 1024;

constexpr std::string_view kWraps[] = {"inline", "square", "tight", "through", "topAndBottom", "behind", "inFront"};
constexpr std::string_view kWrapSides[] = {"bothSides", "left", "right", "largest"};
constexpr std::string_view kHorizontalRelatives[] = {"margin",     "page",        "column",       "character",
                                                     "leftMargin", "rightMargin", "insideMargin", "outsideMargin"};
constexpr std::string_view kVerticalRelatives[] = {"margin",    "page",         "paragraph",    "line",
                                                   "topMargin", "bottomMargin", "insideMargin", "outsideMargin"};
constexpr std::string_view kHorizontalAligns[] = {"left", "center", "right", "inside", "outside"};
constexpr std::string_view kVerticalAligns[] = {"top", "center", "bottom", "inside", "outside"};

Status check_word(const std::optional<std::string>& value, std::string_view label, std::span<const std::string_view> allowed) {
  if (!value || std::find(allowed.begin(), allowed.end(), *value) != allowed.end()) return Ok{};
  std::string list;
  for (std::string_view word : allowed) list += (list.empty() ? "" : ", ") + std::string(word);
  return make_error(std::string(label) + " no válido: " + *value + " (usa " + list + ")");
}

Error deserialization_error(const Error& error) { return make_error("JSON deserialization error: " + error.message); }

std::string header_footer_refusal() { return "Esta operación no está disponible en encabezados y pies de página."; }

std::string missing_picture_message(std::uint32_t paragraph, std::uint32_t index) {
  return "El párrafo " + std::to_string(paragraph) + " no tiene la imagen " + std::to_string(index) + ".";
}

double limited(double value, double low, double high) {
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

// The picture as the model reads its drawing; a drawing the model does not show (no size)
// still has its frame read.
ImageRef current_state(std::string_view drawing, const StyleSheet& sheet) {
  ReaderTokenSource source(drawing);
  auto start = source.next();
  std::optional<ImageRef> read;
  if (start && *start != nullptr && (*start)->kind == XmlTokenKind::start_element) read = read_drawing(source, sheet, 0);
  if (read) return std::move(*read);
  ImageRef fallback;
  fallback.anchored = drawing.find(":anchor") != std::string_view::npos || drawing.find("<anchor") != std::string_view::npos;
  if (fallback.anchored) fallback.wrap = "inFront";
  return fallback;
}

struct Size {
  double width, height;
};

Size requested_size(const ImageRef& now, const ImageUpdate& update) {
  const double ratio = now.width == 0.0 ? 1.0 : now.height / now.width;
  if (update.width) {
    const double width = *update.width;
    if (update.height) return {width, *update.height};
    return {width, update.keep_ratio ? ratio * width : now.height};
  }
  if (update.height) return {update.keep_ratio ? *update.height / ratio : now.width, *update.height};
  return {now.width, now.height};
}

Status apply_placement(ImageRef& picture, const ImageUpdate& update, std::string_view paragraph_align) {
  const bool was_anchored = picture.anchored;
  if (update.wrap) {
    picture.anchored = *update.wrap != "inline";
    picture.behind_text = *update.wrap == "behind";
    picture.wrap = *update.wrap;
  }
  if (!was_anchored && picture.anchored) {
    picture.h_relative = "column";
    picture.h_offset = 0.0;
    picture.h_align = paragraph_align == "center" || paragraph_align == "right"
                          ? std::optional<std::string>(paragraph_align)
                          : std::nullopt;
    picture.v_relative = "paragraph";
    picture.v_offset = 0.0;
    picture.v_align.reset();
    if (picture.dist_left == 0.0 && picture.dist_right == 0.0) picture.dist_left = picture.dist_right = 9.0;
  }
  if ((picture.wrap == "square" || picture.wrap == "tight" || picture.wrap == "through") && picture.wrap_side.empty()) {
    picture.wrap_side = "bothSides";
  }
  if (!picture.anchored) {
    if (update.moves()) {
      return make_error(
          "La imagen está en línea con el texto: cambia su ajuste (por ejemplo a \"square\") para moverla.");
    }
    picture.wrap = "inline";
    picture.wrap_side = "bothSides";
    picture.h_relative = "column";
    picture.h_offset = 0.0;
    picture.h_align.reset();
    picture.v_relative = "paragraph";
    picture.v_offset = 0.0;
    picture.v_align.reset();
  }
  if (update.wrap_side) picture.wrap_side = *update.wrap_side;
  if (update.h_relative) picture.h_relative = *update.h_relative;
  if (update.v_relative) picture.v_relative = *update.v_relative;
  if (update.h_offset) {
    picture.h_offset = *update.h_offset;
    picture.h_align.reset();
  }
  if (update.h_align) picture.h_align = *update.h_align;
  if (update.v_offset) {
    picture.v_offset = *update.v_offset;
    picture.v_align.reset();
  }
  if (update.v_align) picture.v_align = *update.v_align;
  const auto distance = [&](const std::optional<double>& own, double current) {
    return limited(own.value_or(update.distance.value_or(current)), 0.0, kMaxDistance);
  };
  picture.dist_top = distance(update.dist_top, picture.dist_top);
  picture.dist_bottom = distance(update.dist_bottom, picture.dist_bottom);
  picture.dist_left = distance(update.dist_left, picture.dist_left);
  picture.dist_right = distance(update.dist_right, picture.dist_right);
  if (update.alt) picture.alt = *update.alt;
  return Ok{};
}

struct LocatedPicture {
  LocatedParagraph paragraph;
  PictureSpot spot;
};

Result<LocatedPicture> locate_picture(const Package& package, ModelCache& models, std::uint32_t paragraph,
                                      std::uint32_t index) {
  if (is_note_paragraph(paragraph)) return make_error("Esta operación no está disponible en las notas.");
  if (paragraph >= HEADER_FOOTER_PARAGRAPH_BASE) return make_error(header_footer_refusal());
  auto located = locate_paragraph(package, models, paragraph);
  if (!located) return located.take_error();
  auto spot = find_picture(located->element(), index);
  if (!spot) return spot.take_error();
  if (!*spot) return make_error(missing_picture_message(paragraph, index));
  return LocatedPicture{std::move(*located), std::move(**spot)};
}

Status replace_in_paragraph(Package& package, const LocatedParagraph& located, ByteRange range,
                            std::string_view replacement) {
  const std::string_view element = located.element();
  const std::string rewritten = std::string(element.substr(0, range.begin)) + std::string(replacement) +
                                std::string(element.substr(range.end));
  return replace_located(package, located, rewritten);
}

}  // namespace

Result<ImageUpdate> read_image_update(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed) return deserialization_error(parsed.error());
  auto object = json::read_object(*parsed, "struct ImageUpdate");
  if (!object) return deserialization_error(object.error());
  ImageUpdate update;
  const auto present = [&](std::string_view key) -> const json::JsonValue* {
    const json::JsonValue* field = parsed->find(key);
    return field == nullptr || field->is_null() ? nullptr : field;
  };
  for (auto [key, into] : {std::pair<std::string_view, std::optional<double>*>{"width", &update.width},
                           {"height", &update.height}, {"h_offset", &update.h_offset}, {"v_offset", &update.v_offset},
                           {"distance", &update.distance}, {"dist_top", &update.dist_top},
                           {"dist_bottom", &update.dist_bottom}, {"dist_left", &update.dist_left},
                           {"dist_right", &update.dist_right}}) {
    if (const json::JsonValue* field = present(key)) {
      auto value = json::read_f64(*field);
      if (!value) return deserialization_error(value.error());
      *into = *value;
    }
  }
  for (auto [key, into] : {std::pair<std::string_view, std::optional<std::string>*>{"wrap", &update.wrap},
                           {"wrap_side", &update.wrap_side}, {"h_relative", &update.h_relative},
                           {"h_align", &update.h_align}, {"v_relative", &update.v_relative},
                           {"v_align", &update.v_align}, {"alt", &update.alt}}) {
    if (const json::JsonValue* field = present(key)) {
      auto value = json::read_string(*field);
      if (!value) return deserialization_error(value.error());
      *into = std::move(*value);
    }
  }
  if (const json::JsonValue* field = present("keep_ratio")) {
    auto value = json::read_bool(*field);
    if (!value) return deserialization_error(value.error());
    update.keep_ratio = *value;
  }
  return update;
}

Status validate_image_update(const ImageUpdate& update) {
  const std::pair<const std::optional<std::string>*, std::pair<std::string_view, std::span<const std::string_view>>>
      words[] = {{&update.wrap, {"Ajuste de texto", kWraps}},
                 {&update.wrap_side, {"Lado del ajuste", kWrapSides}},
                 {&update.h_relative, {"Referencia horizontal", kHorizontalRelatives}},
                 {&update.v_relative, {"Referencia vertical", kVerticalRelatives}},
                 {&update.h_align, {"Alineación horizontal", kHorizontalAligns}},
                 {&update.v_align, {"Alineación vertical", kVerticalAligns}}};
  for (const auto& [value, rule] : words) {
    if (Status checked = check_word(*value, rule.first, rule.second); !checked) return checked;
  }
  for (const std::optional<double>* number :
       {&update.width, &update.height, &update.h_offset, &update.v_offset, &update.distance, &update.dist_top,
        &update.dist_bottom, &update.dist_left, &update.dist_right}) {
    if (*number && !std::isfinite(**number)) return make_error("Las medidas de la imagen deben ser números finitos.");
  }
  return Ok{};
}

Status update_picture(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t index,
                      const ImageUpdate& update) {
  if (Status valid = validate_image_update(update); !valid) return valid;
  auto found = locate_picture(package, models, paragraph, index);
  if (!found) return found.take_error();
  const LocatedParagraph& located = found->paragraph;
  const PictureSpot& spot = found->spot;
  const std::string_view element = located.element();
  const std::string_view drawing = element.substr(spot.drawing.begin, spot.drawing.end - spot.drawing.begin);
  ImageRef picture = current_state(drawing, models.style_sheet());

  const Size wanted = requested_size(picture, update);
  const bool stays_inline = !picture.anchored && (!update.wrap || *update.wrap == "inline");
  double limit_width = kMaxSide, limit_height = kMaxSide;
  if (stays_inline) {
    const PageSetup page = read_page_setup(located.xml);
    limit_width = std::max(page.width - page.margin_left - page.margin_right, kMinUsable);
    limit_height = std::max(page.height - page.margin_top - page.margin_bottom, kMinUsable);
  }
  const bool returns_inline = picture.anchored && update.wrap && *update.wrap == "inline";
  double scale = 1.0;
  if (update.width || update.height || returns_inline) {
    scale = std::min({limit_width / wanted.width, limit_height / wanted.height, 1.0});
    if (std::isnan(scale)) scale = 1.0;
  }
  if (Status placed = apply_placement(picture, update, located.info.align); !placed) return placed;
  picture.width = limited(wanted.width * scale, kMinSide, kMaxSide);
  picture.height = limited(wanted.height * scale, kMinSide, kMaxSide);

  const std::optional<std::uint64_t> largest = largest_relative_height(located.xml);
  const std::uint64_t relative_height = largest ? *largest + kRelativeHeightStep : kFirstRelativeHeight;
  auto rewritten = rewrite_drawing(drawing, picture, update.alt.has_value(), relative_height, spot.wrapper_namespaces);
  if (!rewritten) return rewritten.take_error();
  return replace_in_paragraph(package, located, spot.replaced, *rewritten);
}

Result<std::string> update_image(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t index,
                                 std::string_view update_json, std::optional<std::string> selection) {
  auto update = read_image_update(update_json);
  if (!update) return update.take_error();
  auto call = package.begin_edit(selection);
  if (Status done = update_picture(package, models, paragraph, index, *update); !done) return done.take_error();
  if (selection) package.set_step_selection_after(std::move(*selection));
  call.succeed();
  json::JsonWriter out;
  out.begin_object().key("index").unsigned_integer(index).key("paragraph").unsigned_integer(paragraph).end_object();
  return out.take();
}

Status delete_image(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t index,
                    std::optional<std::string> selection) {
  auto call = package.begin_edit(selection);
  auto found = locate_picture(package, models, paragraph, index);
  if (!found) return found.take_error();
  const PictureSpot& spot = found->spot;
  ByteRange removed = spot.replaced;
  if (spot.run) {
    const std::string_view element = found->paragraph.element();
    const std::string rest = std::string(element.substr(spot.run->begin, spot.replaced.begin - spot.run->begin)) +
                             std::string(element.substr(spot.replaced.end, spot.run->end - spot.replaced.end));
    auto empty = run_is_empty(rest);
    if (!empty) return empty.take_error();
    if (*empty) removed = *spot.run;
  }
  if (Status written = replace_in_paragraph(package, found->paragraph, removed, ""); !written) return written;
  if (selection) package.set_step_selection_after(std::move(*selection));
  call.succeed();
  return Ok{};
}

}  // namespace docx::edit
