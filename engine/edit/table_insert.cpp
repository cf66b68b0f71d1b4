/*
 * Turns a JSON description of a table, or bare row and column counts, into w:tbl markup and
 * splices it into the document part within one package edit. An insertion at a caret reads the
 * JSON, checks place and size, splits the paragraph if the caret is inside it, decodes the
 * pictures, adds them as media and then writes the table. Splitting and adding namespaces both
 * shift the text, so the insertion offset is looked up after them. Picture fitting and the written
 * grid use the same width calculation and therefore agree.
 */
#include "edit/table_insert.h"

#include <algorithm>
#include <cmath>

#include "edit/new_paragraphs.h"
#include "edit/paragraph_locator.h"
#include "edit/paragraph_rewrite.h"
#include "edit/picture_data.h"
#include "edit/picture_run.h"
#include "edit/unicode_text.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "layout/caret.h"
#include "model/document_info.h"
#include "model/paragraph_enumerator.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

// A twip is 1/1440 inch and a pixel counts as 1/96 inch: 1440 / 96 = 15.
constexpr double kTwipsPerPixel = 15.0;
// One inch, or 96 pixels; the floor for pages whose margins leave little or no room.
constexpr std::uint32_t kMinTableTwips = 1440;

// A missing field and an explicit null both give nullopt, while a value of the wrong type is an
// error.
Result<std::optional<double>> optional_number(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* field = object.find(key);
  if (field == nullptr || field->is_null()) return std::optional<double>();
  auto value = json::read_f64(*field);
  if (!value) return value.take_error();
  return std::optional<double>(*value);
}

// A missing or null field becomes the empty string, so the caller cannot tell it from "".
Result<std::string> optional_text(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* field = object.find(key);
  if (field == nullptr || field->is_null()) return std::string();
  return json::read_string(*field);
}

// Only "data" is required. This checks types and nothing else; base64, size and format are judged
// in decode_cell_pictures, once the column widths are known.
Result<CellImage> read_cell_image(const json::JsonValue& value) {
  auto object = json::read_object(value, "struct CellImage");
  if (!object) return object.take_error();
  CellImage image;
  auto data = json::read_field(value, "data");
  if (!data) return data.take_error();
  auto text = json::read_string(**data);
  if (!text) return text.take_error();
  image.data = std::move(*text);
  auto width = optional_number(value, "width");
  if (!width) return width.take_error();
  auto height = optional_number(value, "height");
  if (!height) return height.take_error();
  auto alt = optional_text(value, "alt");
  if (!alt) return alt.take_error();
  image.width = *width;
  image.height = *height;
  image.alt = std::move(*alt);
  return image;
}

// A cell is either a plain string, short for a cell with text alone, or an object with optional
// "text" and "image". An object with neither gives an empty cell.
Result<NewCell> read_cell(const json::JsonValue& value) {
  if (value.kind() == json::JsonValue::Kind::string) return NewCell{value.as_string(), std::nullopt};
  // Every mismatch gets this one message, including a fault inside "image", whose own error is
  // dropped. The position is where the whole cell value ends, not where the fault lies.
  const auto no_variant = [&] {
    const json::TextPosition at = value.end_position();
    return make_error("data did not match any variant of untagged enum NewCell at line " + std::to_string(at.line) +
                      " column " + std::to_string(at.column));
  };
  if (value.kind() != json::JsonValue::Kind::object) return no_variant();
  NewCell cell;
  const json::JsonValue* text = value.find("text");
  if (text != nullptr && !text->is_null()) {
    if (text->kind() != json::JsonValue::Kind::string) return no_variant();
    cell.text = text->as_string();
  }
  if (const json::JsonValue* image = value.find("image"); image != nullptr && !image->is_null()) {
    auto read = read_cell_image(*image);
    if (!read) return no_variant();
    cell.image = std::move(*read);
  }
  return cell;
}

// Stops at the first item that fails and returns that item's error, discarding those already read.
// Calls can be nested: read_new_table reads rows with an outer call and the cells of each row with
// an inner one.
template <typename T, typename Read>
Result<std::vector<T>> read_list(const json::JsonValue& value, Read&& read) {
  auto list = json::read_array(value, "a sequence");
  if (!list) return list.take_error();
  std::vector<T> out;
  for (const json::JsonValue& item : **list) {
    auto one = read(item);
    if (!one) return one.take_error();
    out.push_back(std::move(*one));
  }
  return out;
}

