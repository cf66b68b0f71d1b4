/*
 * Wraps PCRE2 for searching and replacing in UTF-8 text. Regex::compile turns a pattern into a
 * compiled object that the Regex owns, and find_all runs it over a subject and returns the matches
 * in order, each with its byte range and replacement text. The subject itself is not changed.
 * escape_regex makes literal text usable as a pattern. Library failures come back as error results
 * carrying PCRE2's own message.
 */
#include "edit/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <cctype>

namespace docx::edit {
namespace {

std::string library_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  // A negative length means the library has no complete text for the code, so the number is shown
  // instead.
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// A UTF-8 code point's length from its lead byte (the subject is valid UTF-8 here).
std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The leading bits give the length: 0x41 is one byte, 0xC3 two, 0xE2 three and 0xF0 four.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  return std::min(length, text.size() - at);
}

}  // namespace

// Frees the compiled pattern with its owner. Defined here, so the move operations and destructor
// below must also be here, where unique_ptr can see the complete type.
struct Regex::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

Regex::Regex(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern) {
  int code = 0;
  PCRE2_SIZE at = 0;
  // The length is passed, so the pattern needs no terminating zero. Matching goes by code points
  // with Unicode classes, and \C is refused because it could split a character.
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C, &code, &at, nullptr);
  if (compiled == nullptr) return make_error(library_message(code) + " at offset " + std::to_string(at));
  auto holder = std::make_unique<Compiled>();
  holder->code = compiled;
  return Regex(std::move(holder));
}

Result<std::vector<RegexMatch>> Regex::find_all(std::string_view subject, std::string_view replacement,
                                                bool expand) const {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
  if (!data || !context) return make_error("out of memory");
  // These limits make a pattern that backtracks too much end with a negative code, returned below
  // as an error, instead of running on.
  pcre2_set_match_limit(context.get(), kRegexMatchLimit);
  pcre2_set_depth_limit(context.get(), kRegexDepthLimit);
  pcre2_set_heap_limit(context.get(), kRegexHeapLimitKiB);

  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::vector<RegexMatch> matches;
  std::size_t start = 0;
  std::uint32_t options = 0;
  // The end itself is a valid start, for empty matches there. With "x*" on "ax" the matches are
  // 0–0, 1–2 and 2–2: after the empty one at 0 the retry fails, and the search steps to 1.
  while (start <= subject.size()) {
    const int rc = pcre2_match(compiled_->code, text, subject.size(), start, options, data.get(), context.get());
    if (rc == PCRE2_ERROR_NOMATCH) {
      // Without the retry options this means nothing more matches in the rest of the subject.
      if (options == 0) break;
      // No non-empty match where the empty one was: step one character and search on.
      options = 0;
      if (start >= subject.size()) break;
      start += utf8_length_at(subject, start);
      continue;
    }
    if (rc < 0) return make_error(library_message(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    RegexMatch match{ovector[0], ovector[1], std::string(replacement)};
    if (expand) {
      std::string out(replacement.size() + 64, '\0');
      PCRE2_SIZE length = out.size();
      // Reuses the match already found and returns only its replacement, not the whole subject.
      // Groups that are unknown or did not take part give empty text.
      const std::uint32_t substitute = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                                       PCRE2_SUBSTITUTE_UNKNOWN_UNSET | PCRE2_SUBSTITUTE_UNSET_EMPTY |
                                       PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
      const auto run = [&] {
        return pcre2_substitute(compiled_->code, text, subject.size(), start, substitute, data.get(), context.get(),
                                reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                                reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
      };
      int done = run();
      // When the buffer is too small, the overflow option makes the library put the needed length
      // in length, so the second run fits.
      if (done == PCRE2_ERROR_NOMEMORY) {
        out.assign(length, '\0');
        done = run();
      }
      if (done < 0) return make_error("invalid replacement: " + library_message(done));
      out.resize(length);
      match.replacement = std::move(out);
    }
    matches.push_back(std::move(match));
    start = ovector[1];
    // After an empty match, look for a non-empty one at the same place first.
    options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  return matches;
}

std::string escape_regex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A backslash before ASCII punctuation always means the character itself, so "a.b" becomes
    // "a\.b". Bytes from 0x80 up are copied as they are, which keeps multi-byte characters whole.
    if (byte < 0x80 && std::ispunct(byte)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace docx::edit
