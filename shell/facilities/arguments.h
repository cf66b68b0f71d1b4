#pragma once
// Reading a facility command's arguments (a JSON object from the page).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "facilities/answer.h"

namespace shell::facilities::arguments {

using nlohmann::json;

inline const json* member(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found != args.end() ? &*found : nullptr;
}

inline std::optional<std::string> text(const json& args, const char* key) {
  const json* value = member(args, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

inline std::optional<bool> flag(const json& args, const char* key) {
  const json* value = member(args, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// A whole number from 0 up to the limit.
inline std::optional<std::uint32_t> whole_number(const json& value, std::uint32_t limit = UINT32_MAX) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::uint64_t>() > limit) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

inline std::optional<std::uint32_t> number(const json& args, const char* key) {
  const json* value = member(args, key);
  if (value == nullptr) return std::nullopt;
  return whole_number(*value);
}

inline std::optional<std::vector<std::string>> text_list(const json& args, const char* key) {
  const json* value = member(args, key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const json& item : *value) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

inline Answer missing(std::string_view command, const char* key) {
  return answer_error("falta el argumento " + std::string(key) + " de " + std::string(command) + ", o no es válido");
}

}  // namespace shell::facilities::arguments
