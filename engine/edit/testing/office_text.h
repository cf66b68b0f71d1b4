#pragma once
// A word processor (LibreOffice, when installed) as an independent reader of edited
// documents: the text it exports from a .docx.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "package/package.h"

namespace docx::testing {

inline bool office_available() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The document's text as the word processor exports it, or empty on failure.
inline std::string office_text(const Bytes& docx) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quillory-office-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&docx)));
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / "edited.docx", std::ios::binary);
    out.write(reinterpret_cast<const char*>(docx.data()), static_cast<std::streamsize>(docx.size()));
  }
  const std::string command = "cd '" + dir.string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                              dir.string() + "/profile --headless --convert-to txt:Text --outdir '" + dir.string() +
                              "' edited.docx >/dev/null 2>&1";
  std::string text;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(dir / "edited.txt", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  std::filesystem::remove_all(dir);
  return text;
}

}  // namespace docx::testing
