/*
 * Stores named sections in the document text itself, as tagged block content controls, so there is
 * no separate index to keep in step. The package operations copy the document text, scan it for
 * those controls and work on byte ranges within that copy. An edit makes its checks first, then
 * splices the text and stores it with set_part. Ranges taken before a splice do not hold for the
 * rewritten text, which is why define_section scans again before it reports. Paragraph numbers
 * come from a separate enumeration and are matched to sections by comparing ranges.
 */
#include "edit/logical_sections.h"

#include <algorithm>
#include <unordered_set>

#include "edit/block_xml.h"
#include "edit/new_paragraphs.h"
#include "edit/paragraph_ranges.h"
#include "edit/regex.h"
#include "edit/unicode_text.h"
#include "json/json_writer.h"
#include "model/paragraph_enumerator.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

constexpr std::string_view kSectionTagPrefix = "section:";
// Counted in code points, not bytes, so a key in a non-Latin script gets the same room as an ASCII
// one.
constexpr std::size_t kMaxKeyLength = 64;
// Ids handed out run from 1 to this number, both included: control_id takes a hash modulo it and
// adds 1.
constexpr std::uint64_t kControlIdRange = 1'073'741'823;

// A content control being read: where it starts, its properties and its content.
struct OpenControl {
  std::size_t depth = 0;  // elements open around its start tag
  std::size_t begin = 0;
  // Unset while the element has not been seen; an element without a val attribute gives an empty
  // string instead.
  std::optional<std::string> tag, alias, lock;
  std::optional<std::size_t> content_begin, content_end;
  bool content_self_closing = false;
  // True between the start and end tags of this control's own w:sdtPr. Direct children of
  // w:sdtContent sit at the same depth as the properties, so depth alone could not tell them
  // apart.
  bool in_properties = false;
};

std::string quoted_key(std::string_view key) { return "«" + std::string(key) + "»"; }

// Both pointers refer to elements of the vector given to nest, which must outlive the view and
// must not be resized meanwhile.
struct SectionView {
  const SectionRecord* record = nullptr;
  std::uint32_t depth = 0;
  const SectionRecord* parent = nullptr;
};

// Depth and parent from a stack of the enclosing sections.
std::vector<SectionView> nest(const std::vector<SectionRecord>& sections) {
  // Needs the sections in document order, as scan_sections returns them. With elements at 0–100,
  // 10–40 and 50–90, the third one pops the second, because 40 <= 50, and keeps the first as its
  // parent at depth 1.
  std::vector<SectionView> out;
  std::vector<const SectionRecord*> stack;
  for (const SectionRecord& section : sections) {
    while (!stack.empty() && stack.back()->element.end <= section.element.begin) stack.pop_back();
    // The stack now holds just the sections still open at this start, outermost first, so its size
    // is the depth and its top the parent.
    out.push_back({&section, static_cast<std::uint32_t>(stack.size()), stack.empty() ? nullptr : stack.back()});
    stack.push_back(&section);
  }
  return out;
}

// Finds the section's paragraph numbers by comparing ranges, so paragraphs of nested sections and
// tables count too. A section without content, or with no paragraph in it, gets null for both
// first and last.
void write_section_info(json::JsonWriter& out, const SectionView& view,
                        const std::vector<ParagraphLocation>& paragraphs) {
  const SectionRecord& section = *view.record;
  std::optional<std::uint32_t> first, last;
  if (section.content) {
    for (const ParagraphLocation& paragraph : paragraphs) {
      // Only paragraphs lying wholly inside the content count. They arrive in document order, so
      // the first match fixes first and each later one moves last on.
      if (paragraph.range.begin < section.content->begin || paragraph.range.end > section.content->end) continue;
      if (!first) first = paragraph.index;
      last = paragraph.index;
    }
  }
  out.begin_object();
  out.key("key").string(section.key);
  out.key("title").string(section.title.value_or(section.key));
  out.key("first");
  first ? out.unsigned_integer(*first) : out.null();
  out.key("last");
  last ? out.unsigned_integer(*last) : out.null();
  out.key("depth").unsigned_integer(view.depth);
  out.key("parent");
  view.parent ? out.string(view.parent->key) : out.null();
  out.key("locked").boolean(section.locked);
  out.end_object();
}

