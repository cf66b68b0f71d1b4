#include "https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace shell::updater {
namespace {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  const HttpsOptions* options = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  HttpsResponse response;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t announced = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  const std::uint64_t cap = transfer.options->max_body_bytes;
  if ((announced > 0 && static_cast<std::uint64_t>(announced) > cap) || transfer.response.body.size() + length > cap) {
    transfer.too_large = true;
    return 0;
  }
  transfer.response.body.insert(transfer.response.body.end(), data, data + length);
  if (status >= 200 && status < 300 && transfer.on_chunk && *transfer.on_chunk) {
    std::optional<std::uint64_t> total;
    if (announced >= 0) total = static_cast<std::uint64_t>(announced);
    (*transfer.on_chunk)(length, total);
  }
  return length;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::optional<std::string> parse_absolute_url(const std::string& text, std::string* error) {
  ensure_curl_initialised();
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) {
    *error = "sin memoria";
    return std::nullopt;
  }
  if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    *error = curl_url_strerror(rc);
    return std::nullopt;
  }
  char* normalised = nullptr;
  if (const CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &normalised, 0); rc != CURLUE_OK) {
    *error = curl_url_strerror(rc);
    return std::nullopt;
  }
  std::string result(normalised);
  curl_free(normalised);
  return result;
}

bool is_https_url(const std::string& normalised_url) { return normalised_url.rfind("https://", 0) == 0; }

std::optional<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options,
                                       const ChunkCallback& on_chunk, std::string* error) {
  if (!is_https_url(url)) {
    *error = "solo se admiten direcciones https: " + url;
    return std::nullopt;
  }
  ensure_curl_initialised();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    *error = "no se pudo preparar la conexión";
    return std::nullopt;
  }
  Transfer transfer{curl.get(), &options, &on_chunk, {}, false};
  char curl_error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server must not hold the check lock forever.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curl_error);

  const CURLcode rc = curl_easy_perform(c);
  if (transfer.too_large) {
    *error = "la respuesta supera el tamaño máximo de " + std::to_string(options.max_body_bytes) + " bytes";
    return std::nullopt;
  }
  if (rc != CURLE_OK) {
    *error = curl_error[0] ? std::string(curl_error) : std::string(curl_easy_strerror(rc));
    return std::nullopt;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  return std::move(transfer.response);
}

}  // namespace shell::updater
