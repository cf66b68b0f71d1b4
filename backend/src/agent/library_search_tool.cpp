#include "agent/library_search_tool.h"

#include "library/library_index.h"

namespace quillory::backend {
namespace {

std::string citation(const PassageHit& hit) {
  const StoredPassage& p = hit.passage;
  std::string text = hit.kind == "conversation" ? "conversación «" + hit.title + "»" : p.source_key;
  if (!p.label.empty()) text += " · «" + p.label + "»";
  return text + (hit.kind == "text" ? " · desde la línea " : " · párrafo ") + std::to_string(p.first_paragraph);
}

}  // namespace

BackendToolResult search_library_tool(const std::string& query, const ProjectRow& project, BackendToolContext& context) {
  if (query.find_first_not_of(" \t\r\n") == std::string::npos) {
    return {false, "Falta el texto a buscar.", "Falta el texto a buscar.", std::nullopt, std::nullopt};
  }
  LibrarySearch found;
  try {
    found = context.state.library().search(project, query, context.cancel);
  } catch (const std::exception& error) {
    const std::string message = std::string("No se pudo buscar en el proyecto: ") + error.what();
    return {false, message, message, std::nullopt, std::nullopt};
  }
  const std::string how = found.by_meaning ? "por significado" : "por palabras";
  const std::size_t count = found.hits.size();
  std::string output;
  if (count == 0) {
    output = "No se encontró nada sobre «" + query + "» en el proyecto (búsqueda " + how + ").";
  } else {
    output = "Búsqueda " + how + " de «" + query + "» en el proyecto: " + std::to_string(count) +
             (count == 1 ? " pasaje" : " pasajes") + ", del más al menos pertinente. Cita el archivo y el párrafo o la línea.";
  }
  if (!found.note.empty()) output += "\n" + found.note;
  for (std::size_t i = 0; i < count; ++i) {
    output += "\n\n[" + std::to_string(i + 1) + "] " + citation(found.hits[i]) + "\n" + found.hits[i].passage.text;
  }
  const std::string summary = std::to_string(count) + (count == 1 ? " pasaje" : " pasajes") + " en el proyecto (" + how + ")";
  return {true, output, summary, std::nullopt, std::nullopt};
}

}  // namespace quillory::backend
