/*
 * Exercises the archive layer from both ends. The reader tests build small archives in memory with
 * a fixture that can change single header fields, then take them through ZipReader::open,
 * open_entry and read_entry, mostly by way of read_all, which boils a whole archive down to
 * strings and one error. The writer tests run start_entry, write_entry_data and finish in that
 * order and inspect the result through the reader and at raw header offsets. ZipReader keeps a
 * view of the archive, so each test keeps the bytes alive while it uses the reader.
 */
#include <gtest/gtest.h>

#include "package/testing/zip_fixture.h"
#include "package/zip_reader.h"
#include "package/zip_writer.h"

namespace docx {
namespace {

using testing::bytes_of;
using testing::FixtureEntry;
using testing::text_of;
using testing::ZipFixture;

FixtureEntry entry(std::string name, std::string_view data) {
  FixtureEntry e;
  e.name = std::move(name);
  e.data = bytes_of(data);
  return e;
}

// Reads every entry; the text is the contents or the first error.
std::vector<std::string> read_all(const testing::Bytes& archive, std::string* error) {
  // Entries read before a failure stay in the result. The error is written only on failure, so a
  // caller passes an empty string and compares it with "" to prove success.
  std::vector<std::string> out;
  auto zip = ZipReader::open(archive);
  if (!zip) {
    *error = zip.message();
    return out;
  }
  for (std::size_t i = 0; i < zip->entries().size(); ++i) {
    auto data = zip->open_entry(i);
    if (!data) {
      *error = data.message();
      return out;
    }
    // The cap is 1,048,576 bytes. The largest body read through here is 3000, so "over cap" would
    // mean a size went wrong.
    auto read = ZipReader::read_entry(*data, 1 << 20);
    if (read.status != ZipReadStatus::ok) {
      *error = read.status == ZipReadStatus::over_cap ? "over cap" : read.error;
      return out;
    }
    out.push_back(zip->entries()[i].name + "=" + text_of(read.bytes));
  }
  return out;
}

// Each form must give the same two strings, whatever its headers look like. The plain entry in
// front puts the varied one at a nonzero offset, so its local header must be found through the
// directory.
TEST(ZipReader, ReadsEveryEntryForm) {
  // A long run of one character shrinks a lot when deflated, so mixing up compressed and
  // uncompressed size cannot go unnoticed.
  const std::string body(3000, 'x');
  struct Case {
    const char* form;
    FixtureEntry e;
    bool zip64_end;
  };
  // Each call starts from a fresh entry and applies one change, so a failing case points at the
  // header form it names.
  auto with = [&](auto change) {
    FixtureEntry e = entry("word/document.xml", body);
    change(e);
    return e;
  };
  const Case cases[] = {
      {"deflated", with([](FixtureEntry&) {}), false},
      {"stored", with([](FixtureEntry& e) { e.deflate = false; }), false},
      {"deflated with data descriptor", with([](FixtureEntry& e) { e.data_descriptor = true; }), false},
      {"stored with data descriptor",
       with([](FixtureEntry& e) {
         e.deflate = false;
         e.data_descriptor = true;
       }), false},
      {"zip64 extra fields", with([](FixtureEntry& e) { e.zip64 = true; }), false},
      {"zip64 end records", with([](FixtureEntry&) {}), true},
      {"zip64 everywhere", with([](FixtureEntry& e) { e.zip64 = e.data_descriptor = true; }), true},
  };
  for (const Case& c : cases) {
    ZipFixture z;
    z.add(entry("a.txt", "first")).add(c.e).zip64_end(c.zip64_end);
    std::string error;
    // The built archive is a temporary that lives until this full expression ends. That is long
    // enough because read_all returns copied strings, not views.
    const auto got = read_all(z.build(), &error);
    EXPECT_EQ(error, "") << c.form;
    EXPECT_EQ(got, (std::vector<std::string>{"a.txt=first", "word/document.xml=" + body})) << c.form;
  }
}

TEST(ZipReader, FindsTheEndRecordBehindAComment) {
  // The comment itself holds an end-record signature that must not be taken.
  const std::string fake("PK\x05\x06", 4);
  ZipFixture z;
  // The 30 spaces leave room for a whole 22-byte end record at the false signature, so it cannot
  // be ruled out for lack of space. Its comment length would read as two spaces, 0x2020 = 8224,
  // while only 30 - 18 = 12 bytes follow.
  z.add(entry("a", "1")).comment("note " + fake + std::string(30, ' '));
  std::string error;
  EXPECT_EQ(read_all(z.build(), &error), std::vector<std::string>{"a=1"});
  EXPECT_EQ(error, "");
}

// Each archive has one defect and must give exactly one message, compared in full. What was read
// before the failure is ignored.
TEST(ZipReader, RefusesDamagedOrUnsupportedArchives) {
  struct Case {
    const char* why;
    testing::Bytes archive;
    const char* error;
  };
  auto one = [](auto change) {
    FixtureEntry e = entry("part.xml", "<a>contents contents contents</a>");
    change(e);
    return ZipFixture().add(e).build();
  };
  testing::Bytes truncated = ZipFixture().add(entry("a", "1")).build();
  // Without a comment the end record takes 22 bytes, so cutting 5 leaves 17 and no complete
  // record.
  truncated.resize(truncated.size() - 5);
  testing::Bytes multi_disk = ZipFixture().add(entry("a", "1")).build();
  // With no comment the end record starts at size - 22; the second number, here and below, is the
  // field's offset inside that record.
  multi_disk[multi_disk.size() - 22 + 4] = 1;  // number of this disk
  testing::Bytes bad_offset = ZipFixture().add(entry("a", "1")).build();
  // The field is little-endian, so this sets its lowest byte, giving an offset of at least 240.
  bad_offset[bad_offset.size() - 22 + 16] = 0xF0;  // directory offset far past the end
  testing::Bytes too_many = ZipFixture().add(entry("a", "1")).build();
  // Both counts, for this disk and in total, get the same value, so they still agree. Fifty
  // directory headers need at least 50 × 46 = 2300 bytes, and this directory holds one.
  too_many[too_many.size() - 22 + 8] = too_many[too_many.size() - 22 + 10] = 50;
  testing::Bytes bad_local = ZipFixture().add(entry("a", "1")).build();
  // This breaks the signature of the first local header. The directory is intact, so open succeeds
  // and open_entry reports the damage.
  bad_local[0] = 'X';

  const Case cases[] = {
      {"crc mismatch", one([](FixtureEntry& e) { e.crc_override = 1234; }), "CRC mismatch"},
      {"stored crc mismatch", one([](FixtureEntry& e) { e.crc_override = 1, e.deflate = false; }), "CRC mismatch"},
      {"declared size too small", one([](FixtureEntry& e) { e.declared_size_override = 3; }),
       "size differs from the central directory"},
      // A forged 4 GiB size must not be trusted (or reserved for).
      {"declared size huge", one([](FixtureEntry& e) { e.declared_size_override = 0xFFFFFFF0u; }),
       "size differs from the central directory"},
      {"encrypted", one([](FixtureEntry& e) { e.encrypted = true; }), "encrypted entries are not supported"},
      {"bzip2", one([](FixtureEntry& e) { e.method_override = 12; }), "unsupported compression method 12"},
      {"corrupt deflate", one([](FixtureEntry& e) { e.compressed_override = testing::Bytes{0x07, 0, 0}; }),
       "invalid or truncated deflate data"},
      {"duplicate names", ZipFixture().add(entry("a.xml", "1")).add(entry("a.xml", "2")).build(),
       "duplicate entry name 'a.xml'"},
      // 0x81 is u-umlaut in code page 437: the two names are the same after decoding.
      {"names equal after decoding",
       ZipFixture().add(entry("\xC3\xBC.xml", "1")).add(entry("\x81.xml", "2")).build(),
       "duplicate entry name '\xC3\xBC.xml'"},
      {"truncated", truncated, "end of central directory not found"},
      {"no archive at all", bytes_of("this is plainly not a zip archive"), "end of central directory not found"},
      {"multi-disk", multi_disk, "multi-disk archives are not supported"},
      {"directory outside", bad_offset, "central directory lies outside the archive"},
      {"count beyond directory", too_many, "central directory too small for its entry count"},
      {"bad local header", bad_local, "damaged local header"},
  };
  for (const Case& c : cases) {
    std::string error;
    read_all(c.archive, &error);
    EXPECT_EQ(error, c.error) << c.why;
  }
}

// The body has 1000 bytes: a cap of 1000 accepts it and 999 does not, which fixes the limit as
// inclusive. Stored and deflated entries are both tried because the cap must hold for either
// method.
TEST(ZipReader, StopsReadingOneByteOverTheCap) {
  for (bool deflate : {true, false}) {
    FixtureEntry e = entry("big", std::string(1000, 'q'));
    e.deflate = deflate;
    const auto archive = ZipFixture().add(e).build();
    auto zip = ZipReader::open(archive);
    ASSERT_TRUE(zip);
    auto data = zip->open_entry(0);
    ASSERT_TRUE(data);
    EXPECT_EQ(ZipReader::read_entry(*data, 1000).status, ZipReadStatus::ok) << deflate;
    EXPECT_EQ(ZipReader::read_entry(*data, 999).status, ZipReadStatus::over_cap) << deflate;
  }
}

// The first name is valid UTF-8 and is kept. In the second, 0xA4 is a continuation byte with no
// lead byte, so the name is not UTF-8 and falls back to the code page. Both end up with the same
// two bytes for the letter.
TEST(ZipReader, DecodesNamesAsUtf8ElseCodePage437) {
  const auto archive = ZipFixture()
                           .add(entry("word/se\xC3\xB1or.xml", "1"))
                           .add(entry("word/a\xA4o.xml", "2"))  // 0xA4 is n-tilde in code page 437
                           .build();
  auto zip = ZipReader::open(archive);
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->entries()[0].name, "word/se\xC3\xB1or.xml");
  EXPECT_EQ(zip->entries()[1].name, "word/a\xC3\xB1o.xml");
}

TEST(ZipWriter, WritesFixedHeadersThatReadBack) {
  ZipWriter writer;
  // The folder name gets empty data, and the loop below still expects the deflate method for it.
  const std::string names[] = {"[Content_Types].xml", "word/", "word/se\xC3\xB1or.xml"};
  for (const auto& name : names) {
    ASSERT_TRUE(writer.start_entry(name));
    ASSERT_TRUE(writer.write_entry_data(bytes_of(name == "word/" ? "" : "<x>" + name + "</x>")));
  }
  auto archive = writer.finish();
  ASSERT_TRUE(archive);
  auto zip = ZipReader::open(*archive);
  ASSERT_TRUE(zip);
  ASSERT_EQ(zip->entries().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ZipEntry& e = zip->entries()[i];
    EXPECT_EQ(e.name, names[i]);
    EXPECT_EQ(e.method, zip::kMethodDeflate);
    // Only the non-ASCII name carries the UTF-8 flag.
    EXPECT_EQ(e.flags, i == 2 ? zip::kFlagUtf8Name : 0);
    // Offsets 10, 12 and 28 in a local header hold the time, the date and the extra field length.
    const auto at = e.local_header_offset;
    EXPECT_EQ(zip::read16(*archive, at + 10), 0u) << "time 00:00:00";
    EXPECT_EQ(zip::read16(*archive, at + 12), 0x21u) << "date 1980-01-01";
    EXPECT_EQ(zip::read16(*archive, at + 28), 0u) << "no extra field";
    auto read = ZipReader::read_entry(*zip->open_entry(i), 1000);
    ASSERT_EQ(read.status, ZipReadStatus::ok);
  }
  // Offset 4 holds the version needed to extract; 20 stands for 2.0.
  EXPECT_EQ(zip::read16(*archive, zip->entries()[0].local_header_offset + 4), 20u);
}

// One writer goes through the states in turn. The refused write must leave no entry open, or
// starting "a" would fail; after that, the open entry blocks both a second start and finish.
TEST(ZipWriter, RefusesMisuse) {
  ZipWriter writer;
  EXPECT_FALSE(writer.write_entry_data(bytes_of("x")));
  ASSERT_TRUE(writer.start_entry("a"));
  EXPECT_FALSE(writer.start_entry("b"));
  EXPECT_FALSE(writer.finish());
}

#ifdef QUILLORY_PYTHON3
// Reader and writer could share a misreading of the format and still agree, so Python's zip code
// judges the archive here. Bodies run from 0 to 20,000 bytes, and every name is non-ASCII.
TEST(ZipWriter, ArchivePassesAnIndependentCheck) {
  ZipWriter writer;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(writer.start_entry("dir/\xC3\xA1rbol" + std::to_string(i) + ".xml"));
    ASSERT_TRUE(writer.write_entry_data(bytes_of(std::string(static_cast<std::size_t>(i) * 5000, 'z'))));
  }
  auto archive = writer.finish();
  ASSERT_TRUE(archive);
  EXPECT_TRUE(testing::passes_python_zip_check(*archive, ::testing::TempDir() + "zip_writer_check.zip"));
}
#endif

}  // namespace
}  // namespace docx
