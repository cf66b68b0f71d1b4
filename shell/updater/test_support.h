#pragma once
// Test helpers: scratch folders, child programs, and minisign keys made at test time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shell::updater::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program to its end with its output discarded; returns its exit status.
int run_program(const std::vector<std::string>& argv);

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

// A fresh minisign key pair made with the minisign program.
class TestSigner {
 public:
  TestSigner();
  // Base64 of the public-key file, as the deployment setting holds it.
  const std::string& public_key_setting() const { return public_key_setting_; }
  // The .minisig text for `data` with the given trusted comment.
  std::string sign(const std::vector<std::uint8_t>& data, const std::string& trusted_comment,
                   bool legacy_format = false) const;

 private:
  ScratchDir dir_;
  std::string public_key_setting_;
};

std::vector<std::uint8_t> bytes_of(const std::string& text);
std::string base64(const std::string& text);
std::string unbase64(const std::string& text);

}  // namespace shell::updater::testing
