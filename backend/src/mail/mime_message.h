#pragma once
// An outgoing message as RFC 5322/MIME text: UTF-8 headers as encoded words, the body
// and attachments in base64, so nothing the user typed can add or split a header.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::backend {

struct MailAttachment {
  std::string file_name;
  std::string content_type;
  std::string bytes;
};

struct MailMessage {
  std::string from_name;
  std::string from_email;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::string body;  // plain text
  std::vector<MailAttachment> attachments;
};

// A plain mailbox (local@domain): printable ASCII, one "@", no blanks, quotes, angle
// brackets, commas or line breaks. Internationalised addresses are not accepted.
bool is_mail_address(std::string_view address);

// The domain part of a valid address.
std::string_view mail_domain(std::string_view address);

// "<random@domain>" for the Message-ID header.
std::string new_message_id(std::string_view from_email);

std::string base64_encode(std::string_view bytes);

// The whole message, CRLF line ends, with the given Message-ID and Date.
std::string compose_mime(const MailMessage& message, const std::string& message_id,
                         std::chrono::system_clock::time_point date, const std::string& boundary);

}  // namespace quillory::backend
