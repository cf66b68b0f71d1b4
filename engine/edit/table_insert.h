#pragma once
// New tables from a compact description (texts, pictures in cells, a header row, relative
// column widths): inserted at a caret or appended empty at the end of the body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

inline constexpr std::uint32_t kMaxTableRows = 500;
inline constexpr std::uint32_t kMaxTableColumns = 20;

struct CellImage {
  std::string data;  // a data URL or bare base64
  std::optional<double> width, height;
  std::string alt;
};

struct NewCell {
  std::string text;
  std::optional<CellImage> image;
};

struct NewTable {
  std::vector<std::vector<NewCell>> rows;
  bool header = false;
  std::vector<double> widths;
  std::vector<std::string> align;
};

// Failures read "JSON deserialization error: " + the reader's message.
Result<NewTable> read_new_table(std::string_view json);

// A cell picture already stored as a media part.
struct PlacedCellPicture {
  std::string relationship_id;
  double width = 0, height = 0;  // pixels
  std::string alt;
};

// The w:tbl element. `pictures` is indexed [row][column] (empty entries for cells without
// one); each picture takes the next drawing id from `first_drawing_id`.
std::string table_xml(const NewTable& table, std::uint32_t columns, std::uint32_t available_twips,
                      const std::vector<std::vector<std::optional<PlacedCellPicture>>>& pictures,
                      std::uint32_t first_drawing_id);

// Usable page width of the document part in twips (at least 1440).
std::uint32_t available_width_twips(std::string_view document_xml);

// The exports. insert_table: one undo step with `selection`, InsertResult {caret, first}.
Result<std::string> insert_table(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t offset,
                                 std::string_view table_json, std::optional<std::string> selection);
// add_table: one undo step without a selection; an empty table with a header row at the end.
Status add_table(Package& package, std::uint32_t rows, std::uint32_t columns, std::string_view headers_json);

}  // namespace docx::edit
