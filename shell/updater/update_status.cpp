/*
 * Turns a status into its JSON text: std::visit picks the ToJson overload for the held
 * alternative, and dump writes the keys in the order they were listed. The ordered JSON type is
 * what keeps state first.
 */
#include "update_status.h"

#include <nlohmann/json.hpp>

namespace shell::updater {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

struct ToJson {
  Json operator()(const UpdateNone&) const { return Json{{"state", "none"}}; }
  Json operator()(const UpdateDownloading& s) const {
    return Json{{"state", "downloading"}, {"version", s.version}, {"progress", or_null(s.progress)}};
  }
  Json operator()(const UpdateReady& s) const {
    return Json{{"state", "ready"}, {"version", s.version}, {"notes", or_null(s.notes)}};
  }
  Json operator()(const UpdateRequired& s) const {
    return Json{{"state", "required"}, {"version", s.version}, {"progress", or_null(s.progress)}, {"ready", s.ready}};
  }
  Json operator()(const UpdateError& s) const { return Json{{"state", "error"}, {"message", s.message}}; }
};

}  // namespace

TextResult update_status_serialize(UpdateStatus status) {
  try {
    // dump throws on a string that is not valid UTF-8; the catch below turns that into a failure
    // result.
    return TextResult::success(std::visit(ToJson{}, status).dump());
  } catch (const Json::exception& error) {
    return TextResult::failure(error.what());
  }
}

}  // namespace shell::updater