Result<std::vector<ParagraphLocation>> body_paragraphs(std::string_view xml) {
  return enumerate_paragraphs(xml, std::string(kDocumentPart));
}

// A body-level table (not inside another table) and its first and last paragraphs.
struct BodyTable {
  ByteRange range;
  std::uint32_t first = 0, last = 0;
};

// Records the outermost tables while counting table depth, so a nested table neither starts an
// entry nor ends its parent's. The paragraphs are then matched by range to fill first and last,
// and a table holding none is dropped because it has no paragraph to compare with.
Result<std::vector<BodyTable>> body_tables(std::string_view xml, const std::vector<ParagraphLocation>& paragraphs) {
  std::vector<BodyTable> tables;
  XmlReader reader(xml);
  std::size_t table_depth = 0;
  while (true) {
    auto token = reader.next();
    if (!token) return token.take_error();
    if (*token == nullptr) break;
    const XmlToken& t = **token;
    if (local_name(t.name) != "tbl") continue;
    // The end is not known yet; the end tag that brings the depth back to 0 fills it in. A
    // self-closing table is not a start_element and has no paragraphs, so it leaves no entry.
    if (t.kind == XmlTokenKind::start_element && table_depth++ == 0) tables.push_back({{t.begin, t.begin}, 0, 0});
    if (t.kind == XmlTokenKind::end_element && table_depth > 0 && --table_depth == 0) tables.back().range.end = t.end;
  }
  std::erase_if(tables, [&](BodyTable& table) {
    bool any = false;
    for (const ParagraphLocation& paragraph : paragraphs) {
      if (paragraph.range.begin < table.range.begin || paragraph.range.end > table.range.end) continue;
      if (!any) table.first = paragraph.index;
      table.last = paragraph.index;
      any = true;
    }
    return !any;
  });
  return tables;
}

std::string table_edge_message(std::uint32_t paragraph, std::uint32_t table_last) {
  return "El párrafo " + std::to_string(paragraph) +
         " está dentro de una tabla: la sección debe terminar en el último párrafo de la tabla (" +
         std::to_string(table_last) + ") o fuera de ella.";
}

// The range from the first paragraph's start to the last one's end, widened over whole tables.
Result<ByteRange> section_range(std::string_view xml, std::uint32_t first, std::uint32_t last) {
  auto paragraphs = body_paragraphs(xml);
  if (!paragraphs) return paragraphs.take_error();
  // Checking last is enough because define_section has already put the two in order, so first <=
  // last.
  if (last >= paragraphs->size()) return make_error(missing_range_message(first, last));
  ByteRange range{(*paragraphs)[first].range.begin, (*paragraphs)[last].range.end};
  auto tables = body_tables(xml, *paragraphs);
  if (!tables) return tables.take_error();
  for (const BodyTable& table : *tables) {
    // A range that starts inside a table is accepted only at the table's first paragraph, and then
    // moves out to the table's start tag; the end works the same way. With a table over paragraphs
    // 5 to 9, the range 5–9 becomes the whole table, while 3–7 is refused because 7 is not 9. A
    // control left inside a cell would not count as a section in scan_sections.
    if (range.begin > table.range.begin && range.begin < table.range.end) {
      if (first != table.first) return make_error(table_edge_message(first, table.last));
      range.begin = table.range.begin;
    }
    if (range.end > table.range.begin && range.end < table.range.end) {
      if (last != table.last) return make_error(table_edge_message(last, table.last));
      range.end = table.range.end;
    }
  }
  return range;
}

std::uint64_t key_hash(std::string_view key) {
  std::uint64_t hash = 14'695'981'039'346'656'037ULL;  // FNV-1a
  for (const char c : key) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, so a non-ASCII
    // key hashes alike on each platform. The multiplication wraps around, which is defined for
    // unsigned types.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1'099'511'628'211ULL;
  }
  return hash;
}

