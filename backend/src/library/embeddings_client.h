#pragma once
// Vectors for texts from an OpenAI-compatible embeddings endpoint.
#include <string>
#include <vector>

#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

// One unit-length vector per input, in order. Throws ProviderError or ApiError.
std::vector<std::vector<float>> embed_texts(SettingsRepo& settings, SecretStore& secrets, const std::string& provider_id,
                                            const std::string& model, const std::vector<std::string>& inputs);

}  // namespace quillory::backend
