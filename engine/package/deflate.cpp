/*
 * Compresses and inflates raw deflate data with zlib and computes CRC-32 sums. zlib counts bytes
 * in uInt, so the loops hand over input in slices and track what is left in size_t. Inflating
 * grows the output step by step and stops one byte past the limit. The outcome is decided only
 * after the loop, from the output size, the last return code and the unused input.
 */
#include "package/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace docx {
namespace {

constexpr int kRawWindowBits = -15;  // negative: raw deflate, no header or checksum
constexpr std::size_t kChunk = 64 * 1024;

// zlib counts in uInt; feed it slices that fit.
uInt clamp_uint(std::size_t n) {
  return static_cast<uInt>(std::min<std::size_t>(n, std::numeric_limits<uInt>::max()));
}

}  // namespace

std::vector<std::uint8_t> deflate_raw(std::span<const std::uint8_t> input) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    // An empty result means failure, since even empty input compresses to a few bytes.
    return {};
  }
  std::vector<std::uint8_t> out;
  out.resize(deflateBound(&zs, static_cast<uLong>(input.size())));
  zs.next_in = const_cast<Bytef*>(input.data());
  std::size_t in_left = input.size();
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (produced == out.size()) out.resize(out.size() + kChunk);
    zs.avail_in = clamp_uint(in_left);
    const uInt in_before = zs.avail_in;
    // Set again in each round, because resize may have moved the buffer.
    zs.next_out = out.data() + produced;
    zs.avail_out = clamp_uint(out.size() - produced);
    const uInt out_before = zs.avail_out;
    // Z_FINISH is allowed only once the rest of the input fits in this slice.
    const bool last = in_left == zs.avail_in;
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    // zlib advances next_in itself, so only the remaining count is updated here.
    in_left -= in_before - zs.avail_in;
    produced += out_before - zs.avail_out;
    if (rc == Z_STREAM_ERROR) break;
  }
  deflateEnd(&zs);
  out.resize(produced);
  return out;
}

InflateOutcome inflate_raw_bounded(std::span<const std::uint8_t> input, std::size_t max_output,
                                   std::size_t initial_reserve) {
  InflateOutcome result;
  z_stream zs{};
  if (inflateInit2(&zs, kRawWindowBits) != Z_OK) return result;
  std::vector<std::uint8_t>& out = result.bytes;
  out.reserve(std::min(initial_reserve, max_output + 1));
  zs.next_in = const_cast<Bytef*>(input.data());
  std::size_t in_left = input.size();
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.size() >= max_output + 1) break;  // one byte over the limit is enough to know
    // With a limit of 100 the buffer never holds more than 101 bytes.
    const std::size_t grow = std::min(kChunk, max_output + 1 - out.size());
    const std::size_t produced = out.size();
    out.resize(produced + grow);
    zs.avail_in = clamp_uint(in_left);
    const uInt in_before = zs.avail_in;
    zs.next_out = out.data() + produced;
    zs.avail_out = clamp_uint(grow);
    const uInt out_before = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    in_left -= in_before - zs.avail_in;
    // Cuts the buffer back to what was really written, so its size is the running output count.
    out.resize(produced + (out_before - zs.avail_out));
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    // All input is used and there was still room for output, so another round could bring nothing
    // new.
    if (rc == Z_OK && zs.avail_in == 0 && in_left == 0 && zs.avail_out != 0) break;  // truncated
  }
  // Input left over after the final block makes the stream incomplete in this sense, and so
  // corrupt.
  const bool complete = rc == Z_STREAM_END && in_left == 0 && zs.avail_in == 0;
  inflateEnd(&zs);
  if (out.size() > max_output) {
    result.status = InflateStatus::over_limit;
  } else if (complete) {
    result.status = InflateStatus::ok;
  } else {
    result.status = InflateStatus::corrupt;
    out.clear();
    out.shrink_to_fit();
  }
  return result;
}

std::optional<std::vector<std::uint8_t>> inflate_raw(std::span<const std::uint8_t> input,
                                                     std::size_t max_output) {
  auto outcome = inflate_raw_bounded(input, max_output, 0);
  if (outcome.status != InflateStatus::ok) return std::nullopt;
  return std::move(outcome.bytes);
}

std::uint32_t crc32_of(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t done = 0;
  while (done < data.size()) {
    const uInt n = clamp_uint(data.size() - done);
    // Passing the previous sum back in makes the slices give the same result as a single pass.
    crc = crc32(crc, data.data() + done, n);
    done += n;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace docx
