/*
 * Tests the package through archives built in memory, from opening and its limits, through part
 * reads and writes, to export and added pictures. Most tests open a fixture with open_ok, act on
 * it and compare the parts, the order or the exact message. Export tests open the result again, so
 * the reader checks the writer. Two of them need a Python interpreter and are compiled only when
 * one is configured.
 */
#include "package/package.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "package/testing/zip_fixture.h"
#include "package/text_encoding.h"
#include "package/zip_reader.h"

namespace docx {
namespace {

using testing::bytes_of;
using testing::FixtureEntry;
using testing::minimal_docx;
using testing::text_of;
using testing::ZipFixture;

constexpr std::uint64_t kMiB = 1 << 20;

// The default argument gives the real limits; tests that need small ones pass their own. The
// message is printed when the opening fails.
Package open_ok(const testing::Bytes& bytes, const PackageLimits& limits = {}) {
  auto pkg = Package::open(bytes, limits);
  EXPECT_TRUE(pkg) << (pkg ? "" : pkg.message());
  return std::move(pkg).value();
}

// Returning "(opened)" for success lets one table mix inputs that must fail with inputs that must
// open.
std::string open_error(const testing::Bytes& bytes, const PackageLimits& limits = {}) {
  auto pkg = Package::open(bytes, limits);
  return pkg ? "(opened)" : pkg.message();
}

// Makes an entry that unpacks to `size` zero bytes without holding them all in memory, so the 256
// MiB limit can be tested as it is. The stream is supplied ready compressed, and so the size and
// CRC have to be given by hand.
FixtureEntry sized(std::string name, std::uint64_t size) {
  FixtureEntry e;
  e.name = std::move(name);
  e.compressed_override = testing::deflate_zeros(size);
  e.size_for_compressed_override = size;
  // CRC of `size` zero bytes, computed in slices.
  static const testing::Bytes zeros(1 << 20, 0);
  uLong crc = crc32(0, nullptr, 0);
  // Feeds the same block of zeros to zlib again and again; 256 MiB takes 256 rounds. The last
  // slice is shorter when the size is not a multiple of 1 MiB.
  for (std::uint64_t left = size; left > 0;) {
    const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
    crc = crc32(crc, zeros.data(), n);
    left -= n;
  }
  e.crc_override = static_cast<std::uint32_t>(crc);
  return e;
}

// Each input reaches a different check. Three bytes fail the size test, while four pass it and
// fail in the ZIP reader. The encrypted entry is number 3 because the minimal document already
// holds entries 0 to 2.
TEST(PackageOpen, ReportsEachFailureWithItsMessage) {
  const auto docx = minimal_docx().build();
  FixtureEntry encrypted;
  encrypted.name = "secret.bin";
  encrypted.data = bytes_of("x");
  encrypted.encrypted = true;
  FixtureEntry bad_crc;
  bad_crc.name = "word/styles.xml";
  bad_crc.data = bytes_of("<w:styles/>");
  // A CRC that does not match the data, so the entry opens but fails while being extracted.
  bad_crc.crc_override = 7;
  struct Case {
    testing::Bytes input;
    std::string message;
  };
  const Case cases[] = {
      {{}, "El archivo proporcionado está vacío o es demasiado pequeño."},
      {bytes_of("PK\x03"), "El archivo proporcionado está vacío o es demasiado pequeño."},
      {bytes_of("PK\x03\x04"),
       "No se pudo leer el archivo como formato DOCX (ZIP): end of central directory not found"},
      {ZipFixture().add("a", "1").add("a", "2").build(),
       "No se pudo leer el archivo como formato DOCX (ZIP): duplicate entry name 'a'"},
      {minimal_docx().add(encrypted).build(), "Error al leer entrada ZIP 3: encrypted entries are not supported"},
      {minimal_docx().add(bad_crc).build(), "Error al extraer 'word/styles.xml': CRC mismatch"},
      {ZipFixture().add("[Content_Types].xml", "<Types/>").add("word/", "").build(),
       "El archivo no es un documento DOCX válido (falta 'word/document.xml')."},
      {ZipFixture().add(std::string("a\0b", 3), "").build(), "Nombre no válido en la entrada ZIP 0: contains a NUL byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(open_error(c.input), c.message);
  // The control case: the untouched minimal document opens, so the failures above come from what
  // each case added.
  EXPECT_EQ(open_error(docx), "(opened)");
}

// The loop starts at 3 because the minimal document brings three entries, so `count` is the total.
// The added entries are empty and stored, which keeps the archive of 10,000 cheap to build.
TEST(PackageOpen, AcceptsExactlyMaxPartsEntries) {
  auto build = [](int count) {
    ZipFixture z = minimal_docx();
    for (int i = 3; i < count; ++i) {
      FixtureEntry e;
      e.name = "word/x" + std::to_string(i);
      e.deflate = false;
      z.add(std::move(e));
    }
    return z.build();
  };
  EXPECT_EQ(open_ok(build(10'000)).part_order().size(), 10'000u);
  EXPECT_EQ(open_error(build(10'001)), "El archivo tiene demasiadas partes (10001; el máximo es 10000).");
}

TEST(PackageOpen, PartCapHoldsAtExactlyTheLimit) {
  // The real cap: a 256 MiB part opens, one byte more does not (the reader stops there).
  const std::uint64_t cap = PackageLimits{}.max_part_bytes;
  // The expected total adds the minimal document's own bytes, because total_bytes counts every
  // part. The sum is well below the 512 MiB total, so the part limit alone decides here.
  EXPECT_EQ(open_ok(minimal_docx().add(sized("word/media/big.bin", cap)).build()).total_bytes(),
            cap + open_ok(minimal_docx().build()).total_bytes());
  EXPECT_EQ(open_error(minimal_docx().add(sized("word/media/big.bin", cap + 1)).build()),
            "La parte 'word/media/big.bin' ocupa más de 256 MB al descomprimirse; no se abre por seguridad.");
}

TEST(PackageOpen, TotalCapCountsWhatCameBefore) {
  // Scaled down: 3 MiB per part, 5 MiB in all.
  const PackageLimits limits{3 * kMiB, 5 * kMiB, 100};
  // The fixture's own parts are read before the added ones and use up some of the total, so the
  // exact-fit cases have to subtract them.
  const std::uint64_t docx_size = open_ok(minimal_docx().build()).total_bytes();
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::string message;
  };
  // In the first case a full 3 MiB is still free by the total when p0 is read, so the part limit
  // is named. In the second, less than 1 MiB is left for the third part, so the total is named
  // although 2 MiB is a legal part size. The last case is one byte over the total but still within
  // the part limit.
  const Case cases[] = {
      {{4 * kMiB, 4 * kMiB}, "La parte 'p0' ocupa más de 3 MB al descomprimirse; no se abre por seguridad."},
      {{2 * kMiB, 2 * kMiB, 2 * kMiB}, "El documento ocupa más de 5 MB al descomprimirse; no se abre por seguridad."},
      // Exactly the total opens.
      {{2 * kMiB, 3 * kMiB - docx_size}, "(opened)"},
      {{2 * kMiB, 3 * kMiB - docx_size + 1},
       "El documento ocupa más de 5 MB al descomprimirse; no se abre por seguridad."},
  };
  for (const Case& c : cases) {
    ZipFixture z = minimal_docx();
    for (std::size_t i = 0; i < c.sizes.size(); ++i) z.add(sized("p" + std::to_string(i), c.sizes[i]));
    EXPECT_EQ(open_error(z.build(), limits), c.message) << c.sizes.size();
  }
}

TEST(PackageOpen, ReadsTheBackgroundColour) {
  const std::pair<const char*, const char*> cases[] = {
      {"<w:p/>", "FFFFFF"},
      {"", "FFFFFF"},
  };
  for (const auto& [body, color] : cases) EXPECT_EQ(open_ok(minimal_docx(body).build()).background_color(), color);
  // The archive holds nothing but the document, so with no relationships to follow it is found
  // under its usual name.
  auto with_document = [](std::string xml) {
    ZipFixture z;
    z.add("word/document.xml", xml);
    return open_ok(z.build()).background_color();
  };
  EXPECT_EQ(with_document("<w:document xmlns:w=\"w\"><w:background w:color=\"1F3864\"/><w:body/></w:document>"),
            "1F3864");
  EXPECT_EQ(with_document("<w:document><w:background w:color=\"#abc123\"></w:background></w:document>"), "abc123");
  // The first background has no color, so the search goes on to the second, and the different
  // prefix does not matter.
  EXPECT_EQ(with_document("<w:document><w:background/><x:background x:color=\"00FF00\"/></w:document>"), "00FF00");
  EXPECT_EQ(with_document("<w:document><w:background w:color=\"1F3864\"></w:document>"), "1F3864")
      << "found before the XML error";
  EXPECT_EQ(with_document("<w:document><w:body></w:bod><w:background w:color=\"1F3864\"/></w:document>"), "FFFFFF")
      << "XML error first";
  // The package still opens; the undecodable document just leaves the default colour.
  EXPECT_EQ(with_document("\xFF<w:background w:color=\"1F3864\"/>"), "FFFFFF") << "not UTF-8";
}

// C3 announces a two-byte character and "(" cannot continue it, so the error lies at the C3, which
// is offset 3. The part is accepted on opening, because text is checked when it is read as text.
TEST(PackageParts, PartTextMessages) {
  ZipFixture z = minimal_docx();
  z.add("word/bad.xml", "ok \xC3(");
  Package pkg = open_ok(z.build());
  EXPECT_EQ(pkg.part_text("word/document.xml").value().substr(0, 5), "<?xml");
  EXPECT_EQ(pkg.part_text("word/nope.xml").message(), "No se encontró 'word/nope.xml' en el archivo DOCX.");
  EXPECT_EQ(pkg.part_text("word/bad.xml").message(),
            "El archivo 'word/bad.xml' no contiene UTF-8 válido: invalid UTF-8 sequence at offset 3");
  EXPECT_FALSE(pkg.part_text_lenient("word/bad.xml"));
  EXPECT_FALSE(pkg.part_text_lenient("word/nope.xml"));
}

// Limits of 2000 and 4000 bytes make the edges easy to reach. The messages say 0 MB because the
// limits are divided by 1 MiB and rounded down.
TEST(PackageParts, SetPartRaisesRevisionsAndHoldsTheLimits) {
  const PackageLimits limits{2000, 4000, 100};
  Package pkg = open_ok(minimal_docx().build(), limits);
  // Writing the main document raises the edit revision alone; the styles write below raises both.
  ASSERT_TRUE(pkg.set_part(kDocumentPart, std::string_view("<w:document/>")));
  EXPECT_EQ(pkg.edit_revision(), 1u);
  EXPECT_EQ(pkg.aux_revision(), 0u);
  // Exactly 2000 bytes is allowed, and the next write shows that 2001 is not.
  ASSERT_TRUE(pkg.set_part("word/styles.xml", std::string(2000, 's')));
  EXPECT_EQ(pkg.edit_revision(), 2u);
  EXPECT_EQ(pkg.aux_revision(), 1u);
  EXPECT_EQ(pkg.set_part("word/styles.xml", std::string(2001, 's')).message(),
            "La parte 'word/styles.xml' ocuparía más de 0 MB; no se aplica el cambio.");
  // 1999 bytes pass the part limit. Added to the 2000 of the styles and the 13 of the document
  // they already make 4012, so the total limit refuses them.
  EXPECT_EQ(pkg.set_part("word/other.xml", std::string(1999, 'o')).message(),
            "El documento ocuparía más de 0 MB; no se aplica el cambio.");
  EXPECT_EQ(pkg.part_bytes("word/styles.xml")->size(), 2000u);
  EXPECT_EQ(pkg.edit_revision(), 2u) << "refused writes change nothing";
}

// Covers both things set_part records for text: the differences that part_change_since merges, and
// the UTF-8 check limited to the changed range.
TEST(PackageParts, WritesOfATextPartTellWhatChangedAndStayCheckedAsUtf8) {
  Package pkg = open_ok(minimal_docx().build());
  const std::string name = "word/notes.xml";
  ASSERT_TRUE(pkg.set_part(name, std::string_view("<a>caf\xC3\xA9 con leche</a>")));
  ASSERT_TRUE(pkg.part_text(name));  // read once, so later writes are checked where they change
  // Holding the shared bytes matters: the write list refers to them weakly, and they could not be
  // matched once freed.
  const PartBytes original = pkg.part_shared(name);
  ASSERT_TRUE(pkg.set_part(name, std::string_view("<a>caf\xC3\xA9 sin leche</a>")));
  const PartBytes middle = pkg.part_shared(name);
  ASSERT_TRUE(pkg.set_part(name, std::string_view("<a>caf\xC3\xA9 sin leche!</a>")));
  // Gives the common start and common end in bytes, or "unknown" when the history of writes does
  // not reach back that far.
  const auto since = [&](const PartBytes& earlier) {
    const auto change = pkg.part_change_since(name, earlier);
    return change ? std::to_string(change->same_before) + "," + std::to_string(change->same_after) : "unknown";
  };
  // The first write keeps 9 bytes before and 11 after, the second 18 and 4. The smaller of each is
  // 9 and 4. The é counts as two bytes.
  EXPECT_EQ(since(original), "9,4") << "both writes: the common start of the first, the common end of the second";
  // Just the inserted "!" separates the two: 18 bytes come before it and the 4 of "</a>" after it.
  EXPECT_EQ(since(middle), "18,4");
  EXPECT_EQ(since(pkg.part_shared(name)), "23,0") << "no write since";
  {
    // `call` is never told to succeed, so leaving the block rolls the write back. The restored
    // bytes are the same ones as before, yet the list of differences is cleared with them.
    auto call = pkg.begin_edit(std::nullopt);
    ASSERT_TRUE(pkg.set_part(name, std::string_view("<a/>")));
  }  // rolled back: the bytes came back without a write
  EXPECT_EQ(since(original), "unknown");

  // A write is checked only around what it changed, yet a character it breaks is found.
  const std::string before = "<a>a\xC3\xA9" "b\xE2\x82\xAC</a>";
  // The damage falls at the start, in the middle and at the end of characters of two and three
  // bytes, so the range has to be widened in both directions. Two cases stay valid: the added
  // character, and E3 in place of E2, which makes another whole character.
  const struct {
    const char* what;
    std::string after;
  } cases[] = {
      {"a whole character added", "<a>a\xC3\xA9\xC3\xB1" "b\xE2\x82\xAC</a>"},
      {"a character's last byte replaced", "<a>a\xC3xb\xE2\x82\xAC</a>"},
      {"a lead byte left alone", "<a>a\xC3\xA9\xC3" "b\xE2\x82\xAC</a>"},
      {"a character's middle cut out", "<a>a\xC3\xA9" "b\xE2\xAC</a>"},
      {"a character's first byte dropped", "<a>a\xA9" "b\xE2\x82\xAC</a>"},
      {"a character's first byte changed", "<a>a\xC3\xA9" "b\xE3\x82\xAC</a>"},
      {"a stray byte after a whole character", "<a>a\xC3\xA9\xA9" "b\xE2\x82\xAC</a>"},
  };
  // The verdict must equal that of a scan of the whole text. If the narrow check wrongly accepted
  // a change, part_text would trust the mark and return the broken text.
  for (const auto& c : cases) {
    ASSERT_TRUE(pkg.set_part(name, before));
    // This read has to be repeated in each round. It marks the bytes as checked, and without the
    // mark the next write would not take the narrow path at all.
    ASSERT_TRUE(pkg.part_text(name));
    ASSERT_TRUE(pkg.set_part(name, c.after));
    EXPECT_EQ(pkg.part_text(name).ok(), !utf8_error(c.after).has_value()) << c.what;
  }
}

// The entries are deliberately not in sorted order and include a directory, a stored picture with
// NUL bytes and a name outside ASCII. All of them must come back in the same order with the same
// bytes.
TEST(PackageExport, KeepsEveryPartAndTheOrderWithoutEdits) {
  ZipFixture z;
  FixtureEntry stored;
  stored.name = "word/media/image1.png";
  // The explicit length of 8 states the size of the header, and 500 NUL bytes follow to show that
  // contents are not cut at a NUL.
  stored.data = bytes_of(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, '\0'));
  stored.deflate = false;
  z.add("word/document.xml", "<w:document/>").add("word/", "").add(stored);
  z.add("[Content_Types].xml", "<Types/>").add("docProps/se\xC3\xB1or.xml", "<x/>");
  const auto original = z.build();
  Package pkg = open_ok(original);
  auto exported = pkg.export_bytes();
  ASSERT_TRUE(exported);
  Package again = open_ok(*exported);
  EXPECT_EQ(again.part_order(), pkg.part_order());
  EXPECT_EQ(again.part_order(), (std::vector<std::string>{"word/document.xml", "word/", "word/media/image1.png",
                                                          "[Content_Types].xml", "docProps/se\xC3\xB1or.xml"}));
  for (const auto& name : pkg.part_order()) EXPECT_EQ(*again.part_bytes(name), *pkg.part_bytes(name)) << name;
  auto zip = ZipReader::open(*exported);
  ASSERT_TRUE(zip);
  // The export deflates every entry, including the picture that was stored without compression in
  // the input.
  for (const ZipEntry& e : zip->entries()) EXPECT_EQ(e.method, zip::kMethodDeflate) << e.name;
  // Writing is deterministic: the same package gives the same bytes.
  EXPECT_EQ(*again.export_bytes(), *exported);
}

// zeta was registered, so it follows the original parts. alpha was not, so it comes last even
// though it sorts before zeta.
TEST(PackageExport, WritesNewPartsAfterOrderedOnesAndSkipsRemovedOnes) {
  Package pkg = open_ok(minimal_docx().build());
  ASSERT_TRUE(pkg.set_part("word/zeta.xml", std::string_view("<z/>")));
  ASSERT_TRUE(pkg.set_part("word/alpha.xml", std::string_view("<a/>")));
  pkg.register_part_name("word/zeta.xml");
  pkg.register_part_name("word/gone.xml");  // registered but never stored: skipped
  auto exported = pkg.export_bytes();
  ASSERT_TRUE(exported);
  EXPECT_EQ(open_ok(*exported).part_order(),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/zeta.xml",
                                      "word/alpha.xml"}));
}

#ifdef QUILLORY_PYTHON3
// Has the exported archive checked by Python's ZIP code, so that an error shared by this reader
// and writer would not go unnoticed.
TEST(PackageExport, ExportedDocumentPassesAnIndependentCheck) {
  Package pkg = open_ok(minimal_docx().build());
  auto call = pkg.begin_edit(std::nullopt);
  ASSERT_TRUE(pkg.add_media_part(bytes_of("\x89PNG"), MediaKind::png));
  call.succeed();
  auto exported = pkg.export_bytes();
  ASSERT_TRUE(exported);
  EXPECT_TRUE(testing::passes_python_zip_check(*exported, ::testing::TempDir() + "package_export_check.docx"));
}
#endif

#ifdef QUILLORY_PYTHON3
TEST(PackageExport, RoundTripsAnArchiveFromAnotherWriter) {
  // Python's zipfile writing to a pipe: data descriptors on every entry, mixed methods,
  // a directory entry and a UTF-8 name.
  const std::string path = ::testing::TempDir() + "python_written.docx";
  const std::string script =
      "import io,sys,zipfile\n"
      "class Pipe(io.RawIOBase):\n"
      "  def writable(self): return True\n"
      "  def write(self, b): sys.stdout.buffer.write(b); return len(b)\n"
      "with zipfile.ZipFile(Pipe(), 'w') as z:\n"
      "  for name, data, method in [('[Content_Types].xml', b'<Types/>', zipfile.ZIP_DEFLATED),\n"
      "      ('word/document.xml', b'<w:document>' + b'<w:p/>' * 5000 + b'</w:document>', zipfile.ZIP_DEFLATED),\n"
      "      ('word/media/', b'', zipfile.ZIP_STORED),\n"
      "      ('word/media/image1.png', bytes(range(256)) * 40, zipfile.ZIP_STORED),\n"
      "      ('docProps/rese\u00f1a.xml', b'<x/>', zipfile.ZIP_DEFLATED)]:\n"
      "    info = zipfile.ZipInfo(name)\n"
      "    info.compress_type = method\n"
      "    with z.open(info, 'w') as f: f.write(data)\n";
  const std::string command = std::string(QUILLORY_PYTHON3) + " -c \"" + script + "\" > " + path;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  const testing::Bytes archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  auto zip = ZipReader::open(archive);
  ASSERT_TRUE(zip);
  // Bit 3 of the flags says that the sizes and CRC follow the data. Checking it proves that the
  // archive really has the form this test is about.
  for (const ZipEntry& e : zip->entries()) EXPECT_TRUE(e.flags & 0x08) << e.name << " has a data descriptor";
  EXPECT_EQ(zip->entries()[3].method, zip::kMethodStored);
  Package pkg = open_ok(archive);
  // The last name is split after \xB1 because the letter a would otherwise be read as another
  // hexadecimal digit.
  EXPECT_EQ(pkg.part_order(), (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "word/media/",
                                                        "word/media/image1.png", "docProps/rese\xC3\xB1" "a.xml"}));
  // 12 bytes of opening tag, 5000 paragraphs of 6 bytes and 13 bytes of closing tag make 30,025.
  EXPECT_EQ(pkg.part_bytes("word/document.xml")->size(), 12u + 6u * 5000u + 13u);
  EXPECT_EQ(pkg.part_bytes("word/media/image1.png")->size(), 256u * 40u);
  auto exported = pkg.export_bytes();
  ASSERT_TRUE(exported);
  Package again = open_ok(*exported);
  EXPECT_EQ(again.part_order(), pkg.part_order());
  for (const auto& name : pkg.part_order()) EXPECT_EQ(*again.part_bytes(name), *pkg.part_bytes(name)) << name;
}
#endif

// The relationships start with rIdImg1 taken, so the new Ids run from 2 to 4. File numbers run
// separately for each extension, which gives image1.png, image2.png and image1.gif.
TEST(PackageMedia, AddsPicturesWithOneDefaultAndFreshIds) {
  Package pkg = open_ok(minimal_docx().build());
  ASSERT_TRUE(pkg.set_part(kDocumentRelsPart,
                           std::string_view("<Relationships><Relationship Id=\"rIdImg1\" Target=\"x\"/>"
                                            "</Relationships>")));
  auto first = pkg.add_media_part(bytes_of("png-1"), MediaKind::png);
  auto second = pkg.add_media_part(bytes_of("png-2"), MediaKind::png);
  auto third = pkg.add_media_part(bytes_of("gif"), MediaKind::gif);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first, "rIdImg2");
  EXPECT_EQ(*second, "rIdImg3");
  EXPECT_EQ(*third, "rIdImg4");
  EXPECT_EQ(text_of(*pkg.part_bytes("word/media/image1.png")), "png-1");
  EXPECT_EQ(text_of(*pkg.part_bytes("word/media/image2.png")), "png-2");
  EXPECT_EQ(text_of(*pkg.part_bytes("word/media/image1.gif")), "gif");
  // The second png finds the Default written by the first, so two elements are added for three
  // pictures. They go just before the closing tag, in the order of the calls.
  const std::string types(*pkg.part_text(kContentTypesPart));
  EXPECT_TRUE(types.ends_with("\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"gif\" "
                              "ContentType=\"image/gif\"/></Types>"))
      << types;
  EXPECT_EQ(std::string(*pkg.part_text(kDocumentRelsPart)),
            "<Relationships><Relationship Id=\"rIdImg1\" Target=\"x\"/>"
            "<Relationship Id=\"rIdImg2\" Type=\"" + std::string(kImageRelationshipType) +
                "\" Target=\"media/image1.png\"/>"
                "<Relationship Id=\"rIdImg3\" Type=\"" + std::string(kImageRelationshipType) +
                "\" Target=\"media/image2.png\"/>"
                "<Relationship Id=\"rIdImg4\" Type=\"" + std::string(kImageRelationshipType) +
                "\" Target=\"media/image1.gif\"/></Relationships>");
  // Added pictures are stored but not registered in the part order, so the export writes them
  // after the ordered parts.
  EXPECT_FALSE(std::count(pkg.part_order().begin(), pkg.part_order().end(), "word/media/image1.png"));
}

// The self-closing Types root has to be opened up to take a child, and the missing relationships
// part has to be started from the empty one.
TEST(PackageMedia, ContentTypesAndRelationshipsEdgeForms) {
  ZipFixture z;
  z.add("word/document.xml", "<w:document/>");
  // Self-closing root, an upper-case extension already present for jpeg, and no relationships part.
  z.add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"t\"/>");
  Package pkg = open_ok(z.build());
  EXPECT_EQ(kEmptyRelationships.size(), 155u);
  ASSERT_TRUE(pkg.add_media_part(bytes_of("p"), MediaKind::png));
  EXPECT_EQ(std::string(*pkg.part_text(kContentTypesPart)),
            "<?xml version=\"1.0\"?><Types xmlns=\"t\"><Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
  const std::string rels(*pkg.part_text(kDocumentRelsPart));
  // The closing tag is 16 characters long, so the first 139 of the 155 are everything before it,
  // and that is where the new element goes.
  EXPECT_EQ(rels, std::string(kEmptyRelationships.substr(0, 139)) + "<Relationship Id=\"rIdImg1\" Type=\"" +
                      std::string(kImageRelationshipType) + "\" Target=\"media/image1.png\"/></Relationships>");

  // The check reads elements, not text: an extension named only in a comment does not count,
  // and an upper-case one does.
  const std::string types = "<Types><!-- Extension=\"png\" --><Default Extension=\"JPEG\" ContentType=\"image/jpeg\"/></Types>";
  ZipFixture other;
  other.add("word/document.xml", "<w:document/>").add("[Content_Types].xml", types);
  Package two = open_ok(other.build());
  ASSERT_TRUE(two.add_media_part(bytes_of("j"), MediaKind::jpeg));
  // JPEG matches jpeg whatever the case, so the part stays exactly as it was. The png named in the
  // comment is not an element, so the next picture does add its Default.
  EXPECT_EQ(std::string(*two.part_text(kContentTypesPart)), types);
  ASSERT_TRUE(two.add_media_part(bytes_of("p"), MediaKind::png));
  EXPECT_TRUE(std::string(*two.part_text(kContentTypesPart))
                  .ends_with("<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"));
}

}  // namespace
}  // namespace docx
