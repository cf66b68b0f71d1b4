#pragma once
// Document-wide replacement: a search (text or regular expression) or a list of variable
// values replaced in every text of the WordprocessingML parts, one pass over each part's
// XML. Run boundaries do not split texts; tabs, breaks, fields and paragraph or cell ends do.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "edit/regex.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

struct Replacer {
  Regex regex;
  std::string replacement;
  bool expand = false;  // "$1" references in regular-expression mode
};

struct ReplaceOutcome {
  std::uint64_t occurrences = 0;
  std::vector<std::string> affected_parts;
};

// Runs the replacers over every "word/…xml" part in byte order and writes the parts that
// matched. Matches inside a compatibility fallback (the second copy Word keeps of a text
// box) are replaced but not counted, so one visible text counts once.
Result<ReplaceOutcome> replace_in_all_parts(Package& package, const std::vector<Replacer>& replacers);

// The two replacement calls; each is one undo step, and a failure leaves the package as
// it was. Both give the ReplaceResult JSON.
Result<std::string> find_and_replace(Package& package, std::string_view search, std::string_view replacement,
                                     bool match_case, bool regular_expression);
Result<std::string> batch_replace(Package& package, std::string_view pairs_json);

}  // namespace docx::edit
