#pragma once
// Writes a zip archive in memory. Every entry is deflated at zlib's default level and dated
// 1980-01-01 00:00:00, with no permissions and no extra fields, so the same parts always
// give the same bytes. Archives that would need zip64 are refused.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace docx {

class ZipWriter {
 public:
  // Starts an entry and writes its data (steps kept apart so callers can tell which failed).
  Status start_entry(std::string_view name);
  Status write_entry_data(std::span<const std::uint8_t> data);
  // Appends the central directory; the writer is spent afterwards.
  Result<std::vector<std::uint8_t>> finish();

 private:
  struct Written {
    std::string name;
    std::uint16_t flags;
    std::uint32_t crc;
    std::uint32_t compressed_size;
    std::uint32_t uncompressed_size;
    std::uint32_t offset;
  };
  static void put_shared_fields(std::vector<std::uint8_t>& out, const Written& w);
  std::vector<std::uint8_t> out_;
  std::vector<Written> written_;
  std::string pending_name_;
  bool entry_open_ = false;
};

}  // namespace docx
