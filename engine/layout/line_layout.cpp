#include "layout/line_layout.h"

#include <algorithm>
#include <cmath>

#include "layout/code_points.h"

namespace docx::layout {
namespace {

enum class TokenKind { LineBreak, PageBreak, Tab, Space, Word, Picture };

struct Token {
  TokenKind kind = TokenKind::Word;
  std::string text;
  double size = 0.0;
  std::string color;
  std::optional<std::string> family;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // code points
  bool bold = false, italic = false, underline = false;
  std::uint32_t image_index = 0;
  double width = 0.0;
};

bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0x85;
}

void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct ParagraphStyle {
  double size = kDefaultFontSizePx;
  std::string color;
  std::string family_list;
};

class Tokenizer {
 public:
  Tokenizer(const ParagraphInfo& paragraph, const ParagraphStyle& style) : paragraph_(paragraph), style_(style) {
    for (std::uint32_t i = 0; i < paragraph.images.size(); ++i)
      if (!paragraph.images[i].anchored) pictures_.push_back(i);
    std::stable_sort(pictures_.begin(), pictures_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return paragraph.images[a].offset < paragraph.images[b].offset; });
  }

  std::vector<Token> run() {
    tokens_.reserve(paragraph_.text.size() / 4 + paragraph_.images.size() + 2);
    if (paragraph_.runs.empty()) {
      if (!paragraph_.text.empty()) {
        RunInfo whole;
        whole.text = paragraph_.text;
        whole.bold = paragraph_.bold;
        whole.italic = paragraph_.italic;
        add_run(whole);
      }
    } else {
      for (const RunInfo& run : paragraph_.runs) add_run(run);
    }
    flush();
    emit_pictures_before(UINT32_MAX);
    return std::move(tokens_);
  }

 private:
  void add_run(const RunInfo& run) {
    flush();
    current_run_ = &run;
    const std::string_view text = run.text;
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = next_code_point(text, pos);
      emit_pictures_before(offset_ + 1);
      if (c == '\n' || c == '\v' || c == '\r' || c == '\f' || c == '\t') {
        flush();
        Token token = make(c == '\t' ? TokenKind::Tab : c == '\f' ? TokenKind::PageBreak : TokenKind::LineBreak);
        token.text = c == '\t' ? "\t" : "";
        token.length = 1;
        tokens_.push_back(std::move(token));
        ++offset_;
        continue;
      }
      const TokenKind kind = is_white_space(c) ? TokenKind::Space : TokenKind::Word;
      if (!pending_ || pending_->kind != kind) {
        flush();
        pending_ = make(kind);
      }
      append_code_point(pending_->text, kind == TokenKind::Space && (c == 0xA0 || c == 0x2028 || c == 0x2029) ? U' ' : c);
      ++pending_->length;
      ++offset_;
    }
    flush();
  }

  // Pictures anchored before the character at `limit - 1` go in before it.
  void emit_pictures_before(std::uint32_t limit) {
    while (next_picture_ < pictures_.size() && paragraph_.images[pictures_[next_picture_]].offset < limit &&
           paragraph_.images[pictures_[next_picture_]].offset <= offset_) {
      flush();
      Token token = make(TokenKind::Picture);
      token.image_index = pictures_[next_picture_];
      token.width = paragraph_.images[token.image_index].width;
      tokens_.push_back(std::move(token));
      ++next_picture_;
    }
    if (limit == UINT32_MAX) {
      while (next_picture_ < pictures_.size()) {
        Token token = make(TokenKind::Picture);
        token.image_index = pictures_[next_picture_++];
        token.width = paragraph_.images[token.image_index].width;
        tokens_.push_back(std::move(token));
      }
    }
  }

  Token make(TokenKind kind) const {
    Token token;
    token.kind = kind;
    token.offset = offset_;
    token.size = style_.size;
    token.color = style_.color;
    if (current_run_ != nullptr) {
      const RunInfo& run = *current_run_;
      if (run.font_size) token.size = *run.font_size * kPointsToPixels;
      token.color = normalize_color(run.color, style_.color);
      if (run.font_family && !run.font_family->empty()) token.family = run.font_family;
      token.bold = run.bold;
      token.italic = run.italic;
      token.underline = run.underline;
    }
    return token;
  }

  void flush() {
    if (pending_) tokens_.push_back(std::move(*pending_));
    pending_.reset();
  }

  const ParagraphInfo& paragraph_;
  const ParagraphStyle& style_;
  const RunInfo* current_run_ = nullptr;
  std::vector<Token> tokens_;
  std::optional<Token> pending_;
  std::uint32_t offset_ = 0;
  std::vector<std::uint32_t> pictures_;
  std::size_t next_picture_ = 0;
};