// Shares out the available width in proportion to the weights. Weights of 1 and 2 over 1000 twips
// give 333 and 666 after rounding down, and the missing twip goes to the last column, making it
// 667.
std::vector<std::uint32_t> column_widths(const NewTable& table, std::uint32_t columns, std::uint32_t available) {
  std::vector<double> weights(columns, 1.0);
  // The requested widths are used all together or not at all: a wrong count, or one that is zero,
  // negative or not finite, makes all columns equal.
  const bool usable = table.widths.size() == columns &&
                      std::all_of(table.widths.begin(), table.widths.end(),
                                  [](double w) { return std::isfinite(w) && w > 0; });
  if (usable) weights = table.widths;
  double sum = 0;
  for (const double w : weights) sum += w;
  std::vector<std::uint32_t> widths;
  std::uint32_t used = 0;
  for (const double w : weights) {
    widths.push_back(static_cast<std::uint32_t>(std::floor(w / sum * available)));
    used += widths.back();
  }
  // Makes the columns add up to the table width exactly. The comparison also keeps the unsigned
  // subtraction from wrapping.
  if (!widths.empty() && used < available) widths.back() += available - used;
  return widths;
}

// Writes the text as a single run with one w:t per line and a w:br between lines, so "a\nb" stays
// in one paragraph. Line ends are normalized first, which leaves '\n' as the one separator to look
// for.
std::string text_runs(std::string_view text, bool bold) {
  std::string lines_xml;
  const std::u32string characters = normalize_line_ends(decode_utf8_text(text));
  std::size_t begin = 0;
  // Runs one step past the last character so that the end of the text closes the final line just
  // as a newline would.
  for (std::size_t i = 0; i <= characters.size(); ++i) {
    if (i < characters.size() && characters[i] != U'\n') continue;
    // begin is 0 only for the first line, so the break is written before every later one, even
    // when lines are empty.
    if (begin > 0) lines_xml += "<w:br/>";
    lines_xml += "<w:t xml:space=\"preserve\">" +
                 xml_character_data(std::u32string_view(characters).substr(begin, i - begin)) + "</w:t>";
    begin = i + 1;
  }
  return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + lines_xml + "</w:r>";
}

// Decoded cell pictures in row and column order, refused before anything is written.
struct DecodedCellPicture {
  // Indexes into NewTable::rows, used later to put the picture in the same place of the placed
  // grid.
  std::size_t row = 0, column = 0;
  Bytes bytes;
  PictureInfo info;
  PixelSize size;
  std::string alt;
};

// Needs a width for every column of the longest row, since widths is indexed by cell position.
// Returns on the first bad picture, so the caller has added no media by then.
Result<std::vector<DecodedCellPicture>> decode_cell_pictures(const NewTable& table,
                                                              const std::vector<std::uint32_t>& widths) {
  std::vector<DecodedCellPicture> out;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
      const std::optional<CellImage>& image = table.rows[r][c].image;
      if (!image) continue;
      // Refused before decoding when its text is far longer than the base64 of the largest picture.
      if (image->data.size() > (kMaxPictureBytes / 3 + 1) * 4 + 4096) {
        return make_error(std::string(kPictureTooLargeMessage));
      }
      auto bytes = decode_picture_data(image->data);
      if (!bytes) return make_error("La imagen de la celda no es base64 válido.");
      // The check on the text length is only a rough bound; this one measures the decoded bytes.
      if (bytes->size() > kMaxPictureBytes) return make_error(std::string(kPictureTooLargeMessage));
      auto info = sniff_picture(*bytes);
      if (!info) return make_error("Formato de imagen no soportado en la celda: usa PNG, JPEG o GIF.");
      // The widest a picture may be, in pixels: the column less 216 twips for the cell's side
      // margins, but at least 16. A column of 1440 twips gives (1440 - 216) / 15 = 81.6.
      const double limit = std::max((static_cast<double>(widths[c]) - 216.0) / kTwipsPerPixel, 16.0);
      const PixelSize size = fit_picture(*info, image->width, image->height, limit, HUGE_VAL);
      out.push_back({r, c, std::move(*bytes), *info, size, image->alt});
    }
  }
  return out;
}

