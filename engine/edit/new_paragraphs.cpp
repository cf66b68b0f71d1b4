/*
 * Inserts a list of new paragraphs at a caret as one undo step. The JSON list is read into
 * structs, and the texts are joined with line feeds and typed into the located paragraph, which
 * splits at each line feed. The new paragraphs then have consecutive indexes, by which a second
 * pass writes formatting and alignment and a third writes heading styles. The step wrapper opens
 * the edit call, marks it as succeeded only after all passes are done, and has the style sheet
 * re-read if one of them failed.
 */
#include "edit/new_paragraphs.h"

#include <algorithm>
#include <map>

#include "edit/block_xml.h"
#include "edit/heading_styles.h"
#include "edit/paragraph_edits.h"
#include "edit/paragraph_locator.h"
#include "edit/paragraph_rewrite.h"
#include "edit/unicode_text.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "layout/caret.h"
#include "model/document_reader.h"
#include "model/paragraph_enumerator.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

// A missing key and an explicit null both leave `into` unset, which later means that the property
// is not touched; only a value of the wrong type fails.
Status read_optional_bool(const json::JsonValue& item, std::string_view key, std::optional<bool>& into) {
  const json::JsonValue* field = item.find(key);
  if (field == nullptr || field->is_null()) return Ok{};
  auto value = json::read_bool(*field);
  if (!value) return value.take_error();
  into = *value;
  return Ok{};
}

Status read_optional_string(const json::JsonValue& item, std::string_view key, std::optional<std::string>& into) {
  const json::JsonValue* field = item.find(key);
  if (field == nullptr || field->is_null()) return Ok{};
  auto value = json::read_string(*field);
  if (!value) return value.take_error();
  into = std::move(*value);
  return Ok{};
}

// Only `text` is required. The first field that cannot be read ends the reading, and its error
// goes up to the caller, which adds the common prefix.
Result<NewParagraph> read_one(const json::JsonValue& item) {
  auto object = json::read_object(item, "struct NewParagraph");
  if (!object) return object.take_error();
  NewParagraph out;
  auto text_field = json::read_field(item, "text");
  if (!text_field) return text_field.take_error();
  auto text = json::read_string(**text_field);
  if (!text) return text.take_error();
  out.text = std::move(*text);
  for (auto [key, into] : {std::pair<std::string_view, std::optional<bool>*>{"bold", &out.bold},
                           {"italic", &out.italic}, {"underline", &out.underline}}) {
    if (Status read = read_optional_bool(item, key, *into); !read) return read.take_error();
  }
  if (const json::JsonValue* size = item.find("font_size"); size != nullptr && !size->is_null()) {
    auto value = json::read_f64(*size);
    if (!value) return value.take_error();
    out.font_size = *value;
  }
  if (Status read = read_optional_string(item, "align", out.align); !read) return read.take_error();
  if (Status read = read_optional_string(item, "style", out.style); !read) return read.take_error();
  return out;
}

// A paragraph's text as it goes into the range edit: every line end is a line break.
std::u32string converted_text(std::string_view text) {
  // Line feeds must be gone from the result, because the caller joins the texts with line feeds
  // and each one becomes a paragraph split. Vertical tab stands for the line break instead; it and
  // form feed are not XML 1.0 characters, so the filter below has to exempt them.
  std::u32string out = normalize_line_ends(decode_utf8_text(text));
  std::replace(out.begin(), out.end(), U'\n', U'\v');
  // The same characters the range edit keeps: line and page breaks count as one each.
  std::erase_if(out, [](char32_t c) { return !is_xml_char(c) && c != U'\v' && c != U'\f'; });
  return out;
}

// Three states: an unset value keeps what the paragraph has, while an explicit false switches the
// format off.
FormatToggle toggle_of(const std::optional<bool>& value) {
  if (!value) return FormatToggle::unchanged;
  return *value ? FormatToggle::yes : FormatToggle::no;
}

// Tests whether the values are present, not whether they are true, so `bold: false` alone still
// counts as formatting to apply.
bool has_character_format(const NewParagraph& paragraph) {
  return paragraph.bold || paragraph.italic || paragraph.underline || paragraph.font_size;
}

