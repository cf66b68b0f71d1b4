/*
 * Builds the XML of a new table row by copying the shape of an existing one. The row's tag,
 * attributes and properties are written first, then one cell per template cell, each holding a
 * single paragraph with the matching text. Elements are cut out of `xml` by the byte ranges in the
 * directory row, so those ranges must have been measured on this same text. Nothing is modified in
 * place: the caller gets a string to insert, or the first parse error met on the way.
 */
#include "edit/table_row_builder.h"

#include <initializer_list>
#include <optional>

#include "edit/element_parts.h"
#include "edit/unicode_text.h"
#include "edit/xml_children.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

// The first run element of a paragraph (inside hyperlinks and other wrappers too).
Result<std::optional<std::string_view>> first_run(std::string_view paragraph) {
  // Walks the tokens in document order and returns a view into `paragraph`, valid only while that
  // text lives. Depth 0 is skipped so that the outer element itself never matches. Reaching the
  // end without a run is a normal result, not an error.
  XmlReader reader(paragraph);
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return std::optional<std::string_view>();
    const XmlToken& t = **token;
    if (t.depth > 0 && t.is_element_start() && local_name(t.name) == "r") {
      auto end = element_end(paragraph, t.begin);
      if (!end) return make_error("XML error: " + end.message());
      return std::optional<std::string_view>(paragraph.substr(t.begin, *end - t.begin));
    }
  }
}

// The property element without the named children; empty when there is none.
Result<std::string> without_children(std::optional<std::string_view> element, std::initializer_list<std::string_view> drop) {
  // A missing element gives an empty string, so callers can append the result without checking.
  if (!element) return std::string();
  auto parsed = PropertyElement::parse(*element);
  if (!parsed) return make_error("XML error: " + parsed.message());
  for (std::string_view local : drop) parsed->remove(local);
  return parsed->str();
}

// The value's text as run content: a break per line feed, a tab element per tab.
std::string run_content(std::string_view prefix, std::string_view value) {
  const std::u32string text = normalize_line_ends(decode_utf8_text(value));
  std::string out;
  std::u32string pending;
  // Closes the text gathered so far. Skipping empty text keeps "a\n\nb" to a text, two breaks and
  // a text, with no empty element between the breaks.
  const auto flush = [&] {
    if (pending.empty()) return;
    out += "<" + qualified(prefix, "t") + " xml:space=\"preserve\">" + xml_character_data(std::u32string_view(pending)) +
           "</" + qualified(prefix, "t") + ">";
    pending.clear();
  };
  for (char32_t c : text) {
    if (c == U'\n' || c == U'\t') {
      flush();
      out += "<" + qualified(prefix, c == U'\n' ? "br" : "tab") + "/>";
    } else {
      pending.push_back(c);
    }
  }
  flush();
  return out;
}

