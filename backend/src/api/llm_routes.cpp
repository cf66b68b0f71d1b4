// Language-model providers: the listing with each one's state, the user's own keys
// (kept only in the secret store, never sent back) and the preferences.
#include <algorithm>
#include <array>

#include "api/service_state.h"
#include "core/api_error.h"
#include "core/text.h"

namespace quillory::backend {
namespace {

constexpr const char* kPreferencesKey = "llm.preferences";
constexpr std::size_t kMaxKeyBytes = 4096;
constexpr std::size_t kMaxModelBytes = 200;

struct Provider {
  const char* id;
  const char* name;
  bool included;  // the application's own provider: no key of the user's
  const char* key_hint;
  const char* key_url;
};

constexpr std::array<Provider, 4> kProviders = {{
    {"quillory", "Quillory", true, "", ""},
    {"anthropic", "Anthropic", false, "sk-ant-…", "https://console.anthropic.com/settings/keys"},
    {"openai", "OpenAI", false, "sk-…", "https://platform.openai.com/api-keys"},
    {"vercel", "Vercel AI Gateway", false, "vck_…", "https://vercel.com/ai-gateway"},
}};

constexpr std::array<const char*, 4> kLevelNames = {"Rápido", "Equilibrado", "A fondo", "Máximo"};
constexpr int kDefaultLevel = 2;

const Provider* find_provider(std::string_view id) {
  const auto it = std::find_if(kProviders.begin(), kProviders.end(), [&](const Provider& p) { return id == p.id; });
  return it == kProviders.end() ? nullptr : &*it;
}

const Provider& require_provider(std::string_view id) {
  const Provider* provider = find_provider(id);
  if (!provider) throw not_found("Proveedor desconocido.");
  return *provider;
}

std::string secret_name(const Provider& provider) { return std::string("llm.") + provider.id; }

Json preferences(ServiceState& state) {
  Json prefs = state.settings().get(kPreferencesKey).value_or(Json::object());
  return prefs.is_object() ? prefs : Json::object();
}

Json llm_state(ServiceState& state) {
  const Json prefs = preferences(state);
  const Json models = prefs.value("models", Json::object());
  const bool secrets_ok = state.secrets().readable();
  Json providers = Json::array();
  for (const Provider& provider : kProviders) {
    const bool has_key = !provider.included && secrets_ok && state.secrets().has(secret_name(provider));
    const auto model = models.find(provider.id);
    providers.push_back({{"id", provider.id},
                         {"name", provider.name},
                         {"model", model != models.end() && model->is_string() ? model->get<std::string>() : ""},
                         // The included provider needs the account, which this service does not hold yet.
                         {"configured", provider.included ? false : has_key},
                         {"included", provider.included},
                         {"keyHint", provider.key_hint},
                         {"keyUrl", provider.key_url},
                         {"keyError", !provider.included && !secrets_ok}});
  }
  Json levels = Json::array();
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) levels.push_back({{"id", i + 1}, {"name", kLevelNames[i]}});
  Json research = prefs.value("research", Json::object());
  return {{"providers", std::move(providers)},
          {"defaultProvider", prefs.value("defaultProvider", std::string("quillory"))},
          {"levels", std::move(levels)},
          {"level", prefs.value("level", kDefaultLevel)},
          {"research",
           {{"orchestrator", research.value("orchestrator", true)}, {"judge", research.value("judge", std::string("zelk"))}}}};
}

void set_key(ServiceState& state, RequestContext& context) {
  const Provider& provider = require_provider(context.param("provider"));
  if (provider.included) throw bad_request("Este proveedor está incluido y no usa una clave propia.");
  const Json body = parse_json_object(context.request.body);
  const std::string key = trim(require_string(body, "apiKey"));
  if (key.empty()) throw bad_request("Escribe la clave.", "apiKey");
  // Keys later travel in HTTP headers: printable ASCII only.
  const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (key.size() > kMaxKeyBytes || !printable) throw bad_request("La clave no es válida.", "apiKey");
  state.secrets().set(secret_name(provider), key);
  reply_empty(context.response);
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
  if (!changed) throw bad_request("No hay cambios que guardar.");
  state.settings().set(kPreferencesKey, prefs);
  reply_empty(context.response);
}

}  // namespace

void register_llm_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/llm/providers", [&state](RequestContext& c) { reply_json(c.response, llm_state(state)); });
  router.add("PUT", "/api/llm/providers/{provider}/key", [&state](RequestContext& c) { set_key(state, c); });
  router.add("DELETE", "/api/llm/providers/{provider}/key", [&state](RequestContext& c) {
    const Provider& provider = require_provider(c.param("provider"));
    state.secrets().erase(secret_name(provider));
    reply_empty(c.response);
  });
  router.add("PUT", "/api/llm/preferences", [&state](RequestContext& c) { update_preferences(state, c); });
}

}  // namespace quillory::backend
