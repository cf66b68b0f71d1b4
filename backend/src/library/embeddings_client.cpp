#include "library/embeddings_client.h"

#include <cmath>

#include "core/api_error.h"
#include "core/json_util.h"
#include "llm/provider_catalog.h"
#include "llm/provider_http.h"

namespace quillory::backend {

std::vector<std::vector<float>> embed_texts(SettingsRepo& settings, SecretStore& secrets, const std::string& provider_id,
                                            const std::string& model, const std::vector<std::string>& inputs) {
  const ProviderInfo* provider = find_provider(provider_id);
  if (!provider) throw bad_request("Proveedor de embeddings desconocido.");
  const ProviderEndpoint endpoint = ProviderAccess(settings, secrets).endpoint(*provider);
  const Json reply = post_json(endpoint, "/embeddings", {{"model", model}, {"input", inputs}});
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array() || data->size() != inputs.size()) {
    throw ProviderError("El proveedor no devolvió un vector por texto.");
  }
  std::vector<std::vector<float>> out(inputs.size());
  std::size_t width = 0;
  for (std::size_t i = 0; i < data->size(); ++i) {
    const Json& item = (*data)[i];
    const std::size_t at = item.contains("index") && item["index"].is_number_unsigned() ? item["index"].get<std::size_t>() : i;
    const auto embedding = item.find("embedding");
    if (at >= out.size() || embedding == item.end() || !embedding->is_array() || embedding->empty() ||
        embedding->size() > 16384) {
      throw ProviderError("El proveedor devolvió un vector no válido.");
    }
    if (width == 0) width = embedding->size();
    if (embedding->size() != width) throw ProviderError("El proveedor devolvió vectores de tamaños distintos.");
    std::vector<float> vector;
    vector.reserve(width);
    double norm = 0;
    for (const Json& value : *embedding) {
      if (!value.is_number()) throw ProviderError("El proveedor devolvió un vector no válido.");
      const double v = value.get<double>();
      if (!std::isfinite(v)) throw ProviderError("El proveedor devolvió un vector no válido.");
      vector.push_back(static_cast<float>(v));
      norm += v * v;
    }
    if (norm > 0) {
      const double scale = 1.0 / std::sqrt(norm);
      for (float& v : vector) v = static_cast<float>(v * scale);
    }
    out[at] = std::move(vector);
  }
  for (const auto& vector : out) {
    if (vector.empty()) throw ProviderError("El proveedor no devolvió un vector por texto.");
  }
  return out;
}

}  // namespace quillory::backend
