#include "store/settings_repo.h"

#include "core/json_util.h"

namespace quillory::backend {

std::optional<nlohmann::json> SettingsRepo::get(const std::string& key) {
  auto guard = db_.lock();
  Statement q(db_.handle(), "SELECT value FROM settings WHERE key = ?");
  q.bind(1, key);
  if (!q.step()) return std::nullopt;
  auto value = parse_json_bounded(q.text(0));
  if (value.is_discarded()) return std::nullopt;
  return value;
}

void SettingsRepo::set(const std::string& key, const nlohmann::json& value) {
  auto guard = db_.lock();
  Statement(db_.handle(), "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, key)
      .bind(2, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .run();
}

void SettingsRepo::erase(const std::string& key) {
  auto guard = db_.lock();
  Statement(db_.handle(), "DELETE FROM settings WHERE key = ?").bind(1, key).run();
}

std::optional<bool> SettingsRepo::skill_enabled(const std::string& id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), "SELECT enabled FROM skills WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return q.integer(0) != 0;
}

void SettingsRepo::set_skill_enabled(const std::string& id, bool enabled) {
  auto guard = db_.lock();
  Statement(db_.handle(), "INSERT INTO skills (id, enabled) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET enabled = excluded.enabled")
      .bind(1, id)
      .bind(2, std::int64_t{enabled ? 1 : 0})
      .run();
}

}  // namespace quillory::backend
