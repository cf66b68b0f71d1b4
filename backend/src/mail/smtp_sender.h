#pragma once
// Sends one message over SMTP with libcurl: implicit TLS or STARTTLS (never plain text),
// the server's certificate checked, and failures sorted into what the user can mend.
#include <string>
#include <vector>

#include "mail/smtp_settings.h"

namespace quillory::backend {

enum class SmtpFailure { None, Auth, Unreachable, Rejected };

struct SmtpOutcome {
  SmtpFailure failure = SmtpFailure::None;
  std::string detail;  // libcurl's text; never holds the password
};

struct SmtpEnvelope {
  std::string from;
  std::vector<std::string> recipients;
  std::string data;  // the composed message, CRLF line ends
};

// `ca_file`, when not empty, replaces the system's trust store (tests).
SmtpOutcome smtp_send(const SmtpSettings& settings, const std::string& password, const SmtpEnvelope& envelope,
                      const std::string& ca_file = {});

}  // namespace quillory::backend
