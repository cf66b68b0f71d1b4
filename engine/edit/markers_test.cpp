/*
 * Checks the scanner against a table of texts with the exact markers each must give, then the JSON
 * entry point by its exact output and by its error messages.
 */
#include "edit/markers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace docx::edit {
namespace {

struct Expected {
  std::string syntax;
  std::string raw;
  std::optional<std::string> key;
  std::optional<std::string> hint;
  std::uint32_t offset;
  std::uint32_t length;
};

struct ScanCase {
  // A case with an empty marker list states that the text must yield nothing.
  std::string text;
  std::vector<Expected> markers;
};

TEST(Markers, ScansBraceAndBracketMarkersByTheirRules) {
  const std::vector<ScanCase> cases = {
      {"Firma: {{ nombre : Juan }}", {{"double", "{{ nombre : Juan }}", "nombre", "Juan", 7, 19}}},
      {"{nombre completo}", {}},
      {"{{nombre completo}}", {{"double", "{{nombre completo}}", "nombre completo", std::nullopt, 0, 19}}},
      {"{{a}b}}", {{"single", "{a}", "a", std::nullopt, 1, 3}}},
      {"{fecha:}", {{"single", "{fecha:}", "fecha", std::nullopt, 0, 8}}},
      {"[1], [2, 3], [4\u2013""6], [sic], [SiC], [x], [ ]", {}},
      {"En [Ciudad] el [____]", {{"bracket", "[Ciudad]", std::nullopt, "Ciudad", 3, 8},
                                 {"bracket", "[____]", std::nullopt, std::nullopt, 15, 6}}},
      {"{{a\nb}}", {}},
      {"[a\u2028b]", {}},
      {"{{:solo}}", {}},
      {"{}", {}},
      {"[[Nota]]", {{"bracket", "[Nota]", std::nullopt, "Nota", 1, 6}}},
      // Offsets count code points, not bytes.
      {"Señor {{ciudad}} ñ", {{"double", "{{ciudad}}", "ciudad", std::nullopt, 6, 10}}},
      {"sin marcas", {}},
      {"{{abierto", {}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Item 3 differs from the default 0, so a marker that lost the index passed in would be
    // noticed.
    const std::vector<Marker> found = scan_markers(c.text, 3);
    // Must be an ASSERT: a mismatch ends the test before the loop below can index past the
    // expected markers.
    ASSERT_EQ(found.size(), c.markers.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Expected& want = c.markers[i];
      EXPECT_EQ(found[i].item, 3u);
      EXPECT_EQ(found[i].syntax, want.syntax);
      // The table has no kind column, because kind follows from syntax: brackets are pending, both
      // brace forms are fields.
      EXPECT_EQ(found[i].kind, want.syntax == "bracket" ? "pending" : "field");
      EXPECT_EQ(found[i].raw, want.raw);
      EXPECT_EQ(found[i].key, want.key);
      EXPECT_EQ(found[i].hint, want.hint);
      EXPECT_EQ(found[i].offset, want.offset);
      EXPECT_EQ(found[i].length, want.length);
    }
  }
}

TEST(Markers, JsonListsEveryTextsMarkersWithSortedKeys) {
  // The middle text has no markers but still uses up its index, so the items in the result go from
  // 0 to 2.
  auto result = scan_markers_json(R"(["Hola {{cliente}}", "nada", "[Fecha]"])");
  ASSERT_TRUE(result.ok()) << result.message();
  // Comparing the whole string also fixes the key order and the null written for an absent key or
  // hint.
  EXPECT_EQ(*result,
            R"([{"hint":null,"item":0,"key":"cliente","kind":"field","length":11,"offset":5,"raw":"{{cliente}}",)"
            R"("syntax":"double"},{"hint":"Fecha","item":2,"key":null,"kind":"pending","length":7,"offset":0,)"
            R"("raw":"[Fecha]","syntax":"bracket"}])");
}

TEST(Markers, JsonInputThatIsNotAListOfTextsFails) {
  // Among the inputs are an object instead of a list, a list with a number in it, and JSON that
  // breaks off.
  for (const char* input : {R"({"a":"b"})", R"(["a", 3])", "[", ""}) {
    SCOPED_TRACE(input);
    auto result = scan_markers_json(input);
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test; the size check
    // after it requires some detail from the reader behind the prefix.
    EXPECT_EQ(result.message().rfind("Se esperaba una lista de textos: ", 0), 0u) << result.message();
    EXPECT_GT(result.message().size(), std::string("Se esperaba una lista de textos: ").size());
  }
}

}  // namespace
}  // namespace docx::edit
