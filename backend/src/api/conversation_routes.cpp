// Saved conversations and their plans, per project.
#include "api/service_state.h"
#include "core/api_error.h"

namespace quillory::backend {
namespace {

constexpr std::size_t kMaxIdBytes = 200;

const std::string& conversation_id(const RequestContext& context) {
  const std::string& id = context.param("cid");
  if (id.empty() || id.size() > kMaxIdBytes || !is_valid_utf8(id)) throw bad_request("Identificador de conversación no válido.");
  return id;
}

void write_conversation(ServiceState& state, RequestContext& context) {
  const ProjectRow project = state.require_project(context.param("id"));
  const std::string& id = conversation_id(context);
  const Json body = parse_json_object(context.request.body);
  if (const auto it = body.find("messages"); it != body.end() && !it->is_array()) {
    throw bad_request("\"messages\" debe ser una lista.");
  }
  for (const char* key : {"title", "createdAt", "updatedAt"}) {
    if (const auto it = body.find(key); it != body.end() && !it->is_string()) {
      throw bad_request(std::string("\"") + key + "\" debe ser un texto.");
    }
  }
  state.conversations().put(project.id, id, body);
  reply_empty(context.response);
}

}  // namespace

void register_conversation_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/projects/{id}/conversations", [&state](RequestContext& c) {
    const ProjectRow project = state.require_project(c.param("id"));
    Json list = Json::array();
    for (const auto& item : state.conversations().list(project.id)) {
      list.push_back({{"id", item.id}, {"title", item.title}, {"updatedAt", item.updated_at}});
    }
    reply_json(c.response, {{"conversations", std::move(list)}});
  });
  router.add("GET", "/api/projects/{id}/conversations/{cid}", [&state](RequestContext& c) {
    const ProjectRow project = state.require_project(c.param("id"));
    auto conversation = state.conversations().get(project.id, conversation_id(c));
    if (!conversation) throw not_found("La conversación no existe.");
    reply_json(c.response, *conversation);
  });
  router.add("PUT", "/api/projects/{id}/conversations/{cid}",
             [&state](RequestContext& c) { write_conversation(state, c); });
  router.add("DELETE", "/api/projects/{id}/conversations/{cid}", [&state](RequestContext& c) {
    const ProjectRow project = state.require_project(c.param("id"));
    if (!state.conversations().remove(project.id, conversation_id(c))) throw not_found("La conversación no existe.");
    reply_empty(c.response);
  });
  router.add("GET", "/api/projects/{id}/plans/{cid}", [&state](RequestContext& c) {
    const ProjectRow project = state.require_project(c.param("id"));
    auto plan = state.conversations().plan(project.id, conversation_id(c));
    reply_json(c.response, {{"plan", plan ? *plan : Json(nullptr)}});
  });
}

}  // namespace quillory::backend
