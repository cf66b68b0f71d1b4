#pragma once
// Project files linked to Drive files: bringing Drive files in, pushing a project file
// back, pulling the Drive version, and exporting a document as a new Google Doc. Each
// link remembers the Drive version and the bytes' digest of the last transfer, so a
// change on the other side is noticed instead of silently overwritten.
#include <string>
#include <vector>

#include "api/service_state.h"
#include "google/drive_client.h"

namespace quillory::backend {

class DriveSync {
 public:
  DriveSync(ServiceState& state, GoogleAuth& auth) : state_(state), drive_(auth) {}

  Json links(const std::string& project_id);
  Json import(const std::string& project_id, const Json& body);
  Json push(const std::string& project_id, const Json& body);
  Json pull(const std::string& project_id, const Json& body);
  Json export_document(const std::string& project_id, const Json& body);

 private:
  Json stored_links(const std::string& project_id);
  void save_link(const std::string& project_id, const std::string& path, const Json& file, const std::string& bytes);
  Json require_link(const std::string& project_id, const std::string& path);

  ServiceState& state_;
  DriveClient drive_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace quillory::backend