// Tells whether the text breaks off inside a table by comparing opened and closed w:tbl tags. The
// needles end in ">" or a space so that w:tblPr and w:tblGrid are not counted. Two openings and
// one closing mean that a table is still open.
bool inside_table(std::string_view before) {
  const auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = before.find(needle); at != std::string_view::npos; at = before.find(needle, at + 1)) ++n;
    return n;
  };
  return count("<w:tbl>") + count("<w:tbl ") > count("</w:tbl>");
}

// Returns a copy, which stays usable after the package replaces the part.
Result<std::string> document_text(const Package& package) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  return std::string(*text);
}

}  // namespace

// Checks the shape of the JSON but not whether the table makes sense: no rows, or rows of unequal
// length, pass here and are dealt with by insert_table. "rows" is required; for the other fields
// null means the same as leaving them out.
Result<NewTable> read_new_table(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed) return deserialization_error(parsed.error());
  const json::JsonValue& value = *parsed;
  auto object = json::read_object(value, "struct NewTable");
  if (!object) return deserialization_error(object.error());
  NewTable table;
  auto rows = json::read_field(value, "rows");
  if (!rows) return deserialization_error(rows.error());
  auto read_rows = read_list<std::vector<NewCell>>(**rows, [](const json::JsonValue& row) {
    return read_list<NewCell>(row, read_cell);
  });
  if (!read_rows) return deserialization_error(read_rows.error());
  table.rows = std::move(*read_rows);
  if (const json::JsonValue* header = value.find("header"); header != nullptr && !header->is_null()) {
    auto read = json::read_bool(*header);
    if (!read) return deserialization_error(read.error());
    table.header = *read;
  }
  if (const json::JsonValue* widths = value.find("widths"); widths != nullptr && !widths->is_null()) {
    auto read = read_list<double>(*widths, [](const json::JsonValue& w) { return json::read_f64(w); });
    if (!read) return deserialization_error(read.error());
    table.widths = std::move(*read);
  }
  if (const json::JsonValue* align = value.find("align"); align != nullptr && !align->is_null()) {
    auto read = read_list<std::string>(*align, [](const json::JsonValue& a) { return json::read_string(a); });
    if (!read) return deserialization_error(read.error());
    table.align = std::move(*read);
  }
  return table;
}

// Page width less the side margins, in twips. A page 794 pixels wide with margins of 96 gives 602
// * 15 = 9030.
std::uint32_t available_width_twips(std::string_view document_xml) {
  const PageSetup page = read_page_setup(document_xml);
  const double twips = std::round((page.width - page.margin_left - page.margin_right) * kTwipsPerPixel);
  // Written as a negation so that NaN, for which every comparison is false, also ends up at the
  // minimum.
  if (!(twips >= kMinTableTwips)) return kMinTableTwips;
  // The cap keeps the value below the 32-bit limit of 4294967295, beyond which the cast would be
  // undefined.
  return static_cast<std::uint32_t>(std::min(twips, 4.0e9));
}

// Writes a full grid of rows by columns in which each cell holds exactly one paragraph;
// insert_table counts on that to place the caret. Rows shorter than the grid get empty cells, and
// pictures may be smaller than the table or empty, as add_table passes it.
std::string table_xml(const NewTable& table, std::uint32_t columns, std::uint32_t available_twips,
                      const std::vector<std::vector<std::optional<PlacedCellPicture>>>& pictures,
                      std::uint32_t first_drawing_id) {
  const std::vector<std::uint32_t> widths = column_widths(table, columns, available_twips);
  std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(available_twips) +
                    "\" w:type=\"dxa\"/><w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"BFBFBF\"/>";
  }
  // The left and right margins of 108 twips make up the 216 that decode_cell_pictures subtracts,
  // so the two have to change together.
  out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"40\" w:type=\"dxa\"/>"
         "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"40\" w:type=\"dxa\"/>"
         "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar>";
  out += table.header ? "<w:tblLook w:val=\"0420\" w:firstRow=\"1\"" : "<w:tblLook w:val=\"0400\" w:firstRow=\"0\"";
  out += " w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"1\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
  for (const std::uint32_t width : widths) out += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
  out += "</w:tblGrid>";
  std::uint32_t drawing_id = first_drawing_id;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const bool header_row = table.header && r == 0;
    // tblHeader makes a word processor repeat the row at the top of each page the table runs onto.
    out += header_row ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
    for (std::uint32_t c = 0; c < columns; ++c) {
      out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(widths[c]) + "\" w:type=\"dxa\"/>";
      if (header_row) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F2F2F2\"/>";
      out += "</w:tcPr><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/>";
      // Only these two values are written. Anything else, or a column without an entry, keeps the
      // default alignment, so text from the request never reaches the attribute unchecked.
      if (c < table.align.size() && (table.align[c] == "center" || table.align[c] == "right")) {
        out += "<w:jc w:val=\"" + table.align[c] + "\"/>";
      }
      out += "</w:pPr>";
      const std::string text = c < table.rows[r].size() ? table.rows[r][c].text : std::string();
      const std::optional<PlacedCellPicture>* picture =
          r < pictures.size() && c < pictures[r].size() ? &pictures[r][c] : nullptr;
      if (picture != nullptr && picture->has_value()) {
        const PlacedCellPicture& placed = **picture;
        // Each picture takes the next drawing id, which keeps ids distinct within the table.
        out += inline_picture_run(placed.relationship_id, drawing_id++, placed.width, placed.height, placed.alt);
        // Puts the cell's text on the line below its picture.
        if (!text.empty()) out += "<w:r><w:br/></w:r>";
      }
      if (!text.empty()) out += text_runs(text, header_row);
      out += "</w:p></w:tc>";
    }
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

