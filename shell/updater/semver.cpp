/*
 * Parses semantic versions strictly and orders them. Parsing cuts the text from the right, build
 * metadata first, then the pre-release, and leaves three numbers for the core. Ordering is
 * layered: compare_total starts from compare_precedence and looks at build metadata only on a tie,
 * and both use the same identifier comparison with a different rule for leading zeros. The minimum
 * check uses the total order, so build metadata can decide it.
 */
#include "semver.h"

#include <algorithm>

#include "utf8.h"

namespace shell::updater {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Refuses leading zeros ("01") but takes a lone "0", and returns nullopt on overflow instead of
// wrapping.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value * 10 + digit cannot overflow. With value
    // 1844674407370955161, a digit 5 just fits as UINT64_MAX, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and empty text gives one empty part. The
// parser relies on this to reject stray dots.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Digits compare by value (longer without leading zeros is larger), digits sort below
// letters, the rest compare as ASCII.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b, bool leading_zeros_tiebreak) {
  const bool a_num = is_digits(a);
  const bool b_num = is_digits(b);
  if (a_num && b_num) {
    // Comparing stripped lengths first gives numeric order without converting, so identifiers of
    // any length work: "2" is below "10" because 1 < 2. All zeros strip to nothing and compare
    // equal.
    const auto strip = [](std::string_view s) {
      const auto first = s.find_first_not_of('0');
      return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    const auto sa = strip(a);
    const auto sb = strip(b);
    if (auto c = sa.size() <=> sb.size(); c != 0) return c;
    if (auto c = sa.compare(sb) <=> 0; c != 0) return c;
    // With the tiebreak "01" is above "1", because its text is longer; without it they are equal.
    return leading_zeros_tiebreak ? a.size() <=> b.size() : std::strong_ordering::equal;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                         bool leading_zeros_tiebreak) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a[i], b[i], leading_zeros_tiebreak); c != 0) return c;
  }
  // When the shared identifiers match, the shorter list is lower: alpha is below alpha.1, and an
  // empty list is below any other.
  return a.size() <=> b.size();
}

}  // namespace

std::optional<Semver> Semver::parse(std::string_view text) {
  Semver version;
  // The plus is cut before the dash is searched, since build metadata may contain dashes:
  // "1.0.0+a-b" has no pre-release.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(id)) return std::nullopt;
      version.build.emplace_back(id);
    }
    text = text.substr(0, plus);
  }
  // The first dash ends the core and later ones belong to identifiers, so "1.0.0-x-y" has the
  // pre-release "x-y".
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(id) || (is_digits(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      version.pre_release.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const Semver& a, const Semver& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release sorts below the release itself.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return compare_identifiers(a.pre_release, b.pre_release, false);
}

std::strong_ordering compare_total(const Semver& a, const Semver& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  return compare_identifiers(a.build, b.build, true);
}

bool is_below_minimum(const Semver& current, std::optional<std::string_view> minimum) {
  if (!minimum) return false;
  std::string_view text = trim_unicode_space(*minimum);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  const auto parsed = Semver::parse(text);
  // An unreadable minimum yields false, so it never marks the current version as too old.
  return parsed && compare_total(current, *parsed) < 0;
}

}  // namespace shell::updater
