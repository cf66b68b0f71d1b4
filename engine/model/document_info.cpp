// Page setup, header and footer stories, picture data URLs and the page background.
#include "model/document_info.h"

#include <algorithm>
#include <array>

#include "model/numbers.h"
#include "model/paragraph_walk.h"
#include "model/section_text.h"
#include "package/part_names.h"
#include "package/xml.h"

namespace docx {
namespace {

// The last extension decides, in any letter case, so "Photo.JPG" is image/jpeg. A name without an
// extension, or with an unlisted one, is labelled PNG.
std::string mime_for(std::string_view part_name) {
  const std::size_t dot = part_name.rfind('.');
  const std::string extension = dot == std::string_view::npos ? "" : to_lower_ascii(part_name.substr(dot));
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  if (extension == ".svg") return "image/svg+xml";
  return "image/png";
}

std::string data_url(std::string_view mime, const Bytes& bytes) {
  return "data:" + std::string(mime) + ";base64," + base64_encode(bytes);
}

void for_each_paragraph(const std::vector<BodyElement>& elements, const auto& visit) {
  // A lambda cannot call itself by name, so it receives itself as self. Each paragraph is visited
  // before the paragraphs of its text boxes, and boxes within boxes are reached by the same
  // recursion.
  const auto visit_with_boxes = [&](const ParagraphInfo& paragraph, const auto& self) -> void {
    visit(paragraph);
    for (const ImageRef& image : paragraph.images) {
      if (!image.text_box) continue;
      for (const ParagraphInfo& inner : image.text_box->paragraphs) self(inner, self);
    }
  };
  for_each_story_paragraph(elements, [&](const ParagraphInfo& paragraph) { visit_with_boxes(paragraph, visit_with_boxes); });
}

// The data URLs of a part's pictures, keyed "<part>#<rel id>".
void collect_picture_urls(const Package& package, const std::string& part, const std::vector<BodyElement>& elements,
                          std::map<std::string, std::string>& out) {
  // A part without readable relationships adds no pictures and is not an error.
  const auto rels_text = package.part_text_lenient(relationships_part_for(part));
  if (!rels_text) return;
  const auto rels = read_relationships(*rels_text);
  if (!rels) return;
  for_each_paragraph(elements, [&](const ParagraphInfo& paragraph) {
    for (const ImageRef& image : paragraph.images) {
      if (image.rel_id.empty()) continue;
      const auto target = rels->find(image.rel_id);
      if (target == rels->end()) continue;
      if (auto url = part_data_url(package, part, target->second)) {
        // emplace keeps an entry that is already there, so a picture used twice in a part is
        // stored once. The part name in the key is needed because relationship ids repeat between
        // parts.
        out.emplace(part + "#" + image.rel_id, std::move(*url));
      }
    }
  });
}

// Text-box paragraphs of a header or footer continue the part's own numbering.
Status number_text_boxes(HeaderFooterStory& story) {
  // Counts from the start of the slot and carries on after the locations already recorded, so
  // story.locations must be filled before this runs.
  std::uint32_t next = static_cast<std::uint32_t>(story.locations.size());
  // Each slot owns its own block of indexes: slot 2 starts two slot sizes after the base.
  const std::uint32_t first = HEADER_FOOTER_PARAGRAPH_BASE + story.slot * HEADER_FOOTER_SLOT_SIZE;
  std::vector<ParagraphInfo*> order;
  for_each_story_paragraph(story.elements, [&](ParagraphInfo& paragraph) { order.push_back(&paragraph); });
  // Boxes are numbered in the index order of the paragraphs that hold them, with ties left in walk
  // order. The pointers stay valid because story.elements is not resized here.
  std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->index < b->index; });
  for (ParagraphInfo* paragraph : order) {
    for (ImageRef& image : paragraph->images) {
      // VML boxes take no number from this sequence and get no location here.
      if (image.vml || !image.text_box) continue;
      for (ParagraphInfo& inner : image.text_box->paragraphs) {
        // Tested before the number is handed out, so the highest one used is the capacity minus
        // one.
        if (next >= kHeaderFooterParagraphCapacity) {
          return make_error(too_many_paragraphs_message(story.part_name, kHeaderFooterParagraphCapacity));
        }
        inner.index = first + next++;
        // The location repeats the index just given to the paragraph, so an index can be traced
        // back to its part and source.
        story.locations.push_back({inner.index, story.part_name, inner.source, false});
      }
    }
  }
  return Ok{};
}

