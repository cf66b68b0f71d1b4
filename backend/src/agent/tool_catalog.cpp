#include "agent/tool_catalog.h"

#include <array>

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 10> kLocalTools = {"insert_content", "insert_table",   "insert_image",
                                                          "replace_section", "fill_variables", "fill_pending",
                                                          "replace_text",   "save_to_context", "prepare_email",
                                                          "read_document"};
constexpr std::array<std::string_view, 7> kDocumentTools = {"insert_content", "insert_table", "insert_image",
                                                            "replace_section", "fill_variables", "fill_pending",
                                                            "replace_text"};

Json text(const char* description) { return {{"type", "string"}, {"description", description}}; }
Json object(Json properties, std::vector<std::string> required = {}) {
  Json schema{{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) schema["required"] = required;
  return schema;
}
Json list_of(Json items, const char* description) {
  return {{"type", "array"}, {"items", std::move(items)}, {"description", description}};
}

Json paragraphs() {
  return list_of(object({{"text", text("Texto del párrafo")},
                         {"style", {{"type", "string"},
                                    {"enum", {"title", "heading", "subheading", "minor_heading", "normal"}}}},
                         {"align", {{"type", "string"}, {"enum", {"left", "center", "right", "justify"}}}}},
                        {"text"}),
                 "Párrafos en orden");
}
Json position() {
  return text("end, start, cursor, after_section o before_section (con section)");
}

}  // namespace

std::vector<ToolSpec> local_tool_specs() {
  return {
      {"insert_content", "Inserta párrafos en el documento abierto.",
       object({{"paragraphs", paragraphs()},
               {"position", position()},
               {"section", text("Clave de sección lógica, número o título de sección")},
               {"new_section", object({{"key", text("Clave nueva")}, {"title", text("Título")}})}},
              {"paragraphs", "position"})},
      {"insert_table", "Inserta una tabla en el documento abierto.",
       object({{"position", position()},
               {"section", text("Sección de referencia")},
               {"rows", list_of(list_of({{"type", "string"}}, "Celdas"), "Filas")},
               {"header", {{"type", "boolean"}}},
               {"widths", list_of({{"type", "number"}}, "Anchos relativos")},
               {"align", text("Alineación de la tabla")},
               {"images", list_of(object({{"row", {{"type", "integer"}}},
                                          {"column", {{"type", "integer"}}},
                                          {"file", text("Imagen del proyecto")},
                                          {"url", text("Dirección de la imagen")},
                                          {"width", {{"type", "number"}}},
                                          {"alt", text("Texto alternativo")}}),
                                  "Imágenes en celdas")}},
              {"rows", "position"})},
      {"insert_image", "Inserta una imagen del proyecto (file) o de la web (url).",
       object({{"position", position()},
               {"section", text("Sección de referencia")},
               {"file", text("Nombre en imagenes/ o ruta del proyecto")},
               {"url", text("Dirección http(s) de la imagen")},
               {"width", {{"type", "number"}}},
               {"align", text("left, center o right")},
               {"alt", text("Texto alternativo")}},
              {"position"})},
      {"replace_section", "Reescribe una sección del documento.",
       object({{"section", text("Clave, número o título")},
               {"paragraphs", paragraphs()},
               {"keep_heading", {{"type", "boolean"}}}},
              {"section", "paragraphs"})},
      {"fill_variables", "Rellena campos {{variable}} del documento por nombre.",
       object({{"values", list_of(object({{"name", text("Nombre")}, {"value", text("Valor")}}, {"name", "value"}),
                                  "Valores")}},
              {"values"})},
      {"fill_pending", "Completa marcas pendientes por id (ver read_document mode=pending).",
       object({{"items", list_of(object({{"id", text("Id de la marca")}, {"text", text("Texto")}}, {"id", "text"}),
                                 "Marcas")}},
              {"items"})},
      {"replace_text", "Reemplaza un texto exacto en todo el documento.",
       object({{"search", text("Texto a buscar")}, {"replacement", text("Texto nuevo")}}, {"search", "replacement"})},
      {"save_to_context", "Añade markdown a un archivo de contexto del proyecto.",
       object({{"file_name", text("Nombre del archivo")}, {"markdown", text("Contenido")}}, {"file_name", "markdown"})},
      {"prepare_email", "Prepara un correo con el documento para que la persona lo revise y lo envíe.",
       object({{"to", list_of({{"type", "string"}}, "Destinatarios")},
               {"cc", list_of({{"type", "string"}}, "Copia")},
               {"subject", text("Asunto")},
               {"body", text("Cuerpo")},
               {"attach", {{"type", "string"}, {"enum", {"pdf", "docx", "both"}}}}},
              {"to", "subject", "body"})},
      {"read_document", "Lee el documento abierto: un rango de párrafos, el esquema, una sección o lo pendiente.",
       object({{"mode", {{"type", "string"}, {"enum", {"range", "outline", "section", "pending"}}}},
               {"from", {{"type", "integer"}}},
               {"to", {{"type", "integer"}}},
               {"section", text("Sección (modos section y pending)")}},
              {"mode"})},
  };
}