// Inserts the table before the paragraph, or between its two halves when the offset is past its
// start. The result carries the caret and "first", the number of the paragraph in the first cell.
// Every refusal after begin_edit returns before call.succeed().
Result<std::string> insert_table(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t offset,
                                 std::string_view table_json, std::optional<std::string> selection) {
  auto table = read_new_table(table_json);
  if (!table) return table.take_error();
  auto call = package.begin_edit(std::move(selection));
  if (is_note_paragraph(paragraph)) return make_error("No se pueden insertar tablas en las notas.");
  // Both range tests use >=, so a number at or above both bases gets this message rather than the
  // text box one.
  if (paragraph >= HEADER_FOOTER_PARAGRAPH_BASE) {
    return make_error("No se pueden insertar tablas en encabezados ni pies de página.");
  }
  if (paragraph >= TEXT_BOX_PARAGRAPH_BASE) {
    return make_error("No se puede insertar una tabla dentro de un cuadro de texto.");
  }
  const auto rows = static_cast<std::uint32_t>(table->rows.size());
  // The longest row sets the column count: rows of 2 and 3 cells make a table of 3 columns.
  std::size_t longest = 0;
  for (const auto& row : table->rows) longest = std::max(longest, row.size());
  if (rows == 0 || longest == 0) return make_error("La tabla no tiene celdas.");
  if (rows > kMaxTableRows || longest > kMaxTableColumns) {
    return make_error("La tabla supera el máximo de " + std::to_string(kMaxTableRows) + " filas y " +
                      std::to_string(kMaxTableColumns) + " columnas.");
  }
  const auto columns = static_cast<std::uint32_t>(longest);

  auto located = locate_paragraph(package, models, paragraph);
  if (!located) return located.take_error();
  if (inside_table(std::string_view(located->xml).substr(0, located->range.begin))) {
    return make_error("No se puede insertar una tabla dentro de otra tabla.");
  }
  // Offsets count decoded characters, not bytes, and one past the end is treated as the end.
  const auto length = static_cast<std::uint32_t>(decode_utf8_text(located->info.text).size());
  if (std::min(offset, length) > 0) {
    auto split = split_paragraph(located->element(), located->info, std::min(offset, length), models.style_sheet());
    if (!split) return split.take_error();
    if (Status written = replace_located(package, *located, split->first + split->second); !written) {
      return written.take_error();
    }
    // The table goes before the second half. Splitting "abcdef" at 3 in paragraph 5 leaves "abc"
    // as 5 and makes "def" 6, so 6 is where the table goes.
    ++paragraph;
  }

  // Read only now, because the split may have rewritten the part and the ranges in located no
  // longer apply.
  auto xml = document_text(package);
  if (!xml) return xml.take_error();
  const std::uint32_t available = available_width_twips(*xml);
  // All pictures are decoded before the loop below adds the first one as media.
  auto decoded = decode_cell_pictures(*table, column_widths(*table, columns, available));
  if (!decoded) return decoded.take_error();
  std::vector<std::vector<std::optional<PlacedCellPicture>>> placed(rows, std::vector<std::optional<PlacedCellPicture>>(columns));
  for (DecodedCellPicture& picture : *decoded) {
    auto id = package.add_media_part(std::move(picture.bytes), picture.info.kind);
    if (!id) return id.take_error();
    placed[picture.row][picture.column] = PlacedCellPicture{*id, picture.size.width, picture.size.height, picture.alt};
  }
  std::string document = *xml;
  if (!decoded->empty()) document = with_drawing_namespaces(std::move(document));
  // Enumerated on the text with its namespaces already added, since those shift every offset after
  // them.
  auto paragraphs = enumerate_paragraphs(document, package.document_part());
  if (!paragraphs) return paragraphs.take_error();
  if (paragraph >= paragraphs->size()) return make_error(missing_paragraph_message(paragraph));
  const std::size_t at = (*paragraphs)[paragraph].range.begin;
  document.insert(at, table_xml(*table, columns, available, placed, next_drawing_id(document)));
  if (Status written = package.set_part(package.document_part(), document); !written) return written.take_error();

  // One paragraph per cell puts the paragraph after the table rows * columns further on. A table
  // of 2 by 3 inserted at 5 fills 5 to 10, and the caret goes to 11.
  const layout::CaretPosition caret{paragraph + rows * columns, 0};
  package.set_step_selection_after(layout::caret_position_json(caret));
  json::JsonValue result = json::JsonValue::object();
  result.set("caret", caret_value(caret));
  result.set("first", json::JsonValue::of_uint(paragraph));
  call.succeed();
  return result.dump();
}

