/*
 * Implements the updater that talks to the release feed. UpdaterBuilder validates the settings and
 * hands them to a FeedUpdater, whose check asks the endpoints in turn and turns a feed document
 * into a ReleaseUpdate. That value is then passed to download and later to install, and both
 * verify the installer's signature against the key parsed at build time. Expected failures travel
 * as error texts in the results.
 */
#include "update_facility.h"

#include <algorithm>
#include <cctype>

#include "installer_launch.h"

namespace shell::updater {
namespace {

// 1 MiB, the size limit for the feed document; the installer has its own limit in the settings.
constexpr std::uint64_t kMaxFeedBytes = 1 << 20;

// Used both for the feed's platform key and for the {{arch}} variable, so the two agree. On
// another processor the key becomes "linux-unknown", and a feed without that entry gives an error.
std::string platform_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

void replace_all_case_insensitive(std::string& text, const std::string& needle, const std::string& value) {
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string wanted = lower(needle);
  std::size_t at = 0;
  while (true) {
    // Lowering works byte by byte and keeps the length, so a position found in the lowered copy is
    // valid in the original text.
    at = lower(text).find(wanted, at);
    if (at == std::string::npos) return;
    text.replace(at, needle.size(), value);
    // Continues after the inserted value, so a value that itself contains the needle cannot cause
    // an endless loop.
    at += value.size();
  }
}

// A missing key, a null and a value of another type all count as absent, which spares callers the
// exception get would throw.
std::optional<std::string> optional_string(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Removes one leading v at most: "v1.2.0" is parsed as "1.2.0", but "vv1.2.0" reaches the parser
// as "v1.2.0".
std::optional<Semver> parse_feed_version(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return Semver::parse(text);
}

class FeedUpdater final : public Updater {
 public:
  FeedUpdater(UpdaterSettings settings, std::vector<std::string> endpoints, Semver current, MinisignPublicKey key,
              std::function<void()> before_exit, std::function<void()> exit_process)
      : settings_(std::move(settings)),
        endpoints_(std::move(endpoints)),
        current_(std::move(current)),
        key_(key),
        before_exit_(std::move(before_exit)),
        exit_process_(std::move(exit_process)) {}

  // The first endpoint that gives a usable answer ends the search, even if the answer is that
  // there is no update. Errors move on to the next endpoint, and if all fail the last error is
  // returned. The initial text is seen only when the list is empty.
  CheckResult check() override {
    CheckResult last{CheckResult::Kind::kError, "no hay direcciones de actualización configuradas", std::nullopt};
    for (const auto& endpoint : endpoints_) {
      last = check_one(expand_endpoint(endpoint, settings_.current_version));
      if (last.kind != CheckResult::Kind::kError) return last;
    }
    return last;
  }

  DownloadResult download(const ReleaseUpdate& update, const ChunkCallback& on_chunk) override {
    DownloadResult result;
    const HttpsOptions options{settings_.ca_file, settings_.max_installer_bytes};
    auto response = https_get(update.download_url, options, on_chunk, &result.error);
    if (!response) return result;
    if (response->status < 200 || response->status >= 300) {
      result.error = "la descarga respondió con el estado " + std::to_string(response->status);
      return result;
    }
    // The bytes are handed over only after the signature check; on failure the result stays not ok
    // and empty, with the reason in error.
    if (!verify(update, response->body, &result.error)) return result;
    result.ok = true;
    result.bytes = std::move(response->body);
    return result;
  }

  std::optional<std::string> install(const ReleaseUpdate& update, std::span<const std::uint8_t> bytes) override {
    std::string error;
    // Checked again because the bytes may have been held for a long time since the download. A
    // failure here or while writing the file returns before the before-exit hook has run.
    if (!verify(update, bytes, &error)) return error;
    const auto path = write_private_installer(settings_.install_directory_base, bytes, &error);
    if (!path) return error;
    if (before_exit_) before_exit_();
    if (!start_detached(*path, {"--" + settings_.install_mode}, &error)) return error;
    if (exit_process_) exit_process_();
    return std::nullopt;
  }

 private:
  bool verify(const ReleaseUpdate& update, std::span<const std::uint8_t> bytes, std::string* error) const {
    std::optional<std::string_view> version;
    // Without a version the signature is checked against the bytes alone; with one, the signed
    // comment must name this version too.
    if (settings_.require_signed_version) version = update.version;
    return verify_minisign(key_, update.signature, bytes, version, error).has_value();
  }

  CheckResult check_one(const std::string& url) const {
    CheckResult result{CheckResult::Kind::kError, {}, std::nullopt};
    auto response = https_get(url, HttpsOptions{settings_.ca_file, kMaxFeedBytes}, {}, &result.error);
    if (!response) return result;
    // Must come before the range test below: 204 is also a 2xx status, but it has no body, and
    // parsing that would be reported as an invalid feed.
    if (response->status == 204) return {CheckResult::Kind::kNoUpdate, {}, std::nullopt};
    if (response->status < 200 || response->status >= 300) {
      result.error = "el feed de actualizaciones respondió con el estado " + std::to_string(response->status);
      return result;
    }
    // The last argument turns exceptions off, so malformed text gives a discarded value, tested on
    // the next line.
    auto feed = nlohmann::json::parse(response->body.begin(), response->body.end(), nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) {
      result.error = "el feed de actualizaciones no es un objeto JSON válido";
      return result;
    }
    const auto version_text = optional_string(feed, "version");
    const auto version = version_text ? parse_feed_version(*version_text) : std::nullopt;
    if (!version) {
      result.error = "el feed de actualizaciones no trae una versión válida";
      return result;
    }
    const std::string key = platform_key();
    const auto platforms = feed.find("platforms");
    // The order matters: contains must succeed before the index is used, since indexing a
    // non-const JSON object with a missing key would insert it.
    if (platforms == feed.end() || !platforms->is_object() || !platforms->contains(key) ||
        !(*platforms)[key].is_object()) {
      result.error = "el feed de actualizaciones no tiene entrada para " + key;
      return result;
    }
    const auto& entry = (*platforms)[key];
    const auto download_url = optional_string(entry, "url");
    const auto signature = optional_string(entry, "signature");
    if (!download_url || !signature) {
      result.error = "la entrada " + key + " del feed no trae url y signature";
      return result;
    }
    // Equal or older versions are not offered: running 0.2.1 against a feed of 0.2.1 compares as
    // 0. This comes after the platform lookup, so a feed lacking an entry for this platform is an
    // error even when its version is not newer.
    if (compare_precedence(*version, current_) <= 0) return {CheckResult::Kind::kNoUpdate, {}, std::nullopt};
    std::string url_error;
    const auto normalised = parse_absolute_url(*download_url, &url_error);
    if (!normalised || !is_https_url(*normalised)) {
      result.error = "la dirección de descarga no es https: " + *download_url;
      return result;
    }
    // Braced initialisers are evaluated from left to right, so the notes are read before feed is
    // moved away. The entry reference points into feed and must not be used after this line.
    ReleaseUpdate update{*version_text, optional_string(feed, "notes"), *normalised, *signature, std::move(feed)};
    return {CheckResult::Kind::kUpdate, {}, std::move(update)};
  }

  UpdaterSettings settings_;
  std::vector<std::string> endpoints_;
  Semver current_;
  MinisignPublicKey key_;
  std::function<void()> before_exit_;
  std::function<void()> exit_process_;
};

}  // namespace

std::string platform_key() { return "linux-" + platform_arch(); }

// Each variable gets two passes, one for plain and one for percent-encoded braces. For 0.2.1,
// "/{{target}}/%7B%7Bcurrent_version%7D%7D" becomes "/linux/0.2.1". Unknown names are left as they
// are.
std::string expand_endpoint(std::string endpoint, const std::string& current_version) {
  const std::pair<std::string, std::string> variables[] = {
      {"current_version", current_version}, {"target", "linux"}, {"arch", platform_arch()}, {"bundle_type", "bin"}};
  for (const auto& [name, value] : variables) {
    replace_all_case_insensitive(endpoint, "{{" + name + "}}", value);
    replace_all_case_insensitive(endpoint, "%7B%7B" + name + "%7D%7D", value);
  }
  return endpoint;
}

UpdaterBuilder& UpdaterBuilder::on_before_exit(std::function<void()> hook) {
  before_exit_ = std::move(hook);
  return *this;
}

UpdaterBuilder& UpdaterBuilder::on_exit(std::function<void()> exit_process) {
  exit_process_ = std::move(exit_process);
  return *this;
}

// The whole list is checked before anything is stored, so a rejected list leaves the earlier
// endpoints in place.
std::optional<std::string> UpdaterBuilder::set_endpoints(std::vector<std::string> endpoints) {
  for (const auto& endpoint : endpoints) {
    if (!is_https_url(endpoint)) return "las direcciones de actualización deben usar https: " + endpoint;
  }
  settings_.endpoints = std::move(endpoints);
  return std::nullopt;
}

std::unique_ptr<Updater> UpdaterBuilder::build(std::string* error) const {
  if (settings_.pubkey.empty()) {
    *error = "las actualizaciones están desactivadas: esta compilación no tiene clave pública para verificar instaladores";
    return nullptr;
  }
  const auto key = parse_minisign_public_key(settings_.pubkey, error);
  if (!key) return nullptr;
  const auto current = Semver::parse(settings_.current_version);
  if (!current) {
    *error = "la versión en ejecución no es válida: " + settings_.current_version;
    return nullptr;
  }
  // Endpoints given through the constructor have not passed set_endpoints, so they are checked
  // here as well.
  for (const auto& endpoint : settings_.endpoints) {
    if (!is_https_url(endpoint)) {
      *error = "las direcciones de actualización deben usar https: " + endpoint;
      return nullptr;
    }
  }
  return std::make_unique<FeedUpdater>(settings_, settings_.endpoints, *current, *key, before_exit_, exit_process_);
}

}  // namespace shell::updater
