/*
 * Collects entry descriptions and serialises them into a zip archive in memory, with each field of
 * the format written by hand so that a test can make it disagree with the contents. build() writes
 * the local entries in the order they were added, then the central directory, the optional zip64
 * end records and the end record. The helpers beside it supply large deflate streams, a small
 * ready-made document and a check by an outside reader.
 */
#pragma once
// Builds zip archives byte by byte for tests, including forms our writer never makes:
// stored entries, data descriptors, zip64 records, wrong CRCs, forged sizes, raw names.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/deflate.h"
#include "package/zip_format.h"

namespace docx::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct FixtureEntry {
  std::string name;  // raw name bytes
  Bytes data;        // uncompressed contents
  bool deflate = true;
  bool data_descriptor = false;
  bool zip64 = false;
  // Sets the flag bit only; the payload is written as it is.
  bool encrypted = false;
  // 0xFFFF means no override. Another value changes the method number in the headers but not how
  // the payload is encoded.
  std::uint16_t method_override = 0xFFFF;
  std::optional<std::uint32_t> crc_override;
  // Takes precedence over size_for_compressed_override, which in turn takes precedence over the
  // real size of data.
  std::optional<std::uint64_t> declared_size_override;
  // Replaces the payload only. The CRC is still computed from data, so a stream that should pass a
  // CRC check needs crc_override as well.
  std::optional<Bytes> compressed_override;  // e.g. a pre-built huge deflate stream
  std::optional<std::uint64_t> size_for_compressed_override;
};

class ZipFixture {
 public:
  ZipFixture& add(FixtureEntry e) {
    entries_.push_back(std::move(e));
    return *this;
  }
  ZipFixture& add(std::string name, std::string_view data) {
    FixtureEntry e;
    e.name = std::move(name);
    e.data = bytes_of(data);
    return add(std::move(e));
  }
  ZipFixture& zip64_end(bool on = true) {
    zip64_end_ = on;
    return *this;
  }
  ZipFixture& comment(std::string c) {
    comment_ = std::move(c);
    return *this;
  }

