#pragma once
// The language-model providers the service knows, where each one is reached (base URLs
// come from settings, with defaults for the hosted services) and how a client for one is
// made. Keys come from the secret store and travel only in that provider's headers.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "llm/chat_types.h"
#include "llm/provider_http.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

enum class Protocol { OpenAiChat, AnthropicMessages };

struct ProviderInfo {
  const char* id;
  const char* name;
  bool included;  // the application's own provider, reached through the gateway
  const char* key_hint;
  const char* key_url;
  Protocol protocol;
  const char* default_base_url;  // empty: must be configured
};

inline constexpr const char* kIncludedProvider = "quillory";
inline constexpr const char* kEndpointsSetting = "llm.endpoints";
inline constexpr const char* kPreferencesSetting = "llm.preferences";

std::span<const ProviderInfo> provider_catalog();
const ProviderInfo* find_provider(std::string_view id);
std::string provider_secret_name(const ProviderInfo& provider);

class ProviderAccess {
 public:
  ProviderAccess(SettingsRepo& settings, SecretStore& secrets) : settings_(settings), secrets_(secrets) {}

  // The base URL in use: the configured one, else the default; empty when neither.
  std::string base_url(const ProviderInfo& provider);
  bool configured(const ProviderInfo& provider);
  // Throws ApiError 400 (not configured) with a message for the user.
  std::unique_ptr<ChatProvider> client(const ProviderInfo& provider);
  // The address and the key headers of the provider; throws as `client` does.
  ProviderEndpoint endpoint(const ProviderInfo& provider);

 private:
  SettingsRepo& settings_;
  SecretStore& secrets_;
};

}  // namespace quillory::backend
