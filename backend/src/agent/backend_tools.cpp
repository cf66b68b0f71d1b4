#include "agent/backend_tools.h"

#include "agent/library_search_tool.h"
#include "core/api_error.h"
#include "files/project_files.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxToolText = 40000;
constexpr std::size_t kMaxPlanSteps = 50;
constexpr std::size_t kMaxPlanText = 300;
constexpr std::size_t kMaxPlanNotes = 1000;

BackendToolResult failure(std::string message) { return {false, message, message, std::nullopt, std::nullopt}; }

std::string text_at(const Json& object, const char* key) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string input_text(const ToolCall& call, const char* key) { return text_at(call.input, key); }

// At most `limit` bytes, whole characters only, with `mark` after a cut.
std::string shortened(std::string text, std::size_t limit, std::string_view mark = "…") {
  if (text.size() <= limit) return text;
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  text.resize(limit);
  return text.append(mark);
}

std::string cut(std::string text) { return shortened(std::move(text), kMaxToolText, "\n… (recortado)"); }

bool is_text_file(const std::filesystem::path& path) { return file_kind(path) == "md" || is_plain_text(path); }

OpenProject require_open(BackendToolContext& context) {
  if (context.project_id.empty()) throw WebError("No hay un proyecto abierto.");
  try {
    return context.state.open_project(context.project_id);
  } catch (const ApiError& error) {
    throw WebError(error.what());
  }
}

BackendToolResult list_files(BackendToolContext& context) {
  const OpenProject project = require_open(context);
  const Json tree = project_tree(project.paths);
  std::string output;
  std::size_t files = 0;
  for (const Json& entry : tree["entries"]) {
    const std::string kind = entry.value("kind", std::string());
    output += entry.value("path", std::string()) + (kind == "folder" ? "/" : "") + "\n";
    if (kind != "folder") ++files;
  }
  if (tree.value("truncated", false)) output += "… (lista recortada)\n";
  if (output.empty()) output = "El proyecto no tiene archivos.";
  return {true, cut(output), std::to_string(files) + (files == 1 ? " archivo" : " archivos") + " en el proyecto",
          std::nullopt, std::nullopt};
}

BackendToolResult read_file(const ToolCall& call, BackendToolContext& context) {
  const OpenProject project = require_open(context);
  const std::string name = input_text(call, "name");
  if (name.empty()) return failure("Falta el nombre del archivo.");
  std::filesystem::path path;
  try {
    if (name.find('/') != std::string::npos) {
      path = project.paths.resolve(name);
    } else {
      // A bare name is looked for in the project's folders, context first.
      for (std::string_view dir : kProjectFolders) {
        std::error_code ec;
        const auto candidate = project.paths.resolve_file(dir, name);
        if (std::filesystem::is_regular_file(candidate, ec)) {
          path = candidate;
          break;
        }
      }
    }
  } catch (const ApiError& error) {
    return failure(error.what());
  }
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    return failure("No existe el archivo «" + name + "» en el proyecto. Revisa la ruta con list_project_files.");
  }
  if (!is_text_file(path)) return failure("«" + name + "» no es un archivo de texto que se pueda leer aquí.");
  std::string text;
  try {
    text = read_project_file(path);
  } catch (const std::exception& error) {
    return failure(error.what());
  }
  return {true, cut(text), "Leyó «" + name + "»", std::nullopt, std::nullopt};
}

BackendToolResult update_plan(const ToolCall& call, BackendToolContext& context) {
  const auto it = call.input.find("steps");
  if (it == call.input.end() || !it->is_array() || it->size() > kMaxPlanSteps) return failure("El plan necesita una lista de pasos.");
  Json steps = Json::array();
  int done = 0;
  for (const Json& step : *it) {
    const std::string title = shortened(text_at(step, "title"), kMaxPlanText);
    std::string status = text_at(step, "status");
    if (title.empty()) return failure("Cada paso del plan necesita un título.");
    if (status != "hecho" && status != "en_curso") status = "pendiente";
    if (status == "hecho") ++done;
    Json entry{{"title", title}, {"status", status}};
    if (std::string notes = text_at(step, "notes"); !notes.empty()) entry["notes"] = shortened(std::move(notes), kMaxPlanNotes);
    steps.push_back(std::move(entry));
  }
  const bool stored = !context.project_id.empty() && !context.conversation_id.empty();
  std::string title = shortened(text_at(call.input, "title"), kMaxPlanText);
  if (title.empty() && stored) {
    // A model that only moves steps along keeps the plan's title.
    if (const auto previous = context.state.conversations().plan(context.project_id, context.conversation_id)) {
      title = text_at(*previous, "title");
    }
  }
  Json plan{{"steps", steps}};
  if (!title.empty()) plan["title"] = title;
  if (stored) context.state.conversations().put_plan(context.project_id, context.conversation_id, plan);
  const std::string counts = std::to_string(done) + " de " + std::to_string(steps.size()) + " pasos hechos";
  return {true, "Plan guardado: " + counts + ".", "Plan actualizado: " + counts, plan, std::nullopt};
}

BackendToolResult fetch_page(const ToolCall& call, BackendToolContext& context, bool screenshot) {
  const std::string url = input_text(call, "url");
  const PageText page = read_page(web_settings(context.state), url, screenshot, context.cancel);
  std::string output = "Dirección: " + page.url + "\nTítulo: " + page.title + "\n\n" + page.text;
  if (screenshot && page.screenshot_base64) output = "Captura adjunta.\n" + output;
  const std::string host_title = page.title.empty() ? page.url : page.title;
  return {true, cut(output), (screenshot ? "Capturó «" : "Leyó «") + host_title + "»", std::nullopt,
          page.screenshot_base64};
}

BackendToolResult search(const ToolCall& call, BackendToolContext& context) {
  const std::string query = input_text(call, "query");
  if (query.empty()) return failure("Falta la consulta.");
  const auto hits = search_web(web_settings(context.state), query, context.cancel);
  std::string output;
  for (const SearchHit& hit : hits) output += "- " + hit.title + "\n  " + hit.url + "\n  " + hit.snippet + "\n";
  if (hits.empty()) output = "La búsqueda de «" + query + "» no dio resultados.";
  return {true, cut(output), std::to_string(hits.size()) + (hits.size() == 1 ? " resultado" : " resultados") + " para «" + query + "»",
          std::nullopt, std::nullopt};
}

}  // namespace

WebSettings web_settings(ServiceState& state) {
  WebSettings web;
  web.renderer_url = state.config().renderer_url;
  while (!web.renderer_url.empty() && web.renderer_url.back() == '/') web.renderer_url.pop_back();
  web.renderer_token = state.config().renderer_token;
  web.policy = state.config().fetch_policy;
  web.search = configured_search(state.settings(), state.secrets());
  return web;
}

BackendToolResult run_backend_tool(const ToolCall& call, BackendToolContext& context) {
  try {
    if (call.name == "list_project_files") return list_files(context);
    if (call.name == "read_project_file") return read_file(call, context);
    if (call.name == "search_library") return search_library_tool(input_text(call, "query"), require_open(context).row, context);
    if (call.name == "update_plan") return update_plan(call, context);
    if (call.name == "fetch_url") return fetch_page(call, context, false);
    if (call.name == "screenshot_url") return fetch_page(call, context, true);
    if (call.name == "web_search") return search(call, context);
  } catch (const WebError& error) {
    return failure(error.what());
  }
  return failure("Herramienta desconocida: " + call.name);
}

}  // namespace quillory::backend
