// One paragraph: runs, fields, pictures and the section mark, then resolution.
#include <optional>
#include <vector>

#include "model/document_reader.h"
#include "model/drawing_reader.h"
#include "model/numbers.h"
#include "model/run_characters.h"
#include "model/utf8.h"
#include "package/xml.h"

namespace docx {
namespace {

// SECTIONPAGES shares the kind "NUMPAGES" and differs only in the flag, so code that tests the
// kind alone treats both as a page count.
struct FieldKind {
  std::string kind;
  bool section_pages = false;
};

// Serves both field forms. A complex field gathers its instruction piece by piece and learns its
// kind later; a fldSimple knows its kind at once and leaves the instruction empty. The start is
// the offset in code points where the field's result begins.
struct OpenField {
  std::string instruction;
  std::optional<FieldKind> kind;
  std::uint32_t start = 0;
};

// Only the first word decides, in any letter case: " page \* MERGEFORMAT " gives "PAGE". Without a
// blank, find_first_of returns npos and substr takes the whole text.
std::optional<FieldKind> field_kind(std::string_view instruction) {
  instruction = trim_ascii(instruction);
  const std::size_t blank = instruction.find_first_of(" \t\r\n");
  const std::string word = to_upper_ascii(instruction.substr(0, blank));
  if (word == "PAGE") return FieldKind{"PAGE"};
  if (word == "NUMPAGES") return FieldKind{"NUMPAGES"};
  if (word == "SECTIONPAGES") return FieldKind{"NUMPAGES", true};
  return std::nullopt;
}

PageField make_field(const FieldKind& kind, std::uint32_t start, std::uint32_t end) {
  return PageField{kind.kind, start, end, kind.section_pages};
}

// The fallback values apply only when an attribute is missing; a present value is passed on
// unchecked.
PositionalTab positional_tab(const XmlToken& t, std::uint32_t offset) {
  PositionalTab tab;
  tab.offset = offset;
  tab.alignment = attribute_value(t, "alignment").value_or("left");
  tab.relative_to = attribute_value(t, "relativeTo").value_or("margin");
  tab.leader = attribute_value(t, "leader").value_or("none");
  return tab;
}

// Gathers one paragraph from the token stream. Call read() once and then finish() once, since
// finish() moves the collected parts out. Offsets for fields, notes, tabs and pictures all come
// from text_length(), so they share one scale.
class ParagraphReader {
 public:
  ParagraphReader(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth)
      : source_(source), walker_(source), sheet_(sheet), text_box_depth_(text_box_depth) {}

  // Reads up to the paragraph's end tag.
  void read() {
    // When on_start returns false, the element's tokens have already been pulled from the shared
    // source, and the walker has to be told so or it would wait for an end tag that has gone by.
    while (const XmlToken* t = walker_.next()) {
      if (t->kind == XmlTokenKind::end_element) {
        on_end(*t);
      } else if (t->is_element_start() && !on_start(*t)) {
        walker_.mark_consumed();
      }
    }
  }

  // Resolving the paragraph takes the list counters by reference and may advance them, so
  // paragraphs must be finished in document order.
  ParagraphInfo finish(std::uint32_t index, ListCounters& counters, std::string_view table_style) {
    ParagraphInfo info = resolve_paragraph(sheet_, raw_, index, counters, table_style);
    info.images = std::move(drawings_);
    // VML pictures are added after the drawings, so the list is not sorted by offset when a
    // paragraph has both kinds.
    for (ImageRef& image : vml_images_) info.images.push_back(std::move(image));
    info.fields = std::move(fields_);
    info.note_marks = std::move(note_marks_);
    info.positional_tabs = std::move(positional_tabs_);
    info.ends_section = ends_section_;
    info.source.end = walker_.last_end();
    return info;
  }

 private:
  // Includes the text of the run still open, so an offset taken in the middle of a run is right.
  // The unit is code points, not bytes.
  std::uint32_t text_length() const { return committed_length_ + count_code_points(run_text_); }

  void skip(const XmlToken& t) { walker_.skip(t); }

