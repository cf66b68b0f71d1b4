// The whole document: body pages, then per page its header and footer (with page fields
// filled in), the background picture and the header and footer floating pictures.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "layout/code_points.h"
#include "layout/fonts.h"
#include "layout/page_builder.h"
#include "layout/page_layout.h"
#include "model/paragraph_walk.h"

namespace docx::layout {
namespace {

struct StoryItems {
  std::vector<DisplayItem> flow;
  double height = 0.0;
};

StoryItems layout_story(const std::vector<BodyElement>& elements, const std::string& part_name, double y,
                        const PageGeometry& geometry, Measure& measure, PictureSource& pictures, bool spacing_adds) {
  PageBuilder builder(geometry, measure, pictures, StoryContext{true, part_name, true, spacing_adds}, y);
  builder.place_elements(elements);
  return {std::move(builder.flow()), builder.y() - y};
}

bool has_fields(const std::vector<BodyElement>& elements) {
  for (const BodyElement& element : elements) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      if (!paragraph->fields.empty()) return true;
    } else {
      for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
        for (const TableCellInfo& cell : row.cells)
          for (const ParagraphInfo& p : cell.paragraphs)
            if (!p.fields.empty()) return true;
    }
  }
  return false;
}

// Byte position of code point `offset` in text (its end when past it).
std::size_t byte_at(std::string_view text, std::uint32_t offset) {
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < offset && pos < text.size(); ++i) next_code_point(text, pos);
  return pos;
}

void replace_range(std::string& text, std::uint32_t start, std::uint32_t end, std::string_view with) {
  const std::size_t from = byte_at(text, start);
  const std::size_t to = byte_at(text, end);
  text.replace(from, to - from, with);
}

// What the page fields of one page show.
struct PageNumbers {
  std::string page;           // PAGE, in the section's number format
  std::uint32_t total = 0;    // NUMPAGES
  std::uint32_t section = 0;  // SECTIONPAGES
};

// PAGE becomes the page number, NUMPAGES the page count, SECTIONPAGES the section's.
void fill_fields(ParagraphInfo& paragraph, const PageNumbers& numbers) {
  std::vector<PageField> fields = paragraph.fields;
  std::sort(fields.begin(), fields.end(), [](const PageField& a, const PageField& b) { return a.start > b.start; });
  for (const PageField& field : fields) {
    if (field.end < field.start) continue;
    const std::string value = field.kind == "PAGE"  ? numbers.page
                              : field.section_pages ? std::to_string(numbers.section)
                                                    : std::to_string(numbers.total);
    replace_range(paragraph.text, field.start, field.end, value);
    // The runs hold the same characters; the value goes where the field starts.
    std::uint32_t run_start = 0;
    bool placed = false;
    for (RunInfo& run : paragraph.runs) {
      const std::uint32_t length = static_cast<std::uint32_t>(code_point_count(run.text));
      const std::uint32_t run_end = run_start + length;
      const std::uint32_t from = std::max(field.start, run_start), to = std::min(field.end, run_end);
      const bool holds_start = field.start >= run_start && (field.start < run_end || (field.start == run_end && !placed && field.end == field.start));
      if (from < to || holds_start) {
        replace_range(run.text, from - run_start, std::max(from, to) - run_start, placed || !holds_start ? "" : value);
        if (holds_start) placed = true;
      }
      run_start = run_end;
    }
  }
  paragraph.fields.clear();
}

