// Search by meaning: the embeddings setting, each project's index and the relation map.
#include "api/service_state.h"
#include "library/embedding_settings.h"
#include "library/library_index.h"

namespace quillory::backend {

void register_library_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/library/embeddings", [&state](RequestContext& c) {
    reply_json(c.response, embedding_settings_json(load_embedding_settings(state.settings())));
  });
  router.add("PUT", "/api/library/embeddings", [&state](RequestContext& c) {
    const EmbeddingSettings saved = save_embedding_settings(state.settings(), parse_json_object(c.request.body));
    // A new model or provider needs new vectors.
    for (const auto& project : state.projects().list()) state.library().request(project.id);
    reply_json(c.response, embedding_settings_json(saved));
  });
  router.add("GET", "/api/projects/{id}/index", [&state](RequestContext& c) {
    reply_json(c.response, state.library().status(state.require_project(c.param("id"))));
  });
  router.add("POST", "/api/projects/{id}/index/rebuild", [&state](RequestContext& c) {
    state.library().rebuild(state.require_project(c.param("id")).id);
    reply_empty(c.response);
  });
  router.add("GET", "/api/projects/{id}/map", [&state](RequestContext& c) {
    reply_json(c.response, state.library().project_map(state.require_project(c.param("id"))));
  });
  router.add("GET", "/api/map", [&state](RequestContext& c) { reply_json(c.response, state.library().global_map()); });
}

}  // namespace quillory::backend
