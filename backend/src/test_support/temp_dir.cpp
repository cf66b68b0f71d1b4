/*
 * Gives a test a folder of its own that goes away with its owner, plus helpers that write and read
 * whole files byte for byte.
 */
#include "test_support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quillory::backend::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the string must be writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillory-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  // With the error_code a failed removal doesn't throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace quillory::backend::testing