std::vector<BodyElement> with_page_fields(const std::vector<BodyElement>& elements, const PageNumbers& numbers) {
  std::vector<BodyElement> copy = elements;
  for (BodyElement& element : copy) {
    if (auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      fill_fields(*paragraph, numbers);
    } else {
      for (TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
        for (TableCellInfo& cell : row.cells)
          for (ParagraphInfo& p : cell.paragraphs) fill_fields(p, numbers);
    }
  }
  return copy;
}

TextItem summary_text(const std::string& text, double x, double y, const std::string& align, const std::string& weight) {
  TextItem item;
  item.text = text;
  item.x = x;
  item.y = y;
  item.width = 250.0;
  item.height = 14.0;
  item.font_size = 9.0;
  item.font_family = "Inter, sans-serif";
  item.font_weight = weight;
  item.color = "#64748B";
  item.align = align;
  item.is_last_line = true;
  item.max_width = 250.0;
  return item;
}

class HeaderFooterPainter {
 public:
  HeaderFooterPainter(Measure& measure, PictureSource& pictures, bool spacing_adds)
      : measure_(measure), pictures_(pictures), spacing_adds_(spacing_adds) {}

  double height(const HeaderFooterStory* story, const PageGeometry& geometry) {
    if (story == nullptr) return 0.0;
    const auto key = std::make_tuple(story, geometry.left, geometry.printable_width);
    auto it = heights_.find(key);
    if (it == heights_.end())
      it = heights_.emplace(key, layout_story(story->elements, story->part_name, 0.0, geometry, measure_, pictures_, spacing_adds_).height).first;
    return it->second;
  }

  // The story's flow items for this page; laid out once per place when it holds no page field.
  std::vector<DisplayItem> items(const HeaderFooterStory& story, const PageGeometry& geometry, double y,
                                 const PageNumbers& numbers) {
    if (!has_fields(story.elements)) {
      const auto key = std::make_tuple(&story, y, geometry.left, geometry.printable_width);
      auto it = cache_.find(key);
      if (it == cache_.end())
        it = cache_.emplace(key, layout_story(story.elements, story.part_name, y, geometry, measure_, pictures_, spacing_adds_).flow).first;
      return it->second;
    }
    const std::vector<BodyElement> filled = with_page_fields(story.elements, numbers);
    return layout_story(filled, story.part_name, y, geometry, measure_, pictures_, spacing_adds_).flow;
  }

 private:
  Measure& measure_;
  PictureSource& pictures_;
  bool spacing_adds_;
  std::map<std::tuple<const HeaderFooterStory*, double, double>, double> heights_;
  std::map<std::tuple<const HeaderFooterStory*, double, double, double>, std::vector<DisplayItem>> cache_;
};

// One section as the layout reads it: its properties and the story of each header and
// footer type.
struct LayoutSection {
  SectionProperties properties;
  std::array<const HeaderFooterStory*, 3> headers{}, footers{};
};

std::vector<LayoutSection> layout_sections(const DocumentInfo& info) {
  std::vector<LayoutSection> out;
  const auto story = [&](const std::optional<std::size_t>& index) {
    return index && *index < info.stories.size() ? &info.stories[*index] : nullptr;
  };
  for (const PageSection& section : info.sections) {
    LayoutSection& laid = out.emplace_back();
    laid.properties = section.properties;
    for (std::size_t type = 0; type < 3; ++type) {
      laid.headers[type] = story(section.headers[type]);
      laid.footers[type] = story(section.footers[type]);
    }
  }
  if (out.empty()) {
    // Information built without sections: one section from the document's own fields.
    LayoutSection& laid = out.emplace_back();
    laid.properties.page_setup = info.page_setup;
    laid.properties.title_page = info.title_page;
    const auto optional = [](const std::optional<HeaderFooterStory>& s) { return s ? &*s : nullptr; };
    laid.headers = {optional(info.default_header), optional(info.first_header), nullptr};
    laid.footers = {optional(info.default_footer), optional(info.first_footer), nullptr};
  }
  return out;
}

void for_each_anchored(const HeaderFooterStory& story, const auto& visit) {
  const auto visit_paragraph = [&](const ParagraphInfo& p) {
    for (std::uint32_t i = 0; i < p.images.size(); ++i)
      if (p.images[i].anchored) visit(p, i);
  };
  for (const BodyElement& element : story.elements) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      visit_paragraph(*paragraph);
    } else {
      for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
        for (const TableCellInfo& cell : row.cells)
          for (const ParagraphInfo& p : cell.paragraphs) visit_paragraph(p);
    }
  }
}

