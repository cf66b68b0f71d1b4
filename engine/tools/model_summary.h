#pragma once
// The model summary of .docx files: paragraphs, tables, page setup, headers and footers, as
// the command-line tool prints it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "result.h"

namespace docx {

// The summary text of one document, or the message that refused it.
Result<std::string> summarize_docx(std::span<const std::uint8_t> bytes);

struct FolderSummary {
  std::size_t documents = 0;
  std::size_t refused = 0;
};

// Summarizes every .docx under the folder (recursively, in name order), handing each
// file's path and result to `report`.
FolderSummary summarize_folder(const std::filesystem::path& folder,
                               const std::function<void(const std::filesystem::path&, const Result<std::string>&)>& report);

}  // namespace docx
