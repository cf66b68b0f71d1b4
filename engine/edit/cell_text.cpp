/*
 * Replaces the text of a table cell while keeping as many of its paragraphs as possible. The cell
 * is looked up in two steps: the document model gives the table's byte range, then a token scan of
 * that range finds the row and cell. The old paragraph texts are joined and compared with the new
 * text to decide which paragraphs survive and what each one holds. The outcome becomes splices
 * over the original part text, applied together and stored with a single set_part. Byte offsets
 * refer to that original text throughout, so it must not change between lookup and splicing.
 */
#include "edit/cell_text.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "edit/paragraph_rewrite.h"
#include "edit/unicode_text.h"
#include "edit/xml_children.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

// The range is given in offsets of the whole part, not of the table, so it can be compared with
// paragraph locations directly.
struct CellRange {
  ByteRange range;
  bool has_nested_table = false;
};

// Expects the cell element alone; its root is the w:tc, so a tbl found at any depth is nested in
// the cell.
bool contains_table(std::string_view cell) {
  XmlReader reader(cell);
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) return false;
    if ((*token)->is_element_start() && local_name((*token)->name) == "tbl") return true;
  }
}

// The byte range of cell (row, column) of the table element at `table`, counting the rows
// and cells of this table only (not of tables nested in it).
Result<std::optional<CellRange>> find_cell(std::string_view xml, ByteRange table, std::uint32_t row,
                                           std::uint32_t column) {
  const std::string_view text = xml.substr(table.begin, table.end - table.begin);
  XmlReader reader(text);
  // Is 1 directly inside the wanted table and higher inside nested ones, whose rows and cells are
  // skipped by the check below.
  std::size_t table_level = 0;
  // Starting at -1 lets the pre-increments below produce zero-based row and cell numbers.
  std::int64_t row_seen = -1, cell_seen = -1;
  bool in_row = false;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return std::optional<CellRange>();
    const XmlToken& t = **token;
    const std::string_view local = t.is_element_start() || t.kind == XmlTokenKind::end_element ? local_name(t.name)
                                                                                               : std::string_view();
    if (local == "tbl" && t.kind == XmlTokenKind::start_element) ++table_level;
    if (local == "tbl" && t.kind == XmlTokenKind::end_element) --table_level;
    if (table_level != 1) continue;
    if (local == "tr" && t.is_element_start()) {
      // A self-closing row still takes a row number, but it has no cells, so in_row stays false
      // for it.
      in_row = ++row_seen == row && t.kind == XmlTokenKind::start_element;
      cell_seen = -1;
    } else if (local == "tr" && t.kind == XmlTokenKind::end_element) {
      in_row = false;
    } else if (in_row && local == "tc" && t.is_element_start() && ++cell_seen == column) {
      auto end = element_end(text, t.begin);
      if (!end) return make_error("XML error: " + end.message());
      // Token offsets are relative to the table's text; adding table.begin turns them into offsets
      // of xml.
      const CellRange cell{{table.begin + t.begin, table.begin + *end},
                           contains_table(text.substr(t.begin, *end - t.begin))};
      return std::optional<CellRange>(cell);
    }
  }
}

// Matches the index stored in the table, not its position in the vector, which also holds other
// kinds of element. The pointer is valid only as long as elements is.
const TableInfo* find_table(const std::vector<BodyElement>& elements, std::uint32_t index) {
  for (const BodyElement& element : elements) {
    if (const auto* table = std::get_if<TableInfo>(&element); table != nullptr && table->index == index) return table;
  }
  return nullptr;
}

}  // namespace

