/*
 * Checks that a picture's URL text is shared between sources on one cache and rebuilt when its
 * content changes. Sharing is tested by comparing pointers, since equal text alone would also pass
 * after a second encoding.
 */
#include "layout/package_pictures.h"

#include <gtest/gtest.h>

#include "session/docx_session.h"
#include "session/sample_documents.h"

namespace docx::layout {
namespace {

Package blank_package() {
  auto bytes = build_blank_docx(std::nullopt);
  // EXPECT rather than ASSERT, which returns without a value and so does not compile in a function
  // that returns one.
  EXPECT_TRUE(bytes.ok());
  auto package = Package::open(bytes.value(), session_package_limits());
  EXPECT_TRUE(package.ok());
  return std::move(package.value());
}

TEST(PackagePictures, DataUrlIsBuiltOncePerPictureVersion) {
  Package package = blank_package();
  auto rel = package.add_media_part(Bytes{'P', 'N', 'G'}, MediaKind::png);
  ASSERT_TRUE(rel.ok()) << rel.message();
  DocumentInfo info;
  PictureUrlCache cache;
  PackagePictureSource first(package, info, cache);
  const auto url = first.data_url(kDocumentPart, rel.value());
  ASSERT_TRUE(url);
  // Three bytes fill one base64 group: 50 4E 47 becomes UE5H, without padding.
  EXPECT_EQ(*url, "data:image/png;base64,UE5H");
  EXPECT_FALSE(first.data_url(kDocumentPart, "rIdNone"));

  // A later layout shares the same text instead of encoding it again.
  PackagePictureSource second(package, info, cache);
  EXPECT_EQ(second.data_url(kDocumentPart, rel.value()).get(), url.get());

  // A replaced picture part is encoded afresh.
  for (const std::string& name : package.part_names()) {
    if (name.starts_with("word/media/")) {
      ASSERT_TRUE(package.set_part(name, Bytes{'G', 'I', 'F', '8'}).ok());
    }
  }
  PackagePictureSource third(package, info, cache);
  const auto replaced = third.data_url(kDocumentPart, rel.value());
  ASSERT_TRUE(replaced);
  // Four bytes need a second, padded group. The type stays png although the new bytes begin like a
  // GIF.
  EXPECT_EQ(*replaced, "data:image/png;base64,R0lGOA==");
}

TEST(PackagePictures, BackgroundPictureIsSharedWhileUnchanged) {
  Package package = blank_package();
  DocumentInfo info;
  PictureUrlCache cache;
  EXPECT_FALSE(PackagePictureSource(package, info, cache).background_image());
  info.background_image = "data:image/png;base64,AAAA";
  const auto first = PackagePictureSource(package, info, cache).background_image();
  EXPECT_EQ(PackagePictureSource(package, info, cache).background_image().get(), first.get());
  info.background_image = "data:image/png;base64,BBBB";
  // Both URLs are 26 characters long, so the size check cannot tell them apart; the sample, which
  // covers such a short text whole, does.
  EXPECT_EQ(*PackagePictureSource(package, info, cache).background_image(), "data:image/png;base64,BBBB");
}

}  // namespace
}  // namespace docx::layout