// The paragraph element as the model reads it, from a small document holding only it under
// a copy of its part's root start tag (so the prefixes the part declares stay declared).
Result<ParagraphInfo> read_alone(std::string_view root_start, std::string_view root_name, std::string_view element,
                                 const StyleSheet& sheet) {
  // The wrapper takes the prefix of the part's own root, so a root named `w:document` gives
  // `w:body` and the element's namespace resolves as it does in the part.
  const std::string body = qualified(prefix_of(root_name), "body");
  const std::string xml = std::string(root_start) + "<" + body + ">" + std::string(element) + "</" + body + "></" +
                          std::string(root_name) + ">";
  auto story = read_story(xml, sheet);
  if (!story) return story.take_error();
  for (const BodyElement& block : story->elements) {
    // Returned as a copy, since the story that holds the paragraph ends with this function.
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&block)) return *paragraph;
  }
  return make_error(std::string(kNotAParagraphMessage));
}

// The range edit's typing at one caret (line feeds split the paragraph, vertical tabs are
// line breaks), done on the element alone and written back in one splice, so a long list
// does not re-read the whole part for every paragraph it adds.
Status type_into_paragraph(Package& package, const StyleSheet& sheet, const LocatedParagraph& located,
                           std::uint32_t offset, std::u32string_view text) {
  // Skips whatever stands before the root element, such as an XML declaration, and stops at the
  // first start tag.
  XmlReader reader(located.xml);
  const XmlToken* root = nullptr;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return make_error(std::string(kNotAParagraphMessage));
    if ((*token)->is_element_start()) {
      root = *token;
      break;
    }
  }
  const std::string root_name(root->name);
  // The exact source bytes of the start tag are kept, with all the namespace declarations in it.
  const std::string root_start(std::string_view(located.xml).substr(root->begin, root->end - root->begin));

  // `current` is the paragraph still being typed into and `written` collects the finished ones
  // before it; together they replace the original element.
  std::string current(located.element());
  std::string written;
  std::size_t piece_begin = 0;
  // Runs one step past the end so that the last piece is typed without a line feed after it. With
  // `xy`, offset 1 and the text `\nA\nB\n`, the splits put `x`, `A` and `B` into `written` and
  // leave `y` in `current`.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != U'\n') continue;
    std::u32string piece(text.substr(piece_begin, i - piece_begin));
    // The pieces are already cut at line feeds, so that character is free again to carry the line
    // breaks into the paragraph rewrite.
    std::replace(piece.begin(), piece.end(), U'\v', U'\n');
    if (!piece.empty()) {
      // The model has to be read anew from `current` each time, because the previous rewrite or
      // split changed the element it describes.
      auto model = read_alone(root_start, root_name, current, sheet);
      if (!model) return model.take_error();
      auto rewritten = rewrite_paragraph(current, *model, {TextChange::range(offset, offset, piece), {}, {}});
      if (!rewritten) return rewritten.take_error();
      current = std::move(*rewritten);
      // The caret moves behind the typed piece, which is where the split below has to cut.
      offset += static_cast<std::uint32_t>(piece.size());
    }
    if (i < text.size()) {
      auto model = read_alone(root_start, root_name, current, sheet);
      if (!model) return model.take_error();
      auto split = split_paragraph(current, *model, offset, sheet);
      if (!split) return split.take_error();
      written += split->first;
      current = std::move(split->second);
      // After a split, typing goes on at the start of the second half, ahead of the original text
      // that followed the caret.
      offset = 0;
    }
    piece_begin = i + 1;
  }
  written += current;
  if (written == located.element()) return Ok{};
  return replace_located(package, located, written);
}

// Formatting and alignment, each paragraph rewritten with its own text.
Status apply_formats(Package& package, ModelCache& models, const InsertedParagraphs& inserted,
                     const std::vector<NewParagraph>& paragraphs) {
  std::vector<ParagraphUpdate> updates;
  for (std::uint32_t k = 0; k < paragraphs.size(); ++k) {
    const NewParagraph& wanted = paragraphs[k];
    // An empty paragraph has no characters to carry a format, so for it only the alignment
    // matters.
    const bool formats = has_character_format(wanted) && !wanted.text.empty();
    if (!wanted.align && !formats) continue;
    auto located = locate_paragraph(package, models, inserted.first + k);
    if (!located) return located.take_error();
    // The paragraph's own text is read back and passed in again, so that the update asks for no
    // change of text.
    ParagraphUpdate update{inserted.first + k, decode_utf8_text(located->info.text), std::nullopt, wanted.align};
    if (formats) {
      RunFormat format;
      format.size = wanted.font_size;
      format.bold = toggle_of(wanted.bold);
      format.italic = toggle_of(wanted.italic);
      format.underline = toggle_of(wanted.underline);
      // One format for each code point of the text just read from the paragraph, not of the
      // requested text, whose line ends and characters may have been converted.
      update.formats = std::vector<RunFormat>(update.text.size(), format);
    }
    updates.push_back(std::move(update));
  }
  if (updates.empty()) return Ok{};
  return apply_paragraph_updates(package, models, updates);
}