  // False when the element was consumed whole.
  bool on_start(const XmlToken& t) {
    const std::string_view name = local_name(t.name);
    const bool opens = t.kind == XmlTokenKind::start_element;
    if (name == "pPr") {
      std::optional<std::string> style;
      (void)read_paragraph_properties(source_, t, raw_.props, &raw_.mark_props, sheet_.theme, &style, &ends_section_);
      // Properties that name no style leave the style id as it was.
      if (style) raw_.style_id = std::move(style);
      return false;
    }
    if (name == "r") {
      in_run_ = true;
      run_ = RawRun{};
      run_text_.clear();
      // An empty run has no content to follow, so it is closed at once; otherwise later elements
      // would be taken as part of it.
      if (!opens) in_run_ = false;
      return true;
    }
    if (name == "rPr" && in_run_) {
      (void)read_run_properties(source_, t, run_.props, sheet_.theme, &run_.style_id);
      return false;
    }
    if (name == "t" && in_run_) {
      run_text_ += element_text(source_, t);
      return false;
    }
    if (name == "instrText") {
      const std::string text = element_text(source_, t);
      // An instruction may be split over several runs, such as "PA" and "GE", so the pieces are
      // joined. It is consumed even with no field open, which keeps it out of the paragraph's
      // text.
      if (!fields_open_.empty()) fields_open_.back().instruction += text;
      return false;
    }
    if (in_run_) {
      if (const auto c = run_element_char(t)) {
        // Taken before the character is appended, so the offset is that of the tab character
        // itself.
        if (name == "ptab") positional_tabs_.push_back(positional_tab(t, text_length()));
        append_utf8(run_text_, *c);
        if (opens) skip(t);
        return false;
      }
    }
    if (name == "fldChar") {
      on_field_char(attribute_value(t, "fldCharType").value_or(""));
      if (opens) skip(t);
      return false;
    }
    if (name == "fldSimple") {
      const auto kind = field_kind(attribute_value(t, "instr").value_or(""));
      if (!opens) {
        if (kind) fields_.push_back(make_field(*kind, text_length(), text_length()));
        return false;
      }
      // Pushed even when the kind is unknown, so that each fldSimple end tag pops its own entry.
      // The runs inside are read as ordinary text.
      simple_fields_.push_back({std::string(), kind, text_length()});
      return true;
    }
    if (name == "footnoteReference" || name == "endnoteReference" || name == "footnoteRef" || name == "endnoteRef") {
      NoteMark mark;
      mark.endnote = name.starts_with("endnote");
      // The names ending in "Reference" point from the text to a note, and the shorter "Ref" names
      // are the mark inside the note itself. No character is added to the text for either; the
      // offset alone places the mark.
      mark.own = !name.ends_with("Reference");
      mark.id = attribute_value(t, "id").value_or("");
      const auto custom = attribute_value(t, "customMarkFollows");
      mark.custom = custom && (*custom == "1" || *custom == "true" || *custom == "on");
      mark.offset = text_length();
      note_marks_.push_back(std::move(mark));
      if (opens) skip(t);
      return false;
    }
    if (name == "drawing") {
      const std::uint32_t offset = text_length();
      if (!opens) return false;
      if (auto image = read_drawing(source_, sheet_, text_box_depth_)) {
        image->offset = offset;
        drawings_.push_back(std::move(*image));
      }
      return false;
    }
    // Kept apart from drawings_, because the Fallback check counts drawings by the size of that
    // list.
    if (name == "pict") {
      const std::uint32_t offset = text_length();
      if (!opens) return false;
      for (ImageRef& image : read_vml(source_, sheet_, text_box_depth_)) {
        image.offset = offset;
        vml_images_.push_back(std::move(image));
      }
      return false;
    }
    if (name == "AlternateContent") {
      // Remembers the number of drawings before the Choice. With 2 read earlier, a Choice with one
      // drawing leaves 3, and that is the case shows_nothing() looks for.
      choice_pictures_ = drawings_.size();
      return true;
    }
    if (name == "Fallback" && opens && shows_nothing(choice_pictures_)) {
      read_fallback_picture();
      return false;
    }
    // Deleted and moved-away text is history, not content; ruby text (rt) is an annotation
    // above its base text, not part of the line.
    if (name == "Fallback" || name == "object" || name == "txbxContent" || name == "delText" ||
        name == "moveFrom" || name == "pPrChange" || name == "rPrChange" || name == "rt") {
      if (opens) skip(t);
      return false;
    }
    return true;
  }

  // Whether the Choice read since the AlternateContent began gave one drawing and it has no
  // picture or shape to show (a chart or diagram kind this reader does not draw).
  bool shows_nothing(std::optional<std::size_t> choice_start) const {
    // A Choice that gave no drawing, or more than one, keeps its result and the Fallback is
    // skipped.
    if (!choice_start || drawings_.size() != *choice_start + 1) return false;
    const ImageRef& image = drawings_.back();
    return image.rel_id.empty() && !image.shape;
  }

  // The Fallback's picture (the image Word saved for readers of older versions) stands in for
  // the Choice's drawing, in its place in the text.
  void read_fallback_picture() {
    // Relies on shows_nothing() having been true, so drawings_ is not empty here. If no usable
    // picture turns up, the Choice's drawing stays as it was.
    ElementWalker walker(source_);
    while (const XmlToken* t = walker.next()) {
      if (t->kind != XmlTokenKind::start_element) continue;
      const std::string_view name = local_name(t->name);
      if (name != "drawing" && name != "pict") continue;
      walker.mark_consumed();
      std::vector<ImageRef> found;
      if (name == "drawing") {
        if (auto image = read_drawing(source_, sheet_, text_box_depth_)) found.push_back(std::move(*image));
      } else {
        found = read_vml(source_, sheet_, text_box_depth_);
      }
      for (ImageRef& image : found) {
        if (image.rel_id.empty() && !image.shape) continue;
        // The offset must be copied before the old entry is overwritten, as it is the only record
        // of the place in the text.
        image.offset = drawings_.back().offset;
        drawings_.back() = std::move(image);
        // Drains the rest of the Fallback, because the caller reports the element as consumed
        // whole.
        while (walker.next() != nullptr) {
        }
        return;
      }
    }
  }