  // Leaves the fixture unchanged, so one fixture can be built, extended and built again.
  Bytes build() const {
    using namespace zip;
    Bytes out;
    std::vector<std::uint64_t> offsets;
    std::vector<Bytes> stored;
    for (const FixtureEntry& e : entries_) {
      const Bytes payload = e.compressed_override ? *e.compressed_override
                            : e.deflate           ? deflate_raw(e.data)
                                                  : e.data;
      const std::uint32_t crc =
          e.crc_override.value_or(static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size()))));
      const std::uint64_t usize =
          e.declared_size_override.value_or(e.size_for_compressed_override.value_or(e.data.size()));
      // Recorded before the local header goes out, because the central directory has to point at
      // the header's first byte.
      offsets.push_back(out.size());
      put32(out, kLocalSignature);
      put16(out, e.zip64 ? 45 : 20);
      put16(out, flags(e));
      put16(out, method(e));
      put32(out, 0);
      // With a data descriptor the CRC and sizes are zero here and follow the payload instead; the
      // central directory carries them in either case.
      put32(out, e.data_descriptor ? 0 : crc);
      put32(out, e.data_descriptor ? 0 : (e.zip64 ? 0xFFFFFFFF : payload.size()));
      put32(out, e.data_descriptor ? 0 : (e.zip64 ? 0xFFFFFFFF : usize));
      put16(out, e.name.size());
      // 20 is the whole extra field: a 2-byte id, a 2-byte length and two 8-byte sizes. The length
      // written inside it is 16, since it leaves out those first four bytes.
      put16(out, e.zip64 ? 20 : 0);
      out.insert(out.end(), e.name.begin(), e.name.end());
      if (e.zip64) {
        put16(out, 1);
        put16(out, 16);
        put64(out, usize);
        put64(out, payload.size());
      }
      out.insert(out.end(), payload.begin(), payload.end());
      if (e.data_descriptor) {
        put32(out, 0x08074b50);
        put32(out, crc);
        put32(out, payload.size());
        put32(out, usize);
      }
      // Built aside while the entries are written, because the directory has to come after the
      // last of them.
      Bytes central;
      put32(central, kCentralSignature);
      put16(central, e.zip64 ? 45 : 20);
      put16(central, e.zip64 ? 45 : 20);
      put16(central, flags(e));
      put16(central, method(e));
      put32(central, 0);
      put32(central, crc);
      put32(central, e.zip64 ? 0xFFFFFFFF : payload.size());
      put32(central, e.zip64 ? 0xFFFFFFFF : usize);
      put16(central, e.name.size());
      // 28 is 4 bytes of id and length plus 24 of data: the two sizes, as in the local header, and
      // the 8-byte offset of that header.
      put16(central, e.zip64 ? 28 : 0);
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      put32(central, 0);
      put32(central, e.zip64 ? 0xFFFFFFFF : offsets.back());
      central.insert(central.end(), e.name.begin(), e.name.end());
      if (e.zip64) {
        put16(central, 1);
        put16(central, 24);
        put64(central, usize);
        put64(central, payload.size());
        put64(central, offsets.back());
      }
      stored.push_back(std::move(central));
    }
    const std::uint64_t directory_offset = out.size();
    for (const Bytes& c : stored) out.insert(out.end(), c.begin(), c.end());
    const std::uint64_t directory_size = out.size() - directory_offset;
    if (zip64_end_) {
      const std::uint64_t record = out.size();
      put32(out, kZip64EndSignature);
      // The record's size without its signature and this field: 2 + 2 + 4 + 4 + four 8-byte values
      // = 44.
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, entries_.size());
      put64(out, entries_.size());
      put64(out, directory_size);
      put64(out, directory_offset);
      put32(out, kZip64LocatorSignature);
      put32(out, 0);
      // The locator holds the position of the zip64 record, which is why it was saved before the
      // record was written.
      put64(out, record);
      put32(out, 1);
    }
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    // In zip64 form the counts, size and offset here are filled with ones, which sends a reader to
    // the zip64 record for the real values.
    put16(out, zip64_end_ ? 0xFFFF : entries_.size());
    put16(out, zip64_end_ ? 0xFFFF : entries_.size());
    put32(out, zip64_end_ ? 0xFFFFFFFF : directory_size);
    put32(out, zip64_end_ ? 0xFFFFFFFF : directory_offset);
    put16(out, comment_.size());
    out.insert(out.end(), comment_.begin(), comment_.end());
    return out;
  }

 private:
  static std::uint16_t flags(const FixtureEntry& e) {
    // Bit 0 marks encryption and bit 3 a data descriptor, so an entry with both gets 9.
    return static_cast<std::uint16_t>((e.encrypted ? 1 : 0) | (e.data_descriptor ? 8 : 0));
  }
  static std::uint16_t method(const FixtureEntry& e) {
    if (e.method_override != 0xFFFF) return e.method_override;
    // An override payload is labelled as deflate even when deflate is false; use method_override
    // to label it otherwise.
    return (e.deflate || e.compressed_override) ? zip::kMethodDeflate : zip::kMethodStored;
  }
  std::vector<FixtureEntry> entries_;
  bool zip64_end_ = false;
  std::string comment_;
};

// A raw deflate stream of `size` zero bytes, made in slices so the input never sits in memory.
inline Bytes deflate_zeros(std::uint64_t size) {
  z_stream zs{};
  // Negative window bits give raw deflate without the zlib header and trailer, which is the form
  // zip entries hold.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  static const Bytes zeros(1 << 20, 0);
  Bytes out;
  Bytes buffer(1 << 16);
  std::uint64_t left = size;
  int rc = Z_OK;
  do {
    const std::uint64_t slice = std::min<std::uint64_t>(left, zeros.size());
    // The same block of zeros is fed for each slice. The cast is there because next_in may be
    // declared non-const; deflate only reads from it.
    zs.next_in = const_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(slice);
    left -= slice;
    // The last slice carries Z_FINISH. A size of 0 finishes on the first pass and still yields a
    // valid empty stream.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      zs.next_out = buffer.data();
      zs.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&zs, flush);
      out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
    } while (zs.avail_out == 0);
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  return out;
}

// A minimal document: content types, package relationships and the main part.
inline ZipFixture minimal_docx(std::string_view body = "<w:p/>") {
  // Returned by value, so a test can add further parts before building. The body is inserted as
  // raw XML and has to be well formed if the document is to be.
  ZipFixture z;
  z.add("[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
  z.add("_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  z.add("word/document.xml",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                    "<w:body>") +
            std::string(body) + "</w:body></w:document>");
  return z;
}

#ifdef QUILLORY_PYTHON3
// Whether Python's zipfile module, an independent reader, finds the archive sound.
inline bool passes_python_zip_check(const Bytes& archive, const std::string& path) {
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the command reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  const std::string command = std::string(QUILLORY_PYTHON3) + " -m zipfile -t " + path + " >/dev/null 2>&1";
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(path.c_str());
  return ok;
}
#endif

}  // namespace docx::testing