// What a line holds before it is finished: pieces in order.
struct LineDraft {
  std::vector<Token> pieces;
  double width = 0.0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool ended_by_break = false;
  bool page_break_after = false;
  bool empty() const { return pieces.empty(); }
};

bool same_format(const TextItemRun& run, const Token& token) {
  return run.bold == token.bold && run.italic == token.italic && run.underline == token.underline &&
         run.color == token.color && run.font_size == std::optional<double>(token.size) && run.font_family == token.family;
}

std::size_t count_blanks(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')); }

class LineFiller {
 public:
  LineFiller(const ParagraphStyle& style, Measure& measure) : style_(style), measure_(measure) {}

  double measure_token(const Token& token) {
    const std::string& family = token.family ? *token.family : style_.family_list;
    return measure_.width(token.text, family, token.size, token.bold, token.italic);
  }

  // Fills drafts; `available(i)` gives the width of row i.
  template <typename Available>
  std::vector<LineDraft> fill(std::vector<Token>& tokens, Available available) {
    std::vector<LineDraft> lines(1);
    const auto end_line = [&] {
      LineDraft next;
      next.start = lines.back().end;
      next.end = next.start;
      lines.push_back(std::move(next));
    };
    const auto add = [&](Token token) {
      LineDraft& line = lines.back();
      if (line.empty() && token.kind != TokenKind::LineBreak && token.kind != TokenKind::PageBreak) line.start = token.offset;
      line.width += token.width;
      line.end = token.offset + token.length;
      line.pieces.push_back(std::move(token));
    };
    for (std::size_t i = 0; i < tokens.size();) {
      Token& token = tokens[i];
      const double room = available(lines.size() - 1);
      switch (token.kind) {
        case TokenKind::LineBreak:
        case TokenKind::PageBreak: {
          LineDraft& line = lines.back();
          if (line.empty()) line.start = token.offset;
          line.end = token.offset + 1;
          line.ended_by_break = true;
          line.page_break_after = token.kind == TokenKind::PageBreak;
          end_line();
          ++i;
          continue;
        }
        case TokenKind::Tab: {
          double position = lines.back().width;
          double advance = std::max((std::floor(position / 48.0) + 1.0) * 48.0 - position, 1.0);
          if (!lines.back().empty() && position + advance > room) {
            end_line();
            advance = 48.0;
          }
          token.width = advance;
          add(token);
          ++i;
          continue;
        }
        case TokenKind::Space:
          token.width = measure_token(token);
          add(token);
          ++i;
          continue;
        case TokenKind::Picture:
          if (!lines.back().empty() && lines.back().width + token.width > room) end_line();
          add(token);
          ++i;
          continue;
        case TokenKind::Word:
          break;
      }
      std::size_t group_end = i;
      double group_width = 0.0;
      for (; group_end < tokens.size() && tokens[group_end].kind == TokenKind::Word; ++group_end) {
        tokens[group_end].width = measure_token(tokens[group_end]);
        group_width += tokens[group_end].width;
      }
      if (!lines.back().empty() && lines.back().width + group_width > room) end_line();
      if (group_width > available(lines.size() - 1)) {
        split_group(tokens, i, group_end, lines, available, end_line, add);
      } else {
        for (std::size_t k = i; k < group_end; ++k) add(tokens[k]);
      }
      i = group_end;
    }
    return lines;
  }

 private:
  // A word wider than an empty line, cut before the first character that would overflow.
  template <typename Available, typename EndLine, typename Add>
  void split_group(const std::vector<Token>& tokens, std::size_t from, std::size_t to, std::vector<LineDraft>& lines,
                   Available available, EndLine end_line, Add add) {
    for (std::size_t k = from; k < to; ++k) {
      const Token& word = tokens[k];
      std::uint32_t offset = word.offset;
      for (std::size_t pos = 0; pos < word.text.size();) {
        Token piece = word;
        piece.text.clear();
        append_code_point(piece.text, next_code_point(word.text, pos));
        piece.offset = offset++;
        piece.length = 1;
        piece.width = measure_token(piece);
        if (!lines.back().empty() && lines.back().width + piece.width > available(lines.size() - 1)) end_line();
        add(std::move(piece));
      }
    }
  }

  const ParagraphStyle& style_;
  Measure& measure_;
};

}  // namespace