  void on_end(const XmlToken& t) {
    const std::string_view name = local_name(t.name);
    if (name == "r" && in_run_) {
      in_run_ = false;
      // A run without text, for example one that holds only a picture, leaves no entry in the
      // paragraph's runs.
      if (!run_text_.empty()) {
        // Counted before the text is moved away. The clear() below then puts the moved-from string
        // back into a known state.
        committed_length_ += count_code_points(run_text_);
        run_.text = std::move(run_text_);
        raw_.runs.push_back(std::move(run_));
      }
      run_text_.clear();
    } else if (name == "fldSimple" && !simple_fields_.empty()) {
      const OpenField field = std::move(simple_fields_.back());
      simple_fields_.pop_back();
      if (field.kind) fields_.push_back(make_field(*field.kind, field.start, text_length()));
    }
  }

  // The stack lets fields nest, with each end closing the innermost one. For "Page " followed by a
  // PAGE field with the result "12", separate sets the start to 5 and end records 5 to 7. A field
  // without a separate never gets a kind and is dropped, and a stray separate or end is ignored.
  void on_field_char(std::string_view type) {
    if (type == "begin") {
      fields_open_.push_back(OpenField{});
    } else if (type == "separate" && !fields_open_.empty()) {
      fields_open_.back().kind = field_kind(fields_open_.back().instruction);
      fields_open_.back().start = text_length();
    } else if (type == "end" && !fields_open_.empty()) {
      const OpenField field = std::move(fields_open_.back());
      fields_open_.pop_back();
      if (field.kind) fields_.push_back(make_field(*field.kind, field.start, text_length()));
    }
  }

  XmlTokenSource& source_;
  ElementWalker walker_;
  const StyleSheet& sheet_;
  std::size_t text_box_depth_;
  RawParagraph raw_;
  bool in_run_ = false;
  RawRun run_;
  std::string run_text_;
  // Code points of the runs already stored; together with run_text_ it gives the current offset
  // without counting earlier runs again.
  std::uint32_t committed_length_ = 0;
  std::vector<OpenField> fields_open_;
  std::vector<OpenField> simple_fields_;
  std::vector<PageField> fields_;
  std::vector<ImageRef> drawings_, vml_images_;
  std::optional<std::size_t> choice_pictures_;  // drawings read before the open AlternateContent
  std::vector<NoteMark> note_marks_;
  std::vector<PositionalTab> positional_tabs_;
  bool ends_section_ = false;
};

}  // namespace

// A missing or other type counts as a line break.
char32_t break_char(const XmlToken& br) {
  const std::string type = attribute_value(br, "type").value_or("");
  return type == "page" ? U'\f' : type == "column" ? kColumnBreak : U'\n';
}

// The paragraph's start tag must already have been pulled from the source; reading goes on to its
// end tag. An empty p element must not come here, as it has no end tag.
ParagraphInfo read_paragraph(XmlTokenSource& source, const StyleSheet& sheet, std::uint32_t index,
                             ListCounters& counters, std::size_t text_box_depth, std::string_view table_style) {
  ParagraphReader reader(source, sheet, text_box_depth);
  reader.read();
  return reader.finish(index, counters, table_style);
}

std::vector<ParagraphInfo> read_text_box_content(XmlTokenSource& source, const StyleSheet& sheet,
                                                 std::size_t text_box_depth) {
  std::vector<ParagraphInfo> paragraphs;
  ListCounters counters;  // a text box is a story of its own
  // Past the depth limit the content is still walked to its end, so the source stays in step for
  // the caller, but no paragraph is built and the result is empty.
  const bool too_deep = text_box_depth > kMaxTextBoxDepth;
  ElementWalker walker(source);
  while (const XmlToken* t = walker.next()) {
    if (!t->is_element_start()) continue;
    const std::string_view name = local_name(t->name);
    if (name == "Fallback") walker.skip(*t);
    if (too_deep || name != "p") continue;
    // Copied before read_paragraph pulls further tokens, since t need not describe this tag
    // afterwards.
    const std::size_t begin = t->begin;
    const bool opens = t->kind == XmlTokenKind::start_element;
    const std::size_t empty_end = t->end;
    walker.mark_consumed();
    // Text box paragraphs are not story paragraphs, so they share the index 0. The counters are
    // passed along from one to the next, and lists inside the box number on.
    ParagraphInfo info = opens ? read_paragraph(source, sheet, 0, counters, text_box_depth)
                               : resolve_paragraph(sheet, RawParagraph{}, 0, counters);
    info.source = {begin, opens ? info.source.end : empty_end};
    paragraphs.push_back(std::move(info));
  }
  return paragraphs;
}

}  // namespace docx