Result<std::optional<HeaderFooterStory>> read_header_footer(const Package& package, const StyleSheet& sheet,
                                                            const std::string& part,
                                                            const std::vector<std::string>& slots) {
  // The position in the slots list becomes the story's slot number and so fixes its paragraph
  // indexes.
  const auto slot = std::find(slots.begin(), slots.end(), part);
  const auto text = package.part_text_lenient(part);
  // Slots past the header and footer index space (more parts than a package may hold) are not read.
  const auto max_slots = (FOOTNOTE_PARAGRAPH_BASE - HEADER_FOOTER_PARAGRAPH_BASE) / HEADER_FOOTER_SLOT_SIZE;
  // These cases give an empty result, which callers treat as no story; an error is kept for a part
  // that was read and failed.
  if (!text || slot == slots.end() || static_cast<std::size_t>(slot - slots.begin()) >= max_slots)
    return std::optional<HeaderFooterStory>{};
  HeaderFooterStory story;
  story.part_name = part;
  story.slot = static_cast<std::uint32_t>(slot - slots.begin());
  auto read = read_story(*text, sheet, part, IndexSpace::header_footer(story.slot));
  if (!read) return read.take_error();
  story.elements = std::move(read->elements);
  // The locations must be in place before number_text_boxes, which takes its first free number
  // from their count.
  story.locations = std::move(read->locations);
  if (auto numbered = number_text_boxes(story); !numbered) return numbered.take_error();
  return std::optional<HeaderFooterStory>(std::move(story));
}

// Every section of the document part with the stories its pages show, and the last
// section's stories in the fields the statistics report.
Status read_sections(const Package& package, const StyleSheet& sheet, std::string_view document_xml,
                     const std::map<std::string, std::string>& rels, DocumentInfo& info) {
  // Built once from the whole package, so a part's slot does not depend on which section names it
  // first.
  const std::vector<std::string> slots = header_footer_parts(package);
  // An entry holding nothing means the part was tried without success, so it is not tried again.
  // The key is the resolved part name, so two ids for one part share a story.
  std::map<std::string, std::optional<std::size_t>> by_part;
  // The story a relationship id names: read once per part; nothing when it cannot be read.
  const auto story_for = [&](const std::string& id) -> Result<std::optional<std::size_t>> {
    const auto target = rels.find(id);
    if (target == rels.end()) return std::optional<std::size_t>{};
    const std::string part = part_for_target(package, package.document_part(), target->second);
    if (auto known = by_part.find(part); known != by_part.end()) return known->second;
    auto story = read_header_footer(package, sheet, part, slots);
    if (!story) return story.take_error();
    std::optional<std::size_t> index;
    if (*story) {
      // Pictures are collected before the story is moved away, and the index is taken before the
      // push, when the size equals the new story's position.
      collect_picture_urls(package, part, (*story)->elements, info.image_data_urls);
      index = info.stories.size();
      info.stories.push_back(std::move(**story));
    }
    by_part.emplace(part, index);
    return index;
  };
  // Declared outside the loop so that a section naming no header or footer of some type inherits
  // the one before it. If section 1 names story 0 as its default header and section 2 names none,
  // section 2 also shows story 0.
  std::array<std::optional<std::size_t>, 3> headers{}, footers{};
  for (const TextSpan& span : section_property_spans(document_xml)) {
    PageSection section;
    section.properties = read_section_properties(document_xml.substr(span.begin, span.end - span.begin));
    for (std::size_t type = 0; type < 3; ++type) {
      for (const bool header : {true, false}) {
        // The same type index selects the id here and the story slot below, so both arrays must
        // keep the same order of types.
        const auto& id = (header ? section.properties.header_ids : section.properties.footer_ids)[type];
        if (!id) continue;
        auto story = story_for(*id);
        if (!story) return story.take_error();
        (header ? headers : footers)[type] = *story;
      }
    }
    // Copies, so changes made by later sections leave this one as it is.
    section.headers = headers;
    section.footers = footers;
    info.sections.push_back(std::move(section));
  }
  // A document without section properties still gets one default section, so info.sections is
  // never empty on success.
  if (info.sections.empty()) {
    info.sections.emplace_back();
    return Ok{};
  }
  const PageSection& last = info.sections.back();
  // Stories are copied out, not moved, because the sections still refer to them by position in
  // info.stories.
  const auto copy = [&](const std::optional<std::size_t>& index) {
    return index ? std::optional<HeaderFooterStory>(info.stories[*index]) : std::nullopt;
  };
  info.title_page = last.properties.title_page;
  info.default_header = copy(last.headers[kDefaultHeaderFooter]);
  info.default_footer = copy(last.footers[kDefaultHeaderFooter]);
  // First-page stories are reported only if the last section has a title page; its section entry
  // keeps their positions either way.
  if (info.title_page) {
    info.first_header = copy(last.headers[kFirstHeaderFooter]);
    info.first_footer = copy(last.footers[kFirstHeaderFooter]);
  }
  return Ok{};
}

