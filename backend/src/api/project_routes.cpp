// The project registry: list, add or create, get, activate, forget, settings.
#include <algorithm>

#include "api/service_state.h"
#include "core/api_error.h"
#include "core/text.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

constexpr const char* kActiveKey = "projects.active";
// Counts bytes, not letters: a name made of "ñ", two bytes each in UTF-8, can have 100 of them.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxPinned = 1000;

// A folder that was swapped or is now refused counts as missing.
Json project_json(ServiceState& state, const ProjectRow& row) {
  // "exists" is worked out by usable_root on each call, so it tells the state of the folder at the
  // time of the reply and not at registration.
  return {{"id", row.id}, {"name", row.name}, {"path", row.path}, {"exists", state.projects().usable_root(row).has_value()}};
}

// A project without a level gets an explicit null, so the key is present in the reply either way.
Json meta_json(const ProjectRow& row) {
  return {{"name", row.name},
          {"pinned", row.pinned},
          {"semanticSearch", row.semantic_search},
          {"level", row.level ? Json(*row.level) : Json(nullptr)}};
}

Json project_reply(ServiceState& state, const ProjectRow& row) {
  return {{"project", project_json(state, row)}, {"meta", meta_json(row)}};
}

// Picks the name for a new project: the trimmed "name" from the body or, if that is missing, not
// text or blank, the last part of the folder's path.
std::string project_name(const Json& body, const fs::path& folder) {
  std::string name;
  if (const auto it = body.find("name"); it != body.end() && it->is_string()) name = trim(it->get<std::string>());
  if (name.empty()) name = folder.filename().string();
  // The folder's own name is checked as well: resolving links may have led to a folder whose name
  // was not in the request.
  if (name.size() > kMaxNameBytes || !is_valid_utf8(name)) throw bad_request("El nombre del proyecto no es válido.", "name");
  return name;
}

// Registers an existing folder or, with "create", makes it first. The text is checked before the
// disk is touched, and the folder rules are applied before anything is created and again to the
// real path. Only the canonical folder reaches the registry.
void add_project(ServiceState& state, RequestContext& context) {
  const Json body = parse_json_object(context.request.body);
  const std::string text = trim(require_string(body, "path"));
  const bool create = body.value("create", false);
  if (text.empty()) throw bad_request("Falta la carpeta del proyecto.", "path");
  // System calls end a path at the first NUL, so a path with one inside would name a different
  // folder from the text checked here.
  if (text.find('\0') != std::string::npos || !is_valid_utf8(text)) throw bad_request("La ruta de la carpeta no es válida.", "path");
  if (text.size() > kMaxPathBytes) throw bad_request("La ruta de la carpeta es demasiado larga.", "path");
  // Works on the text alone: "/a/b/../c" becomes "/a/c" without looking at the disk.
  const fs::path requested = fs::path(text).lexically_normal();
  if (!requested.is_absolute()) throw bad_request("La ruta de la carpeta debe ser absoluta.", "path");
  const FolderRules& rules = state.projects().rules();
  std::error_code ec;
  if (create) {
    // Nothing is created where the folder could not be a project.
    const fs::path planned = fs::weakly_canonical(requested, ec);
    // weakly_canonical follows links in the part of the path that already exists, so a link that
    // leads into a refused place is caught before creation. If it fails, the rules are applied to
    // the path as requested.
    if (auto reason = refused_folder_reason(ec ? requested : planned, rules)) throw bad_request(*reason, "path");
    // A folder that already exists is not an error here, so "create" also accepts one.
    fs::create_directories(requested, ec);
    if (ec) throw ApiError(400, "No se pudo crear la carpeta: " + ec.message() + ".");
  }
  if (!fs::is_directory(requested, ec)) throw not_found("La carpeta no existe.");
  // From here on the resolved path is used, so a folder reached through a link is registered under
  // its real location.
  const fs::path folder = fs::canonical(requested, ec);
  if (ec) throw not_found("La carpeta no existe.");
  // Without "create" this is the first time the rules are applied; with it, they now see the
  // folder as it really exists.
  if (auto reason = refused_folder_reason(folder, rules)) throw bad_request(*reason, "path");
  const auto identity = directory_identity(folder);
  if (!identity) throw not_found("La carpeta no existe.");
  // Only a project added with "create" gets the standard subfolders; an existing folder added
  // without it keeps its layout.
  if (create) {
    for (std::string_view sub : kProjectFolders) fs::create_directories(folder / std::string(sub), ec);
  }
  const ProjectRow row = state.projects().add(folder.string(), project_name(body, folder), identity);
  // A newly added project becomes the active one at once. The watcher is refreshed after the row
  // exists, because it takes its list from the registry.
  state.settings().set(kActiveKey, row.id);
  state.refresh_watches();
  reply_json(context.response, project_reply(state, row));
}

