#pragma once
// The documents a session can start from without a file: a blank page of a chosen paper
// size and the built-in sample contract with template markers. Both are written as .docx
// bytes and then opened like any file.
#include <optional>
#include <string_view>

#include "package/undo_history.h"
#include "result.h"

namespace docx {

struct PaperSize {
  int width_twips = 11906;
  int height_twips = 16838;
};

// "a4" (also empty or absent), "letter"/"carta", "legal"/"oficio", after trimming and ASCII
// lower-casing; anything else fails with "Unknown page size '…': use a4, letter or legal".
Result<PaperSize> paper_size_named(std::optional<std::string_view> name);

Result<Bytes> build_blank_docx(std::optional<std::string_view> size_name);
Result<Bytes> build_sample_docx();

}  // namespace docx
