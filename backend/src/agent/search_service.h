#pragma once
// The web search service that web_search and investigate ask: a SearXNG instance (its
// JSON output, usually run locally) or the Brave Search API (needs a key). Set up on the
// web_search skill; the key lives only in the secret store and is never sent back.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "net/http_client.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

enum class SearchProtocol { Searxng, Brave };

struct SearchService {
  SearchProtocol protocol = SearchProtocol::Searxng;
  std::string address;  // where requests go; for Brave the published address unless set
  std::optional<std::string> key;
};

struct SearchHit {
  std::string title;
  std::string url;
  std::string snippet;
};

inline constexpr const char* kSearchServiceSetting = "search.service";
inline constexpr const char* kSearchKeySecret = "search.key";

// nullopt while web search is not set up: no address, or a service that needs a key
// without one (or an unreadable secret store).
std::optional<SearchService> configured_search(SettingsRepo& settings, SecretStore& secrets);
// What the skill card shows: {protocol, address, hasKey, configured}.
Json search_settings_json(SettingsRepo& settings, SecretStore& secrets);
// Stores {protocol, address, key?}; an absent or empty key keeps the saved one. Throws
// ApiError 400 with the field in `card`.
void save_search_settings(SettingsRepo& settings, SecretStore& secrets, const Json& body);
void remove_search_settings(SettingsRepo& settings, SecretStore& secrets);

HttpRequest search_request(const SearchService& service, const std::string& query, std::size_t count);
// At most `count` hits with http(s) addresses; nullopt when the body is not the
// protocol's JSON.
std::optional<std::vector<SearchHit>> parse_search_reply(SearchProtocol protocol, std::string_view body,
                                                         std::size_t count);

}  // namespace quillory::backend
