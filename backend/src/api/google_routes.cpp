// The Google account and Drive transfers of project files.
#include "api/service_state.h"
#include "core/api_error.h"
#include "google/drive_sync.h"
#include "google/google_auth.h"

namespace quillory::backend {

void register_google_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/integrations/google", [&state](RequestContext& c) { reply_json(c.response, state.google().status()); });
  router.add("POST", "/api/integrations/google/connect", [&state](RequestContext& c) {
    state.google().connect();
    reply_empty(c.response);
  });
  router.add("POST", "/api/integrations/google/disconnect", [&state](RequestContext& c) {
    state.google().disconnect();
    reply_empty(c.response);
  });
  // Choosing Drive files needs Google's own picker page, which this build does not host.
  router.add("POST", "/api/integrations/google/pick", [&state](RequestContext&) {
    state.google().access_token();
    throw ApiError(501, "Elegir archivos de Google Drive todavía no está disponible en esta versión.", "google_pick");
  });
  using Handler = Json (DriveSync::*)(const std::string&, const Json&);
  const std::pair<const char*, Handler> transfers[] = {{"import", &DriveSync::import},
                                                        {"push", &DriveSync::push},
                                                        {"pull", &DriveSync::pull},
                                                        {"export", &DriveSync::export_document}};
  for (const auto& [name, handler] : transfers) {
    router.add("POST", std::string("/api/projects/{id}/drive/") + name, [&state, handler](RequestContext& c) {
      DriveSync sync(state, state.google());
      reply_json(c.response, (sync.*handler)(c.param("id"), parse_json_object(c.request.body)));
    });
  }
  router.add("GET", "/api/projects/{id}/drive/links", [&state](RequestContext& c) {
    reply_json(c.response, DriveSync(state, state.google()).links(c.param("id")));
  });
}

}  // namespace quillory::backend