// The last page of the layout before that this pass can start at: it starts before the
// change, where the pass can take the work up, and no paragraph before it keeps with a
// chain of paragraphs that reaches into the change.
std::size_t resume_page(const DocumentLayout& previous, const std::vector<BodyElement>& body, std::size_t first_changed) {
  std::size_t safe_before = first_changed;  // pages must start at or before this element
  for (std::size_t j = first_changed > 21 ? first_changed - 21 : 0; j < first_changed && j < body.size(); ++j) {
    const auto* paragraph = std::get_if<ParagraphInfo>(&body[j]);
    if (paragraph == nullptr || !paragraph->keep_next) continue;
    std::size_t reach = j;
    for (std::size_t k = j + 1; k < body.size() && k <= j + 20; ++k) {
      reach = k;
      const auto* next = std::get_if<ParagraphInfo>(&body[k]);
      if (next == nullptr || !next->keep_next) break;
    }
    if (reach >= first_changed) {
      safe_before = std::min(safe_before, j);
      break;
    }
  }
  const auto before_change = [&](const PageStart& start) {
    return start.resumable && (start.line ? start.element < safe_before : start.element <= safe_before);
  };
  // A pass that stopped early is taken up where it stopped.
  if (previous.pending && before_change(*previous.pending)) return previous.pages.size();
  for (std::size_t page = std::min(previous.pages.size(), previous.starts.size()); page-- > 1;) {
    if (before_change(previous.starts[page])) return page;
  }
  return 0;
}

// The start of page `page` of the layout before: one of its pages, or where it stopped.
const PageStart& previous_start(const DocumentLayout& previous, std::size_t page) {
  return page < previous.starts.size() ? previous.starts[page] : *previous.pending;
}

// Whether a note is referenced more than once: a note's content is laid out where it is
// first met, so a pass that starts later would show it with another number.
bool repeats_note_references(const std::vector<BodyElement>& body) {
  std::set<std::pair<bool, std::string_view>> seen;
  return !for_each_story_paragraph(body, [&](const ParagraphInfo& paragraph) {
    for (const NoteMark& mark : paragraph.note_marks)
      if (!mark.own && !seen.emplace(mark.endnote, mark.id).second) return false;
    return true;
  });
}

// Removes what headers, footers and the background added to a page.
void strip_decoration(DisplayPage& page, std::pair<std::size_t, std::size_t> added) {
  page.items.erase(page.items.end() - static_cast<std::ptrdiff_t>(added.second), page.items.end());
  page.items.erase(page.items.begin(), page.items.begin() + static_cast<std::ptrdiff_t>(added.first));
}

// Pages per section, which SECTIONPAGES fields show.
std::vector<std::uint32_t> pages_per_section(const std::vector<PageFrame>& frames, std::size_t sections) {
  std::vector<std::uint32_t> out(sections, 0);
  for (const PageFrame& frame : frames) ++out[std::min(frame.section, sections - 1)];
  return out;
}

}  // namespace

