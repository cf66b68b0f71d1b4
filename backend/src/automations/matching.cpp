/*
 * Decides whether an automation applies to a file or notice that arrived. A file is matched by its
 * exact folder and its kind, while a webhook body is turned by parse_notice into a map of field
 * names and texts. conditions_pass then tests such a map, one condition at a time. The functions
 * keep no state, and a condition they cannot satisfy counts as not met rather than as an error.
 */
#include "automations/matching.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/api_error.h"
#include "files/project_files.h"
#include "http/router.h"

namespace quillory::backend {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "exists" is settled before the missing-field check, so a field with an empty value still exists.
// With the other operators a missing field fails, even for "contains" with an empty text. An
// unknown operator never holds.
bool condition_holds(const Json& condition, const TriggerValues& values) {
  const std::string field = condition.value("field", "");
  const std::string op = condition.value("op", "");
  const auto found = values.find(field);
  if (op == "exists") return found != values.end();
  if (found == values.end()) return false;
  const std::string value = ascii_lower(found->second);
  const std::string wanted = ascii_lower(condition.value("value", ""));
  if (op == "equals") return value == wanted;
  if (op == "contains") return value.find(wanted) != std::string::npos;
  if (op == "starts_with") return value.rfind(wanted, 0) == 0;
  if (op == "ends_with") {
    // The size test must come first: the subtraction is unsigned and would wrap around when the
    // wanted text is longer than the value.
    return value.size() >= wanted.size() && value.compare(value.size() - wanted.size(), wanted.size(), wanted) == 0;
  }
  return false;
}

// Returns false only when a new name would exceed kMaxNoticeFields. A name already present is
// overwritten even at the limit, so the last value wins. The name's length is counted in bytes.
bool add_field(TriggerValues& fields, std::string name, std::string value) {
  if (name.empty() || name.size() > kMaxNoticeFieldName || !is_valid_utf8(name)) return true;  // skipped, not fatal
  if (fields.size() >= kMaxNoticeFields && !fields.contains(name)) return false;
  fields[std::move(name)] = std::move(value);
  return true;
}

}  // namespace

std::string parent_folder(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

std::string base_name(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

bool file_matches_trigger(const Json& trigger, std::string_view relative) {
  if (trigger.value("type", "") != "file" || relative.empty()) return false;
  if (parent_folder(relative) != trigger.value("folder", "")) return false;
  const std::string kind = file_kind(std::filesystem::path(std::string(relative)));
  const Json kinds = trigger.value("kinds", Json::array());
  return std::find(kinds.begin(), kinds.end(), Json(kind)) != kinds.end();
}

// An empty list passes, and so does a value that is not an array.
bool conditions_pass(const Json& conditions, const TriggerValues& values) {
  if (!conditions.is_array()) return true;
  return std::all_of(conditions.begin(), conditions.end(),
                     [&](const Json& condition) { return condition_holds(condition, values); });
}

std::optional<TriggerValues> parse_notice(std::string_view body, std::string_view content_type) {
  TriggerValues fields;
  const std::string type = ascii_lower(content_type.substr(0, content_type.find(';')));
  if (type.find("application/x-www-form-urlencoded") != std::string::npos) {
    std::size_t start = 0;
    while (start <= body.size()) {
      // Without a further '&' the pair runs to the end of the body. For "a=1&b=2" the pairs end at
      // 3 and 7; start then becomes 8, past the size, and the loop stops.
      const std::size_t end = std::min(body.find('&', start), body.size());
      const std::string_view pair = body.substr(start, end - start);
      start = end + 1;
      if (pair.empty()) continue;
      const std::size_t eq = pair.find('=');
      auto name = percent_decode(pair.substr(0, eq), true);
      // A pair without '=' is a field with an empty value.
      auto value = percent_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
      if (!name || !value || !is_valid_utf8(*value)) return std::nullopt;
      if (!add_field(fields, std::move(*name), std::move(*value))) return std::nullopt;
    }
    return fields;
  }
  if (std::all_of(body.begin(), body.end(), [](unsigned char c) { return std::isspace(c) != 0; })) return fields;
  // Checked on the raw text, before the parser has to work through the nesting.
  if (json_nesting_exceeds(body)) {
    throw bad_request("El aviso anida demasiados niveles (como mucho " + std::to_string(kMaxJsonDepth) + ").");
  }
  const Json value = Json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  for (const auto& [name, item] : value.items()) {
    if (!add_field(fields, name, item.is_string() ? item.get<std::string>() : item.is_null() ? std::string() : dump_json(item))) {
      return std::nullopt;
    }
  }
  return fields;
}

}  // namespace quillory::backend
