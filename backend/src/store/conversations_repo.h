/*
 * Declares a repository that reads and writes conversations and plans through a borrowed Database,
 * exchanging full records as JSON and listings as small structs.
 */
#pragma once
// Saved assistant conversations and their plans, per project.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/database.h"

namespace quillory::backend {

// Leaves the messages out, so listing never has to parse them.
struct ConversationSummary {
  std::string id;
  std::string title;
  std::string updated_at;
};

class ConversationsRepo {
 public:
  explicit ConversationsRepo(Database& db) : db_(db) {}

  // Most recently updated first.
  std::vector<ConversationSummary> list(const std::string& project_id);
  std::optional<nlohmann::json> get(const std::string& project_id, const std::string& id);
  void put(const std::string& project_id, const std::string& id, const nlohmann::json& conversation);
  // Also drops the conversation's plan.
  bool remove(const std::string& project_id, const std::string& id);

  // Empty both when no plan is stored and when the stored text does not parse.
  std::optional<nlohmann::json> plan(const std::string& project_id, const std::string& conversation_id);
  void put_plan(const std::string& project_id, const std::string& conversation_id, const nlohmann::json& plan);

 private:
  // Not owned: the Database must outlive this object.
  Database& db_;
};

}  // namespace quillory::backend
