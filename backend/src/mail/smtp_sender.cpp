/*
 * Hands one composed message to an SMTP server through a libcurl easy handle made for that call.
 * smtp_send sets up connection, login, envelope and upload, then blocks in curl_easy_perform while
 * read_upload feeds the message out piece by piece. A failed transfer goes through classify, which
 * weighs libcurl's code and the server's last reply.
 */
#include "mail/smtp_sender.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quillory::backend {
namespace {

struct Upload {
  const std::string& data;
  std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t room = size * count;
  // At the end of the data n is 0, which libcurl takes as the end of the upload. offset never
  // passes the size, so the subtraction cannot wrap.
  const std::size_t n = std::min(room, upload->data.size() - upload->offset);
  std::memcpy(buffer, upload->data.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

SmtpFailure classify(CURLcode code, long response) {
  // The reply code counts in the default branch alone: a timeout after a 535 is still Unreachable.
  switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
      return SmtpFailure::Auth;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return SmtpFailure::Unreachable;
    default:
      // 535 and friends can also arrive as a generic failure.
      return response == 535 || response == 534 || response == 530 ? SmtpFailure::Auth : SmtpFailure::Rejected;
  }
}

std::string bracketed(const std::string& address) { return "<" + address + ">"; }

}  // namespace

SmtpOutcome smtp_send(const SmtpSettings& settings, const std::string& password, const SmtpEnvelope& envelope,
                      const std::string& ca_file) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {SmtpFailure::Unreachable, "libcurl no se pudo iniciar"};
  CURL* e = curl.get();
  const bool implicit_tls = settings.security == "tls";
  // With smtps TLS starts at once. With smtp the connection opens in plain text, and
  // CURLUSESSL_ALL below makes the transfer fail unless the upgrade by STARTTLS succeeds.
  const std::string url = std::string(implicit_tls ? "smtps://" : "smtp://") + settings.host + ":" +
                          std::to_string(settings.port);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_USERNAME, settings.username.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  // This limit covers the whole exchange, the 15 seconds for connecting included.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 120000L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  const std::string from = bracketed(envelope.from);
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
  curl_slist* recipients = nullptr;
  // curl_slist_append copies the text, so the temporary may go. libcurl does not copy the list
  // itself, so recipient_list has to hold it until the transfer ends.
  for (const auto& to : envelope.recipients) recipients = curl_slist_append(recipients, bracketed(to).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipient_list(recipients, curl_slist_free_all);
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients);
  Upload upload{envelope.data};
  curl_easy_setopt(e, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(e, CURLOPT_READDATA, &upload);
  curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(envelope.data.size()));
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = curl_easy_perform(e);
  if (code == CURLE_OK) return {};
  long response = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response);
  // libcurl may leave the buffer empty; the general text for the code is used then.
  return {classify(code, response), error[0] ? error : curl_easy_strerror(code)};
}

}  // namespace quillory::backend