// The active id is reported only if it matches a listed project. A stored id that no longer
// belongs to one, or a value that isn't text, gives null.
void list_projects(ServiceState& state, RequestContext& context) {
  Json projects = Json::array();
  Json active = nullptr;
  const auto stored = state.settings().get(kActiveKey);
  for (const ProjectRow& row : state.projects().list()) {
    projects.push_back(project_json(state, row));
    if (stored && stored->is_string() && *stored == row.id) active = row.id;
  }
  reply_json(context.response, {{"projects", std::move(projects)},
                                {"defaultBaseDir", (state.config().home_dir / "Quillory").string()},
                                {"active", std::move(active)}});
}

void activate_project(ServiceState& state, RequestContext& context) {
  const ProjectRow row = state.require_project(context.param("id"));
  // Called only for its check, so the result is dropped. It comes before the write: if it throws,
  // the previously active project stays active.
  state.projects().checked_root(row);
  state.settings().set(kActiveKey, row.id);
  reply_json(context.response, project_reply(state, row));
}

void remove_project(ServiceState& state, RequestContext& context) {
  const std::string& id = context.param("id");
  // Only the registry entry goes; the folder and its files stay untouched.
  if (!state.projects().remove(id)) throw not_found("El proyecto no existe.");
  // The active mark is cleared only when it points to the removed project; removing another one
  // leaves the choice alone.
  if (const auto active = state.settings().get(kActiveKey); active && *active == id) state.settings().erase(kActiveKey);
  // The watcher keeps its own list, so without this call it would go on following the removed
  // folder.
  state.refresh_watches();
  reply_empty(context.response);
}

// Checks the whole body before anything is stored: a bad field throws, so valid fields beside it
// are not saved either. Keys that are absent stay unset in the change, which is how the caller can
// tell "not mentioned" from a new value.
MetaChange parse_meta_change(const Json& body) {
  MetaChange change;
  if (const auto it = body.find("name"); it != body.end()) {
    if (!it->is_string()) throw bad_request("El nombre debe ser un texto.", "name");
    std::string name = trim(it->get<std::string>());
    // Unlike when adding a project, there is no fallback to the folder's name: a blank name is an
    // error.
    if (name.empty()) throw bad_request("El nombre del proyecto no puede quedar vacío.", "name");
    if (name.size() > kMaxNameBytes || !is_valid_utf8(name)) throw bad_request("El nombre del proyecto no es válido.", "name");
    change.name = std::move(name);
  }
  if (const auto it = body.find("pinned"); it != body.end()) {
    // The limit applies to the list as sent, before duplicates are dropped.
    if (!it->is_array() || it->size() > kMaxPinned) throw bad_request("La lista de fijados no es válida.", "pinned");
    std::vector<std::string> pinned;
    for (const Json& item : *it) {
      if (!item.is_string()) throw bad_request("La lista de fijados solo admite nombres.", "pinned");
      const std::string name = item.get<std::string>();
      validate_segment(name);
      // Keeps the first occurrence and the order: a, b, a becomes a, b. The search is linear,
      // which the cap on the list keeps affordable.
      if (std::find(pinned.begin(), pinned.end(), name) == pinned.end()) pinned.push_back(name);
    }
    change.pinned = std::move(pinned);
  }
  if (const auto it = body.find("semanticSearch"); it != body.end()) {
    if (!it->is_boolean()) throw bad_request("\"semanticSearch\" debe ser verdadero o falso.", "semanticSearch");
    change.semantic_search = it->get<bool>();
  }
  if (const auto it = body.find("level"); it != body.end()) {
    // Only whole numbers pass, so 2.0, "2" and null are refused along with 0 and 5. The range is
    // tested in 64 bits, before the cast to int could cut a large number down to a valid one.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 4) {
      throw bad_request("El nivel debe ser un número del 1 al 4.", "level");
    }
    change.level = static_cast<int>(it->get<std::int64_t>());
  }
  // Tests whether a field was given, not what it holds: an empty pinned list is a change and
  // clears the pins. A body with only unknown keys ends here.
  if (!change.name && !change.pinned && !change.semantic_search && !change.level) {
    throw bad_request("No hay cambios que guardar.");
  }
  return change;
}

// The body is parsed before the project is looked up, so a bad body is reported even when the id
// is unknown as well.
void update_meta(ServiceState& state, RequestContext& context) {
  const MetaChange change = parse_meta_change(parse_json_object(context.request.body));
  const auto row = state.projects().update(context.param("id"), change);
  if (!row) throw not_found("El proyecto no existe.");
  reply_json(context.response, project_reply(state, *row));
}

}  // namespace

void register_project_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/projects", [&state](RequestContext& c) { list_projects(state, c); });
  router.add("POST", "/api/projects", [&state](RequestContext& c) { add_project(state, c); });
  router.add("GET", "/api/projects/{id}", [&state](RequestContext& c) {
    reply_json(c.response, project_reply(state, state.require_project(c.param("id"))));
  });
  router.add("POST", "/api/projects/{id}/activate", [&state](RequestContext& c) { activate_project(state, c); });
  router.add("DELETE", "/api/projects/{id}", [&state](RequestContext& c) { remove_project(state, c); });
  router.add("PUT", "/api/projects/{id}/meta", [&state](RequestContext& c) { update_meta(state, c); });
}

}  // namespace quillory::backend
