#pragma once
// Reads a zip archive held in memory: central directory (with zip64 records), local
// headers, stored and deflated entries. Error texts are the archive layer's own (English).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace docx {

struct ZipEntry {
  std::string name;  // decoded: UTF-8 as stored, else code page 437
  std::span<const std::uint8_t> raw_name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

// An entry ready to be read: its method and compressed bytes, checked against its header.
struct ZipEntryData {
  std::uint16_t method = 0;
  std::span<const std::uint8_t> compressed;
  std::uint32_t crc = 0;
  std::uint64_t declared_size = 0;
};

enum class ZipReadStatus { ok, over_cap, failed };

struct ZipReadOutcome {
  ZipReadStatus status = ZipReadStatus::failed;
  std::vector<std::uint8_t> bytes;  // ok only
  std::string error;                // failed only
};

// Largest buffer reserved before any data arrives.
inline constexpr std::size_t kMaxInitialReserve = 16u * 1024 * 1024;

class ZipReader {
 public:
  // Parses the end records and the whole central directory. The archive must outlive the
  // reader. Duplicate names (compared after decoding) are refused here.
  static Result<ZipReader> open(std::span<const std::uint8_t> archive);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Checks the entry's local header, encryption and method.
  Result<ZipEntryData> open_entry(std::size_t index) const;

  // Decompresses at most cap + 1 bytes: more than cap is over_cap, without reading the
  // rest. A complete entry must match its declared size and CRC.
  static ZipReadOutcome read_entry(const ZipEntryData& entry, std::uint64_t cap);

 private:
  std::span<const std::uint8_t> archive_;
  std::vector<ZipEntry> entries_;
  std::uint64_t central_directory_offset_ = 0;
};

}  // namespace docx
