/*
 * Turns one paragraph into positioned lines and gives callers the measures to stack and draw them.
 * layout_paragraph resolves font, colour, label and indents, has Tokenizer cut the run texts into
 * tokens, and passes those to LineFiller, which spreads them over row drafts and asks TabRules
 * where tabs land. Each draft then becomes a Line with its runs, pictures, marks, height and
 * baseline. Tokens hold views and pointers into the paragraph and the TokenList, so both must
 * outlive the drafts. Text offsets count code points from the paragraph's start, while sizes and
 * positions are in pixels.
 */
#include "layout/line_layout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>

#include "layout/code_points.h"
#include "model/document_reader.h"
#include "model/run_characters.h"

namespace docx::layout {
namespace {

// The three break kinds end a draft and are not stored in it as pieces; the other kinds are. Word
// and Mark tokens that follow each other are wrapped as one group.
enum class TokenKind { LineBreak, PageBreak, ColumnBreak, Tab, Space, Word, Picture, Mark, SoftHyphen };

// The formatting a run gives its tokens, resolved once per run.
struct TokenFormat {
  double size = 0.0;
  std::string color;
  // Left unset when the run names no family; measuring then falls back to the paragraph's family
  // list.
  std::optional<std::string> family;
  bool bold = false, italic = false, underline = false, kerning = false;
};

// Token texts point into the paragraph's run texts, or into the owned texts of their
// TokenList where the text differs from the source bytes (converted blanks, bad bytes).
struct Token {
  TokenKind kind = TokenKind::Word;
  std::string_view text;
  const TokenFormat* format = nullptr;
  // Counted in code points over the whole paragraph, not in bytes or per run. Pictures and marks
  // take the offset of the character after them and have length 0.
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // code points
  std::uint32_t image_index = 0;  // pictures: position in the paragraph's images; marks: in its note marks
  // Set by LineFiller while it fills rows, except for pictures, which bring the image's width from
  // the tokenizer.
  double width = 0.0;
  std::string_view leader;  // a tab's leader kind, empty for none
};

struct TokenList {
  std::vector<TokenFormat> formats;  // reserved up front: tokens keep pointers into it
  // A deque, because adding a string leaves the earlier ones where they are. In a vector, growth
  // would move short strings and leave the views of their tokens dangling.
  std::deque<std::string> owned_texts;
  std::vector<Token> tokens;
};

// Tab, line feed and the other control breaks are absent because add_run turns them into tokens of
// their own before it asks this.
bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0x85;
}

// Blanks written for these: no-break space and the line and paragraph separators.
bool becomes_blank(char32_t c) { return c == 0xA0 || c == 0x2028 || c == 0x2029; }

// Writes the code point as UTF-8. For U+00E9 the second branch gives 0xC0 | 3 = 0xC3 and 0x80 |
// 0x29 = 0xA9.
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

// The end of the bytes 0x21..0x7F from pos: neither white space nor breaks, one character each.
std::size_t printable_ascii_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && static_cast<unsigned char>(static_cast<unsigned char>(text[pos]) - 0x21) < 0x5F) ++pos;
  // The subtraction wraps for smaller bytes: a blank gives 0x20 - 0x21 = 0xFF and stops the scan.
  // So does the lead byte 0xC3, which gives 0xA2, while 0x7F gives 0x5E and is the last byte
  // accepted.
  return pos;
}

// Compared with the bytes the decoder consumed: when the two differ, the source bytes are not what
// the code point encodes to, and the token needs a text of its own.
std::size_t encoded_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The paragraph's own values, used wherever a run leaves its size, colour or family open.
struct ParagraphStyle {
  double size = kDefaultFontSizePx;
  std::string color;
  std::string family_list;
};

// Cuts a paragraph into tokens in one pass over its runs. One pending word or blank grows
// character by character until another kind, a break, an object or the run's end flushes it. An
// instance serves for one call of run(), which moves the result out.
class Tokenizer {
 public:
  Tokenizer(const ParagraphInfo& paragraph, const ParagraphStyle& style) : paragraph_(paragraph), style_(style) {
    // Anchored images are left out: they take no room in a line.
    for (std::uint32_t i = 0; i < paragraph.images.size(); ++i)
      if (!paragraph.images[i].anchored) objects_.push_back({paragraph.images[i].offset, false, i});
    // Note reference marks take room in the line but no offset of the text.
    for (std::uint32_t i = 0; i < paragraph.note_marks.size(); ++i)
      if (!paragraph.note_marks[i].text.empty()) objects_.push_back({paragraph.note_marks[i].offset, true, i});
    // A stable sort keeps pictures ahead of marks at the same offset, and each kind in its source
    // order.
    std::stable_sort(objects_.begin(), objects_.end(),
                     [](const InlineObject& a, const InlineObject& b) { return a.offset < b.offset; });
  }

