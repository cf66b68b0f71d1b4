#pragma once
// The few Drive v3 calls the projects need: metadata, download (Google Docs exported as
// .docx), replacing a file's content and creating a file. The access token is refreshed
// once when Drive refuses it.
#include <string>

#include "core/json_util.h"
#include "google/google_auth.h"

namespace quillory::backend {

inline constexpr const char* kGoogleDocMime = "application/vnd.google-apps.document";
inline constexpr const char* kDocxMime = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// Drive file ids are letters, digits, "-" and "_".
bool is_drive_id(const std::string& id);

class DriveClient {
 public:
  explicit DriveClient(GoogleAuth& auth) : auth_(auth) {}

  // id, name, mimeType, version, webViewLink, parents
  Json metadata(const std::string& id);
  std::string download(const std::string& id, const std::string& mime_type);
  Json replace_content(const std::string& id, const std::string& bytes, const std::string& content_type);
  // `meta` holds name, mimeType (what Drive should store) and optionally parents.
  Json create(const Json& meta, const std::string& bytes, const std::string& content_type);

 private:
  struct Reply {
    int status = 0;
    std::string body;
  };
  Reply send(const std::string& method, const std::string& url, const std::string& body, const std::string& content_type,
             std::size_t max_bytes);
  Json json_of(const Reply& reply);

  GoogleAuth& auth_;
};

}  // namespace quillory::backend
