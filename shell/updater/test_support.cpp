/*
 * Gives the updater tests temporary directories, file and base64 helpers, and a signer that drives
 * the minisign program. The signer's constructor generates a key pair in its directory and keeps
 * the public key as base64 text. Each later signing call writes the data there, runs the program
 * on it and reads the signature file back. Set-up failures throw, so a test does not go on with
 * missing keys or signatures.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sodium.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace shell::updater::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Returns the exit code, or -1 when the program could not be spawned or was ended by a signal.
// posix_spawn does not search PATH, so argv[0] must be a path, and argv must not be empty.
int run_program(const std::vector<std::string>& argv) {
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (auto& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened yields an empty string, not an error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string base64(const std::string& text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL, which is dropped here.
  out.resize(out.size() - 1);
  return out;
}

std::string unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // With neither ignored characters nor an end pointer, any foreign character, even a newline,
  // makes decoding fail and so throws.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("not base64");
  }
  out.resize(length);
  return out;
}

TestSigner::TestSigner() {
  const auto pub = dir_.path() / "key.pub";
  const auto sec = dir_.path() / "key.sec";
  // -W makes a key without a password; the program could not ask for one, as its stdin is
  // /dev/null.
  if (run_program({MINISIGN_PROGRAM, "-G", "-W", "-p", pub.string(), "-s", sec.string()}) != 0) {
    throw std::runtime_error("minisign could not make a key");
  }
  public_key_setting_ = base64(read_text(pub));
}

// The payload and signature names are fixed, so each call overwrites the previous files. Calls on
// one signer must not overlap.
std::string TestSigner::sign(const std::vector<std::uint8_t>& data, const std::string& trusted_comment,
                             bool legacy_format) const {
  const auto file = dir_.path() / "payload";
  const auto sig = dir_.path() / "payload.minisig";
  write_text(file, std::string(data.begin(), data.end()));
  std::vector<std::string> argv{MINISIGN_PROGRAM, "-S", "-W", "-s", (dir_.path() / "key.sec").string(), "-m",
                                file.string(), "-x", sig.string(), "-t", trusted_comment};
  if (legacy_format) argv.push_back("-l");
  if (run_program(argv) != 0) {
    throw std::runtime_error("minisign could not sign");
  }
  return read_text(sig);
}

}  // namespace shell::updater::testing