// The footnotes or endnotes part, when the document has one.
Result<std::optional<NoteStories>> read_note_part(const Package& package, const StyleSheet& sheet, bool endnotes,
                                                  std::map<std::string, std::string>& urls) {
  // No such part, or one without text, gives an empty result; only a failure in read_notes is
  // passed up as an error.
  const auto part = related_document_part(package, endnotes ? "endnotes" : "footnotes");
  if (!part) return std::optional<NoteStories>{};
  const auto text = package.part_text_lenient(*part);
  if (!text) return std::optional<NoteStories>{};
  auto notes = read_notes(*text, sheet, *part, endnotes);
  if (!notes) return notes.take_error();
  // Must run before the notes are moved into the result below.
  for (const Note& note : notes->notes) collect_picture_urls(package, *part, note.elements, urls);
  return std::optional<NoteStories>(std::move(*notes));
}

// Joins the content of the t elements with one space between neighbours, even where they split a
// word: "Pa" and "ge" give "Pa ge". An empty t still adds its separator, so "a", an empty t and
// "b" give two spaces in between. A read error ends the loop and keeps the text gathered so far.
std::string joined_t_texts(std::string_view xml) {
  std::string out;
  XmlReader reader(xml);
  bool in_t = false, first = true;
  std::size_t moved_depth = 0;  // moved-away text is not part of the summary
  std::string current;
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    if (t.kind != XmlTokenKind::text && t.kind != XmlTokenKind::cdata && local_name(t.name) == "moveFrom") {
      // Only a start tag raises the depth, since an empty moveFrom has no end tag to lower it
      // again. Counting, instead of a flag, handles nesting.
      if (t.kind == XmlTokenKind::start_element) ++moved_depth;
      if (t.kind == XmlTokenKind::end_element && moved_depth > 0) --moved_depth;
    }
    if (moved_depth > 0) continue;
    if (t.kind == XmlTokenKind::start_element && local_name(t.name) == "t") {
      in_t = true;
      current.clear();
    } else if (t.kind == XmlTokenKind::empty_element && local_name(t.name) == "t") {
      if (!first) out += ' ';
      first = false;
    } else if (t.kind == XmlTokenKind::end_element && in_t && local_name(t.name) == "t") {
      in_t = false;
      if (!first) out += ' ';
      first = false;
      out += current;
    } else if (in_t && t.kind == XmlTokenKind::text) {
      current += xml_unescape(t.content);
    } else if (in_t && t.kind == XmlTokenKind::cdata) {
      // CDATA is literal in XML, so unlike ordinary text it is not unescaped.
      current += t.content;
    }
  }
  return out;
}