// Heading styles onto the styled paragraphs; unstyled new paragraphs that read as headings
// (the split copied a heading's properties) lose their style and outline level.
Status apply_styles(Package& package, ModelCache& models, const InsertedParagraphs& inserted,
                    const std::vector<NewParagraph>& paragraphs) {
  // All style ids are resolved before the part's text is copied and cut up below, because the
  // lookup may add heading styles to the package.
  std::map<std::uint32_t, std::string> style_ids;
  for (std::uint32_t k = 0; k < paragraphs.size(); ++k) {
    if (!paragraphs[k].style) continue;
    auto id = heading_style_id(package, models, *paragraphs[k].style);
    if (!id) return id.take_error();
    const std::uint32_t index = inserted.first + k;
    // A style is refused for indexes in the text box range; the error ends the call, and the
    // enclosing step undoes the text already typed.
    if (index >= TEXT_BOX_PARAGRAPH_BASE) return make_error(missing_paragraph_message(index));
    style_ids.emplace(index, std::move(*id));
  }
  // Text box paragraphs for which no style was asked need nothing from this pass.
  if (inserted.first >= TEXT_BOX_PARAGRAPH_BASE && style_ids.empty()) return Ok{};
  auto model = models.read_document(package);
  if (!model) return model.take_error();
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  // An owned copy: the element views and the splice positions below all refer to this text.
  const std::string xml(*text);
  std::vector<Splice> splices;
  for (std::uint32_t k = 0; k < paragraphs.size(); ++k) {
    const std::uint32_t index = inserted.first + k;
    const ParagraphLocation* location = (*model)->find_location(index);
    const ParagraphInfo* info = (*model)->find_paragraph(index);
    // A paragraph outside the main document part is an error only if a style was asked for it;
    // otherwise it is skipped.
    if (location == nullptr || info == nullptr || location->part != package.document_part()) {
      if (style_ids.contains(index)) return make_error(missing_paragraph_message(index));
      continue;
    }
    const std::string_view element =
        std::string_view(xml).substr(location->range.begin, location->range.end - location->range.begin);
    Result<std::string> changed = std::string(element);
    if (auto id = style_ids.find(index); id != style_ids.end()) {
      // Cuts the tag name out of the element to get its prefix. In `<w:p>` the first delimiter is
      // at position 4, so the substring from 1 with length 3 is `w:p`, and the prefix is `w`.
      const std::string prefix = prefix_of(element.substr(1, element.find_first_of(" \t\r\n/>") - 1));
      const std::string style = "<" + qualified(prefix, "pStyle") + " " + qualified(prefix, "val") + "=\"" +
                                xml_attribute_data(id->second) + "\"/>";
      changed = edit_paragraph_properties(
          element, [&](PropertyElement& properties) { properties.set("pStyle", style, paragraph_property_order()); });
    } else if (info->is_heading || info->outline_level) {
      changed = edit_paragraph_properties(element, [](PropertyElement& properties) {
        properties.remove("pStyle");
        properties.remove("outlineLvl");
      });
    }
    if (!changed) return changed.take_error();
    // Positions are those of the unchanged `xml`, so the splices are collected and applied
    // together; applying one at a time would shift the ranges of the later ones.
    if (*changed != element) splices.push_back({location->range.begin, location->range.end, std::move(*changed)});
  }
  if (splices.empty()) return Ok{};
  auto rewritten = apply_splices(xml, splices);
  if (!rewritten) return rewritten.take_error();
  return package.set_part(package.document_part(), *rewritten);
}

// Re-reads the style sheet when a call that may have added heading styles fails, so the
// sheet follows the parts the failed call put back. Declared before the call's EditCall.
class StyleSheetRestore {
 public:
  StyleSheetRestore(Package& package, ModelCache& models) : package_(package), models_(models) {}
  StyleSheetRestore(const StyleSheetRestore&) = delete;
  StyleSheetRestore& operator=(const StyleSheetRestore&) = delete;
  ~StyleSheetRestore() {
    if (armed_) models_.reload_styles(package_);
  }
  void dismiss() { armed_ = false; }

 private:
  Package& package_;
  ModelCache& models_;
  // Starts armed, so that any early return triggers the re-read unless dismiss() was reached.
  bool armed_ = true;
};

}  // namespace

Result<std::vector<NewParagraph>> read_new_paragraphs(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed) return deserialization_error(parsed.error());
  auto list = json::read_array(*parsed, "a sequence");
  if (!list) return deserialization_error(list.error());
  std::vector<NewParagraph> out;
  for (const json::JsonValue& item : **list) {
    auto paragraph = read_one(item);
    // One unreadable entry drops the whole list, so no paragraph is inserted from a partly valid
    // input.
    if (!paragraph) return deserialization_error(paragraph.error());
    out.push_back(std::move(*paragraph));
  }
  return out;
}

