/*
 * Checks key parsing and signature verification against keys and signatures that TestSigner
 * obtains from the minisign program itself, rather than against hand-written samples. The refusal
 * cases are mostly built by altering one part of a valid signature or its data, so that a
 * particular check has to catch each of them. Refusals must also leave an error text.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace shell::updater {
namespace {

using testing::base64;
using testing::bytes_of;
using testing::TestSigner;

// Both signers are made once for the suite, because each construction runs minisign to generate a
// key pair. The tests share them and clean-up happens after the last one.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = new TestSigner();
    other_signer_ = new TestSigner();
  }
  static void TearDownTestSuite() {
    delete signer_;
    delete other_signer_;
  }
  // ASSERT_TRUE needs a function returning void, so a parse failure is recorded with EXPECT_TRUE
  // and a default key is returned to let the caller go on.
  static MinisignPublicKey key_of(const TestSigner& signer) {
    std::string error;
    auto key = parse_minisign_public_key(signer.public_key_setting(), &error);
    EXPECT_TRUE(key) << error;
    return key.value_or(MinisignPublicKey{});
  }
  static inline TestSigner* signer_ = nullptr;
  static inline TestSigner* other_signer_ = nullptr;
};

TEST_F(Minisign, AcceptsAGoodSignatureInEitherForm) {
  const auto data = bytes_of("#!/bin/sh\necho installer\n");
  const std::string sig = signer_->sign(data, "timestamp:1 version:0.3.0");
  // The second form is the base64 of the whole signature text, which file_text has to unwrap
  // first.
  for (const std::string& form : {sig, base64(sig)}) {
    std::string error;
    const auto comment = verify_minisign(key_of(*signer_), form, data, std::string_view("0.3.0"), &error);
    ASSERT_TRUE(comment) << error;
    EXPECT_EQ(*comment, "timestamp:1 version:0.3.0");
  }
}

TEST_F(Minisign, RefusesEveryTamperedOrMismatchedSignature) {
  const auto data = bytes_of("installer bytes");
  const std::string sig = signer_->sign(data, "version:0.3.0");
  auto flipped = data;
  flipped[3] ^= 0x01;
  std::string edited_comment = sig;
  // Both texts are 13 characters long, so only the comment's content changes. Its case asks for no
  // version, which leaves the global signature as the check that must refuse it.
  edited_comment.replace(edited_comment.find("version:0.3.0"), 13, "version:9.9.9");
  // A valid signature over the same data, so what refuses it is the key id comparison.
  const std::string other_key_sig = other_signer_->sign(data, "version:0.3.0");

  const struct {
    const char* name;
    std::vector<std::uint8_t> data;
    std::string signature;
    MinisignPublicKey key;
    std::optional<std::string_view> version;
  } cases[] = {
      {"flipped byte", flipped, sig, key_of(*signer_), "0.3.0"},
      {"other key id", data, other_key_sig, key_of(*signer_), "0.3.0"},
      {"edited trusted comment", data, edited_comment, key_of(*signer_), std::nullopt},
      {"comment names another version", data, sig, key_of(*signer_), "0.3.1"},
      {"not a signature", data, "hello", key_of(*signer_), std::nullopt},
      {"truncated", data, sig.substr(0, sig.size() / 2), key_of(*signer_), std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(verify_minisign(c.key, c.signature, c.data, c.version, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST_F(Minisign, RefusesTheLegacyUnhashedForm) {
  const auto data = bytes_of("installer bytes");
  const std::string sig = signer_->sign(data, "version:0.3.0", true);
  std::string error;
  EXPECT_FALSE(verify_minisign(key_of(*signer_), sig, data, std::nullopt, &error));
  // Looking for "prehash" in the reason shows that the format was refused, not the signature or
  // the comment.
  EXPECT_NE(error.find("prehash"), std::string::npos) << error;
}

TEST_F(Minisign, PublicKeyForms) {
  const std::string setting = signer_->public_key_setting();
  std::string error;
  const auto from_setting = parse_minisign_public_key(setting, &error);
  ASSERT_TRUE(from_setting) << error;
  // The file text itself and its bare key line name the same key.
  const std::string file = testing::unbase64(setting);
  const auto from_file = parse_minisign_public_key(file, &error);
  // Cutting after the first newline leaves the key line with its own line ending, which the parser
  // strips.
  const auto from_line = parse_minisign_public_key(file.substr(file.find('\n') + 1), &error);
  ASSERT_TRUE(from_file && from_line);
  EXPECT_EQ(from_file->key, from_setting->key);
  EXPECT_EQ(from_line->key_id, from_setting->key_id);
  for (const char* bad : {"", "not a key", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKeHh4"}) {
    EXPECT_FALSE(parse_minisign_public_key(bad, &error)) << bad;
  }
}

}  // namespace
}  // namespace shell::updater