// A control id from the key's hash, moved on past ids the part already uses (collected in
// one pass, so a part full of consecutive ids cannot make this quadratic).
std::uint64_t control_id(std::string_view xml, std::string_view key) {
  constexpr std::string_view kIdElement = "<w:id w:val=\"";
  std::unordered_set<std::uint64_t> used;
  for (std::size_t at = xml.find(kIdElement); at != std::string_view::npos; at = xml.find(kIdElement, at + 1)) {
    std::size_t digit = at + kIdElement.size();
    std::uint64_t value = 0;
    // The bound on value stops the loop before a long run of digits can overflow. A larger number
    // is of no interest, since the ids tried below stay within the range.
    while (digit < xml.size() && xml[digit] >= '0' && xml[digit] <= '9' && value <= kControlIdRange) {
      value = value * 10 + static_cast<std::uint64_t>(xml[digit++] - '0');
    }
    // Needs at least one digit followed directly by the closing quote, so empty, negative or
    // cut-off values are not recorded.
    if (digit < xml.size() && xml[digit] == '"' && digit > at + kIdElement.size()) used.insert(value);
  }
  std::uint64_t id = key_hash(key) % kControlIdRange + 1;
  // Steps to the next id and wraps from the top of the range to 1. At most used.size() + 1
  // different candidates are tried, and that many cannot all be taken while the range is larger
  // than the set.
  for (std::size_t tries = 0; tries <= used.size() && used.contains(id); ++tries) id = id % kControlIdRange + 1;
  return id;
}

// Returns an owned copy, so views and byte ranges taken from it do not depend on the package's
// storage when set_part replaces the part.
Result<std::string> document_text(const Package& package) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  return std::string(*text);
}

Result<SectionRecord> find_in_document(std::string_view xml, std::string_view key) {
  auto sections = scan_sections(xml);
  if (!sections) return sections.take_error();
  return find_section(*sections, key);
}

}  // namespace

// Reads the tokens once, with a stack of open controls, and compares every element by the depth
// outside its own tags. For a control at depth 2, its w:sdtPr and w:sdtContent are at 3 and the
// tag, alias and lock at 4. Sections are recorded at their end tags, so inner ones come before
// outer ones until the final sort.
Result<std::vector<SectionRecord>> scan_sections(std::string_view xml) {
  std::vector<SectionRecord> sections;
  std::vector<OpenControl> open;
  XmlReader reader(xml);
  std::size_t depth = 0;
  // Depths of the body and of a skipped subtree; kNoDepth while there is none.
  constexpr std::size_t kNoDepth = static_cast<std::size_t>(-1);
  std::size_t body_depth = kNoDepth, skip_depth = kNoDepth;
  while (true) {
    auto token = reader.next();
    if (!token) return token.take_error();
    if (*token == nullptr) break;
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element) {
      // Lowered before any comparison, so an end tag sees the same depth that its start tag saved
      // in at.
      --depth;
      if (skip_depth != kNoDepth) {
        // The end tag of the skipped paragraph or table itself; reading resumes with the next
        // token.
        if (depth == skip_depth) skip_depth = kNoDepth;
        continue;
      }
      if (body_depth == kNoDepth) continue;
      if (depth == body_depth) break;  // the body ends
      const std::string_view local = local_name(t.name);
      if (open.empty()) continue;
      OpenControl& control = open.back();
      if (local == "sdtPr" && depth == control.depth + 1) control.in_properties = false;
      if (local == "sdtContent" && depth == control.depth + 1) control.content_end = t.begin;
      // The innermost open control is on top of the stack, so this end tag closes that one.
      if (local == "sdt" && depth == control.depth) {
        // Controls with other tags are dropped here, yet they had to be on the stack so that
        // sections inside them match their own tags.
        if (control.tag && control.tag->starts_with(kSectionTagPrefix)) {
          SectionRecord record;
          // The key is taken as it stands in the document, without the check that define_section
          // makes on new keys.
          record.key = control.tag->substr(kSectionTagPrefix.size());
          const std::string title = trim_white_space(std::string_view(control.alias.value_or("")));
          if (!title.empty()) record.title = title;
          record.locked = control.lock == "sdtLocked" || control.lock == "sdtContentLocked";
          record.element = {control.begin, t.end};
          // A control without w:sdtContent stays a section but has no content: replace_section
          // refuses it and unwrap_section removes it whole.
          if (control.content_begin && control.content_end) {
            record.content = ByteRange{*control.content_begin, *control.content_end};
            record.content_self_closing = control.content_self_closing;
          }
          sections.push_back(std::move(record));
        }
        open.pop_back();
      }
      continue;
    }
    if (!t.is_element_start()) continue;
    const bool opens = t.kind == XmlTokenKind::start_element;
    const std::string_view local = local_name(t.name);
    const std::size_t at = depth;
    if (opens) ++depth;
    if (skip_depth != kNoDepth) continue;
    if (body_depth == kNoDepth) {
      if (local == "body" && opens) body_depth = at;
      continue;
    }
    if (local == "p" || local == "tbl") {
      // A self-closing element has no end tag to clear skip_depth, so setting it here would
      // swallow whatever follows.
      if (opens) skip_depth = at;
      continue;
    }
    if (local == "sdt") {
      if (opens) open.push_back({at, t.begin, {}, {}, {}, {}, {}, false, false});
      continue;
    }
    if (open.empty()) continue;
    OpenControl& control = open.back();
    // A self-closing w:sdtPr has no children and no end tag, so it must leave the flag false.
    if (local == "sdtPr" && at == control.depth + 1) control.in_properties = opens;
    if (local == "sdtContent" && at == control.depth + 1) {
      if (opens) {
        control.content_begin = t.end;
      } else {
        // Here the range covers the element itself, since there is no inside to point at. Users of
        // content must look at content_self_closing before they cut or copy it.
        control.content_begin = t.begin;
        control.content_end = t.end;
        control.content_self_closing = true;
      }
    }
    if (control.in_properties && at == control.depth + 2) {
      if (local == "tag") control.tag = attribute_value(t, "val").value_or("");
      if (local == "alias") control.alias = attribute_value(t, "val").value_or("");
      if (local == "lock") control.lock = attribute_value(t, "val").value_or("");
    }
  }
  // Document order: a section starts before the sections nested in it.
  std::sort(sections.begin(), sections.end(),
            [](const SectionRecord& a, const SectionRecord& b) { return a.element.begin < b.element.begin; });
  return sections;
}

