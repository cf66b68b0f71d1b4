/*
 * Reads a zip archive held in memory, in three stages. ZipReader::open finds the end record, takes
 * the zip64 values where present, and turns the central directory into a list of entries.
 * open_entry then checks one entry's local header and locates its compressed bytes, and read_entry
 * unpacks them under a size cap and verifies length and CRC. The reader keeps views into the
 * archive and copies no entry data before read_entry, so the archive's bytes must outlive it.
 * Sizes and offsets come from the input, so they are compared with the space available before use.
 */
#include "package/zip_reader.h"

#include <algorithm>
#include <unordered_set>

#include "package/deflate.h"
#include "package/text_encoding.h"
#include "package/zip_format.h"

namespace docx {
namespace {

using zip::read16;
using zip::read32;
using zip::read64;

// These are the sizes of the fixed parts; names, extra fields and comments follow them and are
// counted separately.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

Error zip_error(std::string text) { return make_error(std::move(text)); }

// 64 bits wide, to hold both the 16 and 32-bit fields of the plain record and those of the zip64
// one.
struct EndRecord {
  std::uint64_t entry_count = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
};

// The end-of-central-directory record is the last one whose comment length reaches the
// archive's end exactly; searching backwards copes with comments that contain its signature.
std::optional<std::size_t> find_end_record(std::span<const std::uint8_t> a) {
  if (a.size() < kEndRecordSize) return std::nullopt;
  const std::size_t last = a.size() - kEndRecordSize;
  // A comment has at most 65535 bytes, so the record cannot start earlier and the search stays
  // bounded in a large archive.
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  // Comparing before decrementing lets the unsigned index visit `first` even when that is 0.
  for (std::size_t pos = last + 1; pos-- > first;) {
    // In a 100-byte archive with a 5-byte comment the record is at 73, since 73 + 22 + 5 = 100.
    if (read32(a, pos) == zip::kEndSignature && pos + kEndRecordSize + read16(a, pos + 20) == a.size()) {
      return pos;
    }
  }
  return std::nullopt;
}

// Chooses between the plain and the zip64 end record, then applies the same bounds checks to
// whichever supplied the values.
Result<EndRecord> read_end_records(std::span<const std::uint8_t> a) {
  const auto pos = find_end_record(a);
  if (!pos) return zip_error("end of central directory not found");
  const std::uint16_t disk = read16(a, *pos + 4);
  const std::uint16_t directory_disk = read16(a, *pos + 6);
  const std::uint16_t entries_here = read16(a, *pos + 8);
  EndRecord end{read16(a, *pos + 10), read32(a, *pos + 12), read32(a, *pos + 16)};
  // A field with all bits set means that its real value is in the zip64 record, so without a
  // locator such an archive cannot be read.
  const bool wants_zip64 = disk == 0xFFFF || directory_disk == 0xFFFF || entries_here == 0xFFFF ||
                           end.entry_count == 0xFFFF || end.directory_size == 0xFFFFFFFF ||
                           end.directory_offset == 0xFFFFFFFF;
  // The locator stands directly before the end record. Testing the position first keeps the
  // subtraction from wrapping.
  const bool has_locator = *pos >= kZip64LocatorSize &&
                           read32(a, *pos - kZip64LocatorSize) == zip::kZip64LocatorSignature;
  if (has_locator) {
    const std::size_t loc = *pos - kZip64LocatorSize;
    if (read32(a, loc + 4) != 0 || read32(a, loc + 16) > 1) {
      return zip_error("multi-disk archives are not supported");
    }
    const std::uint64_t rec = read64(a, loc + 8);
    // rec > loc is tested first so that loc - rec cannot wrap; the fixed 56 bytes must then fit
    // before the locator.
    if (rec > loc || loc - rec < kZip64EndRecordSize || read32(a, rec) != zip::kZip64EndSignature) {
      return zip_error("damaged zip64 end of central directory");
    }
    if (read32(a, rec + 16) != 0 || read32(a, rec + 20) != 0 ||
        read64(a, rec + 24) != read64(a, rec + 32)) {
      return zip_error("multi-disk archives are not supported");
    }
    // The zip64 values replace all three, whether or not the plain fields were saturated.
    end = EndRecord{read64(a, rec + 32), read64(a, rec + 40), read64(a, rec + 48)};
  } else {
    if (wants_zip64) return zip_error("zip64 end of central directory locator missing");
    if (disk != 0 || directory_disk != 0 || entries_here != end.entry_count) {
      return zip_error("multi-disk archives are not supported");
    }
  }
  // Subtracts instead of adding offset and size, because a sum of two 64-bit values from the input
  // could wrap and pass.
  if (end.directory_offset > a.size() || end.directory_size > a.size() - end.directory_offset) {
    return zip_error("central directory lies outside the archive");
  }
  // Every central header takes at least 46 bytes, which bounds a forged entry count.
  if (end.entry_count > end.directory_size / kCentralHeaderSize) {
    return zip_error("central directory too small for its entry count");
  }
  return end;
}

// Replaces saturated 32-bit fields by the values of the zip64 extra field, in its order.
Status apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& e, bool& disk_saturated) {
  std::size_t p = 0;
  // Walks the records of the extra field, each a 2-byte id and a 2-byte length followed by that
  // many bytes.
  while (p + 4 <= extra.size()) {
    const std::uint16_t id = read16(extra, p);
    const std::uint16_t len = read16(extra, p + 2);
    if (p + 4 + len > extra.size()) return zip_error("damaged extra field in '" + e.name + "'");
    if (id == 0x0001) {
      auto field = extra.subspan(p + 4, len);
      std::size_t q = 0;
      // Values are present just for the saturated fields, so the cursor moves only when one is
      // taken. If compressed_size alone is saturated, the first 8 bytes belong to it.
      auto take = [&](std::uint64_t& target) -> bool {
        if (q + 8 > field.size()) return false;
        target = read64(field, q);
        q += 8;
        return true;
      };
      // When the record is too short, break leaves the walk with the field still saturated, and
      // the check after the loop reports it.
      if (e.uncompressed_size == 0xFFFFFFFF && !take(e.uncompressed_size)) break;
      if (e.compressed_size == 0xFFFFFFFF && !take(e.compressed_size)) break;
      if (e.local_header_offset == 0xFFFFFFFF && !take(e.local_header_offset)) break;
      if (disk_saturated) {
        if (q + 4 > field.size()) break;
        if (read32(field, q) != 0) return zip_error("multi-disk archives are not supported");
        disk_saturated = false;
      }
      return Ok{};
    }
    p += 4 + std::size_t{len};
  }
  // Reached without a zip64 record or with a short one. That is fine for an ordinary entry, which
  // has no saturated field.
  if (e.uncompressed_size == 0xFFFFFFFF || e.compressed_size == 0xFFFFFFFF ||
      e.local_header_offset == 0xFFFFFFFF || disk_saturated) {
    return zip_error("zip64 extra field missing or short in '" + e.name + "'");
  }
  return Ok{};
}

}  // namespace

