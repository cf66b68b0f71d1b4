/*
 * Turns untrusted JSON text into checked structs and writes the replies. Both readers first go
 * through parse_without_repeated_keys, then accept either an object or a positional array and
 * check the type of each field they use. A bad request yields an empty optional, while a bad
 * extraction answer yields a Failure with a reason. The writers share dump(), so odd bytes in page
 * text cannot make them throw.
 */
#include "renderer/wire_format.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "renderer/page_limits.h"

namespace shell::renderer {
namespace {

using nlohmann::json;

// Parses strictly, refusing a key repeated in the top-level object.
std::optional<json> parse_without_repeated_keys(std::string_view text, std::string* error) {
  // One key set per object currently open. Arrays add nothing here, so an object directly inside a
  // top-level array is also checked at depth 1.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end: open_objects.pop_back(); break;
      case json::parse_event_t::key:
        // {"url":"a","url":"b"} is refused because the second insert fails. {"x":{"b":1,"b":2}}
        // passes, as its inner keys are met at depth 2.
        if (open_objects.size() == 1 && !open_objects.back().insert(parsed.get<std::string>()).second) {
          repeated = true;
        }
        break;
      default: break;
    }
    // Returning true keeps the parsed value; a repeat is only noted, and the refusal waits until
    // the whole text has been read.
    return true;
  };
  try {
    // Throws on text left after the value as well as on broken syntax, so a syntax error is
    // reported ahead of a repeated key.
    json value = json::parse(text.begin(), text.end(), watch);
    if (repeated) {
      if (error) *error = "duplicate key in object";
      return std::nullopt;
    }
    return value;
  } catch (const json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

// Compact output with non-ASCII characters left as they are. Invalid UTF-8 becomes the replacement
// character; the default handler would throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// `url` must be a string, and `screenshot` may be left out, which means false. An explicit null is
// not a boolean and is refused, as is an array of zero or of more than two items.
std::optional<RenderRequest> parse_render_request(std::string_view body) {
  auto value = parse_without_repeated_keys(body, nullptr);
  if (!value) return std::nullopt;
  RenderRequest request;
  const json* url = nullptr;
  const json* screenshot = nullptr;
  if (value->is_object()) {
    auto found_url = value->find("url");
    if (found_url != value->end()) url = &*found_url;
    auto found_shot = value->find("screenshot");
    if (found_shot != value->end()) screenshot = &*found_shot;
  } else if (value->is_array() && (value->size() == 1 || value->size() == 2)) {
    url = &(*value)[0];
    if (value->size() == 2) screenshot = &(*value)[1];
  } else {
    return std::nullopt;
  }
  if (url == nullptr || !url->is_string()) return std::nullopt;
  if (screenshot != nullptr && !screenshot->is_boolean()) return std::nullopt;
  request.url = url->get<std::string>();
  request.screenshot = screenshot != nullptr && screenshot->get<bool>();
  return request;
}

Outcome<ExtractedPage> parse_extracted_page(std::string_view text) {
  const std::string prefix = "respuesta del WebView no válida: ";
  std::string error;
  auto value = parse_without_repeated_keys(text, &error);
  if (!value) return Failure{prefix + error};
  // Checked before the three fields, since such an answer need not carry them. Only the key's
  // presence counts, not its value.
  if (value->is_object() && value->contains("too_large")) return Failure{std::string(kPageTooLarge)};
  // The order must match the members of ExtractedPage, because the fields are moved into it by
  // position.
  static constexpr const char* kKeys[] = {"url", "title", "html"};
  std::string fields[3];
  if (value->is_object()) {
    for (int i = 0; i < 3; ++i) {
      auto found = value->find(kKeys[i]);
      if (found == value->end()) return Failure{prefix + "missing field `" + kKeys[i] + "`"};
      if (!found->is_string()) return Failure{prefix + "invalid type for `" + kKeys[i] + "`, expected a string"};
      fields[i] = found->get<std::string>();
    }
  } else if (value->is_array()) {
    if (value->size() != 3) return Failure{prefix + "invalid length " + std::to_string(value->size()) + ", expected 3"};
    for (size_t i = 0; i < 3; ++i) {
      if (!(*value)[i].is_string()) return Failure{prefix + "invalid type for `" + kKeys[i] + "`, expected a string"};
      fields[i] = (*value)[i].get<std::string>();
    }
  } else {
    return Failure{prefix + "invalid type: expected an object"};
  }
  return ExtractedPage{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::nullopt};
}

// Joined by hand because nlohmann's default object sorts its keys, which would give html,
// screenshot, title, url.
std::string page_json(const ExtractedPage& page) {
  // Keys in the documented order: url, title, html, screenshot.
  std::string out = "{\"url\":" + dump(page.url) + ",\"title\":" + dump(page.title) + ",\"html\":" + dump(page.html);
  if (page.screenshot) out += ",\"screenshot\":" + dump(*page.screenshot);
  out += "}";
  return out;
}

std::string error_json(std::string_view message) { return dump(json{{"message", std::string(message)}}); }

}  // namespace shell::renderer