// Goes by fixed part names, not by relationships: the first of numbers 1 to 3 that has text is
// used, so header2.xml counts only when header1.xml cannot be read.
HeaderFooterSummaryPart summarize(const Package& package, const StyleSheet& sheet, std::string_view kind) {
  HeaderFooterSummaryPart summary;
  for (int n = 1; n <= 3; ++n) {
    const std::string part = "word/" + std::string(kind) + std::to_string(n) + ".xml";
    const auto text = package.part_text_lenient(part);
    if (!text) continue;
    summary.found = true;
    summary.text = joined_t_texts(*text);
    // Read as a story only to find its first picture.
    auto story = read_story(*text, sheet, part, IndexSpace{HEADER_FOOTER_PARAGRAPH_BASE, kHeaderFooterParagraphCapacity});
    // If the story cannot be read, only the picture is lost; the text above is already set.
    if (story) {
      std::map<std::string, std::string> urls;
      collect_picture_urls(package, part, story->elements, urls);
      std::optional<std::string> first_rel;
      for_each_paragraph(story->elements, [&](const ParagraphInfo& paragraph) {
        for (const ImageRef& image : paragraph.images) {
          // Takes the first picture in walk order that has a data URL, passing over those whose
          // target was not found. The map cannot answer this, since it is sorted by key.
          if (!first_rel && !image.rel_id.empty() && urls.contains(part + "#" + image.rel_id)) first_rel = image.rel_id;
        }
      });
      if (first_rel) summary.first_image_data_url = urls.at(part + "#" + *first_rel);
    }
    break;
  }
  return summary;
}

// A background picture the document part itself names (a fill of its background element).
std::optional<std::string> document_background_picture(const Package& package, std::string_view document_xml,
                                                       const std::map<std::string, std::string>& rels) {
  std::optional<std::string> id;
  bool in_background = false;
  std::size_t background_depth = 0;
  XmlReader reader(document_xml);
  while (!id) {
    auto token = reader.next();
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    // Text tokens get an empty name, so they match none of the element tests below.
    const std::string_view name = t.kind == XmlTokenKind::text ? std::string_view{} : local_name(t.name);
    if (t.kind == XmlTokenKind::start_element && name == "background") {
      in_background = true;
      background_depth = t.depth;
    } else if (t.kind == XmlTokenKind::end_element && in_background && t.depth == background_depth) {
      break;
    } else if (in_background && t.is_element_start() && name == "fill") {
      // A fill without an id leaves this empty, and the loop goes on to the next fill.
      id = attribute_value(t, "id");
    } else if (t.kind == XmlTokenKind::start_element && name == "body") {
      break;  // the background comes before the body
    }
  }
  if (!id) return std::nullopt;
  const auto target = rels.find(*id);
  if (target == rels.end()) return std::nullopt;
  return part_data_url(package, package.document_part(), target->second);
}

}  // namespace

// Packs three bytes into 24 bits and writes them as four characters of six bits each. Empty input
// gives an empty string.
std::string base64_encode(const Bytes& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of four: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes may remain, and the missing ones count as zero. One byte gives two characters
  // and "==", two give three and "=": a single 255 becomes "/w==".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

PageSetup read_page_setup(std::string_view document_xml) {
  PageSetup setup;
  XmlReader reader(document_xml);
  // A tracked section change keeps the previous page inside it; that page is history.
  std::optional<std::size_t> change_depth;
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    // Everything inside the change is skipped up to the end tag at its own depth, including the
    // old pgSz and pgMar.
    if (change_depth) {
      if (t.kind == XmlTokenKind::end_element && t.depth == *change_depth) change_depth.reset();
      continue;
    }
    if (!t.is_element_start()) continue;
    const std::string_view name = local_name(t.name);
    if (name == "sectPrChange") {
      // An empty change element has no end tag, so recording its depth would make the loop skip
      // page settings that follow.
      if (t.kind == XmlTokenKind::start_element) change_depth = t.depth;
      continue;
    }
    if (name == "pgSz") apply_page_size(t, setup);
    if (name == "pgMar") apply_page_margins(t, setup);
  }
  return setup;
}

