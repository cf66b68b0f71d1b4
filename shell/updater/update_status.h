#pragma once
// The update status the web interface polls, and its JSON wire form: one object with
// `state` first and every field of the variant present (null when absent).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace shell::updater {

struct UpdateNone {
  bool operator==(const UpdateNone&) const = default;
};
// An update that is not required is being downloaded; progress is null while the size
// is unknown.
struct UpdateDownloading {
  std::string version;
  std::optional<std::uint8_t> progress;
  bool operator==(const UpdateDownloading&) const = default;
};
// An update that is not required is downloaded, verified and held.
struct UpdateReady {
  std::string version;
  std::optional<std::string> notes;
  bool operator==(const UpdateReady&) const = default;
};
// The running version is below the feed's minimum; `ready` once the update is held.
struct UpdateRequired {
  std::string version;
  std::optional<std::uint8_t> progress;
  bool ready = false;
  bool operator==(const UpdateRequired&) const = default;
};
struct UpdateError {
  std::string message;
  bool operator==(const UpdateError&) const = default;
};

using UpdateStatus = std::variant<UpdateNone, UpdateDownloading, UpdateReady, UpdateRequired, UpdateError>;

// Either a result text or one human-readable error message.
struct TextResult {
  bool ok = false;
  std::string text;
  static TextResult success(std::string value) { return {true, std::move(value)}; }
  static TextResult failure(std::string message) { return {false, std::move(message)}; }
};

// The wire form, e.g. {"state":"downloading","version":"1.2.0","progress":null}.
// Fails only for texts that are not valid UTF-8.
TextResult update_status_serialize(UpdateStatus status);

}  // namespace shell::updater