double LaidOutParagraph::height() const {
  double total = 0.0;
  for (const Line& line : lines) total += line.space_above + line.advance;
  return total;
}

LaidOutParagraph layout_paragraph(const ParagraphInfo& paragraph, double x, double width,
                                  const std::optional<std::string>& text_color, Measure& measure,
                                  const std::vector<LineBand>& bands) {
  LaidOutParagraph out;
  out.paragraph = &paragraph;
  out.x = x;
  out.width = width;
  std::string family = paragraph.font_family.value_or("");
  if (family.empty()) {
    for (const RunInfo& run : paragraph.runs)
      if (run.font_family && !run.font_family->empty()) {
        family = *run.font_family;
        break;
      }
  }
  if (family.empty()) family = "Times New Roman";
  out.family_list = family_list(family);
  out.font_size = paragraph.font_size ? *paragraph.font_size * kPointsToPixels : kDefaultFontSizePx;
  out.weight = paragraph.bold ? "700" : "400";
  out.style = paragraph.italic ? "italic" : "normal";
  out.color = normalize_color(paragraph.color, text_color ? normalize_color(*text_color, "#000000") : "#000000");
  out.space_before = paragraph.space_before * kPointsToPixels;
  out.space_after = paragraph.space_after * kPointsToPixels;
  if (paragraph.borders.top) out.top_border_extra = paragraph.borders.top->sz_px + std::max(paragraph.borders.top->space, 3.0);

  const ParagraphStyle style{out.font_size, out.color, out.family_list};
  const FontMetrics metrics = font_metrics(family);
  const double min_line_width = std::max(std::min(width, 60.0), 1.0);
  const double other_start = std::max(paragraph.indent_left, 0.0);
  double first_start = std::max(paragraph.indent_left + paragraph.indent_first_line, 0.0);

  if (paragraph.list_label && !paragraph.list_label->text.empty()) {
    const RunInfo& label = *paragraph.list_label;
    LabelLayout placed;
    placed.text = label.text;
    placed.size = label.font_size ? *label.font_size * kPointsToPixels : out.font_size;
    placed.family = label.font_family && !label.font_family->empty() ? *label.font_family : out.family_list;
    placed.bold = label.bold;
    placed.italic = label.italic;
    placed.color = normalize_color(label.color, out.color);
    placed.width = measure.width(label.text, placed.family, placed.size, label.bold, label.italic);
    const double label_start = first_start;
    placed.x = x + label_start;
    double text_start = label_start + placed.width;
    if (label.text.find(' ') == std::string::npos) {
      text_start += 0.2 * placed.size;
      if (paragraph.indent_first_line < 0.0 && text_start <= paragraph.indent_left)
        text_start = paragraph.indent_left;
      else
        text_start = std::ceil(text_start / 48.0) * 48.0;
    }
    first_start = text_start;
    out.label = std::move(placed);
  }

  const double right_indent = std::max(paragraph.indent_right, 0.0);
  const auto band = [&](std::size_t row) { return row < bands.size() ? bands[row] : LineBand{}; };
  const auto row_start = [&](std::size_t row) { return std::max(row == 0 ? first_start : other_start, band(row).left); };
  const auto available = [&](std::size_t row) {
    return std::max(width - row_start(row) - std::max(right_indent, band(row).right), min_line_width);
  };

  std::vector<Token> tokens = Tokenizer(paragraph, style).run();
  LineFiller filler(style, measure);
  std::vector<LineDraft> drafts = filler.fill(tokens, available);
  // A line that only exists after a final break stays, so the caret can reach it; an empty
  // paragraph keeps its single empty line.
  if (drafts.size() > 1 && drafts.back().empty() && !drafts[drafts.size() - 2].ended_by_break) drafts.pop_back();

  const double descent = metrics.descent;
  for (std::size_t row = 0; row < drafts.size(); ++row) {
    const LineDraft& draft = drafts[row];
    Line line;
    line.start = draft.start;
    line.end = draft.end;
    line.is_last = row + 1 == drafts.size();
    line.page_break_after = draft.page_break_after;
    line.max_width = available(row);
    line.space_above = band(row).space_above;
    line.natural_width = draft.width;
    const double x0 = x + row_start(row);
    line.left = x0;
    line.right = x0 + line.max_width;

    // Trailing blanks neither move right-aligned text nor take justification space.
    double trailing = 0.0;
    std::size_t trailing_blanks = 0;
    for (auto it = draft.pieces.rbegin(); it != draft.pieces.rend() && it->kind == TokenKind::Space; ++it) {
      trailing += it->width;
      trailing_blanks += count_blanks(it->text);
    }
    const double visible = draft.width - trailing;
    const double free = std::max(line.max_width - visible, 0.0);
    line.x = paragraph.align == "center" ? x0 + free / 2.0 : paragraph.align == "right" ? x0 + free : x0;
    std::size_t blanks = 0;
    for (const Token& piece : draft.pieces)
      if (piece.kind == TokenKind::Space) blanks += count_blanks(piece.text);
    blanks -= trailing_blanks;
    if (paragraph.align == "both" && !line.is_last && !draft.ended_by_break && blanks > 0 && line.max_width - visible > 0.0)
      line.space_extra = (line.max_width - visible) / static_cast<double>(blanks);

    double size = 0.0;
    double tallest_picture = 0.0;
    double pen = line.x;
    bool after_picture = false;
    for (const Token& piece : draft.pieces) {
      if (piece.kind == TokenKind::Picture) {
        line.pictures.push_back({piece.image_index, pen});
        tallest_picture = std::max(tallest_picture, paragraph.images[piece.image_index].height);
        pen += piece.width;
        after_picture = true;
        continue;
      }
      size = std::max(size, piece.size);
      const double extra = piece.kind == TokenKind::Space ? line.space_extra * static_cast<double>(count_blanks(piece.text)) : 0.0;
      TextItemRun* previous = line.runs.empty() ? nullptr : &line.runs.back();
      const bool joins = previous != nullptr && !after_picture && !previous->is_tab && piece.kind != TokenKind::Tab &&
                         same_format(*previous, piece) &&
                         previous->start + static_cast<std::uint32_t>(code_point_count(previous->text)) == piece.offset;
      if (joins) {
        previous->text += piece.text;
        previous->width += piece.width;
      } else {
        TextItemRun run;
        run.text = piece.text;
        run.bold = piece.bold;
        run.italic = piece.italic;
        run.underline = piece.underline;
        run.color = piece.color;
        run.font_size = piece.size;
        run.font_family = piece.family;
        run.width = piece.width;
        run.x = pen;
        run.start = piece.offset;
        run.is_tab = piece.kind == TokenKind::Tab;
        line.runs.push_back(std::move(run));
      }
      line.text += piece.text;
      pen += piece.width + extra;
      after_picture = false;
    }
    if (size <= 0.0) size = out.font_size;
    const double natural = size * (metrics.ascent + descent);
    if (paragraph.line_exact)
      line.height = *paragraph.line_exact * kPointsToPixels;
    else if (paragraph.line_at_least)
      line.height = std::max(natural, *paragraph.line_at_least * kPointsToPixels);
    else
      line.height = natural * paragraph.line_spacing.value_or(1.0);
    line.baseline = line.height - size * descent;
    if (tallest_picture > line.baseline) {
      line.height += tallest_picture - line.baseline;
      line.baseline = tallest_picture;
    }
    line.advance = line.height;
    out.lines.push_back(std::move(line));
  }
  // Rows split by a float share one baseline: the larger box, and no advance for the first.
  for (std::size_t row = 1; row < out.lines.size(); ++row) {
    if (!band(row).continues) continue;
    Line& first = out.lines[row - 1];
    Line& second = out.lines[row];
    const double height = std::max(first.height, second.height);
    const double baseline = std::max(first.baseline, second.baseline);
    first.height = second.height = height;
    first.baseline = second.baseline = baseline;
    second.advance = height;
    second.space_above = 0.0;
    first.advance = 0.0;
  }
  return out;
}

}  // namespace docx::layout
