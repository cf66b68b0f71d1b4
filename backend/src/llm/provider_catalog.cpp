#include "llm/provider_catalog.h"

#include <algorithm>
#include <array>

#include "core/api_error.h"
#include "llm/anthropic_client.h"
#include "llm/openai_client.h"

namespace quillory::backend {
namespace {

constexpr std::array<ProviderInfo, 4> kProviders = {{
    {"quillory", "Quillory", true, "", "", Protocol::OpenAiChat, ""},
    {"anthropic", "Anthropic", false, "sk-ant-…", "https://console.anthropic.com/settings/keys",
     Protocol::AnthropicMessages, "https://api.anthropic.com/v1"},
    {"openai", "OpenAI", false, "sk-…", "https://platform.openai.com/api-keys", Protocol::OpenAiChat,
     "https://api.openai.com/v1"},
    {"vercel", "Vercel AI Gateway", false, "vck_…", "https://vercel.com/ai-gateway", Protocol::OpenAiChat,
     "https://ai-gateway.vercel.sh/v1"},
}};

}  // namespace

std::span<const ProviderInfo> provider_catalog() { return kProviders; }

const ProviderInfo* find_provider(std::string_view id) {
  const auto it = std::find_if(kProviders.begin(), kProviders.end(), [&](const ProviderInfo& p) { return id == p.id; });
  return it == kProviders.end() ? nullptr : &*it;
}

std::string provider_secret_name(const ProviderInfo& provider) { return std::string("llm.") + provider.id; }

std::string ProviderAccess::base_url(const ProviderInfo& provider) {
  const auto endpoints = settings_.get(kEndpointsSetting);
  if (endpoints && endpoints->is_object()) {
    const auto it = endpoints->find(provider.id);
    if (it != endpoints->end() && it->is_string() && !it->get<std::string>().empty()) {
      return trim_base_url(it->get<std::string>());
    }
  }
  return provider.default_base_url;
}

bool ProviderAccess::configured(const ProviderInfo& provider) {
  // The gateway is ready once its address is set; the others need the user's key.
  if (provider.included) return !base_url(provider).empty();
  return secrets_.readable() && secrets_.has(provider_secret_name(provider));
}

ProviderEndpoint ProviderAccess::endpoint(const ProviderInfo& provider) {
  const std::string base = base_url(provider);
  if (base.empty()) throw bad_request("El asistente incluido no tiene una dirección configurada.");
  const std::optional<std::string> key = secrets_.readable() ? secrets_.get(provider_secret_name(provider)) : std::nullopt;
  if (!provider.included && !key) throw bad_request(std::string("Falta la clave de ") + provider.name + ".");
  ProviderEndpoint endpoint{base, {}};
  if (provider.protocol == Protocol::AnthropicMessages) {
    if (key) endpoint.headers.emplace_back("x-api-key", *key);
    endpoint.headers.emplace_back("anthropic-version", kAnthropicVersion);
  } else if (key) {
    endpoint.headers.emplace_back("Authorization", "Bearer " + *key);
  }
  return endpoint;
}

std::unique_ptr<ChatProvider> ProviderAccess::client(const ProviderInfo& provider) {
  ProviderEndpoint e = endpoint(provider);
  if (provider.protocol == Protocol::AnthropicMessages) return std::make_unique<AnthropicClient>(std::move(e));
  return std::make_unique<OpenAiClient>(std::move(e));
}

}  // namespace quillory::backend
