/*
 * Turns a MailMessage into the text of one MIME message and holds the address checks that go with
 * it. compose_mime writes the headers, a blank line, then the body and attachments as base64 parts
 * between boundary lines. Header text with bytes outside printable ASCII goes through
 * encoded_words or file_name_parameter; plain text is kept or quoted. The composing helpers keep
 * no state: Message-ID, date and boundary come from the caller.
 */
#include "mail/mime_message.h"

#include <algorithm>
#include <ctime>

#include <openssl/evp.h>

#include "core/random_id.h"

namespace quillory::backend {
namespace {

bool is_plain_header_text(std::string_view text) {
  // With a signed char, UTF-8 bytes are negative and fail the first test; with an unsigned one
  // they fail the second. CR, LF and tab fail too, and empty text counts as plain.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// RFC 2047: "=?UTF-8?B?...?=" words of at most 45 input bytes each, never splitting a
// UTF-8 sequence, joined by folding whitespace.
std::string encoded_words(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    // 45 bytes become 60 base64 characters, 72 with the wrapper, under RFC 2047's limit of 75. If
    // byte 45 is a continuation byte the cut moves back: after 44 ASCII letters a two-byte é would
    // straddle it, so the word ends at 44 and é opens the next.
    std::size_t end = std::min(text.size(), at + 45);
    while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // In invalid input, a run of continuation bytes can bring end back to at; without this the
    // loop would never advance.
    if (end == at) end = std::min(text.size(), at + 45);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64_encode(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string header_text(std::string_view text) {
  return is_plain_header_text(text) ? std::string(text) : encoded_words(text);
}

std::string quoted_display_name(std::string_view name) {
  if (!is_plain_header_text(name)) return encoded_words(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string address_list(const std::vector<std::string>& addresses) {
  std::string out;
  for (const auto& address : addresses) {
    if (!out.empty()) out += ",\r\n ";
    out += address;
  }
  return out;
}

std::string base64_lines(std::string_view bytes) {
  const std::string encoded = base64_encode(bytes);
  std::string out;
  // Adds two bytes for each line end: 100 characters make lines of 76 and 24, so 100 + 2 + 2 =
  // 104.
  out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
  for (std::size_t at = 0; at < encoded.size(); at += 76) {
    out.append(encoded, at, 76);
    out += "\r\n";
  }
  return out;
}

// RFC 2231 parameter for non-ASCII file names; quoted-string otherwise.
std::string file_name_parameter(std::string_view name) {
  bool plain = is_plain_header_text(name);
  if (plain) {
    std::string out = "filename=\"";
    for (char c : name) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "filename*=UTF-8''";
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // c is unsigned, so both indexes stay within 0 to 15: the first byte of ñ, 0xC3, is written
      // %C3.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string rfc5322_date(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

}  // namespace

bool is_mail_address(std::string_view address) {
  if (address.empty() || address.size() > 254) return false;
  const auto at = address.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 >= address.size()) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = address.substr(at + 1);
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string_view::npos) return false;
  return std::all_of(address.begin(), address.end(), [](char c) {
    return c > 0x20 && c < 0x7f && c != '"' && c != '<' && c != '>' && c != ',' && c != '(' && c != ')' &&
           c != ';' && c != ':' && c != '\\' && c != '[' && c != ']';
  });
}

// Without an "@", npos + 1 wraps to 0 and the whole input comes back. The view points into the
// caller's text.
std::string_view mail_domain(std::string_view address) { return address.substr(address.find('@') + 1); }

std::string new_message_id(std::string_view from_email) {
  return "<" + random_hex(16) + "@" + std::string(mail_domain(from_email)) + ">";
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a NUL, which falls on the string's own terminator, and returns the
  // length without it.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string compose_mime(const MailMessage& message, const std::string& message_id,
                         std::chrono::system_clock::time_point date, const std::string& boundary) {
  std::string out;
  out += "From: ";
  if (!message.from_name.empty()) out += quoted_display_name(message.from_name) + " ";
  out += "<" + message.from_email + ">\r\n";
  out += "To: " + address_list(message.to) + "\r\n";
  if (!message.cc.empty()) out += "Cc: " + address_list(message.cc) + "\r\n";
  out += "Subject: " + header_text(message.subject) + "\r\n";
  out += "Date: " + rfc5322_date(date) + "\r\n";
  out += "Message-ID: " + message_id + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  // Base64 has no "-", so no line of encoded content can be taken for a boundary line.
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += base64_lines(message.body);
  for (const auto& attachment : message.attachments) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + attachment.content_type + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; " + file_name_parameter(attachment.file_name) + "\r\n\r\n";
    out += base64_lines(attachment.bytes);
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace quillory::backend
