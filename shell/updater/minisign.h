#pragma once
// Verification of minisign signatures (Ed25519 over the BLAKE2b-512 hash of the file,
// plus a global signature that binds the trusted comment).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the standard base64 text of a whole public-key file (comment line and key
// line), the text of such a file, or the bare key line. Error text on failure.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text, std::string* error);

// Verifies `signature` (the text of a .minisig file, or its standard base64) over
// `data`. Only the prehashed signature form is accepted. When `required_version` is
// given, the trusted comment must carry the field "version:<required_version>".
// Returns the trusted comment, or nullopt with the reason in `error`.
std::optional<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                           std::span<const std::uint8_t> data,
                                           std::optional<std::string_view> required_version, std::string* error);

}  // namespace shell::updater
