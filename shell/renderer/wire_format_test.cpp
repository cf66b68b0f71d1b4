/*
 * Checks the extraction answer's two accepted shapes, its refusals, and the exact text of the
 * written JSON. It works on strings alone and needs no page or server.
 */
#include "renderer/wire_format.h"

#include <gtest/gtest.h>

namespace shell::renderer {
namespace {

// Both texts must give the same page. The object's "extra" key shows that unknown keys are
// ignored, and no screenshot is ever read from the answer.
TEST(ExtractedPageText, ReadsObjectOrArrayOfTheThreeStrings) {
  const char* texts[] = {
      R"({"url":"https://a.example/","title":"T","html":"<html></html>","extra":1})",
      R"(["https://a.example/","T","<html></html>"])",
  };
  for (const char* text : texts) {
    auto page = parse_extracted_page(text);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.value().url, "https://a.example/");
    EXPECT_EQ(page.value().title, "T");
    EXPECT_EQ(page.value().html, "<html></html>");
    EXPECT_FALSE(page.value().screenshot);
  }
}

TEST(ExtractedPageText, RefusesUnreadableAnswersWithTheReadersText) {
  // In order: broken syntax, a missing field, a field of the wrong type, an array that is too
  // short, a value of the wrong kind, and text after a complete object.
  const char* texts[] = {
      "not json", R"({"url":"u","title":"t"})", R"({"url":"u","title":"t","html":5})", R"(["u","t"])", "null",
      R"({"url":"u","title":"t","html":"h"} tail)",
  };
  for (const char* text : texts) {
    auto page = parse_extracted_page(text);
    ASSERT_FALSE(page.ok()) << text;
    EXPECT_TRUE(page.error().starts_with("respuesta del WebView no válida: ")) << page.error();
    // A message longer than the prefix proves that a reason follows it.
    EXPECT_GT(page.error().size(), std::string("respuesta del WebView no válida: ").size());
  }
}

// The size report has its own message, without the prefix used for unreadable answers.
TEST(ExtractedPageText, SizeRefusalFromThePageIsReportedAsTooLarge) {
  auto page = parse_extracted_page(R"({"too_large":9000000})");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "la página es demasiado grande");
}

TEST(PageJson, KeepsKeyOrderAndAddsScreenshotOnlyWhenTaken) {
  // The html value spells ñ as its two UTF-8 bytes; the expected text shows it written through
  // unescaped, while the quotes in the title are escaped.
  ExtractedPage page{"https://a.example/", "Año \"1\"", "<p>\xc3\xb1</p>", std::nullopt};
  EXPECT_EQ(page_json(page), R"({"url":"https://a.example/","title":"Año \"1\"","html":"<p>ñ</p>"})");
  page.screenshot = "AAAA";
  EXPECT_EQ(page_json(page), R"({"url":"https://a.example/","title":"Año \"1\"","html":"<p>ñ</p>","screenshot":"AAAA"})");
  EXPECT_EQ(error_json("no autorizado"), R"({"message":"no autorizado"})");
}

}  // namespace
}  // namespace shell::renderer
