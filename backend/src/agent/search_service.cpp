#include "agent/search_service.h"

#include <algorithm>
#include <cctype>

#include "agent/html_text.h"
#include "core/api_error.h"
#include "core/text.h"

namespace quillory::backend {
namespace {

constexpr const char* kBraveAddress = "https://api.search.brave.com/res/v1/web/search";
constexpr std::size_t kMaxAddressBytes = 2048;
constexpr std::size_t kMaxKeyBytes = 4096;
constexpr auto kSearchTimeout = std::chrono::seconds(20);

std::optional<SearchProtocol> protocol_named(std::string_view name) {
  if (name == "searxng") return SearchProtocol::Searxng;
  if (name == "brave") return SearchProtocol::Brave;
  return std::nullopt;
}

const char* protocol_name(SearchProtocol protocol) {
  return protocol == SearchProtocol::Brave ? "brave" : "searxng";
}

bool needs_key(SearchProtocol protocol) { return protocol == SearchProtocol::Brave; }

struct Stored {
  SearchProtocol protocol = SearchProtocol::Searxng;
  std::string address;
};

std::optional<Stored> stored(SettingsRepo& settings) {
  const auto value = settings.get(kSearchServiceSetting);
  if (!value || !value->is_object()) return std::nullopt;
  const auto protocol = protocol_named(value->value("protocol", std::string()));
  if (!protocol) return std::nullopt;
  return Stored{*protocol, value->value("address", std::string())};
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string string_of(const Json& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Snippets may carry highlight markup and entities.
std::string plain(const std::string& text) {
  return text.find_first_of("<&") == std::string::npos ? text : trim(html_to_text(text));
}

}  // namespace

std::optional<SearchService> configured_search(SettingsRepo& settings, SecretStore& secrets) {
  const auto config = stored(settings);
  if (!config) return std::nullopt;
  SearchService service{config->protocol, config->address, std::nullopt};
  if (service.protocol == SearchProtocol::Brave && service.address.empty()) service.address = kBraveAddress;
  if (service.address.empty()) return std::nullopt;
  if (needs_key(service.protocol)) {
    if (!secrets.readable()) return std::nullopt;
    service.key = secrets.get(kSearchKeySecret);
    if (!service.key) return std::nullopt;
  }
  return service;
}

Json search_settings_json(SettingsRepo& settings, SecretStore& secrets) {
  const auto config = stored(settings);
  const bool has_key = secrets.readable() && secrets.has(kSearchKeySecret);
  return {{"protocol", config ? protocol_name(config->protocol) : "searxng"},
          {"address", config ? config->address : std::string()},
          {"hasKey", has_key},
          {"configured", configured_search(settings, secrets).has_value()}};
}

void save_search_settings(SettingsRepo& settings, SecretStore& secrets, const Json& body) {
  const auto protocol_field = body.find("protocol");
  const auto protocol = protocol_field != body.end() && protocol_field->is_string()
                            ? protocol_named(protocol_field->get<std::string>())
                            : std::nullopt;
  if (!protocol) throw bad_request("Elige el tipo de buscador.", "protocol");

  const auto address_field = body.find("address");
  if (address_field != body.end() && !address_field->is_string()) throw bad_request("La dirección no es válida.", "address");
  std::string address = address_field == body.end() ? std::string() : trim(address_field->get<std::string>());
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (address.size() > kMaxAddressBytes) throw bad_request("La dirección es demasiado larga.", "address");
  if (!address.empty() && !is_http_url(address)) {
    throw bad_request("La dirección debe empezar por http:// o https://.", "address");
  }
  if (address.empty() && *protocol == SearchProtocol::Searxng) {
    throw bad_request("Escribe la dirección de tu buscador SearXNG.", "address");
  }

  const auto key_field = body.find("key");
  if (key_field != body.end() && !key_field->is_string() && !key_field->is_null()) {
    throw bad_request("La clave no es válida.", "key");
  }
  const std::string key = key_field != body.end() && key_field->is_string() ? trim(key_field->get<std::string>()) : "";
  // Keys travel in an HTTP header: printable ASCII only.
  const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  if (key.size() > kMaxKeyBytes || !printable) throw bad_request("La clave no es válida.", "key");
  if (needs_key(*protocol) && key.empty() && !(secrets.readable() && secrets.has(kSearchKeySecret))) {
    throw bad_request("Este buscador necesita una clave.", "key");
  }

  if (!needs_key(*protocol)) {
    secrets.erase(kSearchKeySecret);  // a key of another service is of no use here
  } else if (!key.empty()) {
    secrets.set(kSearchKeySecret, key);
  }
  settings.set(kSearchServiceSetting, {{"protocol", protocol_name(*protocol)}, {"address", address}});
}

void remove_search_settings(SettingsRepo& settings, SecretStore& secrets) {
  settings.erase(kSearchServiceSetting);
  secrets.erase(kSearchKeySecret);
}

HttpRequest search_request(const SearchService& service, const std::string& query, std::size_t count) {
  HttpRequest request;
  request.timeout = kSearchTimeout;
  request.max_bytes = 2u * 1024u * 1024u;
  request.headers.emplace_back("Accept", "application/json");
  const std::string q = "q=" + url_encode(query);
  if (service.protocol == SearchProtocol::Brave) {
    request.url = service.address + (service.address.find('?') == std::string::npos ? "?" : "&") + q +
                  "&count=" + std::to_string(count);
    request.headers.emplace_back("X-Subscription-Token", service.key.value_or(""));
  } else {
    // The instance's root, or its search page itself.
    std::string base = service.address;
    const std::size_t query_at = base.find('?');
    std::string extra;
    if (query_at != std::string::npos) {
      extra = "&" + base.substr(query_at + 1);
      base.resize(query_at);
    }
    const bool has_page = base.size() >= 7 && base.compare(base.size() - 7, 7, "/search") == 0;
    request.url = base + (has_page ? "" : "/search") + "?" + q + "&format=json" + extra;
  }
  return request;
}

std::optional<std::vector<SearchHit>> parse_search_reply(SearchProtocol protocol, std::string_view body,
                                                         std::size_t count) {
  const Json reply = parse_json_bounded(body);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const Json* list = nullptr;
  if (protocol == SearchProtocol::Brave) {
    const auto web = reply.find("web");
    if (web == reply.end()) return std::vector<SearchHit>{};  // a query with no web results at all
    if (!web->is_object() || !web->contains("results")) return std::nullopt;
    list = &(*web)["results"];
  } else {
    const auto results = reply.find("results");
    if (results == reply.end()) return std::nullopt;
    list = &*results;
  }
  if (!list->is_array()) return std::nullopt;
  std::vector<SearchHit> hits;
  for (const Json& item : *list) {
    if (hits.size() == count) break;
    if (!item.is_object()) continue;
    SearchHit hit{plain(string_of(item, "title")), string_of(item, "url"),
                  plain(string_of(item, protocol == SearchProtocol::Brave ? "description" : "content"))};
    // Only addresses the page tools could open later.
    if (!is_http_url(hit.url)) continue;
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace quillory::backend
