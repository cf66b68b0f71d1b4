#pragma once
// Whether a trigger applies: file triggers by folder and kind, conditions by the values
// of the file or notice that arrived, and the notice of a webhook read into fields.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_util.h"

namespace quillory::backend {

// Field name ("file.name", "evento.cliente") -> value.
using TriggerValues = std::map<std::string, std::string>;

// "a/b/c.pdf" -> "a/b"; "c.pdf" -> "".
std::string parent_folder(std::string_view relative);
// "a/b/c.pdf" -> "c.pdf".
std::string base_name(std::string_view relative);

// The file's folder is the trigger's folder (not a subfolder) and its kind is listed.
bool file_matches_trigger(const Json& trigger, std::string_view relative);

// Every condition holds. Texts compare without regard to ASCII case.
bool conditions_pass(const Json& conditions, const TriggerValues& values);

inline constexpr std::size_t kMaxNoticeFields = 100;
inline constexpr std::size_t kMaxNoticeFieldName = 100;

// The notice's fields: a JSON object (values that are not texts are written as JSON) or a
// form. nullopt when the body is neither; ApiError 400 when it nests deeper than
// kMaxJsonDepth.
std::optional<TriggerValues> parse_notice(std::string_view body, std::string_view content_type);

}  // namespace quillory::backend
