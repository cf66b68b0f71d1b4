/*
 * Tests the composed message as text: headers_of unfolds the header lines, decode turns encoded
 * words back, and the results are compared with what went in. Address checks and Message-IDs are
 * tested on their own. The composing tests pass the clock's epoch as the date and a fixed
 * boundary, so their output does not depend on when they run.
 */
#include "mail/mime_message.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace quillory::backend {
namespace {

std::string decode(const std::string& b64) {
  std::string out(b64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here: "YQ==" decodes
  // to 3 bytes, pad is 2 and "a" remains. For a single "=" the comparison's true becomes 1.
  std::size_t pad = b64.size() >= 2 && b64.substr(b64.size() - 2) == "==" ? 2 : (!b64.empty() && b64.back() == '=');
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

// Header lines (unfolded) of a composed message.
std::vector<std::string> headers_of(const std::string& mime) {
  std::vector<std::string> lines;
  const std::string head = mime.substr(0, mime.find("\r\n\r\n"));
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(at, end - at);
    if (!lines.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // The leading blank stays, so two encoded words remain apart in the joined line.
      lines.back() += line;
    } else {
      lines.push_back(line);
    }
    at = end + 2;
  }
  return lines;
}

TEST(MailAddress, AcceptsPlainMailboxesOnly) {
  struct Case {
    const char* address;
    bool ok;
  } cases[] = {{"ana@example.com", true},        {"a.b+c@sub.example.co", true}, {"", false},
               {"@example.com", false},          {"ana@", false},                 {"ana@@example.com", false},
               {"ana@example.com\r\nBcc: x@y", false}, {"Ana <ana@example.com>", false}, {"ana @example.com", false},
               {"ana@example..com", false},      {"ana@.example.com", false},     {"a,b@example.com", false}};
  for (const auto& c : cases) EXPECT_EQ(is_mail_address(c.address), c.ok) << c.address;
}

TEST(MimeMessage, UserTextCannotAddHeaders) {
  MailMessage m;
  m.from_name = "Ana \"la\" Pérez";
  m.from_email = "ana@example.com";
  m.to = {"b@example.com"};
  m.subject = "Hola\r\nBcc: intruso@example.com";
  m.body = "Línea 1\r\n.\r\nBcc: otro@example.com\n";
  const std::string mime = compose_mime(m, "<id@example.com>", {}, "=_b");
  for (const std::string& header : headers_of(mime)) {
    // rfind with position 0 is a prefix test: 0 means the header starts with "Bcc:". The same text
    // inside another header's value is no failure.
    EXPECT_NE(header.rfind("Bcc:", 0), 0u) << header;
  }
  // Every body line is base64, so a lone "." never ends the DATA phase early.
  EXPECT_EQ(mime.find("\r\n.\r\n"), std::string::npos);
}

TEST(MimeMessage, Utf8SubjectAndNamesSurviveTheRoundTrip) {
  MailMessage m;
  m.from_email = "ana@example.com";
  m.to = {"b@example.com", "c@example.com"};
  m.cc = {"d@example.com"};
  // The dash takes bytes 43 to 45, so a cut at 45 would split it: encoded_words steps back to 43
  // and makes words of 43 and 29 bytes.
  m.subject = std::string(30, 'x') + "ñandú año — contrato de arrendamiento";
  m.body = "Adjunto el contrato.";
  // The length is passed because the literal would otherwise end at the NUL: 8 + 1 + 7 = 16 bytes.
  // Their base64 is 24 characters, less than a line of 76, so the search below finds it in one
  // piece.
  m.attachments = {{"contrato año.pdf", "application/pdf", std::string("%PDF-1.7\0binario", 16)}};
  const std::string mime = compose_mime(m, "<id@example.com>", {}, "=_b");

  std::string subject;
  for (const auto& header : headers_of(mime)) {
    if (header.rfind("Subject: ", 0) != 0) continue;
    // Concatenate the decoded words.
    for (std::size_t at = header.find("=?UTF-8?B?"); at != std::string::npos; at = header.find("=?UTF-8?B?", at + 1)) {
      // 10 is the length of "=?UTF-8?B?". Base64 has no "?", so the next "?=" closes this word.
      const std::size_t start = at + 10;
      subject += decode(header.substr(start, header.find("?=", start) - start));
    }
  }
  EXPECT_EQ(subject, m.subject);
  EXPECT_NE(mime.find("To: b@example.com,\r\n c@example.com\r\n"), std::string::npos);
  EXPECT_NE(mime.find("Cc: d@example.com\r\n"), std::string::npos);
  EXPECT_NE(mime.find("filename*=UTF-8''contrato%20a%C3%B1o.pdf"), std::string::npos);
  EXPECT_NE(mime.find(base64_encode(std::string("%PDF-1.7\0binario", 16))), std::string::npos);
  EXPECT_NE(mime.find("--=_b--\r\n"), std::string::npos);
  for (std::size_t at = 0, end; (end = mime.find("\r\n", at)) != std::string::npos; at = end + 2) {
    // RFC 5322 allows 998 characters in a line, the CRLF not counted.
    EXPECT_LE(end - at, 998u);
  }
}

TEST(MimeMessage, MessageIdUsesTheSendersDomain) {
  const std::string id = new_message_id("ana@example.com");
  EXPECT_EQ(id.front(), '<');
  EXPECT_NE(id.find("@example.com>"), std::string::npos);
  EXPECT_NE(id, new_message_id("ana@example.com"));
}

}  // namespace
}  // namespace quillory::backend
