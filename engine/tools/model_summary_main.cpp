// docx_model_summary FILE-OR-FOLDER…: prints each document's model summary, or the message
// that refused it. Exit status 1 when any document was refused or a path was unreadable.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tools/model_summary.h"

// Exits with 2 when no path is given. After that a bad path does not stop the run: the loop goes
// on and the status is settled at the end.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: docx_model_summary FILE-OR-FOLDER...\n";
    return 2;
  }
  bool all_read = true;
  // Shared by single files and folders. It captures all_read by reference, so a refusal deep in a
  // folder also changes the exit status, and the folder branch need not look at summary.refused.
  const auto report = [&](const std::filesystem::path& path, const docx::Result<std::string>& result) {
    std::cout << "== " << path.string() << "\n";
    if (result) {
      std::cout << *result;
    } else {
      all_read = false;
      std::cout << "refused: " << result.message() << "\n";
    }
  };
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      const docx::FolderSummary summary = docx::summarize_folder(path, report);
      std::cout << "-- " << summary.documents << " documents, " << summary.refused << " refused\n";
      continue;
    }
    // Tested before reading, so an unreadable path gets a line on standard error and no "=="
    // heading.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << path.string() << "\n";
      all_read = false;
      continue;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    report(path, docx::summarize_docx(bytes));
  }
  return all_read ? 0 : 1;
}
