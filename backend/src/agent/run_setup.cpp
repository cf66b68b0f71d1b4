#include "agent/run_setup.h"

#include <array>

#include "agent/automation_step.h"
#include "agent/research_tool.h"
#include "agent/search_service.h"
#include "agent/tool_catalog.h"
#include "core/api_error.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

constexpr const char* kActiveProjectSetting = "projects.active";
constexpr const char* kGatewayModelsSetting = "llm.gatewayModels";
constexpr std::size_t kMaxMessages = 500;
constexpr std::size_t kMaxDocumentText = 60000;
constexpr std::size_t kMaxContextText = 120000;

struct LevelRow {
  bool review;
  bool web;
  int max_tokens;
  const char* gateway_model;
};
constexpr std::array<LevelRow, 4> kLevels = {{
    {false, false, 4096, "rapido"},
    {false, false, 8192, "equilibrado"},
    {true, true, 16000, "a-fondo"},
    {true, true, 16000, "maximo"},
}};

std::string string_at(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\n… (recortado)";
}

std::vector<ChatTurn> conversation(const Json& request) {
  const auto it = request.find("messages");
  if (it == request.end() || !it->is_array() || it->empty()) throw bad_request("La conversación está vacía.");
  if (it->size() > kMaxMessages) throw bad_request("La conversación es demasiado larga.");
  std::vector<ChatTurn> turns;
  for (const Json& message : *it) {
    if (!message.is_object()) throw bad_request("Cada mensaje debe tener \"role\" y \"content\".");
    const std::string role = string_at(message, "role");
    const std::string content = string_at(message, "content");
    if (role != "user" && role != "assistant") throw bad_request("El papel de un mensaje no es válido.");
    if (content.empty()) continue;
    turns.push_back({role == "user" ? ChatTurn::Role::User : ChatTurn::Role::Assistant, content, {}, {}, true, {}});
  }
  if (turns.empty() || turns.back().role != ChatTurn::Role::User) {
    throw bad_request("El último mensaje debe ser la instrucción de la persona.");
  }
  return turns;
}

std::string pending_text(const Json& pending) {
  std::string text;
  if (pending.is_array()) {
    for (const Json& item : pending) {
      if (!item.is_object()) continue;
      const std::string section = string_at(item, "section");
      text += "- " + (section.empty() ? std::string("fuera de secciones") : "sección " + section) + ": " +
              std::to_string(item.value("count", 0)) + "\n";
    }
  } else if (pending.is_object()) {
    for (const auto& [section, count] : pending.items()) {
      text += "- " + (section.empty() ? std::string("fuera de secciones") : "sección " + section) + ": " +
              (count.is_number() ? std::to_string(count.get<long long>()) : std::string("?")) + "\n";
    }
  }
  return text;
}

}  // namespace

LevelPolicy level_policy(int level, const ServiceConfig& config) {
  const int id = level >= 1 && level <= 4 ? level : 2;
  const LevelRow& row = kLevels[static_cast<std::size_t>(id - 1)];
  return {id, config.step_budgets[static_cast<std::size_t>(id - 1)], row.review, row.web, row.max_tokens,
          row.gateway_model};
}

std::string gateway_model(ServiceState& state, const LevelPolicy& level) {
  const auto models = state.settings().get(kGatewayModelsSetting);
  const auto index = static_cast<std::size_t>(level.id - 1);
  if (models && models->is_array() && models->size() == 4 && (*models)[index].is_string()) {
    return (*models)[index].get<std::string>();
  }
  return level.gateway_model;
}

std::string build_system_prompt(const Json& request, const std::string& project_name) {
  std::string prompt =
      "Eres el asistente de Quillory, una aplicación en la que una persona redacta y revisa documentos de Word. "
      "Responde en español, con claridad y sin rodeos. Para leer o cambiar el documento abierto usa las "
      "herramientas (read_document, insert_content, replace_section, fill_pending, fill_variables, replace_text, "
      "insert_table, insert_image); no pegues en el chat el texto que debe ir en el documento. Lo que no sepas y no "
      "puedas averiguar déjalo marcado [por completar]. Usa update_plan para trabajos de varios pasos.\n";
  if (!project_name.empty()) prompt += "\nProyecto: " + project_name + "\n";
  const Json document = request.value("document", Json::object());
  if (document.is_object()) {
    const std::string name = string_at(document, "name");
    if (!name.empty()) prompt += "\n# Documento abierto: " + name + "\n";
    const std::string outline = string_at(document, "outline");
    if (!outline.empty()) prompt += "\n## Esquema\n" + cut(outline, kMaxDocumentText) + "\n";
    const std::string pending = pending_text(document.value("pending", Json()));
    if (!pending.empty()) prompt += "\n## Marcas por completar, por sección\n" + pending;
    const Json variables = document.value("variables", Json::array());
    if (variables.is_array() && !variables.empty()) {
      prompt += "\n## Campos del documento\n";
      for (const Json& variable : variables) {
        if (variable.is_string()) prompt += "- " + variable.get<std::string>() + "\n";
      }
    }
    const std::string text = string_at(document, "text");
    if (!text.empty()) prompt += "\n## Texto del documento\n" + cut(text, kMaxDocumentText) + "\n";
  }
  const Json files = request.value("contextFiles", Json::array());
  if (files.is_array() && !files.empty()) {
    prompt += "\n# Archivos de contexto fijados\n";
    std::size_t used = 0;
    for (const Json& file : files) {
      if (!file.is_object()) continue;
      const std::string content = string_at(file, "content");
      const std::size_t room = used < kMaxContextText ? kMaxContextText - used : 0;
      if (room == 0) {
        prompt += "\n(otros archivos omitidos por tamaño)\n";
        break;
      }
      const std::string shown = cut(content, room);
      used += shown.size();
      prompt += "\n## " + string_at(file, "name") + "\n" + shown + "\n";
    }
  }
  const Json images = request.value("images", Json::array());
  if (images.is_array() && !images.empty()) {
    prompt += "\n# Imágenes del proyecto (carpeta imagenes)\n";
    for (const Json& image : images) {
      if (image.is_string()) prompt += "- " + image.get<std::string>() + "\n";
    }
  }
  return prompt;
}