  TokenList run() {
    // This must cover every format added later, since a reallocation would break the pointers held
    // by tokens. The need is one plain format, one per run and one per mark; a paragraph without
    // runs still adds one for its whole text, which makes the 2.
    out_.formats.reserve(paragraph_.runs.size() + paragraph_.note_marks.size() + 2);
    // Only an estimate. Growing this vector does no harm, because the pending token is held by
    // value and nothing points at stored tokens.
    out_.tokens.reserve(paragraph_.text.size() / 3 + paragraph_.images.size() + 2);
    // Tokens before any run (pictures of a paragraph without text) take the paragraph's values.
    TokenFormat& plain = out_.formats.emplace_back();
    plain.size = style_.size;
    plain.color = style_.color;
    format_ = &plain;
    if (paragraph_.runs.empty()) {
      if (!paragraph_.text.empty()) {
        // A temporary run that only carries the formatting. The text is passed from the paragraph
        // itself, so the token views do not point into this local.
        RunInfo whole;
        whole.bold = paragraph_.bold;
        whole.italic = paragraph_.italic;
        add_run(paragraph_.text, whole);
      }
    } else {
      for (const RunInfo& run : paragraph_.runs) add_run(run.text, run);
    }
    flush();
    // Objects at the end of the text are still waiting here: with five characters the loop reaches
    // offset 4, so a picture at offset 5 comes out now.
    emit_objects_before(UINT32_MAX);
    // Moving the containers keeps their elements in place, so the format pointers and the views
    // into owned texts stay valid after the tokenizer is gone.
    return std::move(out_);
  }

 private:
  void add_run(std::string_view text, const RunInfo& run) {
    flush();
    TokenFormat& format = out_.formats.emplace_back();
    // Run sizes are in points: 12 becomes 16 pixels. The paragraph's size is already in pixels.
    format.size = run.font_size ? *run.font_size * kPointsToPixels : style_.size;
    format.color = normalize_color(run.color, style_.color);
    if (run.font_family && !run.font_family->empty()) format.family = run.font_family;
    format.bold = run.bold;
    format.italic = run.italic;
    format.underline = run.underline;
    format.kerning = run.kerning;
    format_ = &format;
    text_ = text;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t from = pos;
      const auto lead = static_cast<unsigned char>(text[pos]);
      // next_code_point moves pos past the character it decodes; the ASCII branch does the same by
      // hand and spares the call.
      const char32_t c = lead < 0x80 ? (++pos, lead) : next_code_point(text, pos);
      // Runs before the character is looked at, so an object at this offset goes in ahead of it,
      // whether the character is text, a tab or a break.
      if (next_object_ < objects_.size()) emit_objects_before(offset_ + 1);
      if (c == kSoftHyphen) {
        // A break opportunity that shows a hyphen only where a line ends at it.
        flush();
        Token token = make(TokenKind::SoftHyphen);
        token.length = 1;
        out_.tokens.push_back(token);
        ++offset_;
        continue;
      }
      if (c == '\n' || c == '\v' || c == '\r' || c == '\f' || c == '\t' || c == kColumnBreak) {
        flush();
        Token token = make(c == '\t'           ? TokenKind::Tab
                           : c == '\f'         ? TokenKind::PageBreak
                           : c == kColumnBreak ? TokenKind::ColumnBreak
                                               : TokenKind::LineBreak);
        // A tab keeps its character so that it shows up in the line's text, while breaks add no
        // text and count only through their length.
        token.text = c == '\t' ? std::string_view("\t") : std::string_view();
        token.length = 1;
        out_.tokens.push_back(token);
        ++offset_;
        continue;
      }
      const TokenKind kind = is_white_space(c) ? TokenKind::Space : TokenKind::Word;
      // A change between blanks and word characters starts a new token, and so does an object or
      // break, because those have already flushed the pending one.
      if (!pending_ || pending_->kind != kind) {
        flush();
        pending_ = make(kind);
        pending_from_ = from;
        pending_verbatim_ = true;
      }
      // Text that reads back to other bytes is written out at the flush.
      if ((kind == TokenKind::Space && becomes_blank(c)) || pos - from != encoded_length(c)) pending_verbatim_ = false;
      ++pending_->length;
      ++offset_;
      // Printable ASCII after a word character continues the word byte for byte.
      if (kind == TokenKind::Word && next_object_ >= objects_.size()) {
        // The fast path runs only once no object is left; before that, each character has to be
        // checked against the next object's offset. For "don't stop" the loop decodes the d, then
        // takes four more bytes here and gets a word of length 5. One byte is one code point in
        // this range, so the byte count also moves the offset.
        const std::size_t word_end = printable_ascii_end(text, pos);
        pending_->length += static_cast<std::uint32_t>(word_end - pos);
        offset_ += static_cast<std::uint32_t>(word_end - pos);
        pos = word_end;
      }
      pending_to_ = pos;
    }
    // The pending byte range refers to this run's text, so it has to go out before text_ changes.
    // A word that spans two runs becomes two Word tokens, which LineFiller puts back together as
    // one group for wrapping.
    flush();
  }

  // Pictures and marks anchored before the character at `limit - 1` go in before it; at the
  // end (limit UINT32_MAX) every one left.
  void emit_objects_before(std::uint32_t limit) {
    while (next_object_ < objects_.size() &&
           (limit == UINT32_MAX || (objects_[next_object_].offset < limit && objects_[next_object_].offset <= offset_))) {
      // Ends the word in progress, so that an object in the middle of a word stands between two
      // tokens.
      flush();
      const InlineObject& object = objects_[next_object_++];
      if (object.mark) {
        Token token = make(TokenKind::Mark);
        // A raised mark at two thirds of the size of the text it follows.
        TokenFormat& format = out_.formats.emplace_back(*format_);
        format.size = format_->size * 2.0 / 3.0;
        format.underline = false;
        token.format = &format;
        token.text = paragraph_.note_marks[object.index].text;
        token.image_index = object.index;
        out_.tokens.push_back(token);
        continue;
      }
      Token token = make(TokenKind::Picture);
      token.image_index = object.index;
      token.width = paragraph_.images[token.image_index].width;
      out_.tokens.push_back(token);
    }
  }

  Token make(TokenKind kind) const {
    Token token;
    token.kind = kind;
    token.offset = offset_;
    token.format = format_;
    return token;
  }

  // Moves the pending token, if there is one, to the list and settles its text: a view of the
  // source where the bytes can stand as they are, otherwise a rewritten copy.
  void flush() {
    if (!pending_) return;
    const std::string_view source = text_.substr(pending_from_, pending_to_ - pending_from_);
    if (pending_verbatim_) {
      pending_->text = source;
    } else {
      // A no-break space takes two bytes in the source and one here. The token's length is not
      // affected, since it was counted in code points.
      std::string& text = out_.owned_texts.emplace_back();
      for (std::size_t pos = 0; pos < source.size();) {
        const char32_t c = next_code_point(source, pos);
        append_code_point(text, pending_->kind == TokenKind::Space && becomes_blank(c) ? U' ' : c);
      }
      pending_->text = text;
    }
    out_.tokens.push_back(*pending_);
    pending_.reset();
  }

  const ParagraphInfo& paragraph_;
  const ParagraphStyle& style_;
  const TokenFormat* format_ = nullptr;
  std::string_view text_;
  TokenList out_;
  std::optional<Token> pending_;
  std::size_t pending_from_ = 0, pending_to_ = 0;  // its bytes in text_
  bool pending_verbatim_ = true;
  // Runs on across all runs of the paragraph; it is not reset in add_run.
  std::uint32_t offset_ = 0;
  struct InlineObject {
    std::uint32_t offset = 0;
    bool mark = false;
    std::uint32_t index = 0;
  };
  std::vector<InlineObject> objects_;
  std::size_t next_object_ = 0;
};

