// Project files: the four known folders by name, any project path by `path=`, the tree,
// folders, moves and the project's trash. Every path goes through PathResolver.
#include "api/service_state.h"
#include "core/api_error.h"
#include "files/project_files.h"

namespace quillory::backend {
namespace {

std::string required_query_path(const RequestContext& context) {
  const auto path = context.query_value("path");
  if (!path || path->empty()) throw bad_request("Falta el parámetro \"path\".");
  return *path;
}

void send_file(RequestContext& context, const std::filesystem::path& path) {
  std::string data = read_project_file(path);
  context.response.set_header("X-Content-Type-Options", "nosniff");
  context.response.set_content(std::move(data), content_type_for(path).c_str());
}

}  // namespace

void register_file_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/projects/{id}/files/{dir}", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    reply_json(c.response, list_project_folder(project.paths.resolve_folder(c.param("dir"))));
  });
  router.add("GET", "/api/projects/{id}/files/{dir}/{name}", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    send_file(c, project.paths.resolve_file(c.param("dir"), c.param("name")));
  });
  router.add("PUT", "/api/projects/{id}/files/{dir}/{name}", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    write_project_file(project.paths, project.paths.resolve_file(c.param("dir"), c.param("name")), c.request.body);
    reply_empty(c.response);
  });
  router.add("DELETE", "/api/projects/{id}/files/{dir}/{name}", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    move_to_trash(project.paths, project.paths.resolve_file(c.param("dir"), c.param("name")), false);
    reply_empty(c.response);
  });

  router.add("GET", "/api/projects/{id}/tree", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    reply_json(c.response, project_tree(project.paths));
  });

  router.add("GET", "/api/projects/{id}/file", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    send_file(c, project.paths.resolve(required_query_path(c)));
  });
  router.add("PUT", "/api/projects/{id}/file", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    write_project_file(project.paths, project.paths.resolve(required_query_path(c)), c.request.body);
    reply_empty(c.response);
  });
  // DELETE moves to the project's trash: ".../file?path=" for files, ".../folder?path=" for folders.
  for (const bool folder : {false, true}) {
    router.add("DELETE", folder ? "/api/projects/{id}/folder" : "/api/projects/{id}/file",
               [&state, folder](RequestContext& c) {
                 const OpenProject project = state.open_project(c.param("id"));
                 move_to_trash(project.paths, project.paths.resolve(required_query_path(c)), folder);
                 reply_empty(c.response);
               });
  }

  router.add("POST", "/api/projects/{id}/folder", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    const Json body = parse_json_object(c.request.body);
    make_project_folder(project.paths, project.paths.resolve(require_string(body, "path")));
    reply_empty(c.response);
  });

  router.add("POST", "/api/projects/{id}/move", [&state](RequestContext& c) {
    const OpenProject project = state.open_project(c.param("id"));
    const Json body = parse_json_object(c.request.body);
    const auto from = project.paths.resolve(require_string(body, "from"));
    const auto to = project.paths.resolve(require_string(body, "to"));
    move_project_entry(project.paths, from, to);
    reply_empty(c.response);
  });
}

}  // namespace quillory::backend
