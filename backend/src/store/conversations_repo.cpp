/*
 * Keeps conversations and plans as JSON text in SQLite rows keyed by project and conversation id.
 * Each method takes the database lock before its first statement, and the guard is declared ahead
 * of any statement or transaction so that it is released last. Saves replace the whole row, while
 * reads check the stored text again and degrade to an empty list or no plan when it cannot be
 * used.
 */
#include "store/conversations_repo.h"

#include "core/json_util.h"
#include "core/time_text.h"

namespace quillory::backend {

// Timestamps are compared as text, so newest-first holds only while they share one fixed-width
// format. The id settles ties and keeps the order stable.
std::vector<ConversationSummary> ConversationsRepo::list(const std::string& project_id) {
  auto guard = db_.lock();
  Statement q(db_.handle(),
              "SELECT id, title, updated_at FROM conversations WHERE project_id = ? ORDER BY updated_at DESC, id");
  q.bind(1, project_id);
  std::vector<ConversationSummary> out;
  while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2)});
  return out;
}

std::optional<nlohmann::json> ConversationsRepo::get(const std::string& project_id, const std::string& id) {
  auto guard = db_.lock();
  Statement q(db_.handle(),
              "SELECT title, created_at, updated_at, messages FROM conversations WHERE project_id = ? AND id = ?");
  q.bind(1, project_id).bind(2, id);
  if (!q.step()) return std::nullopt;
  auto messages = parse_json_bounded(q.text(3));
  // Text that does not parse, or parses to something other than an array, becomes an empty list,
  // so the title and dates still reach the caller.
  if (!messages.is_array()) messages = nlohmann::json::array();
  return nlohmann::json{{"id", id},
                        {"title", q.text(0)},
                        {"createdAt", q.text(1)},
                        {"updatedAt", q.text(2)},
                        {"messages", std::move(messages)}};
}

void ConversationsRepo::put(const std::string& project_id, const std::string& id, const nlohmann::json& conversation) {
  const auto text_or = [&](const char* key, const std::string& fallback) {
    const auto it = conversation.find(key);
    return it != conversation.end() && it->is_string() ? it->get<std::string>() : fallback;
  };
  // One clock reading serves both dates, so a conversation saved without either gets identical
  // values.
  const std::string now = iso_now();
  const auto messages_it = conversation.find("messages");
  const nlohmann::json messages =
      messages_it != conversation.end() && messages_it->is_array() ? *messages_it : nlohmann::json::array();
  auto guard = db_.lock();
  // A field absent from the JSON is stored as its default, not merged with the existing row. The
  // project must already exist, since the foreign key makes the insert fail otherwise.
  Statement(db_.handle(),
            "INSERT INTO conversations (project_id, id, title, created_at, updated_at, messages) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(project_id, id) DO UPDATE SET title = excluded.title, created_at = excluded.created_at, "
            "updated_at = excluded.updated_at, messages = excluded.messages")
      .bind(1, project_id)
      .bind(2, id)
      .bind(3, text_or("title", ""))
      .bind(4, text_or("createdAt", now))
      .bind(5, text_or("updatedAt", now))
      .bind(6, dump_json(messages))
      .run();
}

bool ConversationsRepo::remove(const std::string& project_id, const std::string& id) {
  auto guard = db_.lock();
  // Both deletes take effect together; if either throws, the destructor rolls back while the lock
  // is still held.
  Transaction transaction(db_);
  Statement(db_.handle(), "DELETE FROM conversations WHERE project_id = ? AND id = ?").bind(1, project_id).bind(2, id).run();
  // Must be read before the next delete, because sqlite3_changes reports on the latest completed
  // statement and would then count plans.
  const bool removed = sqlite3_changes(db_.handle()) > 0;
  // The plans table references projects but not conversations, so no cascade removes this row.
  Statement(db_.handle(), "DELETE FROM plans WHERE project_id = ? AND conversation_id = ?")
      .bind(1, project_id)
      .bind(2, id)
      .run();
  transaction.commit();
  return removed;
}

std::optional<nlohmann::json> ConversationsRepo::plan(const std::string& project_id, const std::string& conversation_id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), "SELECT plan FROM plans WHERE project_id = ? AND conversation_id = ?");
  q.bind(1, project_id).bind(2, conversation_id);
  if (!q.step()) return std::nullopt;
  auto plan = parse_json_bounded(q.text(0));
  // Unparsable text is reported the same way as a missing plan.
  if (plan.is_discarded()) return std::nullopt;
  return plan;
}

void ConversationsRepo::put_plan(const std::string& project_id, const std::string& conversation_id,
                                 const nlohmann::json& plan) {
  auto guard = db_.lock();
  Statement(db_.handle(),
            "INSERT INTO plans (project_id, conversation_id, plan, updated_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(project_id, conversation_id) DO UPDATE SET plan = excluded.plan, updated_at = excluded.updated_at")
      .bind(1, project_id)
      .bind(2, conversation_id)
      .bind(3, dump_json(plan))
      .bind(4, iso_now())
      .run();
}

}  // namespace quillory::backend
