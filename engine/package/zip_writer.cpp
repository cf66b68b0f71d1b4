/*
 * Builds the archive in one growing buffer. Each start_entry and write_entry_data pair appends a
 * local header, the name and the deflated bytes, and records in written_ what the directory will
 * repeat; finish turns those records into the central directory and the end record. Data is
 * compressed before its header is written, so CRC and sizes go straight into the header and no
 * data descriptor is needed. Sizes and offsets are checked against 32 bits before they are
 * narrowed.
 */
#include "package/zip_writer.h"

#include <algorithm>

#include "package/deflate.h"
#include "package/zip_format.h"

namespace docx {
namespace {

using zip::put16;
using zip::put32;

constexpr std::uint16_t kVersion = 20;        // 2.0: deflate; host 0 (MS-DOS): no permissions
constexpr std::uint16_t kDosTime = 0;         // 00:00:00
// Day in bits 0-4, month from bit 5, years since 1980 from bit 9: 0, 1, 1 gives 33.
constexpr std::uint16_t kDosDate = (1 << 5) | 1;  // 1980-01-01
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;
// The end record stores the entry count in 16 bits.
constexpr std::size_t kMaxEntries = 0xFFFF;

bool is_ascii(std::string_view s) {
  // Where char is signed, 0xC3 would be negative and pass as ASCII without the cast.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void put_name(std::vector<std::uint8_t>& out, std::string_view name) {
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

// Version needed to name length: the same in local and central headers.
void ZipWriter::put_shared_fields(std::vector<std::uint8_t>& out, const Written& w) {
  put16(out, kVersion);
  put16(out, w.flags);
  put16(out, zip::kMethodDeflate);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, w.crc);
  put32(out, w.compressed_size);
  put32(out, w.uncompressed_size);
  // start_entry has already limited the name to 16 bits of length.
  put16(out, w.name.size());
}

Status ZipWriter::start_entry(std::string_view name) {
  if (entry_open_) return make_error("previous entry has no data");
  if (name.size() > 0xFFFF) return make_error("entry name too long");
  if (written_.size() >= kMaxEntries) return make_error("too many entries for a zip without zip64");
  if (out_.size() > kMax32) return make_error("archive too large for a zip without zip64");
  pending_name_.assign(name);
  entry_open_ = true;
  return Ok{};
}

Status ZipWriter::write_entry_data(std::span<const std::uint8_t> data) {
  if (!entry_open_) return make_error("no entry started");
  // Closed before the checks, so after a failure another entry can be started; nothing has been
  // added to out_ by then.
  entry_open_ = false;
  if (data.size() > kMax32) return make_error("entry too large for a zip without zip64");
  const auto compressed = deflate_raw(data);
  // Even empty input deflates to a nonempty stream, so an empty result means failure.
  if (compressed.empty()) return make_error("deflate failed");
  if (compressed.size() > kMax32) return make_error("entry too large for a zip without zip64");
  // Taken before the header is appended: this is where the entry begins.
  const std::uint64_t offset = out_.size();
  if (offset > kMax32) return make_error("archive too large for a zip without zip64");
  Written w{std::move(pending_name_), 0, crc32_of(data), static_cast<std::uint32_t>(compressed.size()),
            static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(offset)};
  if (!is_ascii(w.name)) w.flags |= zip::kFlagUtf8Name;
  put32(out_, zip::kLocalSignature);
  put_shared_fields(out_, w);
  put16(out_, 0);  // extra
  put_name(out_, w.name);
  out_.insert(out_.end(), compressed.begin(), compressed.end());
  written_.push_back(std::move(w));
  return Ok{};
}

Result<std::vector<std::uint8_t>> ZipWriter::finish() {
  if (entry_open_) return make_error("last entry has no data");
  const std::uint64_t directory_offset = out_.size();
  if (directory_offset > kMax32) return make_error("archive too large for a zip without zip64");
  for (const Written& w : written_) {
    put32(out_, zip::kCentralSignature);
    put16(out_, kVersion);  // made by
    put_shared_fields(out_, w);
    put16(out_, 0);  // extra
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, w.offset);
    put_name(out_, w.name);
  }
  const std::uint64_t directory_size = out_.size() - directory_offset;
  if (directory_size > kMax32) return make_error("archive too large for a zip without zip64");
  put32(out_, zip::kEndSignature);
  put16(out_, 0);
  put16(out_, 0);
  // Entries on this disk, then in total; equal because there is one disk.
  put16(out_, written_.size());
  put16(out_, written_.size());
  put32(out_, directory_size);
  put32(out_, directory_offset);
  put16(out_, 0);
  written_.clear();
  // out_ is a member, so without the move it would be copied.
  return std::move(out_);
}

}  // namespace docx
