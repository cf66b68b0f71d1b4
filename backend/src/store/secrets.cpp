#include "store/secrets.h"

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/json_util.h"

namespace quillory::backend {

struct SecretStore::Loaded {
  nlohmann::json values = nlohmann::json::object();
  bool ok = true;
};

SecretStore::SecretStore(std::filesystem::path file) : file_(std::move(file)) {
  // Tighten a file that someone loosened by hand.
  struct stat st{};
  if (::stat(file_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file_.c_str(), 0600);
}

SecretStore::Loaded SecretStore::load() {
  Loaded loaded;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return loaded;
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    loaded.ok = false;
    return loaded;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = parse_json_bounded(text.str());
  if (!parsed.is_object()) {
    loaded.ok = false;
    return loaded;
  }
  loaded.values = std::move(parsed);
  return loaded;
}

std::optional<std::string> SecretStore::get(const std::string& name) {
  std::lock_guard guard(mutex_);
  const Loaded loaded = load();
  const auto it = loaded.values.find(name);
  if (it == loaded.values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void SecretStore::set(const std::string& name, const std::string& value) {
  std::lock_guard guard(mutex_);
  Loaded loaded = load();
  if (!loaded.ok) loaded.values = nlohmann::json::object();  // an unreadable file is replaced, not merged
  loaded.values[name] = value;
  write_file_atomic(file_, loaded.values.dump(2), 0600);
  ::chmod(file_.c_str(), 0600);
}

void SecretStore::erase(const std::string& name) {
  std::lock_guard guard(mutex_);
  Loaded loaded = load();
  if (!loaded.ok || !loaded.values.contains(name)) return;
  loaded.values.erase(name);
  write_file_atomic(file_, loaded.values.dump(2), 0600);
}

bool SecretStore::readable() {
  std::lock_guard guard(mutex_);
  return load().ok;
}

}  // namespace quillory::backend
