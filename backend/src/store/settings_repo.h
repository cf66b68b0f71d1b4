#pragma once
// Application settings as JSON values by key, and the assistant skills' switches.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/database.h"

namespace quillory::backend {

class SettingsRepo {
 public:
  explicit SettingsRepo(Database& db) : db_(db) {}

  std::optional<nlohmann::json> get(const std::string& key);
  void set(const std::string& key, const nlohmann::json& value);
  void erase(const std::string& key);

  std::optional<bool> skill_enabled(const std::string& id);
  void set_skill_enabled(const std::string& id, bool enabled);

 private:
  Database& db_;
};

}  // namespace quillory::backend