// Reads as many headers as the end record announces, one behind the other. One bad header fails
// the whole archive, so a returned reader has a complete list.
Result<ZipReader> ZipReader::open(std::span<const std::uint8_t> archive) {
  auto end = read_end_records(archive);
  if (!end) return end.take_error();
  ZipReader reader;
  reader.archive_ = archive;
  reader.central_directory_offset_ = end->directory_offset;
  // Both were checked against the archive's size, so they fit in size_t.
  const auto directory = archive.subspan(static_cast<std::size_t>(end->directory_offset),
                                         static_cast<std::size_t>(end->directory_size));
  // The count was limited by the directory's size, so a false one cannot cause a huge allocation
  // here.
  reader.entries_.reserve(static_cast<std::size_t>(end->entry_count));
  std::unordered_set<std::string> seen;
  std::size_t p = 0;
  for (std::uint64_t i = 0; i < end->entry_count; ++i) {
    if (p + kCentralHeaderSize > directory.size() || read32(directory, p) != zip::kCentralSignature) {
      return zip_error("damaged central directory at entry " + std::to_string(i));
    }
    const std::size_t name_len = read16(directory, p + 28);
    const std::size_t extra_len = read16(directory, p + 30);
    const std::size_t comment_len = read16(directory, p + 32);
    const std::size_t total = kCentralHeaderSize + name_len + extra_len + comment_len;
    // The fixed part was checked above; this covers the three variable parts before they are
    // sliced.
    if (p + total > directory.size()) {
      return zip_error("damaged central directory at entry " + std::to_string(i));
    }
    ZipEntry e;
    // A view into the archive, while `name` is the decoded text used for messages and comparison.
    e.raw_name = directory.subspan(p + kCentralHeaderSize, name_len);
    e.name = decode_entry_name(e.raw_name);
    e.flags = read16(directory, p + 8);
    e.method = read16(directory, p + 10);
    e.crc = read32(directory, p + 16);
    e.compressed_size = read32(directory, p + 20);
    e.uncompressed_size = read32(directory, p + 24);
    e.local_header_offset = read32(directory, p + 42);
    // A saturated disk number is not an error yet: the zip64 extra field has to supply it, and it
    // must be 0.
    bool disk_saturated = read16(directory, p + 34) == 0xFFFF;
    if (!disk_saturated && read16(directory, p + 34) != 0) {
      return zip_error("multi-disk archives are not supported");
    }
    auto extra = apply_zip64_extra(directory.subspan(p + kCentralHeaderSize + name_len, extra_len), e,
                                   disk_saturated);
    if (!extra) return extra.take_error();
    // Compares decoded names, so two entries whose raw bytes differ but decode alike are refused
    // too.
    if (!seen.insert(e.name).second) return zip_error("duplicate entry name '" + e.name + "'");
    reader.entries_.push_back(std::move(e));
    p += total;
  }
  return reader;
}

