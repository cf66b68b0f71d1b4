#pragma once
// What an automation definition may hold. The page's body is checked field by field and
// comes back normalised: only known keys, defaults filled in, texts trimmed where a
// blank would be meaningless. Failures are ApiError 400 whose card names the editor
// section they belong to ("name", "trigger", "conditions" or "steps[i]").
#include <cstddef>
#include <string_view>

#include "core/json_util.h"

namespace quillory::backend {

inline constexpr std::size_t kMaxAutomationsPerProject = 30;
inline constexpr std::size_t kMaxAutomationNameChars = 120;
inline constexpr std::size_t kMaxConditions = 10;
inline constexpr std::size_t kMaxSteps = 10;
inline constexpr std::size_t kMaxInstructionChars = 4000;
inline constexpr std::size_t kMaxSubjectChars = 300;
inline constexpr std::size_t kMaxMailBodyChars = 20000;
inline constexpr std::size_t kMaxConditionValueChars = 1000;
inline constexpr std::size_t kMaxRecipients = 50;
inline constexpr std::size_t kMaxContextFiles = 50;

Json validate_definition(const Json& body);

// Characters (code points) of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix);

}  // namespace quillory::backend