// Where tabs go: the paragraph's stops (custom, the hanging indent on the first line, the
// default grid after the last stop) and its positional tabs. Positions are measured from the
// paragraph's left edge, as Word measures them.
class TabRules {
 public:
  // Bar stops do not attract tabs, so they are left out here; append_tab_marks draws them. The
  // pointers refer to the paragraph's own stops, and target() expects those in ascending order.
  TabRules(const ParagraphInfo& paragraph, double column_width) : paragraph_(paragraph), column_width_(column_width) {
    for (const TabStop& stop : paragraph.tab_stops)
      if (stop.kind != "bar") stops_.push_back(&stop);
  }

  struct Target {
    double position = 0.0;
    std::string_view kind = "left";
    std::string_view leader;
    // Turns false only for a stop of the default grid beyond the right edge, which tells
    // LineFiller to try the next row.
    bool fits = true;
  };

  // The stop a tab at `offset` goes to from `position` on row `row`, whose text may reach
  // `right_edge`.
  Target target(std::uint32_t offset, double position, std::size_t row, double right_edge) const {
    // A positional tab is found by its exact offset and overrides the stops. In a column 600 wide
    // with indents of 50 and 30, one that is relative to the indent runs from 50 to 570, so a
    // centred one lands at 310.
    for (const PositionalTab& tab : paragraph_.positional_tabs) {
      if (tab.offset != offset) continue;
      const bool indents = tab.relative_to == "indent";
      const double start = indents ? paragraph_.indent_left : 0.0;
      const double end = column_width_ - (indents ? paragraph_.indent_right : 0.0);
      Target out;
      out.kind = tab.alignment == "center" ? "center" : tab.alignment == "right" ? "right" : "left";
      out.position = out.kind == "center" ? (start + end) / 2.0 : out.kind == "right" ? end : start;
      out.leader = leader_of(tab.leader);
      return out;
    }
    // Takes the first stop clearly to the right of the pen. The small margin keeps a pen that
    // already stands on a stop from being sent to the same stop again.
    const TabStop* next = nullptr;
    for (const TabStop* stop : stops_)
      if (stop->position > position + 0.01) {
        next = stop;
        break;
      }
    // A hanging indent is a stop of the first line.
    const double hanging = paragraph_.indent_left;
    // The first line starts left of the other rows here, so the left indent lies ahead of it and
    // acts as a stop, unless a custom stop comes sooner.
    const bool hanging_stop = row == 0 && paragraph_.indent_first_line < 0.0 && hanging > position + 0.01;
    if (hanging_stop && (next == nullptr || hanging < next->position)) return Target{hanging, "left", {}, true};
    if (next != nullptr) {
      // Stops may reach past the right indent up to the column's edge.
      const bool fits = next->position <= std::max(right_edge, column_width_) + 0.5;
      // A custom stop past both limits is ignored, and the default grid below decides instead.
      if (fits) return Target{next->position, next->kind, leader_of(next->leader), true};
    }
    const double grid = paragraph_.default_tab_stop > 1.0 ? paragraph_.default_tab_stop : 48.0;
    const double last = stops_.empty() ? 0.0 : stops_.back()->position;
    // The next grid line after the pen and after the last custom stop. With a grid of 48 and the
    // pen at 100, floor(2.08) + 1 = 3 gives 144; with a last stop at 200 it gives 240.
    double stop = (std::floor(std::max(position, last) / grid) + 1.0) * grid;
    // Gives the tab at least one pixel: from 143.9 the grid would offer 144, so the target becomes
    // 144.9.
    stop = std::max(stop, position + 1.0);
    return Target{stop, "left", {}, stop <= right_edge + 0.5};
  }