bool is_valid_section_key(std::string_view key) {
  if (key.empty() || code_point_length(key) > kMaxKeyLength) return false;
  // Compiled once, on first use. The pattern is anchored at both ends, and \z, unlike \Z, does not
  // let a trailing line break through.
  static const Result<Regex> pattern = Regex::compile("\\A[\\p{L}\\p{Nd}][\\p{L}\\p{Nd}_.\\-]*\\z");
  if (!pattern) return false;
  auto matches = pattern->find_all(key, "", false);
  return matches && matches->size() == 1;
}

// Refuses a duplicated key instead of choosing one, so an edit cannot land in the wrong copy.
Result<SectionRecord> find_section(const std::vector<SectionRecord>& sections, std::string_view key) {
  const std::string quoted = quoted_key(key);
  if (sections.empty()) return make_error("No existe la sección " + quoted + ": el documento no tiene secciones.");
  const SectionRecord* found = nullptr;
  std::size_t count = 0;
  for (const SectionRecord& section : sections) {
    if (section.key != key) continue;
    found = &section;
    ++count;
  }
  if (count == 0) {
    std::string keys;
    for (const SectionRecord& section : sections) keys += (keys.empty() ? "" : ", ") + quoted_key(section.key);
    return make_error("No existe la sección " + quoted + ". Secciones del documento: " + keys + ".");
  }
  if (count > 1) {
    return make_error("Hay " + std::to_string(count) + " secciones con la clave " + quoted +
                      " (p. ej. por copiar y pegar en Word); quita las sobrantes con unwrapSection o cámbiales la clave.");
  }
  // Returned by copy, so the record stays valid after find_in_document drops its vector.
  return *found;
}

Result<std::string> sections_json(const Package& package) {
  auto xml = document_text(package);
  if (!xml) return xml.take_error();
  auto sections = scan_sections(*xml);
  if (!sections) return sections.take_error();
  auto paragraphs = body_paragraphs(*xml);
  if (!paragraphs) return paragraphs.take_error();
  json::JsonWriter out;
  out.begin_array();
  for (const SectionView& view : nest(*sections)) write_section_info(out, view, *paragraphs);
  out.end_array();
  return out.take();
}

