/*
 * Rewrites existing paragraphs: their whole text, a range of it, their formatting or their
 * alignment. Public functions turn their input into ParagraphUpdate values, open an edit, apply
 * the changes and mark the edit as succeeded last, so an early error return never reaches that
 * mark. Single updates locate the paragraph, rewrite its XML and put it back. A batch of distinct
 * body paragraphs is instead computed from one reading of the document part and written once.
 */
#include "edit/paragraph_edits.h"

#include <algorithm>
#include <set>

#include "edit/cell_text.h"
#include "edit/paragraph_locator.h"
#include "edit/unicode_text.h"
#include "json/json_reader.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

// Locates the paragraph anew on each call, so in a series every update works on the result of the
// one before.
Status apply_one(Package& package, ModelCache& models, const ParagraphUpdate& update) {
  auto located = locate_paragraph(package, models, update.index);
  if (!located) return located.take_error();
  auto rewritten = rewrite_paragraph(located->element(), located->info,
                                     {TextChange::whole_text(update.text), update.formats, update.alignment});
  if (!rewritten) return rewritten.take_error();
  // Identical XML is a success without a write.
  if (*rewritten == located->element()) return Ok{};
  return replace_located(package, *located, *rewritten);
}

// Decides whether a batch can be written in one go. Indices from TEXT_BOX_PARAGRAPH_BASE upwards
// are not plain body paragraphs, and a repeated index would produce two splices over the same
// range. For 3, 5, 3 the third insert reports a duplicate and the answer is false; an empty list
// gives true.
bool all_body_and_distinct(const std::vector<ParagraphUpdate>& updates) {
  std::set<std::uint32_t> seen;
  for (const ParagraphUpdate& update : updates) {
    if (update.index >= TEXT_BOX_PARAGRAPH_BASE || !seen.insert(update.index).second) return false;
  }
  return true;
}

Status apply_body_updates(Package& package, ModelCache& models, const std::vector<ParagraphUpdate>& updates) {
  auto model = models.read_document(package);
  if (!model) return model.take_error();
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  // A copy of the part's text. The element views and the splice offsets below refer to it, so it
  // has to live unchanged until the splices are applied.
  const std::string xml(*text);
  std::vector<Splice> splices;
  for (const ParagraphUpdate& update : updates) {
    const ParagraphLocation* location = (*model)->find_location(update.index);
    const ParagraphInfo* info = (*model)->find_paragraph(update.index);
    // Nothing has been written at this point, so one missing index fails the batch with the
    // document part untouched.
    if (location == nullptr || info == nullptr) return make_error(missing_paragraph_message(update.index));
    const std::string_view element = std::string_view(xml).substr(location->range.begin,
                                                                  location->range.end - location->range.begin);
    auto rewritten =
        rewrite_paragraph(element, *info, {TextChange::whole_text(update.text), update.formats, update.alignment});
    if (!rewritten) return rewritten.take_error();
    // Offsets refer to the original text, not to a partly rewritten one, so a paragraph that grows
    // or shrinks does not shift the ranges of the others.
    if (*rewritten != element) splices.push_back({location->range.begin, location->range.end, std::move(*rewritten)});
  }
  if (splices.empty()) return Ok{};
  // Updates may come in any order, for example paragraph 5 before 2, while the splices are handed
  // over in document order.
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  auto rewritten = apply_splices(xml, splices);
  if (!rewritten) return rewritten.take_error();
  return package.set_part(package.document_part(), *rewritten);
}

// The two members run in parallel, one format for each character of the text. Runs "ab" and "c"
// give three characters and three formats, the first two equal.
struct RunsInput {
  std::u32string text;
  std::vector<RunFormat> formats;
};

