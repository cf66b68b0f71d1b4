#include "test_support/smtp_stand_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace quillory::backend::testing {

struct SmtpStandIn::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

namespace {

// A self-signed certificate for 127.0.0.1 and localhost.
void make_certificate(SSL_CTX* context, const std::filesystem::path& pem_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(pem_file.c_str(), "w");
  if (!out) throw std::runtime_error("cannot write the test certificate");
  PEM_write_X509(out, cert);
  std::fclose(out);
  SSL_CTX_use_certificate(context, cert);
  SSL_CTX_use_PrivateKey(context, key);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// One line-oriented connection, plain until TLS starts.
class Connection {
 public:
  Connection(int fd, SSL_CTX* context) : fd_(fd), context_(context) {}
  ~Connection() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::close(fd_);
  }
  bool start_tls() {
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    return SSL_accept(ssl_) == 1;
  }
  bool tls() const { return ssl_ != nullptr; }
  void write(const std::string& text) {
    if (ssl_) {
      SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
    } else {
      (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }
  }
  // A line without its CRLF; false at the end of the connection.
  bool read_line(std::string& line) {
    for (;;) {
      const auto end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      char chunk[4096];
      long n = 0;
      if (ssl_) {
        n = SSL_read(ssl_, chunk, sizeof chunk);
      } else {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        n = ::recv(fd_, chunk, sizeof chunk, 0);
      }
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  SSL_CTX* context_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
};

std::string decode_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

std::string between_angles(const std::string& line) {
  const auto open = line.find('<');
  const auto close = line.rfind('>');
  return open == std::string::npos || close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

}  // namespace

SmtpStandIn::SmtpStandIn(Mode mode, std::string user, std::string password, const std::filesystem::path& dir)
    : mode_(mode), user_(std::move(user)), password_(std::move(password)), tls_(std::make_unique<Tls>()) {
  tls_->context = SSL_CTX_new(TLS_server_method());
  certificate_file_ = dir / "smtp-stand-in.pem";
  make_certificate(tls_->context, certificate_file_);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 8) != 0) {
    throw std::runtime_error("stand-in SMTP server cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

SmtpStandIn::~SmtpStandIn() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  thread_.join();
}

std::vector<ReceivedMail> SmtpStandIn::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void SmtpStandIn::serve() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    session(fd);
  }
}

void SmtpStandIn::session(int fd) {
  Connection c(fd, tls_->context);
  if (mode_ == Mode::ImplicitTls && !c.start_tls()) return;
  c.write("220 stand-in ESMTP\r\n");
  bool authenticated = false;
  ReceivedMail mail;
  std::string line;
  while (c.read_line(line)) {
    const std::string verb = line.substr(0, line.find(' '));
    if (verb == "EHLO" || verb == "HELO") {
      std::string reply = "250-stand-in\r\n250-AUTH PLAIN\r\n";
      if (mode_ == Mode::StartTls && !c.tls()) reply += "250-STARTTLS\r\n";
      c.write(reply + "250 8BITMIME\r\n");
    } else if (verb == "STARTTLS" && mode_ == Mode::StartTls && !c.tls()) {
      c.write("220 ready\r\n");
      if (!c.start_tls()) return;
    } else if (verb == "AUTH") {
      if (!c.tls()) {
        c.write("538 encryption required\r\n");
        continue;
      }
      std::string payload = line.size() > 11 ? line.substr(11) : std::string();
      if (payload.empty()) {
        c.write("334 \r\n");
        if (!c.read_line(payload)) return;
      }
      const std::string expected = std::string(1, '\0') + user_ + std::string(1, '\0') + password_;
      if (decode_base64(payload) == expected) {
        authenticated = true;
        c.write("235 ok\r\n");
      } else {
        ++failed_logins_;
        c.write("535 bad credentials\r\n");
      }
    } else if (verb == "MAIL") {
      if (!authenticated) {
        c.write("530 authentication required\r\n");
        continue;
      }
      mail = {};
      mail.from = between_angles(line);
      c.write("250 ok\r\n");
    } else if (verb == "RCPT") {
      mail.recipients.push_back(between_angles(line));
      c.write("250 ok\r\n");
    } else if (verb == "DATA") {
      c.write("354 go on\r\n");
      while (c.read_line(line) && line != ".") {
        mail.data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
      }
      {
        std::lock_guard lock(mutex_);
        received_.push_back(mail);
      }
      c.write("250 queued\r\n");
    } else if (verb == "QUIT") {
      c.write("221 bye\r\n");
      return;
    } else {
      c.write("250 ok\r\n");
    }
  }
}

}  // namespace quillory::backend::testing
