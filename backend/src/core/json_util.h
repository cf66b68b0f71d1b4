#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillory::backend {

using Json = nlohmann::json;

// Largest JSON request body we accept; file bodies have their own, larger cap.
inline constexpr std::size_t kMaxJsonBody = 16u * 1024u * 1024u;
// Deepest nesting of arrays and objects accepted from outside (requests, notices,
// providers, stored records). The library's writer and copies recurse once per level,
// so an unbounded depth would overflow the stack; our own records need about ten.
inline constexpr int kMaxJsonDepth = 64;

// True when the text opens more than `limit` arrays or objects inside one another.
// Only brackets outside strings count; the text need not be valid JSON.
bool json_nesting_exceeds(std::string_view text, int limit = kMaxJsonDepth);

// Parses JSON that came from outside: discarded when it is not JSON or nests too deep.
Json parse_json_bounded(std::string_view text);

// Serialises without throwing: invalid UTF-8 (say, in a file name) becomes U+FFFD.
std::string dump_json(const Json& value);

// Parses a request body that must be a JSON object no deeper than kMaxJsonDepth; throws
// ApiError 400/413 otherwise.
Json parse_json_object(std::string_view body);

// Typed getters that turn a wrong type into a 400 naming the key.
std::string require_string(const Json& object, const char* key);
bool is_valid_utf8(std::string_view text);

}  // namespace quillory::backend
