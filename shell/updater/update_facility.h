#pragma once
// The updater facility: reads the release feed, downloads and verifies the installer
// for this platform, and installs it.
//
// Feed document (JSON): {"version": "1.2.0", "notes": "...", "minimum_version": "...",
//   "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// `signature` is a minisign signature (the .minisig text or its base64). Its trusted
// comment must carry "version:<version>" when signed versions are required.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "https_client.h"
#include "minisign.h"
#include "semver.h"

namespace shell::updater {

// The deployment's updater settings.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  // Base64 of a minisign public-key file. Empty: updates are disabled.
  std::string pubkey;
  bool require_signed_version = true;
  // Passed to the installer as "--<mode>".
  std::string install_mode = "passive";
  // The running version.
  std::string current_version;
  // An extra certificate authority file trusted instead of the system store (test
  // servers, private deployments). Empty: the system store.
  std::string ca_file;
  std::uint64_t max_installer_bytes = std::uint64_t{512} << 20;
  // Where the private installer directory is made. Empty: the runtime or temp directory.
  std::filesystem::path install_directory_base;
};

// What a check found: kept whole until the update is installed.
struct ReleaseUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
  nlohmann::json raw_json;
};

struct CheckResult {
  enum class Kind { kError, kNoUpdate, kUpdate };
  Kind kind = Kind::kNoUpdate;
  std::string error;
  std::optional<ReleaseUpdate> update;
};

struct DownloadResult {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
  std::string error;
};

class Updater {
 public:
  virtual ~Updater() = default;
  virtual CheckResult check() = 0;
  virtual DownloadResult download(const ReleaseUpdate& update, const ChunkCallback& on_chunk) = 0;
  // Re-verifies, runs the before-exit hook, starts the installer and ends the process.
  // Returns an error text, or nullopt should the process go on after starting it.
  virtual std::optional<std::string> install(const ReleaseUpdate& update, std::span<const std::uint8_t> bytes) = 0;
};

// The key under "platforms" for the running platform, e.g. "linux-x86_64".
std::string platform_key();

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} (plain or
// percent-encoded) in an endpoint.
std::string expand_endpoint(std::string endpoint, const std::string& current_version);

class UpdaterBuilder {
 public:
  explicit UpdaterBuilder(UpdaterSettings settings) : settings_(std::move(settings)) {}
  UpdaterBuilder& on_before_exit(std::function<void()> hook);
  // Ends the process after the installer has started.
  UpdaterBuilder& on_exit(std::function<void()> exit_process);
  // Only https addresses are accepted; error text otherwise.
  std::optional<std::string> set_endpoints(std::vector<std::string> endpoints);
  // The updater, or nullptr with the reason in `error`.
  std::unique_ptr<Updater> build(std::string* error) const;

 private:
  UpdaterSettings settings_;
  std::function<void()> before_exit_;
  std::function<void()> exit_process_;
};

}  // namespace shell::updater