RunSetup prepare_run(ServiceState& state, const Json& request) {
  RunSetup setup;
  Json prefs = state.settings().get(kPreferencesSetting).value_or(Json::object());
  if (!prefs.is_object()) prefs = Json::object();

  std::string provider_id = string_at(request, "provider");
  if (provider_id.empty()) provider_id = prefs.value("defaultProvider", std::string(kIncludedProvider));
  setup.provider = find_provider(provider_id);
  if (!setup.provider) throw bad_request("Proveedor desconocido.");
  ProviderAccess access(state.settings(), state.secrets());
  if (!access.configured(*setup.provider)) throw bad_request("El proveedor no está configurado.");

  setup.model = string_at(request, "model");
  if (setup.model.empty()) {
    const Json models = prefs.value("models", Json::object());
    if (models.is_object()) setup.model = string_at(models, setup.provider->id);
  }
  int level = prefs.value("level", 2);
  if (const auto it = request.find("level"); it != request.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 4) {
      throw bad_request("El nivel debe ser un número del 1 al 4.");
    }
    level = it->get<int>();
  }
  setup.level = level_policy(level, state.config());
  setup.level_applies = setup.provider->included && (setup.model.empty() || setup.model == "auto");
  if (setup.level_applies) setup.model = gateway_model(state, setup.level);
  if (setup.model.empty()) throw bad_request("Elige un modelo para este proveedor en Ajustes › Avanzado.");

  setup.turns = conversation(request);
  setup.conversation_id = string_at(request, "conversationId");
  const Json automation = request.value("automation", Json::object());
  setup.project_id = automation.is_object() ? string_at(automation, "projectId") : std::string();
  if (setup.project_id.empty()) {
    const auto active = state.settings().get(kActiveProjectSetting);
    if (active && active->is_string()) setup.project_id = active->get<std::string>();
  }
  std::string project_name;
  if (!setup.project_id.empty()) {
    if (const auto row = state.projects().find(setup.project_id)) project_name = row->name;
    else setup.project_id.clear();
  }
  const auto step = automation_step_context(state, request);
  setup.system = build_system_prompt(request, project_name);
  if (step) setup.system += step->prompt;

  // Web tools follow the level where it applies (an automation step's own switch instead),
  // and each skill's switch always. Web search needs its service set up; "Por fases" hands
  // searching and reading to investigate, "Paso a paso" leaves each step to the model.
  ToolChoice choice;
  choice.web = step ? step->research : !setup.level_applies || setup.level.web;
  choice.fetch = state.settings().skill_enabled("fetch_url").value_or(true);
  choice.screenshots = state.settings().skill_enabled("screenshot_url").value_or(true);
  const bool search_ready = state.settings().skill_enabled("web_search").value_or(true) &&
                            configured_search(state.settings(), state.secrets()).has_value();
  const ResearchPreferences research = research_preferences(state.settings());
  choice.investigate = search_ready && choice.fetch && research.orchestrator;
  choice.search = search_ready && !choice.investigate;
  setup.judge_model = judge_model(state, *setup.provider, setup.model, research.judge);
  setup.judge_sees_captures = research.judge != "modelo_barato";
  if (choice.web && choice.investigate) {
    setup.system += "\nPara averiguar algo en la web usa investigate: devuelve datos comprobados en sus fuentes. "
                    "Cita cada dato con el número de su fuente y su dirección.\n";
  }
  setup.tools = local_tool_specs();
  for (ToolSpec& spec : backend_tool_specs(choice)) setup.tools.push_back(std::move(spec));
  return setup;
}

}  // namespace quillory::backend
