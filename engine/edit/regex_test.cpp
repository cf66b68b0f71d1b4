/*
 * Runs Regex against tables of patterns and subjects, checking match ranges, replacement text and
 * error messages. Each test compiles a pattern first and searches only once the compile has
 * succeeded. Failures are checked through message text, so the wording of those messages is part
 * of what the tests hold fixed.
 */
#include "edit/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docx::edit {
namespace {

// matched and replaced run in parallel: entry i of each describes match i, so both need one entry
// per expected match, empty strings included.
struct FindCase {
  std::string pattern;
  std::string subject;
  std::string replacement;
  bool expand;
  std::vector<std::string> matched;
  std::vector<std::string> replaced;
};

TEST(Regex, FindsMatchesLeftToRightAndExpandsReferences) {
  const std::vector<FindCase> cases = {
      {"a", "banana", "o", false, {"a", "a", "a"}, {"o", "o", "o"}},
      {"(?i)ñ", "Ñandú ñu", "n", false, {"Ñ", "ñ"}, {"n", "n"}},
      {"(?i)straße", "STRASSE Straße", "x", false, {"Straße"}, {"x"}},
      {"\\p{Lu}\\w+", "hola Óscar y Ana", "", false, {"Óscar", "Ana"}, {"", ""}},
      {"(\\w+)@(?<dom>\\w+)", "ana@uno, bo@dos", "$2-${dom}-$1-$$", true,
       {"ana@uno", "bo@dos"}, {"uno-uno-ana-$", "dos-dos-bo-$"}},
      {"(\\w+)", "ab", "$1$1", false, {"ab"}, {"$1$1"}},
      {"(a)|b", "b", "[$1]", true, {"b"}, {"[]"}},
      {"x*", "axx", "-", false, {"", "xx", ""}, {"-", "-", "-"}},
      {"", "añ", "", false, {"", "", ""}, {"", "", ""}},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.subject);
    auto regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex.ok()) << regex.message();
    auto found = regex->find_all(c.subject, c.replacement, c.expand);
    ASSERT_TRUE(found.ok()) << found.message();
    // The counts must agree before the loop, because it indexes matched and replaced by the
    // position of the found match.
    ASSERT_EQ(found->size(), c.matched.size());
    for (std::size_t i = 0; i < found->size(); ++i) {
      const RegexMatch& m = (*found)[i];
      EXPECT_EQ(c.subject.substr(m.begin, m.end - m.begin), c.matched[i]);
      EXPECT_EQ(m.replacement, c.replaced[i]);
    }
  }
}

TEST(Regex, EscapedTextMatchesOnlyItself) {
  auto regex = Regex::compile(escape_regex("a.b (1+1) $5 [x]"));
  ASSERT_TRUE(regex.ok()) << regex.message();
  auto found = regex->find_all("axb (11) a.b (1+1) $5 [x]", "", false);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  // The match starts after "axb (11) ", which is 9 bytes. Without escaping, the dot would accept
  // the x of "axb" and the parentheses would form a group.
  EXPECT_EQ((*found)[0].begin, 9u);
}

TEST(Regex, BadPatternsAndReplacementsFailWithTheLibrarysMessage) {
  EXPECT_FALSE(Regex::compile("a\\Cb").ok());  // \C could split a character
  auto bad = Regex::compile("(abc");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("missing closing parenthesis"), std::string::npos) << bad.message();
  auto regex = Regex::compile("a");
  ASSERT_TRUE(regex.ok());
  auto found = regex->find_all("a", "${", true);
  ASSERT_FALSE(found.ok());
  // rfind with position 0 can only match at the start, so this checks a prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(found.message().rfind("invalid replacement: ", 0), 0u) << found.message();
}

TEST(Regex, HostileBacktrackingStopsAtTheMatchLimit) {
  // The subject has no y or z, so none of the patterns can match, while the run of x can be split
  // in a huge number of ways.
  const std::string subject(30'000, 'x');
  for (const char* pattern : {"(x+x+)+y", "(x+x+)+[yz]", "(?:x|xx)+$z"}) {
    SCOPED_TRACE(pattern);
    auto regex = Regex::compile(pattern);
    ASSERT_TRUE(regex.ok()) << regex.message();
    auto found = regex->find_all(subject, "", false);
    // Either the library proves quickly there is no match, or the limit stops it.
    if (found.ok()) {
      EXPECT_TRUE(found->empty());
    } else {
      EXPECT_NE(found.message().find("limit"), std::string::npos) << found.message();
    }
  }
}

}  // namespace
}  // namespace docx::edit
