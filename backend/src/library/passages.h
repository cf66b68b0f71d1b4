#pragma once
// Texts cut into passages for the search index: each passage keeps the heading it sits
// under (its label) and the number of its first paragraph, so a match can be shown.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillory::backend {

struct SourceParagraph {
  std::string text;
  bool heading = false;
};

struct Passage {
  std::string label;        // the nearest heading above, or empty
  int first_paragraph = 1;  // 1-based among the source's paragraphs
  std::string text;
};

// Blocks separated by blank lines; "#" lines are headings (their marks removed).
std::vector<SourceParagraph> markdown_paragraphs(std::string_view markdown);
// Every line of a plain text file, blank ones included (as empty paragraphs), so that a
// passage's first paragraph is its line number.
std::vector<SourceParagraph> text_lines(std::string_view text);
// The text of each message of a stored conversation, in order.
std::vector<SourceParagraph> conversation_paragraphs(const nlohmann::json& conversation);

// Consecutive paragraphs under one heading, up to about `target` bytes each; a heading
// starts a new passage, and a paragraph longer than the target is cut at word breaks.
std::vector<Passage> make_passages(const std::vector<SourceParagraph>& paragraphs, std::size_t target = 1200);

}  // namespace quillory::backend