// Appends an empty table with a header row at the end of the body. Sizes out of range are clamped
// instead of refused, so 0 rows becomes 1.
Status add_table(Package& package, std::uint32_t rows, std::uint32_t columns, std::string_view headers_json) {
  auto call = package.begin_edit(std::nullopt);
  rows = std::clamp<std::uint32_t>(rows, 1, kMaxTableRows);
  columns = std::clamp<std::uint32_t>(columns, 1, kMaxTableColumns);
  std::vector<std::string> headers;
  auto parsed = json::parse(headers_json);
  auto texts = parsed ? read_list<std::string>(*parsed, [](const json::JsonValue& t) { return json::read_string(t); })
                      : Result<std::vector<std::string>>(parsed.error());
  // Unreadable JSON, or a list holding something other than strings, falls back to "Columna 1",
  // "Columna 2" and so on. An empty list is valid and leaves the header cells blank.
  if (texts) {
    headers = std::move(*texts);
  } else {
    for (std::uint32_t k = 1; k <= columns; ++k) headers.push_back("Columna " + std::to_string(k));
  }
  NewTable table;
  table.header = true;
  table.rows.assign(rows, std::vector<NewCell>(columns));
  // Surplus headers are dropped, and columns without one stay blank.
  for (std::uint32_t c = 0; c < columns && c < headers.size(); ++c) table.rows[0][c].text = headers[c];

  auto xml = document_text(package);
  if (!xml) return xml.take_error();
  const std::size_t body_end = xml->rfind("</w:body>");
  if (body_end == std::string::npos) return make_error("El documento no tiene cuerpo (w:body).");
  std::size_t at = body_end;
  // The body's own section properties must remain its last element, so the table has to go before
  // them. The last w:sectPr may instead belong to a paragraph that ends an earlier section.
  const std::size_t section = std::string_view(*xml).substr(0, body_end).rfind("<w:sectPr");
  if (section != std::string::npos) {
    const std::string_view before = std::string_view(*xml).substr(0, section);
    std::size_t opened = 0, closed = 0;
    for (const std::string_view needle : {"<w:p>", "<w:p "}) {
      for (std::size_t i = before.find(needle); i != std::string_view::npos; i = before.find(needle, i + 1)) ++opened;
    }
    for (std::size_t i = before.find("</w:p>"); i != std::string_view::npos; i = before.find("</w:p>", i + 1)) ++closed;
    // With more paragraphs opened than closed, the w:sectPr sits inside a paragraph, where a table
    // cannot go, and the end of the body is used. "<w:p><w:pPr><w:sectPr" counts 1 opened and 0
    // closed.
    if (opened <= closed) at = section;
  }
  std::string document = *xml;
  // The empty paragraph separates this table from one added by a later call; adjacent tables would
  // run together.
  document.insert(at, table_xml(table, columns, available_width_twips(document), {}, 1) + "<w:p/>");
  if (Status written = package.set_part(package.document_part(), document); !written) return written.take_error();
  call.succeed();
  return Ok{};
}

}  // namespace docx::edit
