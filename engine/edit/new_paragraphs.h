#pragma once
// Inserting a list of formatted paragraphs at a caret: the text goes in through the range
// edit, then formatting, alignment and heading styles are written onto the new paragraphs.
// Also the first step of replacing paragraph ranges and logical sections.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "layout/caret.h"
#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

struct NewParagraph {
  std::string text;
  std::optional<bool> bold, italic, underline;
  std::optional<double> font_size;  // points
  std::optional<std::string> align;
  std::optional<std::string> style;  // Title, Heading1, Heading2 or Heading3
};

inline constexpr std::string_view kNoParagraphsMessage = "No hay párrafos para insertar.";

// A reading failure of an editing input, as the page is told it.
inline Error deserialization_error(const Error& error) {
  return make_error("JSON deserialization error: " + error.message);
}

// A JSON list of NewParagraph; failures read "JSON deserialization error: " + the reader's message.
Result<std::vector<NewParagraph>> read_new_paragraphs(std::string_view json);

struct InsertedParagraphs {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t end_offset = 0;  // code points of the last new paragraph's text
  std::uint32_t count = 0;
};

// Runs inside the caller's edit call. `offset` is limited to the paragraph's text length.
Result<InsertedParagraphs> insert_new_paragraphs(Package& package, ModelCache& models, std::uint32_t paragraph,
                                                 std::uint32_t offset, const std::vector<NewParagraph>& paragraphs);

// {"offset","paragraph"}: the caret of an InsertResult (a generic object, keys in byte order).
json::JsonValue caret_value(const layout::CaretPosition& caret);

// {"caret":{"offset","paragraph"},"count","first"}.
std::string inserted_paragraphs_json(const InsertedParagraphs& inserted);

// One undo step with `selection` around `operation`: its inserted paragraphs give the
// InsertResult JSON and their end caret the step's selection after. A failure puts parts,
// history and the style sheet back as they were.
Result<std::string> paragraph_insertion_step(Package& package, ModelCache& models,
                                             std::optional<std::string> selection,
                                             const std::function<Result<InsertedParagraphs>()>& operation);

// The export: one undo step with `selection`; the caret becomes the step's selection after.
Result<std::string> insert_paragraphs(Package& package, ModelCache& models, std::uint32_t paragraph,
                                      std::uint32_t offset, std::string_view paragraphs_json,
                                      std::optional<std::string> selection);

}  // namespace docx::edit
