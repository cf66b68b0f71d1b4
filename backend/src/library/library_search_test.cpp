// The words query of the full-text index, and an index file written before it existed.
#include "library/library_search.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "library/library_store.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

TEST(WordsQuery, QuotesEveryWordSoNoTextBecomesSyntax) {
  struct Case {
    std::string query;
    std::string all;
    std::string any;
  };
  const std::vector<Case> cases = {
      {"plazo de entrega", R"("plazo"* "de" "entrega"*)", R"("plazo"* OR "de" OR "entrega"*)"},
      // A plural "s" is dropped so the singular matches too; short words match whole.
      {"Contratos, los OTROS", R"("Contrato"* "los" "OTRO"*)", R"("Contrato"* OR "los" OR "OTRO"*)"},
      {"información añadida", R"("información"* "añadida"*)", R"("información"* OR "añadida"*)"},
      {R"("a" OR b* NEAR(x y) -c ^d col:e)", R"("a" "OR" "b" "NEAR"* "x" "y" "c" "d" "col" "e")",
       R"("a" OR "OR" OR "b" OR "NEAR"* OR "x" OR "y" OR "c" OR "d" OR "col" OR "e")"},
      {"plazo plazo", R"("plazo"*)", R"("plazo"*)"},
      {"?!* ()", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(words_match_expression(c.query, false), c.all) << c.query;
    EXPECT_EQ(words_match_expression(c.query, true), c.any) << c.query;
  }
  // At most twelve words, none absurdly long.
  std::string many;
  for (int i = 0; i < 20; ++i) many += "palabra" + std::string(1, static_cast<char>('a' + i)) + " ";
  EXPECT_EQ(words_match_expression(many + std::string(100, 'x'), true).find("palabram"), std::string::npos);
  EXPECT_EQ(words_match_expression(std::string(100, 'x'), true), "");
}

TEST(LibraryStoreWords, AnIndexWrittenBeforeTheWordTableGetsItsWordsAndKeepsThemInStep) {
  testing::TempDir dir;
  const auto file = dir.path() / "library.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* old_schema =
        "CREATE TABLE sources(project TEXT NOT NULL, key TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL,"
        " dir TEXT NOT NULL, title TEXT NOT NULL, stamp TEXT NOT NULL, PRIMARY KEY(project, key));"
        "CREATE TABLE passages(project TEXT NOT NULL, key TEXT NOT NULL, ordinal INTEGER NOT NULL, label TEXT NOT NULL,"
        " first_paragraph INTEGER NOT NULL, text TEXT NOT NULL, model TEXT NOT NULL DEFAULT '', vector BLOB,"
        " PRIMARY KEY(project, key, ordinal));"
        "INSERT INTO sources VALUES('p', 'contexto/a.md', 'md', 'a.md', 'contexto', '', '1');"
        "INSERT INTO passages(project, key, ordinal, label, first_paragraph, text)"
        " VALUES('p', 'contexto/a.md', 0, 'Pagos', 2, 'El canon se paga el día cinco.');";
    ASSERT_EQ(sqlite3_exec(db, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  LibraryStore store(file);
  auto hits = store.word_matches("p", words_match_expression("canon", false), 5);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].passage.source_key, "contexto/a.md");
  EXPECT_EQ(hits[0].passage.label, "Pagos");
  EXPECT_EQ(hits[0].passage.first_paragraph, 2);
  EXPECT_GT(hits[0].score, 0);
  EXPECT_TRUE(store.word_matches("otro", words_match_expression("canon", false), 5).empty());

  // Replaced and removed passages leave the word index with them.
  store.put_source("p", {"contexto/a.md", "md", "a.md", "contexto", "", "2"}, {{"Pagos", 2, "El depósito se devuelve."}});
  EXPECT_TRUE(store.word_matches("p", words_match_expression("canon", false), 5).empty());
  EXPECT_EQ(store.word_matches("p", words_match_expression("deposito", false), 5).size(), 1u);
  store.remove_project("p");
  EXPECT_TRUE(store.word_matches("p", words_match_expression("deposito", false), 5).empty());
}

TEST(LibraryStoreMeaning, NearestPassagesComeBestFirstAndIgnoreOtherModelsAndWidths) {
  testing::TempDir dir;
  LibraryStore store(dir.path() / "library.db");
  store.put_source("p", {"a.md", "md", "a.md", "", "", "1"}, {{"", 1, "uno"}, {"", 2, "dos"}, {"", 3, "tres"}});
  store.put_source("p", {"b.md", "md", "b.md", "", "", "1"}, {{"", 1, "cuatro"}});
  store.set_vector("p", "a.md", 0, "m", {1, 0, 0});
  store.set_vector("p", "a.md", 1, "m", {0.6f, 0.8f, 0});
  store.set_vector("p", "a.md", 2, "otro", {0, 1, 0});    // another model
  store.set_vector("p", "b.md", 0, "m", {0, 0.8f});       // another width
  const auto hits = store.nearest("p", "m", {0, 1, 0}, 5);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].passage.text, "dos");
  EXPECT_NEAR(hits[0].score, 0.8, 1e-6);
  EXPECT_EQ(hits[1].passage.text, "uno");
  EXPECT_EQ(store.nearest("p", "m", {0, 1, 0}, 1).size(), 1u);
}

}  // namespace
}  // namespace quillory::backend
