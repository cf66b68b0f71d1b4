#include "library/embedding_settings.h"

#include <algorithm>

#include "core/api_error.h"
#include "llm/provider_catalog.h"

namespace quillory::backend {
namespace {

constexpr const char* kSettingsKey = "library.embeddings";

bool known_provider(const std::string& id) { return id == "vercel" || id == "openai"; }

}  // namespace

EmbeddingSettings load_embedding_settings(SettingsRepo& settings) {
  EmbeddingSettings value;
  const auto stored = settings.get(kSettingsKey);
  if (!stored || !stored->is_object()) return value;
  value.enabled = stored->value("enabled", false);
  const std::string provider = stored->value("provider", value.provider);
  if (known_provider(provider)) value.provider = provider;
  value.model = stored->value("model", "");
  return value;
}

EmbeddingSettings save_embedding_settings(SettingsRepo& settings, const Json& body) {
  EmbeddingSettings value;
  const auto enabled = body.find("enabled");
  if (enabled == body.end() || !enabled->is_boolean()) throw bad_request("\"enabled\" debe ser verdadero o falso.");
  value.enabled = enabled->get<bool>();
  value.provider = require_string(body, "provider");
  if (!known_provider(value.provider)) throw bad_request("Proveedor de embeddings desconocido.");
  if (const auto model = body.find("model"); model != body.end() && !model->is_null()) {
    if (!model->is_string()) throw bad_request("\"model\" debe ser un texto.");
    value.model = model->get<std::string>();
    const bool printable = std::all_of(value.model.begin(), value.model.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    if (value.model.size() > 200 || !printable) throw bad_request("El nombre del modelo no es válido.");
  }
  Json stored = {{"enabled", value.enabled}, {"provider", value.provider}};
  if (!value.model.empty()) stored["model"] = value.model;
  settings.set(kSettingsKey, stored);
  return value;
}

Json embedding_settings_json(const EmbeddingSettings& value) {
  return {{"enabled", value.enabled},
          {"provider", value.provider},
          {"model", value.model},
          {"defaultModel", kDefaultEmbeddingModel}};
}

std::string embedding_blocker(const EmbeddingSettings& value, SettingsRepo& settings, SecretStore& secrets) {
  if (!value.enabled) return "semantica-apagada";
  const ProviderInfo* provider = find_provider(value.provider);
  if (!provider || value.effective_model().empty() || !ProviderAccess(settings, secrets).configured(*provider)) {
    return "sin-proveedor";
  }
  return {};
}

}  // namespace quillory::backend