// Needs at least one old paragraph, since paragraph 0 is always kept and takes start 0. Example:
// "ab" and "cd" replaced by "abcd" share the prefix "ab" and the suffix "cd"; the line feed at 2
// lies in neither, so the first paragraph gets "abcd" and the second gets nothing.
std::vector<std::optional<std::u32string>> spread_cell_text(const std::vector<std::u32string>& old_paragraphs,
                                                            std::u32string_view new_text) {
  std::u32string old;
  std::vector<std::size_t> boundaries;  // boundaries[k - 1]: the line feed before paragraph k
  for (std::size_t k = 0; k < old_paragraphs.size(); ++k) {
    if (k > 0) {
      boundaries.push_back(old.size());
      old.push_back(U'\n');
    }
    old += old_paragraphs[k];
  }
  const std::size_t old_length = old.size(), new_length = new_text.size();
  std::size_t prefix = 0;
  while (prefix < old_length && prefix < new_length && old[prefix] == new_text[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The limits keep the suffix from overlapping the prefix: for "aa" changed to "a" the prefix
  // takes the only new character and the suffix stays 0.
  while (suffix < old_length - prefix && suffix < new_length - prefix &&
         old[old_length - 1 - suffix] == new_text[new_length - 1 - suffix]) {
    ++suffix;
  }
  std::vector<std::optional<std::size_t>> starts(old_paragraphs.size());
  starts[0] = 0;
  for (std::size_t k = 1; k < old_paragraphs.size(); ++k) {
    const std::size_t b = boundaries[k - 1];
    if (b < prefix) {
      starts[k] = b + 1;
    } else if (b >= old_length - suffix) {
      // A boundary in the suffix shifts by the change in length. For "ab" and "cd" becoming "aXb"
      // and "cd", the boundary at 2 gives 2 + 1 + 6 - 5 = 4, where "cd" begins. Adding before
      // subtracting keeps the unsigned value from wrapping when the text gets shorter.
      starts[k] = b + 1 + new_length - old_length;
    }
  }
  std::vector<std::optional<std::u32string>> out(old_paragraphs.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (!starts[k]) continue;
    std::size_t end = new_length;
    for (std::size_t next = k + 1; next < starts.size(); ++next) {
      if (starts[next]) {
        // Stops before the line feed that separates this paragraph from the next kept one. Other
        // line feeds in the new text stay inside a paragraph's text, so the number of paragraphs
        // never grows.
        end = *starts[next] - 1;
        break;
      }
    }
    out[k] = std::u32string(new_text.substr(*starts[k], end - *starts[k]));
  }
  return out;
}

Status write_table_cell_text(Package& package, ModelCache& models, std::uint32_t table, std::uint32_t row,
                             std::uint32_t column, std::string_view text) {
  const std::string not_found = "No se encontró la celda (" + std::to_string(row) + ", " + std::to_string(column) +
                                ") de la tabla " + std::to_string(table);
  auto model = models.read_document(package);
  if (!model) return model.take_error();
  const TableInfo* info = find_table((*model)->elements, table);
  if (info == nullptr) return make_error(not_found);
  auto part = package.part_text(package.document_part());
  if (!part) return part.take_error();
  // A private copy of the part, so the views and offsets below do not depend on the package's own
  // storage.
  const std::string xml(*part);
  auto cell = find_cell(xml, info->source, row, column);
  if (!cell) return cell.take_error();
  if (!*cell) return make_error(not_found);
  // The paragraphs are picked by byte range alone, so those of a nested table would be taken for
  // the cell's own and overwritten.
  if ((*cell)->has_nested_table) return make_error("Las celdas con tablas anidadas aún no se pueden editar.");
  std::vector<const ParagraphLocation*> locations;
  for (const ParagraphLocation& location : (*model)->locations) {
    // Takes the paragraphs lying wholly inside the cell; indexes from TEXT_BOX_PARAGRAPH_BASE
    // upwards are left out even when they lie there.
    if (location.range.begin >= (*cell)->range.begin && location.range.end <= (*cell)->range.end &&
        location.index < TEXT_BOX_PARAGRAPH_BASE) {
      locations.push_back(&location);
    }
  }
  if (locations.empty()) return make_error("La celda no contiene párrafos.");
  return write_paragraphs_text(package, **model, xml, locations, text);
}

Status write_paragraphs_text(Package& package, const DocumentModel& model, std::string_view xml,
                             const std::vector<const ParagraphLocation*>& locations, std::string_view text) {
  std::vector<std::u32string> old_texts;
  for (const ParagraphLocation* location : locations) {
    const ParagraphInfo* paragraph = model.find_paragraph(location->index);
    // A paragraph missing from the model still adds an empty text, which keeps old_texts and
    // spread in step with locations.
    old_texts.push_back(paragraph != nullptr ? decode_utf8_text(paragraph->text) : std::u32string());
  }
  const std::vector<std::optional<std::u32string>> spread =
      spread_cell_text(old_texts, normalize_line_ends(decode_utf8_text(text)));
  std::vector<Splice> splices;
  for (std::size_t k = 0; k < locations.size(); ++k) {
    const ByteRange range = locations[k]->range;
    if (!spread[k]) {
      // A paragraph that merges away is removed with its tags and properties; its remaining text
      // is already part of the kept paragraph before it.
      splices.push_back({range.begin, range.end, std::string()});
      continue;
    }
    const ParagraphInfo* paragraph = model.find_paragraph(locations[k]->index);
    if (paragraph == nullptr) return make_error("La celda no contiene párrafos.");
    const std::string_view element = xml.substr(range.begin, range.end - range.begin);
    auto rewritten = rewrite_paragraph(element, *paragraph, {TextChange::whole_text(*spread[k]), std::nullopt, std::nullopt});
    if (!rewritten) return rewritten.take_error();
    // Paragraphs whose bytes come out the same add no splice, and without splices the part is not
    // written at all.
    if (*rewritten != element) splices.push_back({range.begin, range.end, std::move(*rewritten)});
  }
  if (splices.empty()) return Ok{};
  auto rewritten = apply_splices(xml, splices);
  if (!rewritten) return rewritten.take_error();
  return package.set_part(package.document_part(), *rewritten);
}

}  // namespace docx::edit
