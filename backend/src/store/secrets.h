#pragma once
// Secrets (provider keys) in a JSON file readable only by the user (mode 0600).
// Values never leave this class except to the code that uses them.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace quillory::backend {

class SecretStore {
 public:
  explicit SecretStore(std::filesystem::path file);

  std::optional<std::string> get(const std::string& name);
  bool has(const std::string& name) { return get(name).has_value(); }
  void set(const std::string& name, const std::string& value);
  void erase(const std::string& name);
  // false when the file exists but cannot be read or parsed
  bool readable();

 private:
  struct Loaded;
  Loaded load();
  std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace quillory::backend
