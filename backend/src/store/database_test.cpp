/*
 * Exercises the database layer and its repositories against real SQLite files in temporary
 * directories. The cases cover reopening a migrated file, forgetting and re-adding a project, the
 * order and removal of conversations, and stored JSON nested too deeply to parse. Each test builds
 * its own database, so no state passes between them, and the repositories within a test share one
 * connection.
 */
#include "store/database.h"

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "store/conversations_repo.h"
#include "store/projects_repo.h"
#include "store/settings_repo.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

using testing::TempDir;

// The inner scope closes the first connection, so the second open meets an already migrated file.
// Had the version not been saved, the first migration would run again and fail on its existing
// tables.
TEST(Database, MigratesOnceAndKeepsDataAcrossReopening) {
  TempDir dir;
  std::string id;
  {
    Database db(dir.path() / "q.db");
    EXPECT_GE(db.schema_version(), 1);
    ProjectsRepo projects(db);
    id = projects.add("/datos/uno", "Uno").id;
    SettingsRepo(db).set("clave", nlohmann::json{{"a", 1}});
  }
  Database db(dir.path() / "q.db");
  ProjectsRepo projects(db);
  ASSERT_EQ(projects.list().size(), 1u);
  EXPECT_EQ(projects.list()[0].id, id);
  EXPECT_EQ(SettingsRepo(db).get("clave"), (nlohmann::json{{"a", 1}}));
  Statement journal(db.handle(), "PRAGMA journal_mode");
  ASSERT_TRUE(journal.step());
  EXPECT_EQ(journal.text(0), "wal");
}

// Forgetting only marks the row as removed. A real delete would cascade to the conversations, and
// the count checked after re-adding would be zero.
TEST(ProjectsRepo, ForgettingAndReaddingKeepsTheIdAndConversations) {
  TempDir dir;
  Database db(dir.path() / "q.db");
  ProjectsRepo projects(db);
  ConversationsRepo conversations(db);
  const ProjectRow first = projects.add("/datos/uno", "Uno");
  const ProjectRow second = projects.add("/datos/dos", "Dos");
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(projects.add("/datos/uno", "Otra vez").id, first.id);  // same folder, same record
  conversations.put(first.id, "c1", {{"title", "T"}, {"messages", nlohmann::json::array({1})}});
  EXPECT_TRUE(projects.remove(first.id));
  // The row is already marked, so the update matches nothing and reports false.
  EXPECT_FALSE(projects.remove(first.id));
  EXPECT_FALSE(projects.find(first.id));
  EXPECT_EQ(projects.list().size(), 1u);
  const ProjectRow back = projects.add("/datos/uno", "Uno");
  EXPECT_EQ(back.id, first.id);
  // The two projects took positions 1 and 2; reviving the first gives it the highest position plus
  // one, 3, which puts it last.
  EXPECT_EQ(projects.list().back().id, first.id);  // re-added projects go to the end
  EXPECT_EQ(conversations.list(first.id).size(), 1u);

  // Only pinned and level are set, so the later check on semantic_search shows that an unset field
  // keeps its stored value, here the column default of 1.
  MetaChange change;
  change.pinned = std::vector<std::string>{"a.md"};
  change.level = 3;
  const auto updated = projects.update(first.id, change);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->pinned, std::vector<std::string>{"a.md"});
  EXPECT_EQ(updated->level, 3);
  EXPECT_TRUE(updated->semantic_search);
  EXPECT_FALSE(projects.update("nadie", change));
}

TEST(ConversationsRepo, ListsNewestFirstAndDeletingDropsThePlan) {
  TempDir dir;
  Database db(dir.path() / "q.db");
  const std::string project = ProjectsRepo(db).add("/datos/uno", "Uno").id;
  ConversationsRepo repo(db);
  // Explicit dates make the order independent of the clock, and the older one is saved first so
  // that insertion order cannot pass for the right answer.
  repo.put(project, "vieja", {{"title", "Vieja"}, {"updatedAt", "2026-01-01T00:00:00.000Z"}});
  repo.put(project, "nueva", {{"title", "Nueva"}, {"updatedAt", "2026-02-01T00:00:00.000Z"}});
  const auto list = repo.list(project);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "nueva");
  repo.put_plan(project, "nueva", {{"steps", nlohmann::json::array()}});
  EXPECT_TRUE(repo.plan(project, "nueva"));
  EXPECT_TRUE(repo.remove(project, "nueva"));
  EXPECT_FALSE(repo.plan(project, "nueva"));
  EXPECT_FALSE(repo.get(project, "nueva"));
  EXPECT_FALSE(repo.remove(project, "nueva"));
  // This conversation was saved without messages, which put stores as an empty array.
  EXPECT_EQ(repo.get(project, "vieja")->at("messages"), nlohmann::json::array());
}

TEST(ConversationsRepo, RecordsStoredTooDeepReadAsEmptyInsteadOfOverflowingTheStack) {
  TempDir dir;
  Database db(dir.path() / "q.db");
  const std::string project = ProjectsRepo(db).add("/datos/uno", "Uno").id;
  ConversationsRepo repo(db);
  repo.put(project, "c", {{"title", "T"}});
  repo.put_plan(project, "c", {{"steps", nlohmann::json::array()}});
  // As an older version could have stored them.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Writes straight to the tables because the text has to be stored exactly as built. There is no
  // WHERE clause, as each table holds a single row.
  Statement(db.handle(), "UPDATE conversations SET messages = ?").bind(1, deep).run();
  Statement(db.handle(), "UPDATE plans SET plan = ?").bind(1, deep).run();
  const auto conversation = repo.get(project, "c");
  // The two reads degrade differently: the conversation survives with its messages emptied, while
  // the plan, having nothing else to return, is reported as absent.
  ASSERT_TRUE(conversation);
  EXPECT_EQ(conversation->at("messages"), nlohmann::json::array());
  EXPECT_FALSE(dump_json(*conversation).empty());
  EXPECT_FALSE(repo.plan(project, "c"));
}

}  // namespace
}  // namespace quillory::backend
