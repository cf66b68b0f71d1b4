#pragma once
// Seed packages for the package fuzzers: a small document in each container form.
#include <vector>

#include "package/testing/zip_fixture.h"

namespace docx {

inline std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
  using testing::FixtureEntry;
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.push_back(testing::minimal_docx("<w:p><w:r><w:t>Hola &amp; adi\xC3\xB3s</w:t></w:r></w:p>").build());
  testing::ZipFixture forms = testing::minimal_docx("<w:background w:color=\"1F3864\"/>");
  FixtureEntry stored;
  stored.name = "word/media/image1.png";
  stored.data = testing::bytes_of("\x89PNG....");
  stored.deflate = false;
  FixtureEntry described;
  described.name = "word/styles.xml";
  described.data = testing::bytes_of("<w:styles><w:style w:styleId=\"a\"/></w:styles>");
  described.data_descriptor = true;
  FixtureEntry wide;
  wide.name = "word/se\xA4or.xml";
  wide.data = testing::bytes_of("<x><![CDATA[y]]><!--z--></x>");
  wide.zip64 = true;
  forms.add(stored).add(described).add(wide);
  seeds.push_back(forms.build());
  seeds.push_back(forms.zip64_end().build());
  return seeds;
}

}  // namespace docx