std::vector<ToolSpec> backend_tool_specs(const ToolChoice& choice) {
  std::vector<ToolSpec> specs;
  if (choice.web && choice.fetch) {
    specs.push_back({"fetch_url", "Lee el texto de una página web pública.", object({{"url", text("Dirección http(s)")}}, {"url"})});
  }
  if (choice.web && choice.screenshots) {
    specs.push_back({"screenshot_url", "Toma una captura de una página web pública y lee su texto.",
                     object({{"url", text("Dirección http(s)")}}, {"url"})});
  }
  if (choice.web && choice.search) {
    specs.push_back({"web_search", "Busca en la web.", object({{"query", text("Consulta")}}, {"query"})});
  }
  if (choice.web && choice.investigate) {
    specs.push_back({"investigate",
                     "Investiga en la web por fases (busca, lee las mejores páginas, extrae los datos y comprueba "
                     "cada uno en su fuente) y devuelve un resumen con citas.",
                     object({{"goal", text("Qué hay que averiguar")},
                             {"mode", {{"type", "string"},
                                       {"enum", {"investigacion", "extraccion"}},
                                       {"description", "extraccion: datos concretos (cifras, fechas) de pocas fuentes; "
                                                       "investigacion: un tema con varias búsquedas"}}}},
                            {"goal"})});
  }
  specs.push_back({"list_project_files", "Lista los archivos del proyecto.", object(Json::object())});
  specs.push_back({"read_project_file", "Lee un archivo de texto del proyecto.",
                   object({{"name", text("Ruta relativa o nombre del archivo")}}, {"name"})});
  specs.push_back({"search_library",
                   "Busca en las notas, los documentos .docx, los archivos de texto (.txt, .csv, .json, .html, .xml) y "
                   "las conversaciones del proyecto (por significado o por palabras) y devuelve los pasajes con su "
                   "archivo y su párrafo o línea.",
                   object({{"query", text("Qué buscar")}}, {"query"})});
  specs.push_back({"update_plan", "Guarda el plan de trabajo: su título y el estado de cada paso.",
                   object({{"title", text("Título del plan")},
                           {"steps", list_of(object({{"title", text("Paso")},
                                                     {"status", {{"type", "string"},
                                                                 {"enum", {"hecho", "en_curso", "pendiente"}}}},
                                                     {"notes", text("Nota breve del paso (opcional)")}},
                                                    {"title", "status"}),
                                             "Pasos")}},
                          {"title", "steps"})});
  return specs;
}

bool is_local_tool(std::string_view name) {
  for (std::string_view tool : kLocalTools) {
    if (tool == name) return true;
  }
  return false;
}

bool changes_document(std::string_view name) {
  for (std::string_view tool : kDocumentTools) {
    if (tool == name) return true;
  }
  return false;
}

}  // namespace quillory::backend
