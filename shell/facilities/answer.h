#pragma once
// What a facility command answers: its result as JSON text, or a readable error.
#include <nlohmann/json.hpp>
#include <string>

namespace shell::facilities {

struct Answer {
  bool ok = false;
  std::string text;
};

inline Answer answer_ok(const nlohmann::json& result) { return {true, result.dump()}; }
inline Answer answer_error(std::string message) { return {false, std::move(message)}; }

}  // namespace shell::facilities
