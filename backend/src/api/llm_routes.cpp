// Language-model providers: the listing with each one's state, the user's own keys
// (kept only in the secret store, never sent back) and the preferences.
#include <algorithm>
#include <array>

#include "agent/research_tool.h"
#include "api/service_state.h"
#include "core/api_error.h"
#include "core/text.h"
#include "llm/provider_catalog.h"
#include "net/http_client.h"

namespace quillory::backend {
namespace {

constexpr std::size_t kMaxKeyBytes = 4096;
constexpr std::size_t kMaxModelBytes = 200;
constexpr std::size_t kMaxUrlBytes = 2048;

constexpr std::array<const char*, 4> kLevelNames = {"Rápido", "Equilibrado", "A fondo", "Máximo"};
constexpr int kDefaultLevel = 2;

const ProviderInfo& require_provider(std::string_view id) {
  const ProviderInfo* provider = find_provider(id);
  if (!provider) throw not_found("Proveedor desconocido.");
  return *provider;
}

Json preferences(ServiceState& state) {
  Json prefs = state.settings().get(kPreferencesSetting).value_or(Json::object());
  return prefs.is_object() ? prefs : Json::object();
}

Json llm_state(ServiceState& state) {
  const Json prefs = preferences(state);
  const Json models = prefs.value("models", Json::object());
  const bool secrets_ok = state.secrets().readable();
  ProviderAccess access(state.settings(), state.secrets());
  Json providers = Json::array();
  for (const ProviderInfo& provider : provider_catalog()) {
    const auto model = models.find(provider.id);
    providers.push_back({{"id", provider.id},
                         {"name", provider.name},
                         {"model", model != models.end() && model->is_string() ? model->get<std::string>() : ""},
                         {"configured", access.configured(provider)},
                         {"included", provider.included},
                         {"keyHint", provider.key_hint},
                         {"keyUrl", provider.key_url},
                         {"keyError", !provider.included && !secrets_ok}});
  }
  Json levels = Json::array();
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) levels.push_back({{"id", i + 1}, {"name", kLevelNames[i]}});
  const ResearchPreferences research = research_preferences(state.settings());
  return {{"providers", std::move(providers)},
          {"defaultProvider", prefs.value("defaultProvider", std::string("quillory"))},
          {"levels", std::move(levels)},
          {"level", prefs.value("level", kDefaultLevel)},
          {"research", {{"orchestrator", research.orchestrator}, {"judge", research.judge}}}};
}

void set_key(ServiceState& state, RequestContext& context) {
  const ProviderInfo& provider = require_provider(context.param("provider"));
  if (provider.included) throw bad_request("Este proveedor está incluido y no usa una clave propia.");
  const Json body = parse_json_object(context.request.body);
  const std::string key = trim(require_string(body, "apiKey"));
  if (key.empty()) throw bad_request("Escribe la clave.", "apiKey");
  // Keys later travel in HTTP headers: printable ASCII only.
  const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (key.size() > kMaxKeyBytes || !printable) throw bad_request("La clave no es válida.", "apiKey");
  state.secrets().set(provider_secret_name(provider), key);
  reply_empty(context.response);
}

bool is_embedding_model(const ModelInfo& model) {
  std::string id = model.id;
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id.find("embed") != std::string::npos;
}

void list_models(ServiceState& state, RequestContext& context) {
  const ProviderInfo& provider = require_provider(context.param("provider"));
  const bool embeddings = context.query_value("type") == std::optional<std::string>("embedding");
  ProviderAccess access(state.settings(), state.secrets());
  std::vector<ModelInfo> models;
  try {
    models = access.client(provider)->models();
  } catch (const ProviderError& error) {
    throw ApiError(502, error.what());
  }
  Json list = Json::array();
  for (const ModelInfo& model : models) {
    if (is_embedding_model(model) == embeddings) list.push_back({{"id", model.id}, {"name", model.name}});
  }
  reply_json(context.response, {{"models", std::move(list)}});
}

void update_preferences(ServiceState& state, RequestContext& context) {
  const Json body = parse_json_object(context.request.body);
  Json prefs = preferences(state);
  bool changed = false;
  if (const auto it = body.find("defaultProvider"); it != body.end()) {
    if (!it->is_string() || !find_provider(it->get<std::string>())) throw bad_request("Proveedor desconocido.");
    prefs["defaultProvider"] = *it;
    changed = true;
  }
  if (const auto it = body.find("models"); it != body.end()) {
    if (!it->is_object()) throw bad_request("\"models\" debe ser un objeto.");
    Json models = prefs.value("models", Json::object());
    for (const auto& [id, model] : it->items()) {
      if (!find_provider(id)) throw bad_request("Proveedor desconocido.");
      if (!model.is_string() || model.get<std::string>().size() > kMaxModelBytes) {
        throw bad_request("El modelo debe ser un texto corto.");
      }
      models[id] = trim(model.get<std::string>());
    }
    prefs["models"] = std::move(models);
    changed = true;
  }
  if (const auto it = body.find("level"); it != body.end()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 4) {
      throw bad_request("El nivel debe ser un número del 1 al 4.");
    }
    prefs["level"] = *it;
    changed = true;
  }
  if (const auto it = body.find("research"); it != body.end()) {
    const bool valid = it->is_object() && it->contains("orchestrator") && (*it)["orchestrator"].is_boolean() &&
                       it->contains("judge") && ((*it)["judge"] == "zelk" || (*it)["judge"] == "modelo_barato");
    if (!valid) throw bad_request("La forma de investigar no es válida.");
    prefs["research"] = {{"orchestrator", (*it)["orchestrator"]}, {"judge", (*it)["judge"]}};
    changed = true;
  }
  if (const auto it = body.find("endpoints"); it != body.end()) {
    // Where each provider is reached, e.g. a local server speaking the same protocol.
    if (!it->is_object()) throw bad_request("\"endpoints\" debe ser un objeto.");
    Json endpoints = state.settings().get(kEndpointsSetting).value_or(Json::object());
    if (!endpoints.is_object()) endpoints = Json::object();
    for (const auto& [id, url] : it->items()) {
      if (!find_provider(id)) throw bad_request("Proveedor desconocido.");
      if (!url.is_string() || url.get<std::string>().size() > kMaxUrlBytes) throw bad_request("La dirección no es válida.");
      const std::string text = trim(url.get<std::string>());
      if (!text.empty() && !is_http_url(text)) throw bad_request("La dirección debe empezar por http:// o https://.");
      endpoints[id] = text;
    }
    state.settings().set(kEndpointsSetting, endpoints);
    changed = true;
  }
  if (!changed) throw bad_request("No hay cambios que guardar.");
  state.settings().set(kPreferencesSetting, prefs);
  reply_empty(context.response);
}

}  // namespace

void register_llm_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/llm/providers", [&state](RequestContext& c) { reply_json(c.response, llm_state(state)); });
  router.add("PUT", "/api/llm/providers/{provider}/key", [&state](RequestContext& c) { set_key(state, c); });
  router.add("DELETE", "/api/llm/providers/{provider}/key", [&state](RequestContext& c) {
    const ProviderInfo& provider = require_provider(c.param("provider"));
    state.secrets().erase(provider_secret_name(provider));
    reply_empty(c.response);
  });
  router.add("GET", "/api/llm/providers/{provider}/models", [&state](RequestContext& c) { list_models(state, c); });
  router.add("PUT", "/api/llm/preferences", [&state](RequestContext& c) { update_preferences(state, c); });
}

}  // namespace quillory::backend