Result<std::string> define_section(Package& package, std::string_view key, std::uint32_t first, std::uint32_t last,
                                   std::optional<std::string_view> title, bool locked,
                                   std::optional<std::string> selection) {
  // The returns before call.succeed() leave the edit unconfirmed. The refusals also come before
  // set_part, so they leave the document text as it was.
  auto call = package.begin_edit(selection);
  if (!is_valid_section_key(key)) {
    return make_error("Clave de sección no válida: " + quoted_key(key) + ". Usa hasta " +
                      std::to_string(kMaxKeyLength) +
                      " letras, dígitos, «-», «_» o «.», empezando por letra o dígito (p. ej. «introduccion»).");
  }
  auto xml = document_text(package);
  if (!xml) return xml.take_error();
  auto sections = scan_sections(*xml);
  if (!sections) return sections.take_error();
  if (std::any_of(sections->begin(), sections->end(), [&](const SectionRecord& s) { return s.key == key; })) {
    return make_error("Ya existe una sección con la clave " + quoted_key(key) + ".");
  }
  // Callers may give the two ends in either order, as with a selection made backwards;
  // section_range depends on first <= last.
  if (last < first) std::swap(first, last);
  auto range = section_range(*xml, first, last);
  if (!range) return range.take_error();
  const std::string_view content = std::string_view(*xml).substr(range->begin, range->end - range->begin);
  // The control must wrap whole elements. If paragraph 0 stands before a control that holds 1 and
  // 2, the range 0–1 contains that control's start tag but not its end tag.
  if (!is_balanced_fragment(content)) {
    return make_error(
        "El rango corta otra sección o un control de contenido; amplíalo para incluirlos completos o redúcelo para "
        "quedar dentro.");
  }
  // A break inside the range sits in a paragraph's properties. The body's own final w:sectPr
  // follows the last paragraph and so stays outside the range.
  if (content.find("<w:sectPr") != std::string_view::npos) {
    return make_error("El rango incluye un salto de sección de Word; una sección lógica no puede contenerlo.");
  }
  const std::string trimmed = title ? trim_white_space(*title) : std::string();
  // A missing or blank title is stored as the key, so the section is read back with the key as its
  // title.
  const std::string alias = trimmed.empty() ? std::string(key) : trimmed;
  std::string control = "<w:sdt><w:sdtPr><w:alias w:val=\"" + xml_attribute_data(alias) + "\"/><w:tag w:val=\"" +
                        xml_attribute_data(std::string(kSectionTagPrefix) + std::string(key)) +
                        "\"/><w:id w:val=\"" + std::to_string(control_id(*xml, key)) + "\"/>";
  // This value protects the control from being deleted but leaves its content editable.
  if (locked) control += "<w:lock w:val=\"sdtLocked\"/>";
  control += "</w:sdtPr><w:sdtContent>" + std::string(content) + "</w:sdtContent></w:sdt>";
  auto rewritten = apply_splices(*xml, {{range->begin, range->end, std::move(control)}});
  if (!rewritten) return rewritten.take_error();
  if (Status written = package.set_part(package.document_part(), *rewritten); !written) return written.take_error();

  // The new control shifts the bytes, so the depth, parent and paragraph numbers of the answer are
  // read from the rewritten text.
  auto rescanned = scan_sections(*rewritten);
  if (!rescanned) return rescanned.take_error();
  auto paragraphs = body_paragraphs(*rewritten);
  if (!paragraphs) return paragraphs.take_error();
  for (const SectionView& view : nest(*rescanned)) {
    // The check for an existing key makes the first match the new section.
    if (view.record->key != key) continue;
    json::JsonWriter out;
    write_section_info(out, view, *paragraphs);
    if (selection) package.set_step_selection_after(*selection);
    call.succeed();
    return out.take();
  }
  return make_error("No se pudo crear la sección.");
}

