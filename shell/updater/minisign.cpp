/*
 * Parses minisign public keys and checks signatures against them with libsodium. Both entry points
 * reduce whole-file input to plain text through file_text, split it with lines_of, and decode the
 * payload lines with base64_decode before enforcing their exact lengths. Verification runs in a
 * fixed order: format, key id, signature over the file hash, signature over the trusted comment,
 * and last the version field. The comment is therefore matched and returned only after its own
 * signature has checked out.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace shell::updater {
namespace {

constexpr std::size_t kMaxSignatureText = 8192;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The local static runs sodium_init once, even when first calls race. A result of 1 means it was
// already initialised, hence the >= 0.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, std::size_t max_bytes) {
  if (text.empty()) return std::nullopt;
  std::vector<std::uint8_t> out(max_bytes);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and can still succeed,
  // so comparing `end` with the end of the text is what rejects trailing junk. CR and LF are
  // skipped, and output beyond max_bytes is a failure.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto at = text.find('\n');
    auto line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A minisign file given as its own text or as the base64 of that text.
std::optional<std::string> file_text(std::string_view text) {
  if (starts_with(text, kUntrusted)) return std::string(text);
  // Decoded base64 is never longer than its text, so text.size() is always enough room.
  auto decoded = base64_decode(text, text.size());
  if (!decoded) return std::nullopt;
  std::string as_text(decoded->begin(), decoded->end());
  if (!starts_with(as_text, kUntrusted)) return std::nullopt;
  return as_text;
}

// Compares whole fields separated by spaces or tabs, so 0.3.0 does not match "version:0.3.0-rc.1".
// In "timestamp:1 version:0.3.0" the first field ends at 11, and the second, starting at 12,
// matches.
bool has_version_field(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  std::size_t at = 0;
  while (at <= comment.size()) {
    const auto end = comment.find_first_of(" \t", at);
    if (comment.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at) == wanted) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text, std::string* error) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::string key_line(text);
  if (auto file = file_text(text)) {
    const auto lines = lines_of(*file);
    key_line = lines.size() >= 2 ? std::string(lines[1]) : std::string();
  }
  const auto raw = base64_decode(key_line, 64);
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
  // used below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    *error = "la clave pública de actualizaciones no es una clave minisign válida";
    return std::nullopt;
  }
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(raw->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::optional<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                           std::span<const std::uint8_t> data,
                                           std::optional<std::string_view> required_version, std::string* error) {
  const auto fail = [&](const char* reason) -> std::optional<std::string> {
    *error = std::string("firma no válida: ") + reason;
    return std::nullopt;
  };
  if (!sodium_ready()) return fail("no se pudo iniciar la biblioteca criptográfica");
  if (signature.size() > kMaxSignatureText) return fail("la firma es demasiado larga");
  const auto text = file_text(signature);
  if (!text) return fail("no es una firma minisign");
  const auto lines = lines_of(*text);
  if (lines.size() < 4 || !starts_with(lines[2], kTrusted)) return fail("no es una firma minisign");

  const auto sig = base64_decode(lines[1], 128);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature, so the signature starts at
  // offset 10.
  if (!sig || sig->size() != 74) return fail("la firma está dañada");
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') return fail("formato sin prehash no admitido");
  if ((*sig)[0] != 'E' || (*sig)[1] != 'D') return fail("algoritmo desconocido");
  // The id is only a label that allows a clearer error; the proof is the signature check over the
  // hash.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
    return fail("firmada con otra clave");
  }
  const std::uint8_t* file_signature = sig->data() + 10;

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  crypto_generichash_update(&state, data.data(), data.size());
  crypto_generichash_final(&state, hash.data(), hash.size());
  if (crypto_sign_verify_detached(file_signature, hash.data(), hash.size(), key.key.data()) != 0) {
    return fail("el archivo no coincide con la firma");
  }

  const std::string_view trusted_comment = lines[2].substr(kTrusted.size());
  const auto global = base64_decode(lines[3], 128);
  if (!global || global->size() != crypto_sign_BYTES) return fail("la firma está dañada");
  // The global signature covers the 64 signature bytes followed by the comment, so a comment
  // cannot be carried over to another file's signature.
  std::vector<std::uint8_t> signed_comment(file_signature, file_signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0) {
    return fail("el comentario de confianza fue alterado");
  }
  if (required_version && !has_version_field(trusted_comment, *required_version)) {
    return fail("la firma no nombra la versión publicada");
  }
  return std::string(trusted_comment);
}

}  // namespace shell::updater
