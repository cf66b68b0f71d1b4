#pragma once
// The one rewrite every text and character-format edit ends in: a paragraph element gets
// a new text with given formatting, while its attributes, paragraph properties and the
// markup the editor does not model (bookmarks, comment ranges, drawings, fields, notes)
// stay, each at its text offset. Also the Enter split of one paragraph into two.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"
#include "model/style_sheet.h"
#include "result.h"

namespace docx::edit {

enum class FormatToggle { unchanged, yes, no };

// The formatting of one character of a rewrite.
struct RunFormat {
  std::optional<double> size;  // points
  std::optional<std::string> color;
  std::optional<std::string> font_family;
  FormatToggle bold = FormatToggle::unchanged;
  FormatToggle italic = FormatToggle::unchanged;
  FormatToggle underline = FormatToggle::unchanged;
  bool operator==(const RunFormat&) const = default;
};

// Either the whole new text (common prefix and suffix kept) or a range and its replacement.
struct TextChange {
  std::optional<std::u32string> whole;
  std::uint32_t start = 0, end = 0;
  std::u32string replacement;

  static TextChange whole_text(std::u32string text) { return {std::move(text), 0, 0, {}}; }
  static TextChange range(std::uint32_t start, std::uint32_t end, std::u32string text) {
    return {std::nullopt, start, end, std::move(text)};
  }
};

struct ParagraphRewrite {
  TextChange change;
  std::optional<std::vector<RunFormat>> formats;  // one per character of the new text
  std::optional<std::string> alignment;
};

inline constexpr std::string_view kUnsupportedContentMessage =
    "El párrafo contiene contenido que el editor aún no soporta; no se modificó.";
inline constexpr std::string_view kNotAParagraphMessage = "El fragmento no es un párrafo.";

// `model` is the paragraph as the model reads it (its runs' texts and resolved formatting).
Result<std::string> rewrite_paragraph(std::string_view element, const ParagraphInfo& model,
                                      const ParagraphRewrite& rewrite);

struct SplitParagraphs {
  std::string first;
  std::string second;
};

// Enter at `offset` (limited to the text length): the section break and the markup that
// opens after the offset go with the second paragraph, which drops the Word paragraph
// identifiers so they stay unique.
Result<SplitParagraphs> split_paragraph(std::string_view element, const ParagraphInfo& model, std::uint32_t offset,
                                        const StyleSheet& sheet);

// "center", "right", "both" or "left".
std::string normalize_alignment(std::string_view alignment);

// The model text of the element's direct runs, when they match the model run for run.
Result<std::u32string> paragraph_text(std::string_view element, const ParagraphInfo& model);

}  // namespace docx::edit
