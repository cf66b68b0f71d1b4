#pragma once
// Regular expressions for find and replace: UTF-8 patterns with Unicode classes and case
// folding ("(?i)"), interpreted (no JIT) so natively and in WebAssembly they behave the
// same. Match and depth limits stop a pattern that would backtrack without end; hitting
// one fails the search instead of hanging the page.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace docx::edit {

struct RegexMatch {
  std::size_t begin = 0;  // byte range in the subject
  std::size_t end = 0;
  std::string replacement;  // expanded or literal, as the search asked
};

class Regex {
 public:
  // Fails with the library's message ("missing closing parenthesis at offset 3").
  static Result<Regex> compile(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // Every match left to right without overlap, empty ones included. With `expand`, "$1",
  // "${name}" and "$$" in the replacement are expanded per match; otherwise it is copied.
  Result<std::vector<RegexMatch>> find_all(std::string_view subject, std::string_view replacement,
                                           bool expand) const;

 private:
  struct Compiled;
  explicit Regex(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> compiled_;
};

// The text with every ASCII punctuation character escaped, so it matches itself.
std::string escape_regex(std::string_view text);

// Backtracking steps one match attempt may take, and its nesting depth. A pattern may
// lower these with (*LIMIT_…) but never raise them.
inline constexpr unsigned kRegexMatchLimit = 1'000'000;
inline constexpr unsigned kRegexDepthLimit = 10'000;
// Backtracking memory of one match, in KiB: far below the WebAssembly heap.
inline constexpr unsigned kRegexHeapLimitKiB = 65'536;

}  // namespace docx::edit