 private:
  // An unknown leader kind gives an empty view, which means no marks are drawn. The result refers
  // to the caller's characters and is not a copy.
  static std::string_view leader_of(std::string_view leader) {
    return leader == "dot" || leader == "hyphen" || leader == "underscore" || leader == "heavy" || leader == "middleDot"
               ? leader
               : std::string_view();
  }

  const ParagraphInfo& paragraph_;
  double column_width_;
  std::vector<const TabStop*> stops_;
};

// The leader's character; its marks fill the gap a tab leaves.
std::string_view leader_mark(std::string_view leader) {
  if (leader == "dot") return ".";
  if (leader == "hyphen") return "-";
  if (leader == "middleDot") return "\u00B7";
  // Covers underscore and heavy; add_leader sets the heavy one in bold.
  return "_";
}

// The decimal separator of a number: the last point or comma.
std::size_t decimal_separator(std::string_view text) { return text.find_last_of(".,"); }

// What a line holds before it is finished: pieces in order.
struct LineDraft {
  std::vector<Token> pieces;
  // The sum of the piece widths, trailing blanks included; layout_paragraph takes those off again
  // for alignment.
  double width = 0.0;
  std::uint32_t start = 0;
  // One past the last code point, counting the break character when a break ended the row.
  std::uint32_t end = 0;
  bool ended_by_break = false;
  bool page_break_after = false;
  bool column_break_after = false;
  bool empty() const { return pieces.empty(); }
};

// Decides whether neighbouring pieces may share a run, so every formatting field of a run has to
// be compared here. One left out would let text take over its neighbour's look.
bool same_format(const TextItemRun& run, const TokenFormat& format) {
  return run.bold == format.bold && run.italic == format.italic && run.underline == format.underline &&
         run.color == format.color && run.font_size == std::optional<double>(format.size) &&
         run.font_family == format.family && run.kerning == format.kerning;
}