// A null or empty `value` gives a cell whose paragraph keeps its properties but has no run.
Result<std::string> new_cell(std::string_view xml, const DirectoryCell& cell, std::string_view prefix,
                             const std::string* value) {
  auto parts = element_parts(xml.substr(cell.range.begin, cell.range.end - cell.range.begin));
  if (!parts) return parts.take_error();
  // Revision children must go, or the new cell would appear as a tracked insertion, deletion or
  // merge that nobody made.
  auto cell_properties = without_children(parts->child("tcPr"), {"cnfStyle", "tcPrChange", "cellIns", "cellDel", "cellMerge"});
  if (!cell_properties) return cell_properties.take_error();
  std::string paragraph_properties, run_properties;
  // A template cell without paragraphs still yields one below, since a table cell must contain a
  // paragraph.
  if (!cell.paragraphs.empty()) {
    const ByteRange first = cell.paragraphs.front();
    auto paragraph = element_parts(xml.substr(first.begin, first.end - first.begin));
    if (!paragraph) return paragraph.take_error();
    // A copied sectPr would start another section inside the new row.
    auto properties = without_children(paragraph->child("pPr"), {"cnfStyle", "pPrChange", "sectPr"});
    if (!properties) return properties.take_error();
    paragraph_properties = std::move(*properties);
    if (value != nullptr && !value->empty()) {
      auto run = first_run(paragraph->text);
      if (!run) return run.take_error();
      // Formatting comes from the first run when there is one, even if that run has no rPr: its
      // text is plain, so the new text is too. Only a paragraph without runs falls back to the rPr
      // of its paragraph mark.
      std::optional<std::string_view> source;
      if (*run) {
        auto run_parts = element_parts(**run);
        if (!run_parts) return run_parts.take_error();
        source = run_parts->child("rPr");
      } else if (auto p_pr = paragraph->child("pPr")) {
        auto p_pr_parts = element_parts(*p_pr);
        if (!p_pr_parts) return p_pr_parts.take_error();
        source = p_pr_parts->child("rPr");
      }
      // The last four names occur in a paragraph mark's rPr, where they record tracked changes to
      // the mark, and do not belong in a run.
      auto cleaned = without_children(source, {"rPrChange", "ins", "del", "moveFrom", "moveTo"});
      if (!cleaned) return cleaned.take_error();
      run_properties = std::move(*cleaned);
    }
  }
  const std::string tc = qualified(prefix, "tc"), p = qualified(prefix, "p"), r = qualified(prefix, "r");
  // Properties have to be the first child of both the cell and the paragraph.
  std::string out = "<" + tc + ">" + *cell_properties + "<" + p + ">" + paragraph_properties;
  if (value != nullptr && !value->empty()) out += "<" + r + ">" + run_properties + run_content(prefix, *value) + "</" + r + ">";
  return out + "</" + p + "></" + tc + ">";
}

}  // namespace

// The template decides the number of cells: with three template cells and one value, the second
// and third come out empty.
Result<std::string> build_row_from_template(std::string_view xml, const DirectoryRow& template_row,
                                            const std::vector<std::string>& values, bool drop_header) {
  auto row = element_parts(xml.substr(template_row.range.begin, template_row.range.end - template_row.range.begin));
  if (!row) return row.take_error();
  // New elements reuse the row's own prefix, so they stay in its namespace whatever prefix the
  // document binds to it.
  const std::string prefix = prefix_of(row->name);
  std::string out = "<" + row->name;
  for (const XmlAttribute& attribute : row->attributes) {
    const std::string_view local = local_name(attribute.name);
    // These ids identify one paragraph or row in the document, so a copy must not repeat them.
    if (local == "paraId" || local == "textId") continue;
    // The raw value may have stood in single quotes and contain a double quote, so it is unescaped
    // and escaped again for the double quotes written here.
    out += " " + std::string(attribute.name) + "=\"" + xml_escape_attribute(xml_unescape(attribute.raw_value)) + "\"";
  }
  out += ">";
  // The schema puts tblPrEx before trPr.
  if (auto exceptions = row->child("tblPrEx")) out += *exceptions;
  // Both lists are named variables so that their arrays outlive the call that reads them. Here ins
  // and del mark the whole row as a tracked insertion or deletion.
  std::initializer_list<std::string_view> kept_header = {"cnfStyle", "ins", "del", "trPrChange"};
  std::initializer_list<std::string_view> dropped_header = {"cnfStyle", "ins", "del", "trPrChange", "tblHeader"};
  auto row_properties = without_children(row->child("trPr"), drop_header ? dropped_header : kept_header);
  if (!row_properties) return row_properties.take_error();
  out += *row_properties;
  for (std::size_t k = 0; k < template_row.cells.size(); ++k) {
    auto cell = new_cell(xml, template_row.cells[k], prefix, k < values.size() ? &values[k] : nullptr);
    if (!cell) return cell.take_error();
    out += *cell;
  }
  return out + "</" + row->name + ">";
}

}  // namespace docx::edit
