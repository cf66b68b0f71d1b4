#pragma once
// An SMTP server on loopback for tests: implicit TLS or STARTTLS with a self-signed
// certificate made at start (its PEM file serves as the client's trust store), AUTH
// PLAIN against one user and password, and every accepted message recorded.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillory::backend::testing {

struct ReceivedMail {
  std::string from;
  std::vector<std::string> recipients;
  std::string data;
};

class SmtpStandIn {
 public:
  enum class Mode { ImplicitTls, StartTls };
  SmtpStandIn(Mode mode, std::string user, std::string password, const std::filesystem::path& dir);
  ~SmtpStandIn();
  SmtpStandIn(const SmtpStandIn&) = delete;
  SmtpStandIn& operator=(const SmtpStandIn&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& certificate_file() const { return certificate_file_; }
  std::vector<ReceivedMail> received();
  int failed_logins() const { return failed_logins_; }

 private:
  struct Tls;
  void serve();
  void session(int fd);

  Mode mode_;
  std::string user_;
  std::string password_;
  std::filesystem::path certificate_file_;
  std::unique_ptr<Tls> tls_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> failed_logins_{0};
  std::mutex mutex_;
  std::vector<ReceivedMail> received_;
  std::thread thread_;
};

}  // namespace quillory::backend::testing