// Counts only the plain blank, so a wide space such as U+3000 gets no share of the justification.
// No-break spaces do count, as the tokenizer has already written them as plain blanks.
std::size_t count_blanks(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')); }

// Leader marks over a tab's gap, ending half a mark before the text after it.
void add_leader(Line& line, const Token& tab, const TokenFormat& format, double pen, Measure& measure,
                const ParagraphStyle& style) {
  const std::string_view mark = leader_mark(tab.leader);
  const std::string& family = format.family ? *format.family : style.family_list;
  const double mark_width = measure.width(mark, family, format.size, format.bold, format.italic, format.kerning);
  // A mark without width would make the division below meaningless.
  if (mark_width <= 0.0) return;
  // One mark less than would fit. For a gap of 100 and marks 4 wide, 24 marks take 96 and start 2
  // after the pen, which leaves 2 free on either side. A gap narrower than two marks gets none.
  const auto count = static_cast<std::size_t>(std::max(std::floor(tab.width / mark_width - 1.0), 0.0));
  if (count == 0) return;
  TextItemRun leader;
  leader.text.reserve(mark.size() * count);
  for (std::size_t i = 0; i < count; ++i) leader.text.append(mark);
  leader.bold = format.bold || tab.leader == "heavy";
  leader.italic = format.italic;
  leader.color = format.color;
  leader.font_size = format.size;
  leader.font_family = format.family;
  leader.kerning = format.kerning;
  leader.width = mark_width * static_cast<double>(count);
  leader.x = pen + tab.width - mark_width / 2.0 - leader.width;
  leader.start = tab.offset;
  line.leaders.push_back(std::move(leader));
}

// Places tokens on rows greedily: each goes on the current row if it fits, and what has been
// placed is not moved back. It writes widths and leaders into the caller's tokens and copies them
// into the drafts.
class LineFiller {
 public:
  LineFiller(const ParagraphStyle& style, Measure& measure, const TabRules& tabs)
      : style_(style), measure_(measure), tabs_(tabs) {}

  double measure_token(const Token& token) {
    const TokenFormat& format = *token.format;
    const std::string& family = format.family ? *format.family : style_.family_list;
    return measure_.width(token.text, family, format.size, format.bold, format.italic, format.kerning);
  }

  // Fills drafts; `available(i)` gives the width of row i, `origin(i)` where it starts from
  // the paragraph's left edge.
  template <typename Available, typename Origin>
  std::vector<LineDraft> fill(std::vector<Token>& tokens, Available available, Origin origin) {
    // There is one draft from the start, so lines.back() is valid throughout and the result has at
    // least one row, even without tokens.
    std::vector<LineDraft> lines(1);
    lines.front().pieces.reserve(std::min<std::size_t>(tokens.size(), 64));
    const auto end_line = [&] {
      LineDraft next;
      next.pieces.reserve(lines.back().pieces.size());  // lines of a paragraph hold about as many pieces
      // An empty row still needs an offset, so it starts where the row before it ended. The first
      // piece added sets the start again.
      next.start = lines.back().end;
      next.end = next.start;
      lines.push_back(std::move(next));
    };
    // A line that ends for want of room shows the soft hyphen it ends at.
    const auto wrap_line = [&] {
      LineDraft& line = lines.back();
      if (!line.empty() && line.pieces.back().kind == TokenKind::SoftHyphen) {
        // Changes the draft's copy only. Rows ended by a break go through end_line directly and
        // keep their soft hyphen hidden.
        Token& hyphen = line.pieces.back();
        hyphen.text = "-";
        hyphen.width = measure_token(hyphen);
        line.width += hyphen.width;
      }
      end_line();
    };
    const auto add = [&](const Token& token) {
      LineDraft& line = lines.back();
      if (line.empty() && token.kind != TokenKind::LineBreak && token.kind != TokenKind::PageBreak &&
          token.kind != TokenKind::ColumnBreak)
        line.start = token.offset;
      line.width += token.width;
      line.end = token.offset + token.length;
      line.pieces.push_back(token);
    };
    for (std::size_t i = 0; i < tokens.size();) {
      Token& token = tokens[i];
      const double room = available(lines.size() - 1);
      switch (token.kind) {
        case TokenKind::LineBreak:
        case TokenKind::PageBreak:
        case TokenKind::ColumnBreak: {
          LineDraft& line = lines.back();
          // The break is not kept as a piece; only the offsets record it. A row that holds nothing
          // else starts at the break and ends one after it.
          if (line.empty()) line.start = token.offset;
          line.end = token.offset + 1;
          line.ended_by_break = true;
          line.page_break_after = token.kind == TokenKind::PageBreak;
          line.column_break_after = token.kind == TokenKind::ColumnBreak;
          end_line();
          ++i;
          continue;
        }
        case TokenKind::Tab: {
          std::size_t row = lines.size() - 1;
          double position = origin(row) + lines.back().width;
          TabRules::Target target = tabs_.target(token.offset, position, row, origin(row) + room);
          // On an empty row the tab stays even if its stop does not fit, since a fresh row would
          // not offer more in general. After a wrap the target is worked out again, because the
          // pen and the row number have changed.
          if (!target.fits && !lines.back().empty()) {
            wrap_line();
            row = lines.size() - 1;
            position = origin(row);
            target = tabs_.target(token.offset, position, row, origin(row) + available(row));
          }
          // The tab shrinks by the text that must stand before the stop. With the pen at 100, a
          // right stop at 300 and 50 of text after it, the tab is 150 wide and the text ends at
          // 300. Text too long for the gap leaves a tab of width 0.
          token.width = std::max(target.position - position - aligned_width(tokens, i, target.kind), 0.0);
          token.leader = target.leader;
          add(token);
          ++i;
          continue;
        }
        case TokenKind::SoftHyphen:
          token.width = 0.0;
          add(token);
          ++i;
          continue;
        case TokenKind::Space:
          // Blanks do not cause a wrap and may run past the right edge; layout_paragraph leaves
          // those at the end of a row out of the visible width.
          token.width = measure_token(token);
          add(token);
          ++i;
          continue;
        case TokenKind::Picture:
          // A picture wider than a whole row still goes on an empty one and sticks out, as it
          // cannot be cut.
          if (!lines.back().empty() && lines.back().width + token.width > room) wrap_line();
          add(token);
          ++i;
          continue;
        case TokenKind::Word:
        case TokenKind::Mark:
          break;
      }
      // A word with the marks that follow it: a mark never starts a line of its own.
      std::size_t group_end = i;
      double group_width = 0.0;
      for (; group_end < tokens.size() && (tokens[group_end].kind == TokenKind::Word || tokens[group_end].kind == TokenKind::Mark);
           ++group_end) {
        // The whole group is measured before any of it is placed, so a word whose letters change
        // format halfway does not break at that change.
        tokens[group_end].width = measure_token(tokens[group_end]);
        group_width += tokens[group_end].width;
      }
      if (!lines.back().empty() && lines.back().width + group_width > room) wrap_line();
      // Asked again for the row now current, because bands and the first-line indent can give each
      // row another width. Only a group too wide for that row is cut.
      if (group_width > available(lines.size() - 1)) {
        split_group(tokens, i, group_end, lines, available, wrap_line, add);
      } else {
        for (std::size_t k = i; k < group_end; ++k) add(tokens[k]);
      }
      i = group_end;
    }
    return lines;
  }

 private:
  // How much of the text after the tab at `tab` stands before the stop: all of it for a right
  // stop, half for a centred one, up to the decimal separator for a decimal one.
  double aligned_width(std::vector<Token>& tokens, std::size_t tab, std::string_view kind) {
    // A left stop needs no look ahead: the text simply starts at it.
    if (kind != "right" && kind != "center" && kind != "decimal") return 0.0;
    double width = 0.0;
    for (std::size_t k = tab + 1; k < tokens.size(); ++k) {
      Token& token = tokens[k];
      if (token.kind == TokenKind::Tab || token.kind == TokenKind::LineBreak || token.kind == TokenKind::PageBreak ||
          token.kind == TokenKind::ColumnBreak)
        break;
      if (token.kind == TokenKind::SoftHyphen) continue;
      if (token.kind == TokenKind::Word && kind == "decimal") {
        // For "1,234.56" the last separator is the point, so "1,234" is measured and the point
        // itself lands on the stop. Without a separator the full width counts and the text ends at
        // the stop, as with a right one.
        const std::size_t separator = decimal_separator(token.text);
        if (separator != std::string_view::npos) {
          Token before = token;
          before.text = token.text.substr(0, separator);
          return width + measure_token(before);
        }
      }
      // Pictures keep the width they came with; measuring their empty text would overwrite it.
      if (token.kind != TokenKind::Picture) token.width = measure_token(token);
      width += token.width;
    }
    return kind == "center" ? width / 2.0 : width;
  }

  // A word wider than an empty line, cut before the first character that would overflow.
  template <typename Available, typename EndLine, typename Add>
  void split_group(const std::vector<Token>& tokens, std::size_t from, std::size_t to, std::vector<LineDraft>& lines,
                   Available available, EndLine end_line, Add add) {
    for (std::size_t k = from; k < to; ++k) {
      const Token& word = tokens[k];
      // Added without a look at the room left, so the mark stays on the row of the character
      // before it.
      if (word.kind == TokenKind::Mark) {
        add(word);
        continue;
      }
      std::uint32_t offset = word.offset;
      // Token texts are well-formed UTF-8, so each character is its own bytes of the word.
      for (std::size_t pos = 0; pos < word.text.size();) {
        const std::size_t begin = pos;
        next_code_point(word.text, pos);
        Token piece = word;
        // The pieces lie next to each other in memory, which lets layout_paragraph join them into
        // one run again.
        piece.text = word.text.substr(begin, pos - begin);
        piece.offset = offset++;
        piece.length = 1;
        piece.width = measure_token(piece);
        // An empty row takes the character even if it is too wide, so each character is placed and
        // the loop does not end row after row.
        if (!lines.back().empty() && lines.back().width + piece.width > available(lines.size() - 1)) end_line();
        add(piece);
      }
    }
  }

  const ParagraphStyle& style_;
  Measure& measure_;
  const TabRules& tabs_;
};

}  // namespace