DocumentLayout layout_document(const std::vector<BodyElement>& body, const DocumentInfo& info,
                               const LayoutOptions& options, Measure& measure, PictureSource& pictures,
                               ParagraphCache* paragraphs, LayoutReuse* reuse, const LayoutLimit& limit) {
  HeaderFooterPainter painter(measure, pictures, info.paragraph_spacing_adds);
  const std::vector<LayoutSection> sections = layout_sections(info);
  bool any_content = false;
  for (const LayoutSection& section : sections)
    for (std::size_t type = 0; type < 3; ++type)
      any_content = any_content || section.headers[type] != nullptr || section.footers[type] != nullptr;

  // Each section's frame: its body bounds by the header and footer its pages show.
  std::vector<SectionFrame> frames;
  for (const LayoutSection& section : sections) {
    SectionFrame& frame = frames.emplace_back();
    const PageGeometry g = page_geometry(section.properties.page_setup);
    frame.geometry = g;
    frame.columns = column_frames(g, section.properties.columns);
    frame.separator = section.properties.columns.separator;
    frame.title_page = section.properties.title_page;
    frame.start = section.properties.start;
    frame.number_start = section.properties.page_number_start;
    for (std::size_t type = 0; type < 3; ++type) {
      if (!any_content) {
        frame.tops[type] = g.top;
        frame.bottoms[type] = g.height - g.bottom;
        continue;
      }
      frame.tops[type] = std::max(g.top, g.header_distance + painter.height(section.headers[type], g));
      const double footer = painter.height(section.footers[type], g);
      frame.bottoms[type] = std::max(std::min(g.height - g.bottom, g.height - (g.footer_distance + footer)),
                                     frame.tops[type] + 48.0);
    }
  }

  PageBuilder builder(frames, info.even_and_odd_headers, measure, pictures,
                      StoryContext{false, info.document_part, true, info.paragraph_spacing_adds});
  builder.background_color = normalize_color(info.background_color, "#FFFFFF");
  builder.paragraph_cache = paragraphs;
  if (options.watermark_text && !options.watermark_text->empty()) {
    WatermarkItem mark;
    mark.text = *options.watermark_text;
    mark.opacity = options.watermark_opacity > 0.0 && std::isfinite(options.watermark_opacity) ? options.watermark_opacity : 0.2;
    mark.font_size = std::clamp(frames.front().geometry.width * 0.09, 48.0, 84.0);
    builder.watermark = std::move(mark);
  }
  builder.set_notes(info.footnotes ? &*info.footnotes : nullptr, info.endnotes ? &*info.endnotes : nullptr);
  builder.note_page_starts = true;

  // The layout before, when its pages can be taken over.
  DocumentLayout* previous = nullptr;
  if (reuse != nullptr && reuse->previous != nullptr && reuse->same_frame &&
      reuse->previous->starts.size() == reuse->previous->pages.size() &&
      reuse->previous->frames.size() == reuse->previous->pages.size() &&
      reuse->previous->decoration.size() == reuse->previous->pages.size() && !repeats_note_references(body)) {
    previous = reuse->previous;
  }
  std::size_t first_page = 0;          // pages before it are the previous layout's
  std::optional<std::size_t> joined;  // from here on the pages are the previous layout's again
  if (previous != nullptr) {
    const ElementChange& change = reuse->change;
    first_page = resume_page(*previous, body, change.first);
    if (first_page > 0) {
      const auto kept = static_cast<std::ptrdiff_t>(first_page);
      const PageStart start = previous_start(*previous, first_page);
      builder.resume(std::vector<DisplayPage>(std::make_move_iterator(previous->pages.begin()),
                                              std::make_move_iterator(previous->pages.begin() + kept)),
                     std::vector<PageFrame>(previous->frames.begin(), previous->frames.begin() + kept), start);
    }
  }
  // After the change the old pages hold again once a page starts as it did, at an element
  // after the change, as long as nothing after the change was renumbered. Where the old pass
  // stopped early, so does this one.
  const bool may_join = previous != nullptr && !reuse->change.renumbers();
  std::optional<PageStart> pending;
  builder.stop_at = [&](std::size_t page, const PageStart& start) {
    if (may_join && start.element >= reuse->change.new_end) {
      if (page < previous->pages.size() && previous->starts[page].resumable && previous->starts[page] == start) {
        joined = page;
        return true;
      }
      if (page == previous->pages.size() && previous->pending && *previous->pending == start) {
        pending = start;
        return true;
      }
    }
    if (limit.page_limit && page >= *limit.page_limit && page > 0) {
      pending = start;
      return true;
    }
    return false;
  };
  builder.place_elements(body);
  if (!builder.stopped()) {
    builder.place_endnotes();
    builder.finish();
  }

  DocumentLayout out;
  out.pages = std::move(builder.pages());
  out.frames = builder.page_frames();
  const std::size_t made = out.pages.size();
  out.origin.assign(made, PageOrigin::laid_out);
  out.decoration.assign(made, {0, 0});
  for (std::size_t i = 0; i < first_page; ++i) {
    out.starts.push_back(previous->starts[i]);
    out.decoration[i] = previous->decoration[i];
    out.origin[i] = PageOrigin::kept;
  }
  for (const PageStart& start : builder.page_starts()) {
    if (out.starts.size() >= made) break;
    out.starts.push_back(start);
  }
  if (joined) {
    for (std::size_t i = *joined; i < previous->pages.size(); ++i) {
      out.pages.push_back(std::move(previous->pages[i]));
      out.frames.push_back(previous->frames[i]);
      out.starts.push_back(previous->starts[i]);
      out.decoration.push_back(previous->decoration[i]);
      out.origin.push_back(PageOrigin::kept);
    }
    pending = previous->pending;
  }
  out.pending = std::move(pending);
  out.page_width = out.pages.front().width;
  out.page_height = out.pages.front().height;
  const auto total = static_cast<std::uint32_t>(out.pages.size());
  const std::vector<std::uint32_t> section_pages = pages_per_section(out.frames, sections.size());
  // Pages taken over keep their headers and footers unless the counts page fields show moved.
  // While the pass stops early the counts are provisional: the pass that ends recounts once.
  const bool recount = previous != nullptr && !out.pending &&
                       (previous->pending || out.pages.size() != previous->pages.size() ||
                        section_pages != pages_per_section(previous->frames, sections.size()));
  const std::shared_ptr<const std::string> background = pictures.background_image();
  for (std::size_t index = 0; index < out.pages.size(); ++index) {
    DisplayPage& page = out.pages[index];
    if (out.origin[index] == PageOrigin::kept) {
      if (!recount) continue;
      strip_decoration(page, out.decoration[index]);
      out.origin[index] = PageOrigin::redecorated;
    }
    const PageFrame& frame = out.frames[index];
    const LayoutSection& section = sections[frame.section];
    const PageGeometry& geometry = frames[frame.section].geometry;
    const double W = geometry.width, H = geometry.height;
    const PageNumbers numbers{note_number_text(frame.number, section.properties.page_number_format), total,
                              section_pages[frame.section]};
    const HeaderFooterStory* header = section.headers[frame.type];
    const HeaderFooterStory* footer = section.footers[frame.type];
    std::vector<DisplayItem> front;
    if (header != nullptr) {
      std::vector<DisplayItem> items = painter.items(*header, geometry, geometry.header_distance, numbers);
      front.insert(front.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    if (footer != nullptr) {
      const double height = painter.height(footer, geometry);
      std::vector<DisplayItem> items = painter.items(*footer, geometry, H - geometry.footer_distance - height, numbers);
      front.insert(front.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    if (!any_content) {
      if (info.header_summary.found && !info.header_summary.text.empty())
        front.emplace_back(summary_text(info.header_summary.text, W - geometry.right,
                                        std::max(geometry.header_distance, 12.0) + 12.0, "right", "500"));
      if (info.footer_summary.found && !info.footer_summary.text.empty())
        front.emplace_back(summary_text(info.footer_summary.text, geometry.left,
                                        H - std::max(geometry.footer_distance, 14.0), "left", "400"));
    }
    if (background) {
      ImageItem picture;
      picture.data_url = background;
      picture.width = W;
      picture.height = H;
      picture.is_background = true;
      front.insert(front.begin(), DisplayItem(std::move(picture)));
    }
    std::size_t in_front = front.size();
    std::size_t at_end = 0;
    page.items.insert(page.items.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));

    // Floating pictures of the header and footer: behind the text at the very front (each
    // before the ones placed earlier), the others painted last.
    const auto place = [&](const HeaderFooterStory& story, bool is_footer) {
      PageBuilder story_builder(geometry, measure, pictures, StoryContext{true, story.part_name, true}, 0.0);
      for_each_anchored(story, [&](const ParagraphInfo& p, std::uint32_t i) {
        const ImageRef& image = p.images[i];
        const double y0 = is_footer ? H - geometry.footer_distance - image.height : geometry.header_distance;
        const auto [x, y] = story_builder.anchor_position(image, geometry.left, W - geometry.right, y0);
        std::vector<DisplayItem> items = story_builder.picture_items(image, p.index, i, x, y);
        (image.behind_text ? in_front : at_end) += items.size();
        const auto at = image.behind_text ? page.items.begin() : page.items.end();
        page.items.insert(at, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
      });
    };
    if (header != nullptr) place(*header, false);
    if (footer != nullptr) place(*footer, true);
    out.decoration[index] = {in_front, at_end};
  }
  return out;
}

}  // namespace docx::layout
