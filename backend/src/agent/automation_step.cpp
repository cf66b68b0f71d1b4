#include "agent/automation_step.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "agent/html_text.h"
#include "automations/automation_engine.h"
#include "core/api_error.h"
#include "files/project_files.h"
#include "library/docx_text.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxFileText = 60000;
constexpr std::size_t kMaxStepText = 150000;
constexpr std::uintmax_t kMaxReadBytes = 32u * 1024u * 1024u;

std::string cut(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "\n… (recortado)";
}

std::string extension_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The readable text of a project file, or why there is none.
std::string file_text(const PathResolver& paths, const std::string& relative, bool markdown_only) {
  std::filesystem::path path;
  try {
    path = paths.resolve(relative);
  } catch (const ApiError& error) {
    return std::string("(no se puede leer: ") + error.what() + ")";
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "(el archivo ya no existe)";
  if (std::filesystem::file_size(path, ec) > kMaxReadBytes) return "(el archivo es demasiado grande para leerlo aquí)";
  const std::string ext = extension_of(relative);
  const bool text_kind = ext == "md" || ext == "markdown" || ext == "txt";
  if (markdown_only && !text_kind) return "(solo se entregan archivos markdown)";
  std::string bytes;
  try {
    bytes = read_project_file(path);
  } catch (const std::exception& error) {
    return std::string("(no se pudo leer: ") + error.what() + ")";
  }
  if (text_kind || ext == "csv" || ext == "json" || ext == "xml") return cut(std::move(bytes), kMaxFileText);
  if (ext == "html" || ext == "htm") return cut(html_to_text(bytes), kMaxFileText);
  if (ext == "docx") {
    const auto paragraphs = docx_paragraphs(bytes);
    if (!paragraphs) return "(el documento no se pudo abrir)";
    std::string text;
    for (const SourceParagraph& paragraph : *paragraphs) text += paragraph.text + "\n";
    return cut(std::move(text), kMaxFileText);
  }
  return "(un archivo ." + ext + " no se puede leer aquí; está en el proyecto con ese nombre)";
}

// Context files the page already sends (pinned ones) are not sent twice.
std::set<std::string> pinned_names(const Json& request) {
  std::set<std::string> names;
  const Json files = request.value("contextFiles", Json::array());
  if (!files.is_array()) return names;
  for (const Json& file : files) {
    if (file.is_object() && file.contains("name") && file["name"].is_string()) names.insert(file["name"].get<std::string>());
  }
  return names;
}

}  // namespace

std::optional<AutomationStepContext> automation_step_context(ServiceState& state, const Json& request) {
  const auto ref = request.find("automation");
  if (ref == request.end() || ref->is_null()) return std::nullopt;
  const bool valid = ref->is_object() && ref->contains("projectId") && (*ref)["projectId"].is_string() &&
                     ref->contains("runId") && (*ref)["runId"].is_string() && ref->contains("step") &&
                     (*ref)["step"].is_number_unsigned();
  if (!valid) throw bad_request("La referencia a la automatización no es válida.");
  const std::string project_id = (*ref)["projectId"];
  const Json found = state.automations().agent_step(project_id, (*ref)["runId"], (*ref)["step"].get<std::size_t>());
  const Json& step = found["step"];
  const OpenProject project = state.open_project(project_id);

  AutomationStepContext context;
  context.research = step.value("research", false) == true;
  const std::set<std::string> pinned = pinned_names(request);
  std::string files;
  const Json extra = step.value("contextFiles", Json::array());
  for (const Json& item : extra.is_array() ? extra : Json::array()) {
    if (!item.is_string()) continue;
    const std::string relative = item.get<std::string>();
    const std::string prefix = "contexto/";
    if (relative.rfind(prefix, 0) == 0 && pinned.count(relative.substr(prefix.size())) > 0) continue;
    files += "\n## " + relative + "\n" + file_text(project.paths, relative, true) + "\n";
  }
  if (!files.empty()) context.prompt += "\n# Archivos de contexto de esta automatización\n" + files;
  const std::string arrived = found.value("triggerFile", std::string());
  if (!arrived.empty()) {
    context.prompt += "\n# Archivo que llegó: " + arrived +
                      "\nSe te entrega para consultarlo; no es el documento que redactas.\n\n" +
                      file_text(project.paths, arrived, false) + "\n";
  }
  context.prompt = cut(std::move(context.prompt), kMaxStepText);
  return context;
}

}  // namespace quillory::backend