// Tries the regular resolution first, then the same target below word/, for files with loosely
// written targets. "/media/a.png" not found as such is tried as "word/media/a.png". If neither
// exists, the regular name is returned, so a result does not prove that the part exists.
std::string part_for_target(const Package& package, std::string_view source_part, std::string_view target) {
  std::string part = resolve_target(source_part, target);
  if (package.has_part(part)) return part;
  std::string_view loose = target;
  if (loose.starts_with("../")) {
    loose.remove_prefix(3);
  } else if (loose.starts_with("/")) {
    loose.remove_prefix(1);
  }
  std::string from_word = loose.starts_with("word/") ? std::string(loose) : "word/" + std::string(loose);
  return package.has_part(from_word) ? from_word : part;
}

// The type comes from the resolved part name, not from the target text. Nothing is returned when
// the package has no bytes for that part.
std::optional<std::string> part_data_url(const Package& package, std::string_view source_part,
                                         std::string_view target) {
  const std::string part = part_for_target(package, source_part, target);
  const Bytes* bytes = package.part_bytes(part);
  if (!bytes) return std::nullopt;
  return data_url(mime_for(part), *bytes);
}

std::vector<std::string> header_footer_parts(const Package& package) {
  std::vector<std::string> parts;
  for (const std::string& name : package.part_names()) {
    if (!name.starts_with("word/") || !name.ends_with(".xml")) continue;
    // Five is the length of "word/". A slash in the rest means a subfolder, and those files are
    // left out.
    const std::string_view file = std::string_view(name).substr(5);
    if (file.find('/') != std::string_view::npos) continue;
    if (file.starts_with("header") || file.starts_with("footer")) parts.push_back(name);
  }
  // The order matters because positions in this list serve as slot numbers. It compares
  // characters, so footers precede headers and header10.xml comes before header2.xml.
  std::sort(parts.begin(), parts.end());
  return parts;
}

// The result is a view into document_xml, so the caller must keep that text alive while using it.
std::optional<std::string_view> last_section_properties(std::string_view document_xml) {
  const std::vector<TextSpan> spans = section_property_spans(document_xml);
  if (spans.empty()) return std::nullopt;
  const std::string_view section = document_xml.substr(spans.back().begin, spans.back().end - spans.back().begin);
  // The tracked change is the last child and holds the previous settings: leave it out.
  const std::vector<TextSpan> changes = element_spans(section, "w:sectPrChange");
  // With a change present, the view stops where the change begins and therefore lacks the
  // section's closing tag.
  return changes.empty() ? section : section.substr(0, changes.front().begin);
}

// Fails if the document part, a header or footer story, or a notes part returns an error. Missing
// relationships, pictures and notes only leave their fields empty.
Result<DocumentInfo> read_document_info_uncached(const Package& package, const StyleSheet& sheet) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  DocumentInfo info;
  info.document_part = package.document_part();
  info.page_setup = read_page_setup(*text);
  info.background_color = package.background_color();

  // Stays empty when the relationships cannot be read; no header or footer id then resolves, and
  // the sections carry no stories.
  std::map<std::string, std::string> rels;
  if (auto rels_text = package.part_text_lenient(package.document_relationships_part())) {
    if (auto read = read_relationships(*rels_text)) rels = std::move(*read);
  }
  const BackgroundPicture& background = package.background_picture();
  // A picture supplied by the package wins; the document's own background element is searched only
  // without one.
  if (background.bytes) {
    const bool jpeg = background.extension == "jpeg" || background.extension == "jpg";
    info.background_image = data_url(jpeg ? "image/jpeg" : "image/png", *background.bytes);
  } else {
    info.background_image = document_background_picture(package, *text, rels);
  }

  if (auto read = read_sections(package, sheet, *text, rels, info); !read) return read.take_error();
  const DocumentSettings settings = read_document_settings(package);
  info.even_and_odd_headers = settings.even_and_odd_headers;
  info.paragraph_spacing_adds = settings.paragraph_spacing_adds;
  for (const bool endnotes : {false, true}) {
    // Note pictures go into the same map as those of headers and footers, which works because each
    // key starts with its part name.
    auto notes = read_note_part(package, sheet, endnotes, info.image_data_urls);
    if (!notes) return notes.take_error();
    (endnotes ? info.endnotes : info.footnotes) = std::move(*notes);
  }
  info.header_summary = summarize(package, sheet, "header");
  info.footer_summary = summarize(package, sheet, "footer");
  return info;
}

}  // namespace docx