// Locates and checks the data without unpacking it. The index must be below the number of entries,
// as at() throws otherwise.
Result<ZipEntryData> ZipReader::open_entry(std::size_t index) const {
  const ZipEntry& e = entries_.at(index);
  // Bit 0 of the flags marks an encrypted entry.
  if (e.flags & 0x0001) return zip_error("encrypted entries are not supported");
  if (e.method != zip::kMethodStored && e.method != zip::kMethodDeflate) {
    return zip_error("unsupported compression method " + std::to_string(e.method));
  }
  const auto& a = archive_;
  const std::uint64_t off = e.local_header_offset;
  if (off > a.size() || a.size() - off < kLocalHeaderSize || read32(a, off) != zip::kLocalSignature) {
    return zip_error("damaged local header");
  }
  // The name and extra lengths come from the local header, because its extra field may differ in
  // length from the central one.
  const std::uint64_t data = off + kLocalHeaderSize + read16(a, off + 26) + read16(a, off + 28);
  // Entry data ends before the central directory; this also keeps it inside the archive.
  if (data > central_directory_offset_ || e.compressed_size > central_directory_offset_ - data) {
    return zip_error("entry data lies outside the archive");
  }
  // Stored data is copied as it is, so both sizes must agree.
  if (e.method == zip::kMethodStored && e.compressed_size != e.uncompressed_size) {
    return zip_error("stored entry with differing sizes");
  }
  return ZipEntryData{e.method, a.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(e.compressed_size)),
                      e.crc, e.uncompressed_size};
}

// Works from the entry data and the cap alone. On over_cap or an error no bytes are returned; for
// an error the text is set and status keeps its default.
ZipReadOutcome ZipReader::read_entry(const ZipEntryData& entry, std::uint64_t cap) {
  ZipReadOutcome result;
  // Fits a 64-bit cap into size_t without truncation and stays below the maximum, so that limit +
  // 1 cannot wrap.
  const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(cap, SIZE_MAX - 1));
  if (entry.method == zip::kMethodStored) {
    if (entry.compressed.size() > limit) {
      result.status = ZipReadStatus::over_cap;
      return result;
    }
    result.bytes.assign(entry.compressed.begin(), entry.compressed.end());
  } else {
    // The declared size is just a claim by the archive, so it guides the first allocation no
    // further than the cap and kMaxInitialReserve allow.
    const std::size_t reserve = static_cast<std::size_t>(
        std::min<std::uint64_t>({cap, entry.declared_size, kMaxInitialReserve}));
    // The limit applies while inflating, so a small entry that expands enormously is stopped at
    // the cap and not after filling memory.
    auto inflated = inflate_raw_bounded(entry.compressed, limit, reserve);
    if (inflated.status == InflateStatus::over_limit) {
      result.status = ZipReadStatus::over_cap;
      return result;
    }
    if (inflated.status != InflateStatus::ok) {
      result.error = "invalid or truncated deflate data";
      return result;
    }
    result.bytes = std::move(inflated.bytes);
    // Growth while inflating may leave up to twice the size; parts live for the session.
    if (result.bytes.capacity() - result.bytes.size() > result.bytes.size() / 4) result.bytes.shrink_to_fit();
  }
  // Compared before the CRC, as it is cheaper and names the problem more exactly. Stored entries
  // pass through both checks as well.
  if (result.bytes.size() != entry.declared_size) {
    result.bytes = {};
    result.error = "size differs from the central directory";
    return result;
  }
  if (crc32_of(result.bytes) != entry.crc) {
    result.bytes = {};
    result.error = "CRC mismatch";
    return result;
  }
  // Set last, once size and CRC have matched, so ok always means verified bytes.
  result.status = ZipReadStatus::ok;
  return result;
}

}  // namespace docx