// A RunInfo list: every character takes its run's formatting, the flags always explicit.
Result<RunsInput> read_runs(const json::JsonValue& value) {
  auto list = json::read_array(value, "a sequence");
  if (!list) return list.take_error();
  RunsInput out;
  for (const json::JsonValue& item : **list) {
    auto object = json::read_object(item, "struct RunInfo");
    if (!object) return object.take_error();
    auto text_field = json::read_field(item, "text");
    if (!text_field) return text_field.take_error();
    auto text = json::read_string(**text_field);
    if (!text) return text.take_error();
    RunFormat format;
    // A missing or null flag becomes an explicit "no", so a run that does not mention bold
    // switches bold off. A value that is not a boolean is an error.
    const auto flag = [&](std::string_view key, FormatToggle& into) -> Status {
      const json::JsonValue* field = item.find(key);
      bool on = false;
      if (field != nullptr && !field->is_null()) {
        auto read = json::read_bool(*field);
        if (!read) return read.take_error();
        on = *read;
      }
      into = on ? FormatToggle::yes : FormatToggle::no;
      return Ok{};
    };
    // Pairs each key with the address of its member, so one loop fills all three.
    for (auto [key, into] : {std::pair<std::string_view, FormatToggle*>{"bold", &format.bold},
                             {"italic", &format.italic}, {"underline", &format.underline}}) {
      if (Status read = flag(key, *into); !read) return read.take_error();
    }
    // Unlike the flags, a missing or null size stays unset, and so do colour and font family
    // below.
    if (const json::JsonValue* size = item.find("font_size"); size != nullptr && !size->is_null()) {
      auto read = json::read_f64(*size);
      if (!read) return read.take_error();
      format.size = *read;
    }
    for (auto [key, into] : {std::pair<std::string_view, std::optional<std::string>*>{"color", &format.color},
                             {"font_family", &format.font_family}}) {
      const json::JsonValue* field = item.find(key);
      if (field == nullptr || field->is_null()) continue;
      auto read = json::read_string(*field);
      if (!read) return read.take_error();
      *into = std::move(*read);
    }
    // Normalising can change the number of characters, so it has to come before the count that
    // decides how many formats are added.
    const std::u32string characters = normalize_line_ends(decode_utf8_text(*text));
    out.text += characters;
    out.formats.insert(out.formats.end(), characters.size(), format);
  }
  return out;
}

Error deserialization_error(const Error& error) { return make_error("JSON deserialization error: " + error.message); }

}  // namespace

// Applies a batch inside an edit the caller has already opened; it opens none itself. The quick
// path needs distinct body paragraphs. Otherwise updates run one after another in list order, so
// for a repeated index the last text wins.
Status apply_paragraph_updates(Package& package, ModelCache& models, const std::vector<ParagraphUpdate>& updates) {
  if (all_body_and_distinct(updates)) return apply_body_updates(package, models, updates);
  for (const ParagraphUpdate& update : updates) {
    // Stops at the first failure, when earlier updates may already be written. The caller must
    // then return without marking its edit as succeeded.
    if (Status done = apply_one(package, models, update); !done) return done;
  }
  return Ok{};
}

// Passes neither formats nor an alignment, so the update asks for a change of text only.
Status update_paragraph(Package& package, ModelCache& models, std::uint32_t index, std::string_view text) {
  auto call = package.begin_edit(std::nullopt);
  if (Status done = apply_one(package, models, {index, decode_utf8_text(text), std::nullopt, std::nullopt}); !done) {
    return done;
  }
  call.succeed();
  return Ok{};
}

// Gives the whole paragraph one format. False for bold or italic is an explicit "no", not "leave
// as it is", whereas underline, size and font family are not set here.
Status update_paragraph_rich(Package& package, ModelCache& models, std::uint32_t index, std::string_view text,
                             std::string_view alignment, std::string_view color, bool bold, bool italic) {
  auto call = package.begin_edit(std::nullopt);
  const std::u32string characters = normalize_line_ends(decode_utf8_text(text));
  RunFormat format;
  format.color = std::string(color);
  format.bold = bold ? FormatToggle::yes : FormatToggle::no;
  format.italic = italic ? FormatToggle::yes : FormatToggle::no;
  // One copy of the format for each character, counted after line ends were normalised so that
  // both lengths agree.
  const ParagraphUpdate update{index, characters, std::vector<RunFormat>(characters.size(), format),
                               std::string(alignment)};
  if (Status done = apply_one(package, models, update); !done) return done;
  call.succeed();
  return Ok{};
}