// Contextual spacing drops a paragraph's own side of the gap, and only between paragraphs of the
// same style. With 10 after and 16 before, the gap is 16, or 26 when spacing adds up; if only the
// next paragraph is contextual and the styles match, it is 10 either way.
double paragraph_gap(const std::optional<std::string>& previous_style, bool previous_contextual, double previous_after,
                     const ParagraphInfo& next, double next_before, bool spacing_adds) {
  const bool same_style = previous_style && *previous_style == next.style;
  const double after = same_style && previous_contextual ? 0.0 : previous_after;
  const double before = same_style && next.contextual_spacing ? 0.0 : next_before;
  return spacing_adds ? after + before : std::max(after, before);
}

double paragraph_gap(const LaidOutParagraph& previous, const LaidOutParagraph& next, bool spacing_adds) {
  return paragraph_gap(previous.paragraph->style, previous.paragraph->contextual_spacing, previous.space_after,
                       *next.paragraph, next.space_before, spacing_adds);
}

// Height of a stack from line `from_line` on, with lines numbered through all the paragraphs. It
// includes the space after the last paragraph counted, and is 0 when nothing is left to count.
double stacked_height(const std::vector<LaidOutParagraph>& paragraphs, bool spacing_adds, std::size_t from_line) {
  double total = 0.0;
  const LaidOutParagraph* previous = nullptr;
  std::size_t line_number = 0;
  for (const LaidOutParagraph& laid : paragraphs) {
    const std::size_t first = line_number;
    line_number += laid.lines.size();
    // Skips paragraphs that lie wholly before the first wanted line. One without lines is kept
    // from that point on, because its spacing still counts.
    if (line_number <= from_line && !(laid.lines.empty() && first >= from_line)) continue;
    // A paragraph entered in the middle gets no space before it. With `from_line` 3, after a
    // paragraph of two lines, the next one starts at its second line and adds only line heights.
    if (first >= from_line) total += previous == nullptr ? laid.space_before : paragraph_gap(*previous, laid, spacing_adds);
    for (std::size_t k = first < from_line ? from_line - first : 0; k < laid.lines.size(); ++k)
      total += laid.lines[k].space_above + laid.lines[k].advance;
    previous = &laid;
  }
  return previous == nullptr ? total : total + previous->space_after;
}

// Covers the lines and the room above them, but not the paragraph's space before and after.
double LaidOutParagraph::height() const {
  double total = 0.0;
  for (const Line& line : lines) total += line.space_above + line.advance;
  return total;
}

