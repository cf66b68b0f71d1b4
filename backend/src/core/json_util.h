#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillory::backend {

using Json = nlohmann::json;

// Largest JSON request body we accept; file bodies have their own, larger cap.
inline constexpr std::size_t kMaxJsonBody = 16u * 1024u * 1024u;

// Serialises without throwing: invalid UTF-8 (say, in a file name) becomes U+FFFD.
std::string dump_json(const Json& value);

// Parses a request body that must be a JSON object; throws ApiError 400/413 otherwise.
Json parse_json_object(std::string_view body);

// Typed getters that turn a wrong type into a 400 naming the key.
std::string require_string(const Json& object, const char* key);
bool is_valid_utf8(std::string_view text);

}  // namespace quillory::backend