Status update_paragraph_runs(Package& package, ModelCache& models, std::uint32_t index, std::string_view runs_json,
                             std::optional<std::string_view> alignment) {
  // The JSON is read completely before an edit is opened, so malformed input returns without
  // touching the package.
  auto parsed = json::parse(runs_json);
  if (!parsed) return deserialization_error(parsed.error());
  auto runs = read_runs(*parsed);
  if (!runs) return deserialization_error(runs.error());
  auto call = package.begin_edit(std::nullopt);
  const ParagraphUpdate update{index, std::move(runs->text), std::move(runs->formats),
                               alignment ? std::optional<std::string>(*alignment) : std::nullopt};
  if (Status done = apply_one(package, models, update); !done) return done;
  call.succeed();
  return Ok{};
}

// Takes a list such as [{"index":2,"runs":[{"text":"a"}],"align":"center"}]. Index and runs are
// required, while a missing or null align means that no alignment is passed on. All items are read
// before the edit begins, so an error in the last one prevents the first from being applied.
Status update_paragraphs_runs(Package& package, ModelCache& models, std::string_view updates_json) {
  auto parsed = json::parse(updates_json);
  if (!parsed) return deserialization_error(parsed.error());
  auto list = json::read_array(*parsed, "a sequence");
  if (!list) return deserialization_error(list.error());
  std::vector<ParagraphUpdate> updates;
  for (const json::JsonValue& item : **list) {
    auto object = json::read_object(item, "struct RunsUpdate");
    if (!object) return deserialization_error(object.error());
    auto index_field = json::read_field(item, "index");
    if (!index_field) return deserialization_error(index_field.error());
    auto index = json::read_u32(**index_field);
    if (!index) return deserialization_error(index.error());
    auto runs_field = json::read_field(item, "runs");
    if (!runs_field) return deserialization_error(runs_field.error());
    auto runs = read_runs(**runs_field);
    if (!runs) return deserialization_error(runs.error());
    std::optional<std::string> alignment;
    if (const json::JsonValue* align = item.find("align"); align != nullptr && !align->is_null()) {
      auto read = json::read_string(*align);
      if (!read) return deserialization_error(read.error());
      alignment = std::move(*read);
    }
    updates.push_back({*index, std::move(runs->text), std::move(runs->formats), std::move(alignment)});
  }
  // One edit surrounds the whole batch, so it counts as a single call however many paragraphs it
  // changes.
  auto call = package.begin_edit(std::nullopt);
  if (Status done = apply_paragraph_updates(package, models, updates); !done) return done;
  call.succeed();
  return Ok{};
}

// Replaces just the characters between start and end. No formats are passed, so what the new text
// looks like is left to rewrite_paragraph.
Status replace_text(Package& package, ModelCache& models, std::uint32_t index, std::uint32_t start, std::uint32_t end,
                    std::string_view text) {
  auto call = package.begin_edit(std::nullopt);
  auto located = locate_paragraph(package, models, index);
  if (!located) return located.take_error();
  auto rewritten = rewrite_paragraph(located->element(), located->info,
                                     {TextChange::range(start, end, decode_utf8_text(text)), std::nullopt, std::nullopt});
  if (!rewritten) return rewritten.take_error();
  // If the result equals the present XML the write is skipped, but the call still ends as a
  // success.
  if (*rewritten != located->element()) {
    if (Status written = replace_located(package, *located, *rewritten); !written) return written;
  }
  call.succeed();
  return Ok{};
}

Status update_table_cell(Package& package, ModelCache& models, std::uint32_t table, std::uint32_t row,
                         std::uint32_t column, std::string_view text) {
  // The edit is opened here because write_table_cell_text receives only the package and the cell's
  // position, with no edit handle to mark as succeeded.
  auto call = package.begin_edit(std::nullopt);
  if (Status done = write_table_cell_text(package, models, table, row, column, text); !done) return done;
  call.succeed();
  return Ok{};
}

}  // namespace docx::edit
