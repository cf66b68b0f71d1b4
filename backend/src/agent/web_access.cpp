#include "agent/web_access.h"

#include <curl/curl.h>
#include <netdb.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "agent/html_text.h"
#include "core/json_util.h"
#include "net/http_client.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

constexpr int kMaxRedirects = 4;
constexpr std::size_t kMaxPageBytes = 5u * 1024u * 1024u;
constexpr std::size_t kMaxImageBytes = 15u * 1024u * 1024u;
constexpr std::size_t kMaxSearchHits = 8;
constexpr auto kFetchTimeout = std::chrono::seconds(25);
constexpr auto kRenderTimeout = std::chrono::seconds(60);

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct AddrDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

std::string url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

HttpRequest guarded_get(const FetchPolicy& policy, const std::string& url, std::size_t max_bytes,
                        const std::atomic<bool>* cancel) {
  HttpRequest request;
  request.url = url;
  request.guard = &policy;
  request.max_redirects = kMaxRedirects;
  request.max_bytes = max_bytes;
  request.timeout = kFetchTimeout;
  request.cancel = cancel;
  return request;
}

void require_success(const HttpResponse& response) {
  if (response.failure != HttpResponse::Failure::None) throw WebError(response.error);
  if (!response.ok()) throw WebError("La página respondió con el código " + std::to_string(response.status) + ".");
}

std::string text_of(const Json& item, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (item.contains(key) && item[key].is_string()) return item[key].get<std::string>();
  }
  return {};
}

PageText through_reader(const WebSettings& web, const std::string& url, bool screenshot,
                        const std::atomic<bool>& cancel) {
  HttpRequest request;
  request.method = "POST";
  request.url = web.renderer_url + "/render";
  request.headers = {{"Content-Type", "application/json"}, {"X-Renderer-Token", web.renderer_token}};
  request.body = Json{{"url", url}, {"screenshot", screenshot}}.dump();
  request.timeout = kRenderTimeout;
  request.max_bytes = 64u * 1024u * 1024u;
  request.cancel = &cancel;
  const HttpResponse response = http_send(request);
  if (response.failure != HttpResponse::Failure::None) throw WebError("El lector de páginas no respondió: " + response.error);
  const Json body = parse_json_bounded(response.body);
  if (body.is_discarded()) throw WebError("El lector de páginas respondió algo que no es JSON.");
  if (!response.ok() || !body.is_object() || !body.contains("html")) {
    const std::string message = body.is_object() ? text_of(body, {"message", "error"}) : std::string();
    throw WebError(message.empty() ? "El lector de páginas no pudo abrir la página." : message);
  }
  PageText page;
  page.url = text_of(body, {"url"});
  page.title = text_of(body, {"title"});
  page.text = html_to_text(text_of(body, {"html"}));
  if (body.contains("screenshot") && body["screenshot"].is_string()) page.screenshot_base64 = body["screenshot"];
  return page;
}

}  // namespace

void require_public_target(const FetchPolicy& policy, const std::string& url) {
  if (!is_http_url(url)) throw WebError("La dirección debe empezar por http:// o https://.");
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw WebError("La dirección no es válida.");
  }
  std::string host = url_part(parsed.get(), CURLUPART_HOST);
  const std::string port = url_part(parsed.get(), CURLUPART_PORT);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    throw WebError("No se encontró el servidor de la dirección.");
  }
  std::unique_ptr<addrinfo, AddrDeleter> list(found);
  for (const addrinfo* item = list.get(); item != nullptr; item = item->ai_next) {
    if (!address_allowed(item->ai_addr, policy)) throw WebError("La dirección no es pública: no se permite.");
  }
}

PageText read_page(const WebSettings& web, const std::string& url, bool screenshot, const std::atomic<bool>& cancel) {
  require_public_target(web.policy, url);
  if (!web.renderer_url.empty()) return through_reader(web, url, screenshot, cancel);
  if (screenshot) throw WebError("Las capturas necesitan el lector de páginas, que no está en marcha.");
  const HttpResponse response = http_send(guarded_get(web.policy, url, kMaxPageBytes, &cancel));
  require_success(response);
  PageText page;
  page.url = response.final_url.empty() ? url : response.final_url;
  const bool html = response.content_type.empty() || response.content_type.find("html") != std::string::npos;
  if (html) {
    page.title = html_title(response.body);
    page.text = html_to_text(response.body);
  } else if (response.content_type.rfind("text/", 0) == 0 || response.content_type.find("json") != std::string::npos) {
    page.text = response.body;
  } else {
    throw WebError("La dirección no es una página de texto (" + response.content_type + ").");
  }
  return page;
}

std::vector<SearchHit> search_web(const WebSettings& web, const std::string& query, const std::atomic<bool>& cancel) {
  if (!web.search) throw WebError("La búsqueda web no está configurada.");
  HttpRequest request = search_request(*web.search, query, kMaxSearchHits);
  request.cancel = &cancel;
  const HttpResponse response = http_send(request);
  if (response.failure == HttpResponse::Failure::Cancelled) throw WebError("Cancelado.");
  if (response.failure != HttpResponse::Failure::None) throw WebError("El buscador no respondió: " + response.error);
  if (!response.ok()) throw WebError("El buscador respondió con el código " + std::to_string(response.status) + ".");
  auto hits = parse_search_reply(web.search->protocol, response.body, kMaxSearchHits);
  if (!hits) throw WebError("El buscador respondió algo que no es su JSON de resultados.");
  return std::move(*hits);
}

std::string sniff_image_type(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return "image/jpeg";
  if (bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a")) return "image/gif";
  return {};
}

FetchedImage fetch_image(const FetchPolicy& policy, const std::string& url) {
  static const std::atomic<bool> kNever{false};
  if (!is_http_url(url)) throw WebError("La dirección de la imagen debe empezar por http:// o https://.");
  const HttpResponse response = http_send(guarded_get(policy, url, kMaxImageBytes, &kNever));
  require_success(response);
  FetchedImage image{response.body, sniff_image_type(response.body)};
  if (image.content_type.empty()) throw WebError("La dirección no devolvió una imagen PNG, JPEG o GIF.");
  return image;
}

}  // namespace quillory::backend
