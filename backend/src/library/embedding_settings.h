#pragma once
// Which provider and model turn passages into vectors, and whether search by meaning is
// on at all. Kept in the settings table.
#include <string>

#include "core/json_util.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

inline constexpr const char* kDefaultEmbeddingModel = "openai/text-embedding-3-small";

struct EmbeddingSettings {
  bool enabled = false;
  std::string provider = "vercel";  // "vercel" or "openai"
  std::string model;                // empty until chosen

  // The model in use: for the gateway, its default when none was chosen.
  std::string effective_model() const { return model.empty() && provider == "vercel" ? kDefaultEmbeddingModel : model; }
};

EmbeddingSettings load_embedding_settings(SettingsRepo& settings);
// Validates the body of PUT /api/library/embeddings (throws ApiError 400) and stores it.
EmbeddingSettings save_embedding_settings(SettingsRepo& settings, const Json& body);
Json embedding_settings_json(const EmbeddingSettings& value);

// Why vectors cannot be made now ("semantica-apagada", "sin-proveedor"), or empty.
std::string embedding_blocker(const EmbeddingSettings& value, SettingsRepo& settings, SecretStore& secrets);

}  // namespace quillory::backend
