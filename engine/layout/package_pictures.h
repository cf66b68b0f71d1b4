#pragma once
// Picture data URLs from a package: relationship ids resolved per part, and each picture
// encoded once per version of its media part, so every page and every later layout shares
// the same text.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "layout/page_layout.h"
#include "model/document_info.h"
#include "package/package.h"

namespace docx::layout {

class PictureUrlCache {
 public:
  // The data URL of the media part a relationship target of `source_part` names, or null.
  std::shared_ptr<const std::string> get(const Package& package, std::string_view source_part, std::string_view target);
  // A data URL already built elsewhere (the page background), kept while its text is unchanged.
  std::shared_ptr<const std::string> keep(const std::string& key, const std::string& url);
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    const void* identity = nullptr;
    std::size_t size = 0;
    std::uint64_t sample = 0;
    std::shared_ptr<const std::string> url;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

class PackagePictureSource : public PictureSource {
 public:
  PackagePictureSource(const Package& package, const DocumentInfo& info, PictureUrlCache& cache)
      : package_(package), info_(info), cache_(cache) {}
  std::shared_ptr<const std::string> data_url(std::string_view part_name, std::string_view rel_id) override;
  std::shared_ptr<const std::string> background_image() override;

 private:
  const Package& package_;
  const DocumentInfo& info_;
  PictureUrlCache& cache_;
  std::map<std::string, std::map<std::string, std::string>, std::less<>> relationships_;  // per part, this layout
};

}  // namespace docx::layout
