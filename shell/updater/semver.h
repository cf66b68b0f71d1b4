#pragma once
// Semantic versions: MAJOR.MINOR.PATCH with optional pre-release and build metadata.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::updater {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Strict parse of the full text; nullopt for anything else.
  static std::optional<Semver> parse(std::string_view text);
};

// Semantic-versioning precedence: build metadata is ignored.
std::strong_ordering compare_precedence(const Semver& a, const Semver& b);

// Precedence, then build metadata (none below any; identifiers compared numerically
// when both are digits, digits below letters, otherwise as ASCII), so versions that
// differ only in build metadata are not equal.
std::strong_ordering compare_total(const Semver& a, const Semver& b);

// True when `current` is below the minimum named by `minimum`: the text is trimmed of
// Unicode white space and every leading lower-case "v" is dropped. An absent or
// unreadable minimum is never above anything.
bool is_below_minimum(const Semver& current, std::optional<std::string_view> minimum);

}  // namespace shell::updater