Result<std::string> replace_section(Package& package, ModelCache& models, std::string_view key,
                                    std::string_view paragraphs_json, bool keep_heading,
                                    std::optional<std::string> selection) {
  auto paragraphs = read_new_paragraphs(paragraphs_json);
  if (!paragraphs) return paragraphs.take_error();
  return paragraph_insertion_step(package, models, std::move(selection), [&]() -> Result<InsertedParagraphs> {
    if (paragraphs->empty()) return make_error(std::string(kNoParagraphsMessage));
    auto xml = document_text(package);
    if (!xml) return xml.take_error();
    auto section = find_in_document(*xml, key);
    if (!section) return section.take_error();
    if (!section->content) {
      return make_error("La sección " + quoted_key(key) + " no tiene contenido que reemplazar.");
    }
    auto located = body_paragraphs(*xml);
    if (!located) return located.take_error();
    ByteRange range = *section->content;
    if (keep_heading) {
      // Only a paragraph that is the first thing in the content can be the kept heading. If a
      // table or a nested control comes first, no paragraph begins at this offset and the whole
      // content is replaced.
      const std::size_t start = xml->find_first_not_of(" \t\r\n", range.begin);
      for (const ParagraphLocation& paragraph : *located) {
        if (paragraph.range.begin != start || paragraph.range.end > range.end) continue;
        auto model = models.read_document(package);
        if (!model) return model.take_error();
        const ParagraphInfo* info = (*model)->find_paragraph(paragraph.index);
        // An outline level is enough, even without a heading style. Moving the start past this
        // paragraph takes it out of the replaced range; start itself was fixed before, so a second
        // heading is not kept.
        if (info != nullptr && (info->is_heading || info->outline_level)) range.begin = paragraph.range.end;
      }
    }
    // Taken after the heading is set aside, so a section break in the kept heading does not block
    // the replacement.
    const std::string_view replaced = std::string_view(*xml).substr(range.begin, range.end - range.begin);
    if (replaced.find("<w:sectPr") != std::string_view::npos) {
      return make_error("La sección " + quoted_key(key) +
                        " contiene un salto de sección de Word; no se puede reemplazar de una vez.");
    }
    // The number of paragraphs ending at or before the cut is the index of the one put there next.
    // With one paragraph before the section this gives 1, or 2 when a heading is kept, because the
    // heading ends exactly at range.begin.
    const auto before = static_cast<std::uint32_t>(std::count_if(
        located->begin(), located->end(), [&](const ParagraphLocation& p) { return p.range.end <= range.begin; }));
    // Gives insert_new_paragraphs a paragraph inside the control at index before; without it the
    // emptied control would offer no place for the new ones.
    std::string empty_paragraph = "<w:p/>";
    // The range covers the whole self-closing element in this case, so the replacement has to
    // bring its own start and end tags.
    if (section->content_self_closing) empty_paragraph = "<w:sdtContent>" + empty_paragraph + "</w:sdtContent>";
    auto rewritten = apply_splices(*xml, {{range.begin, range.end, std::move(empty_paragraph)}});
    if (!rewritten) return rewritten.take_error();
    if (Status written = package.set_part(package.document_part(), *rewritten); !written) return written.take_error();
    return insert_new_paragraphs(package, models, before, 0, *paragraphs);
  });
}

// Puts the content in place of the control, so nested sections survive and move up one level. The
// lock is not consulted.
Status unwrap_section(Package& package, std::string_view key, std::optional<std::string> selection) {
  auto call = package.begin_edit(selection);
  auto xml = document_text(package);
  if (!xml) return xml.take_error();
  auto section = find_in_document(*xml, key);
  if (!section) return section.take_error();
  // Stays empty when there is no content or the content element is self-closing. Copying the range
  // in the latter case would leave a bare w:sdtContent in the body.
  std::string inner;
  if (section->content && !section->content_self_closing) {
    inner = xml->substr(section->content->begin, section->content->end - section->content->begin);
  }
  auto rewritten = apply_splices(*xml, {{section->element.begin, section->element.end, std::move(inner)}});
  if (!rewritten) return rewritten.take_error();
  if (Status written = package.set_part(package.document_part(), *rewritten); !written) return written.take_error();
  if (selection) package.set_step_selection_after(*selection);
  call.succeed();
  return Ok{};
}

}  // namespace docx::edit
