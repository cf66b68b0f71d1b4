#pragma once
// A word processor (LibreOffice, when installed) as an independent reader and writer of
// documents: the text it exports from a .docx, and files it converts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "package/package.h"

namespace docx::testing {

inline bool office_available() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The file converted by the word processor (`filter` as soffice --convert-to takes it, the
// result read from `output`), or empty on failure.
inline std::string office_convert(std::string_view name, std::string_view bytes, std::string_view filter,
                                  std::string_view output) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quillory-office-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&bytes)));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / std::string(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = "cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                              dir.string() + "/profile --headless --convert-to " + std::string(filter) + " --outdir '" +
                              dir.string() + "' '" + std::string(name) + "' >/dev/null 2>&1";
  std::string result;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(dir / std::string(output), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    result = buffer.str();
  }
  std::filesystem::remove_all(dir);
  return result;
}

// The document's text as the word processor exports it, or empty on failure.
inline std::string office_text(const Bytes& docx) {
  return office_convert("edited.docx", {reinterpret_cast<const char*>(docx.data()), docx.size()}, "txt:Text",
                        "edited.txt");
}

}  // namespace docx::testing