Result<InsertedParagraphs> insert_new_paragraphs(Package& package, ModelCache& models, std::uint32_t paragraph,
                                                 std::uint32_t offset, const std::vector<NewParagraph>& paragraphs) {
  if (paragraphs.empty()) return make_error(std::string(kNoParagraphsMessage));
  auto located = locate_paragraph(package, models, paragraph);
  if (!located) return located.take_error();
  // Counted in code points, the unit of `offset`, and not in UTF-8 bytes.
  const auto length = static_cast<std::uint32_t>(decode_utf8_text(located->info.text).size());
  offset = std::min(offset, length);

  std::u32string joined;
  std::uint32_t last_length = 0;
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const std::u32string text = converted_text(paragraphs[k].text);
    if (k > 0) joined += U'\n';
    joined += text;
    // Measured after conversion, because dropped characters must not count; the value left after
    // the loop belongs to the last paragraph and becomes the end caret.
    last_length = static_cast<std::uint32_t>(text.size());
  }
  // Text before the caret needs a split in front of the new paragraphs, and text after it needs
  // one behind them. In an empty paragraph neither is added, so the first new text fills that
  // paragraph instead of leaving an empty one beside it.
  if (offset > 0) joined.insert(joined.begin(), U'\n');
  if (offset < length) joined += U'\n';

  if (Status typed = type_into_paragraph(package, models.style_sheet(), *located, offset, joined); !typed) {
    return typed.take_error();
  }

  InsertedParagraphs inserted;
  inserted.count = static_cast<std::uint32_t>(paragraphs.size());
  // At offset 0 the original text moves behind the new paragraphs, so they start at its index. Two
  // paragraphs inserted in the middle of paragraph 4 get first 5 and last 6, and the rest of the
  // original becomes 7.
  inserted.first = offset > 0 ? paragraph + 1 : paragraph;
  inserted.last = inserted.first + inserted.count - 1;
  inserted.end_offset = last_length;
  if (Status done = apply_formats(package, models, inserted, paragraphs); !done) return done.take_error();
  if (Status done = apply_styles(package, models, inserted, paragraphs); !done) return done.take_error();
  return inserted;
}

json::JsonValue caret_value(const layout::CaretPosition& caret) {
  json::JsonValue out = json::JsonValue::object();
  out.set("offset", json::JsonValue::of_uint(caret.offset));
  out.set("paragraph", json::JsonValue::of_uint(caret.paragraph));
  return out;
}

std::string inserted_paragraphs_json(const InsertedParagraphs& inserted) {
  json::JsonValue out = json::JsonValue::object();
  out.set("caret", caret_value({inserted.last, inserted.end_offset}));
  out.set("count", json::JsonValue::of_uint(inserted.count));
  out.set("first", json::JsonValue::of_uint(inserted.first));
  return out.dump();
}

Result<std::string> paragraph_insertion_step(Package& package, ModelCache& models,
                                             std::optional<std::string> selection,
                                             const std::function<Result<InsertedParagraphs>()>& operation) {
  // Locals are destroyed in reverse order, so on failure `call` ends first and puts the parts
  // back, and only then does this re-read the styles from them.
  StyleSheetRestore restore(package, models);
  auto call = package.begin_edit(std::move(selection));
  auto inserted = operation();
  // Leaving here skips both succeed() and dismiss(), which is what makes the failure undo the
  // step.
  if (!inserted) return inserted.take_error();
  package.set_step_selection_after(
      layout::caret_position_json(layout::CaretPosition{inserted->last, inserted->end_offset}));
  call.succeed();
  restore.dismiss();
  return inserted_paragraphs_json(*inserted);
}

Result<std::string> insert_paragraphs(Package& package, ModelCache& models, std::uint32_t paragraph,
                                      std::uint32_t offset, std::string_view paragraphs_json,
                                      std::optional<std::string> selection) {
  // Parsed before the step begins, so malformed input fails without opening an edit call.
  auto paragraphs = read_new_paragraphs(paragraphs_json);
  if (!paragraphs) return paragraphs.take_error();
  // Capturing by reference works because the step runs the operation before it returns, while
  // `paragraphs` is still alive.
  return paragraph_insertion_step(package, models, std::move(selection), [&] {
    return insert_new_paragraphs(package, models, paragraph, offset, *paragraphs);
  });
}

}  // namespace docx::edit
