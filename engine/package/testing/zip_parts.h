#pragma once
// A package of named parts for tests, written by the engine's own zip writer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "package/zip_writer.h"

namespace docx::testing {

inline Bytes zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  ZipWriter zip;
  for (const auto& [name, text] : parts) {
    EXPECT_TRUE(zip.start_entry(name));
    EXPECT_TRUE(zip.write_entry_data({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
  }
  return std::move(zip.finish()).value();
}

}  // namespace docx::testing