// Lays out one paragraph in a column that starts at `x`. The result keeps a pointer to
// `paragraph`, which therefore has to outlive it. `bands` narrows single rows, by row number, and
// may be shorter than the paragraph or empty.
LaidOutParagraph layout_paragraph(const ParagraphInfo& paragraph, double x, double width,
                                  const std::optional<std::string>& text_color, Measure& measure,
                                  const std::vector<LineBand>& bands) {
  LaidOutParagraph out;
  out.paragraph = &paragraph;
  out.x = x;
  out.width = width;
  // The paragraph's family comes first, then the first run that names one, then Times New Roman.
  // The font metrics for all line heights come from this one choice.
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
  // At least 3 is kept between border and text: a border 1 thick with a space of 1 adds 4.
  if (paragraph.borders.top) out.top_border_extra = paragraph.borders.top->sz_px + std::max(paragraph.borders.top->space, 3.0);

  const ParagraphStyle style{out.font_size, out.color, out.family_list};
  const FontMetrics metrics = font_metrics(family);
  // Rows do not get narrower than this, even when indents or a float leave no room: 60, or the
  // column's width if that is smaller, and at least 1.
  const double min_line_width = std::max(std::min(width, 60.0), 1.0);
  const double other_start = std::max(paragraph.indent_left, 0.0);
  // A hanging indent has a negative first line: 48 and -24 start the first row at 24. Negative
  // results are held at the column's edge.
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
      // With the label at 24, 8 wide and 16 in size, 24 + 8 + 3.2 = 35.2 is within a hanging
      // indent of 48, so the text starts at 48. A label 30 wide gives 57.2 and moves on to the
      // next multiple of 48, which is 96. A label that contains a blank brings its own gap and
      // skips this.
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
  // The larger of indent and band applies, not their sum, so a float inside the indent does not
  // push the text further.
  const auto row_start = [&](std::size_t row) { return std::max(row == 0 ? first_start : other_start, band(row).left); };
  const auto available = [&](std::size_t row) {
    return std::max(width - row_start(row) - std::max(right_indent, band(row).right), min_line_width);
  };

  // Has to live until the lines are built: the drafts hold views into its owned texts and pointers
  // to its formats.
  TokenList tokens = Tokenizer(paragraph, style).run();
  const TabRules tab_rules(paragraph, width);
  LineFiller filler(style, measure, tab_rules);
  std::vector<LineDraft> drafts = filler.fill(tokens.tokens, available, row_start);
  // A line that only exists after a final break stays, so the caret can reach it; an empty
  // paragraph keeps its single empty line. After a final page break the mark stays on the
  // page before, unless the settings split the two.
  if (drafts.size() > 1 && drafts.back().empty()) {
    // A text "ab" with a line break after it gives two rows: one from 0 to 3, and an empty one
    // that starts and ends at 3.
    const LineDraft& before = drafts[drafts.size() - 2];
    if (!before.ended_by_break || (before.page_break_after && !paragraph.split_page_break_mark)) drafts.pop_back();
  }

  const double descent = metrics.descent;
  for (std::size_t row = 0; row < drafts.size(); ++row) {
    const LineDraft& draft = drafts[row];
    Line line;
    line.start = draft.start;
    line.end = draft.end;
    line.is_last = row + 1 == drafts.size();
    line.page_break_after = draft.page_break_after;
    line.column_break_after = draft.column_break_after;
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
    // Held at 0, so an overfull row starts at its left edge instead of moving out to the left.
    const double free = std::max(line.max_width - visible, 0.0);
    // With 200 of room and 140 visible, a centred row moves by 30 and a right-aligned one by 60.
    line.x = paragraph.align == "center" ? x0 + free / 2.0 : paragraph.align == "right" ? x0 + free : x0;
    std::size_t blanks = 0;
    bool has_tab = false;
    for (const Token& piece : draft.pieces) {
      if (piece.kind == TokenKind::Space) blanks += count_blanks(piece.text);
      has_tab = has_tab || piece.kind == TokenKind::Tab;
    }
    // Cannot go below zero, since the trailing blanks were counted in the loop above as well.
    // Justifying 185 of visible text over 200 with 5 blanks left gives 3 extra for each blank.
    blanks -= trailing_blanks;
    // A line with tabs keeps its stops: stretching the blanks would push text off them.
    if (paragraph.align == "both" && !has_tab && !line.is_last && !draft.ended_by_break && blanks > 0 &&
        line.max_width - visible > 0.0)
      line.space_extra = (line.max_width - visible) / static_cast<double>(blanks);

    std::size_t text_bytes = 0;
    for (const Token& piece : draft.pieces) text_bytes += piece.text.size();
    line.text.reserve(text_bytes);
    // Pieces cut from one text follow each other in memory: their bytes are appended in one go.
    std::string_view line_pending, run_pending;
    // Grows one view while pieces adjoin in memory and appends it only when the chain breaks. The
    // last view is therefore still open after the loop and has to be appended there, for the line
    // and for its last run.
    const auto extend = [](std::string_view& pending, std::string_view piece, std::string& into) {
      if (!pending.empty() && pending.data() + pending.size() == piece.data()) {
        pending = std::string_view(pending.data(), pending.size() + piece.size());
      } else {
        into.append(pending);
        pending = piece;
      }
    };
    double size = 0.0;
    double tallest_picture = 0.0;
    double pen = line.x;
    bool after_picture = false;
    std::uint32_t previous_length = 0;  // code points of the last run's text
    const TokenFormat* previous_format = nullptr;  // the format the last run was made from
    for (const Token& piece : draft.pieces) {
      if (piece.kind == TokenKind::Mark) {
        const TokenFormat& format = *piece.format;
        // Marks and pictures stay out of the line's text and runs, because they own no offsets,
        // but they still move the pen.
        line.marks.push_back({piece.image_index, std::string(piece.text), pen, piece.width, format.size, format.family,
                              format.bold, format.italic, format.color});
        pen += piece.width;
        after_picture = true;
        continue;
      }
      if (piece.kind == TokenKind::Picture) {
        line.pictures.push_back({piece.image_index, pen});
        tallest_picture = std::max(tallest_picture, paragraph.images[piece.image_index].height);
        pen += piece.width;
        after_picture = true;
        continue;
      }
      // The hidden hyphen still takes up one offset, so the word after it fails the join test
      // below and opens a run with its own start.
      if (piece.kind == TokenKind::SoftHyphen && piece.text.empty()) continue;  // not at a line end: unseen
      const TokenFormat& format = *piece.format;
      size = std::max(size, format.size);
      if (piece.kind == TokenKind::Tab && !piece.leader.empty()) add_leader(line, piece, format, pen, measure, style);
      // The stretch moves only the pen. Run widths stay natural, and the line's space_extra tells
      // how much each blank grew.
      const double extra = piece.kind == TokenKind::Space ? line.space_extra * static_cast<double>(count_blanks(piece.text)) : 0.0;
      TextItemRun* previous = line.runs.empty() ? nullptr : &line.runs.back();
      const bool joins = previous != nullptr && !after_picture && !previous->is_tab && piece.kind != TokenKind::Tab &&
                         (previous_format == &format || same_format(*previous, format)) &&
                         previous->start + previous_length == piece.offset;
      if (joins) {
        extend(run_pending, piece.text, previous->text);
        previous->width += piece.width;
        previous_length += piece.length;
      } else {
        // The open view belongs to the run before, so it has to be appended before a new run takes
        // its place.
        if (previous != nullptr) previous->text.append(run_pending);
        run_pending = piece.text;
        TextItemRun run;
        run.bold = format.bold;
        run.italic = format.italic;
        run.underline = format.underline;
        run.color = format.color;
        run.font_size = format.size;
        run.font_family = format.family;
        run.kerning = format.kerning;
        run.width = piece.width;
        run.x = pen;
        run.start = piece.offset;
        run.is_tab = piece.kind == TokenKind::Tab;
        line.runs.push_back(std::move(run));
        previous_length = piece.length;
        previous_format = &format;
      }
      extend(line_pending, piece.text, line.text);
      pen += piece.width + extra;
      after_picture = false;
    }
    if (!line.runs.empty()) line.runs.back().text.append(run_pending);
    line.text.append(line_pending);
    // A row without text, such as an empty paragraph or a lone picture, takes its height from the
    // paragraph's size.
    if (size <= 0.0) size = out.font_size;
    // Line heights come in whole twips, as word processors keep them: over a page the
    // fractions would add up to a line that no longer fits where theirs does.
    const auto twips = [](double pixels) { return std::round(pixels * 15.0) / 15.0; };
    const double below = size * descent;
    const double natural = size * (metrics.ascent + descent);
    if (paragraph.line_exact)
      line.height = *paragraph.line_exact * kPointsToPixels;
    else if (paragraph.line_at_least)
      line.height = std::max(natural, *paragraph.line_at_least * kPointsToPixels);
    else
      line.height = twips(natural * paragraph.line_spacing.value_or(1.0));
    // Keeps the full descent at the bottom, so an exact height smaller than the text takes the
    // missing room from above.
    line.baseline = line.height - below;
    // A multiple above one adds its room below the text.
    if (!paragraph.line_exact && !paragraph.line_at_least && line.height > natural) {
      // With size 16, ascent 0.9, descent 0.2 and spacing 1.5, natural is 17.6 and the height
      // 26.4. The baseline of 23.2 moves up by a hang of 8.8 to 14.4, which is just the ascent.
      line.hang = line.height - natural;
      line.baseline -= line.hang;
    }
    if (tallest_picture > line.baseline) {
      // Pictures stand on the baseline. One 40 tall over a baseline of 14.4 adds 25.6 to the
      // height and puts the baseline at 40; the room below it stays the same.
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
    // The pair moves the stack down once: the second row carries the height, and the room above is
    // left to the first row, so height() does not count either twice.
    second.advance = height;
    second.space_above = 0.0;
    first.advance = 0.0;
  }
  return out;
}

// Fills in what the items of a line have in common; text, x, widths and runs are left to the
// caller. `top` is the line's top edge while the item's y is its baseline. `line_index` must name
// an existing line.
TextItem line_text_item(const LaidOutParagraph& laid, std::size_t line_index, double top) {
  const Line& line = laid.lines[line_index];
  TextItem item;
  item.y = top + line.baseline;
  item.height = line.height;
  item.font_size = laid.font_size;
  item.font_family = laid.family_list;
  item.font_weight = laid.weight;
  item.font_style = laid.style;
  item.color = laid.color;
  item.paragraph_index = laid.paragraph->index;
  item.line_index = static_cast<std::uint32_t>(line_index);
  item.is_last_line = line.is_last;
  return item;
}

// Adds what tabs draw for one line: a text item for each leader and a vertical rule for each bar
// stop. It is meant to be called line by line, as a rule spans one line's height.
void append_tab_marks(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, std::size_t line_index, double top) {
  const Line& line = laid.lines[line_index];
  for (const TextItemRun& leader : line.leaders) {
    TextItem item = line_text_item(laid, line_index, top);
    item.text = leader.text;
    item.x = leader.x;
    item.width = leader.width;
    item.max_width = leader.width;
    item.runs.push_back(leader);
    out.emplace_back(std::move(item));
  }
  for (const TabStop& stop : laid.paragraph->tab_stops) {
    if (stop.kind != "bar") continue;
    // Bar stops are measured from the paragraph's left edge, so indents, alignment and bands do
    // not shift them.
    const double x = laid.x + stop.position;
    out.emplace_back(LineItem{x, top, x, top + line.height, "#000000", 0.75});
  }
}

}  // namespace docx::layout
