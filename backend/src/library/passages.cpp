#include "library/passages.h"

namespace quillory::backend {
namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Cuts before `limit` at the last blank, never inside a UTF-8 sequence.
std::size_t cut_point(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t at = text.rfind(' ', limit);
  if (at == std::string_view::npos || at < limit / 2) {
    at = limit;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  }
  return at == 0 ? limit : at;
}

std::string label_text(const std::string& heading) {
  return heading.substr(0, cut_point(heading, 120));
}

}  // namespace

std::vector<SourceParagraph> markdown_paragraphs(std::string_view markdown) {
  std::vector<SourceParagraph> out;
  std::string block;
  auto flush = [&] {
    std::string text = trimmed(block);
    if (!text.empty()) out.push_back({std::move(text), false});
    block.clear();
  };
  std::size_t at = 0;
  while (at <= markdown.size()) {
    std::size_t end = markdown.find('\n', at);
    if (end == std::string_view::npos) end = markdown.size();
    const std::string line = trimmed(markdown.substr(at, end - at));
    if (line.empty()) {
      flush();
    } else if (line.front() == '#') {
      flush();
      const std::string title = trimmed(std::string_view(line).substr(line.find_first_not_of('#')));
      if (!title.empty()) out.push_back({title, true});
    } else {
      if (!block.empty()) block += ' ';
      block += line;
    }
    at = end + 1;
  }
  flush();
  return out;
}

std::vector<SourceParagraph> text_lines(std::string_view text) {
  std::vector<SourceParagraph> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    out.push_back({trimmed(text.substr(at, end - at)), false});
    at = end + 1;
  }
  return out;
}

std::vector<SourceParagraph> conversation_paragraphs(const nlohmann::json& conversation) {
  std::vector<SourceParagraph> out;
  if (conversation.contains("title") && conversation["title"].is_string()) {
    out.push_back({conversation["title"].get<std::string>(), true});
  }
  const auto messages = conversation.find("messages");
  if (messages == conversation.end() || !messages->is_array()) return out;
  for (const auto& message : *messages) {
    if (!message.is_object()) continue;
    for (const char* key : {"content", "text"}) {
      const auto it = message.find(key);
      if (it != message.end() && it->is_string()) {
        for (auto& p : markdown_paragraphs(it->get<std::string>())) out.push_back({std::move(p.text), false});
        break;
      }
    }
  }
  return out;
}

std::vector<Passage> make_passages(const std::vector<SourceParagraph>& paragraphs, std::size_t target) {
  std::vector<Passage> out;
  std::string label;
  Passage current;
  auto flush = [&] {
    if (!current.text.empty()) out.push_back(std::move(current));
    current = {};
  };
  int number = 0;
  for (const auto& paragraph : paragraphs) {
    ++number;
    if (paragraph.heading) {
      flush();
      label = label_text(paragraph.text);
      continue;
    }
    std::string_view rest = paragraph.text;
    while (!rest.empty()) {
      if (!current.text.empty() && current.text.size() + 1 + rest.size() > target) flush();
      if (current.text.empty()) {
        current.label = label;
        current.first_paragraph = number;
      } else {
        current.text += '\n';
      }
      const std::size_t take = cut_point(rest, target);
      current.text += rest.substr(0, take);
      rest.remove_prefix(take);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (!rest.empty()) flush();
    }
  }
  flush();
  return out;
}

}  // namespace quillory::backend
