/*
 * Turns the document model into the JSON records handed out by the engine. Most functions stream a
 * record straight into a JsonWriter, so the order of the calls is the order of the keys, and
 * larger records are composed from smaller ones. Two functions instead write a record, parse it
 * back into a generic value and then drop or add members, which leaves the keys sorted.
 * document_stats_json joins the body counts, the package's part list and the header and footer
 * stories into one text.
 */
#include "json/model_views.h"

#include "json/json_reader.h"
#include "json/text_words.h"
#include "model/paragraph_walk.h"

namespace docx::json {
namespace {

// A borders record: each side's name and border, in the record's order.
void write_borders(JsonWriter& out,
                   std::initializer_list<std::pair<std::string_view, const std::optional<BorderInfo>*>> sides) {
  // Every listed side gets a key; a side without a border is written as null by write_border. The
  // list holds pointers, so the borders must outlive the call, as they do when taken from the
  // record being written.
  out.begin_object();
  for (const auto& [name, border] : sides) {
    out.key(name);
    write_border(out, *border);
  }
  out.end_object();
}

void write_margins(JsonWriter& out, const CellMargins& m) {
  // An unset margin is written as null, which keeps it distinct from a margin of 0.
  out.begin_object();
  out.key("top").optional_number(m.top);
  out.key("left").optional_number(m.left);
  out.key("bottom").optional_number(m.bottom);
  out.key("right").optional_number(m.right);
  out.end_object();
}

void write_shape(JsonWriter& out, const ShapeStyle& shape) {
  out.begin_object();
  out.key("geometry").string(shape.geometry);
  out.key("fill").optional_string(shape.fill);
  out.key("stroke").optional_string(shape.stroke);
  out.key("stroke_width").number(shape.stroke_width);
  out.end_object();
}

void write_text_box(JsonWriter& out, const TextBox& box) {
  out.begin_object();
  out.key("paragraphs").begin_array();
  // This closes a recursion: a paragraph writes its images, an image writes its text box, and the
  // box writes paragraphs again. It ends because each level is held by value inside the one above.
  for (const ParagraphInfo& p : box.paragraphs) write_paragraph(out, p);
  out.end_array();
  out.key("inset_left").number(box.inset_left);
  out.key("inset_top").number(box.inset_top);
  out.key("inset_right").number(box.inset_right);
  out.key("inset_bottom").number(box.inset_bottom);
  out.key("v_anchor").string(box.v_anchor);
  out.end_object();
}

// Writes the members without the braces, so that write_paragraph can wrap them as they are and
// write_element can put a type key in front at the same level. The caller must have an object
// open.
void write_paragraph_members(JsonWriter& out, const ParagraphInfo& p) {
  out.key("index").unsigned_integer(p.index);
  out.key("text").string(p.text);
  out.key("style").string(p.style);
  out.key("is_heading").boolean(p.is_heading);
  // Written by hand because optional_number would add a fraction: level 2 has to come out as 2,
  // not 2.0.
  out.key("outline_level");
  if (p.outline_level) {
    out.unsigned_integer(*p.outline_level);
  } else {
    out.null();
  }
  out.key("run_count").unsigned_integer(p.run_count);
  out.key("align").string(p.align);
  out.key("color").string(p.color);
  out.key("bold").boolean(p.bold);
  out.key("italic").boolean(p.italic);
  out.key("font_size").optional_number(p.font_size);
  out.key("font_family").optional_string(p.font_family);
  out.key("indent_left").number(p.indent_left);
  out.key("indent_first_line").number(p.indent_first_line);
  out.key("indent_right").number(p.indent_right);
  out.key("space_before").number(p.space_before);
  out.key("space_after").number(p.space_after);
  out.key("line_spacing").optional_number(p.line_spacing);
  out.key("borders");
  // Paragraph sides go top, bottom, left, right, while cells and tables go top, left, bottom,
  // right. The order here is the order in the output.
  write_borders(out, {{"top", &p.borders.top}, {"bottom", &p.borders.bottom}, {"left", &p.borders.left},
                      {"right", &p.borders.right}});
  out.key("runs").begin_array();
  for (const RunInfo& run : p.runs) write_run(out, run);
  out.end_array();
  out.key("list_label");
  // The list label has the shape of a run, so it shares write_run; a paragraph without one gets
  // null.
  if (p.list_label) {
    write_run(out, *p.list_label);
  } else {
    out.null();
  }
  out.key("line_exact").optional_number(p.line_exact);
  out.key("line_at_least").optional_number(p.line_at_least);
  out.key("keep_next").boolean(p.keep_next);
  out.key("keep_lines").boolean(p.keep_lines);
  out.key("page_break_before").boolean(p.page_break_before);
  out.key("widow_control").boolean(p.widow_control);
  out.key("contextual_spacing").boolean(p.contextual_spacing);
  out.key("spacing_resolved").boolean(p.spacing_resolved);
  out.key("section_break_after").boolean(p.section_break_after);
  out.key("images").begin_array();
  for (const ImageRef& image : p.images) write_image_ref(out, image);
  out.end_array();
  // Unlike the optional members above, which are written as null, this key is left out altogether
  // when there are no fields. A reader must accept its absence.
  if (!p.fields.empty()) {
    out.key("fields").begin_array();
    for (const PageField& f : p.fields) {
      out.begin_object();
      out.key("kind").string(f.kind);
      out.key("start").unsigned_integer(f.start);
      out.key("end").unsigned_integer(f.end);
      out.end_object();
    }
    out.end_array();
  }
}

void write_cell(JsonWriter& out, const TableCellInfo& c) {
  out.begin_object();
  out.key("text").string(c.text);
  out.key("bg_color").optional_string(c.bg_color);
  out.key("color").string(c.color);
  out.key("align").string(c.align);
  out.key("bold").boolean(c.bold);
  out.key("italic").boolean(c.italic);
  out.key("font_size").number(c.font_size);
  out.key("font_family").string(c.font_family);
  out.key("border_color").string(c.border_color);
  out.key("borders");
  write_borders(out, {{"top", &c.borders.top}, {"left", &c.borders.left}, {"bottom", &c.borders.bottom},
                      {"right", &c.borders.right}});
  // A cell carries its plain text and also its full paragraphs, which may hold images and so text
  // boxes of their own.
  out.key("paragraphs").begin_array();
  for (const ParagraphInfo& p : c.paragraphs) write_paragraph(out, p);
  out.end_array();
  out.key("valign").optional_string(c.valign);
  out.key("margins");
  write_margins(out, c.margins);
  out.key("grid_span").unsigned_integer(c.grid_span);
  out.key("v_merge").optional_string(c.v_merge);
  out.end_object();
}

// Leaves the braces to the caller, for the same reason as write_paragraph_members.
void write_table_members(JsonWriter& out, const TableInfo& t) {
  out.key("index").unsigned_integer(t.index);
  // The table is written twice over: rows is a plain grid of strings, and rich_rows holds the same
  // table's row and cell records with their formatting. Both come from separate fields of the
  // model, so an edit to one does not show in the other by itself.
  out.key("rows").begin_array();
  for (const auto& row : t.rows) {
    out.begin_array();
    for (const std::string& text : row) out.string(text);
    out.end_array();
  }
  out.end_array();
  out.key("rich_rows").begin_array();
  for (const TableRowInfo& row : t.rich_rows) {
    out.begin_object();
    out.key("cells").begin_array();
    for (const TableCellInfo& cell : row.cells) write_cell(out, cell);
    out.end_array();
    out.key("is_header").boolean(row.is_header);
    out.key("height_px").optional_number(row.height_px);
    out.key("height_rule").optional_string(row.height_rule);
    out.key("cant_split").boolean(row.cant_split);
    out.key("grid_before").unsigned_integer(row.grid_before);
    out.end_object();
  }
  out.end_array();
  out.key("grid_cols").begin_array();
  for (double w : t.grid_cols) out.number(w);
  out.end_array();
  out.key("header_row").boolean(t.header_row);
  out.key("borders");
  // Only tables have the two inside borders, which is why the side list is passed in and not fixed
  // in write_borders.
  write_borders(out, {{"top", &t.borders.top}, {"left", &t.borders.left}, {"bottom", &t.borders.bottom},
                      {"right", &t.borders.right}, {"inside_h", &t.borders.inside_h},
                      {"inside_v", &t.borders.inside_v}});
  out.key("cell_margins");
  write_margins(out, t.cell_margins);
  out.key("tbl_width").optional_number(t.tbl_width);
  out.key("tbl_indent").optional_number(t.tbl_indent);
}

// A record written in order, read back as a generic value (all levels sorted).
template <typename Write>
JsonValue sorted_copy(Write write) {
  // The writer outlives the parse, which reads a view of its buffer. parse refuses nesting beyond
  // kMaxDepth, so both callers first empty the member that can recurse (images or text_box). What
  // remains is at most three levels deep, such as an object holding the runs array holding run
  // objects.
  JsonWriter out;
  write(out);
  auto value = parse(out.str());
  // Our own writer's text always reads back; a failure here is a broken invariant.
  return value ? std::move(*value) : JsonValue();
}

}  // namespace

void write_border(JsonWriter& out, const std::optional<BorderInfo>& border) {
  // An absent border is a null value and not a missing key, so this may be called right after
  // key().
  if (!border) {
    out.null();
    return;
  }
  out.begin_object();
  out.key("val").string(border->val);
  out.key("color").string(border->color);
  out.key("sz_px").number(border->sz_px);
  out.key("space").number(border->space);
  out.end_object();
}

void write_run(JsonWriter& out, const RunInfo& run) {
  out.begin_object();
  out.key("text").string(run.text);
  out.key("bold").boolean(run.bold);
  out.key("italic").boolean(run.italic);
  out.key("underline").boolean(run.underline);
  out.key("color").string(run.color);
  out.key("font_size").optional_number(run.font_size);
  out.key("font_family").optional_string(run.font_family);
  out.end_object();
}

// Writes the complete image record, in which shape, text_box and wrap_polygon are null when
// absent. image_list_entry starts from this same record and removes members by name, so a key
// renamed here must be renamed there too.
void write_image_ref(JsonWriter& out, const ImageRef& i) {
  out.begin_object();
  out.key("rel_id").string(i.rel_id);
  out.key("width").number(i.width);
  out.key("height").number(i.height);
  out.key("anchored").boolean(i.anchored);
  out.key("behind_text").boolean(i.behind_text);
  out.key("h_relative").string(i.h_relative);
  out.key("h_offset").number(i.h_offset);
  out.key("h_align").optional_string(i.h_align);
  out.key("v_relative").string(i.v_relative);
  out.key("v_offset").number(i.v_offset);
  out.key("v_align").optional_string(i.v_align);
  out.key("wrap").string(i.wrap);
  out.key("wrap_side").string(i.wrap_side);
  out.key("dist_top").number(i.dist_top);
  out.key("dist_bottom").number(i.dist_bottom);
  out.key("dist_left").number(i.dist_left);
  out.key("dist_right").number(i.dist_right);
  out.key("offset").unsigned_integer(i.offset);
  out.key("doc_pr_id").unsigned_integer(i.doc_pr_id);
  out.key("alt").string(i.alt);
  out.key("shape");
  if (i.shape) {
    write_shape(out, *i.shape);
  } else {
    out.null();
  }
  out.key("text_box");
  if (i.text_box) {
    write_text_box(out, *i.text_box);
  } else {
    out.null();
  }
  out.key("vml").boolean(i.vml);
  out.key("z_order").integer(i.z_order);
  out.key("wrap_polygon");
  // A missing polygon gives null, while one without points gives []. The points (0,0) and (10,5)
  // come out as [[0.0,0.0],[10.0,5.0]].
  if (i.wrap_polygon) {
    out.begin_array();
    for (const auto& [x, y] : *i.wrap_polygon) out.begin_array().number(x).number(y).end_array();
    out.end_array();
  } else {
    out.null();
  }
  out.end_object();
}

void write_paragraph(JsonWriter& out, const ParagraphInfo& paragraph) {
  out.begin_object();
  write_paragraph_members(out, paragraph);
  out.end_object();
}

void write_table(JsonWriter& out, const TableInfo& table) {
  out.begin_object();
  write_table_members(out, table);
  out.end_object();
}

void write_element(JsonWriter& out, const BodyElement& element) {
  out.begin_object();
  // The type key comes first and tells a reader which members follow. Whatever is not a paragraph
  // is taken as a table, and std::get would throw for another alternative, so a new kind of
  // element needs a branch of its own.
  if (const auto* p = std::get_if<ParagraphInfo>(&element)) {
    out.key("type").string("paragraph");
    write_paragraph_members(out, *p);
  } else {
    out.key("type").string("table");
    write_table_members(out, std::get<TableInfo>(element));
  }
  out.end_object();
}

void write_elements(JsonWriter& out, const std::vector<BodyElement>& elements) {
  out.begin_array();
  for (const BodyElement& e : elements) write_element(out, e);
  out.end_array();
}

void write_page_setup(JsonWriter& out, const PageSetup& s) {
  out.begin_object();
  out.key("width").number(s.width);
  out.key("height").number(s.height);
  out.key("orientation").string(s.orientation);
  out.key("margin_top").number(s.margin_top);
  out.key("margin_right").number(s.margin_right);
  out.key("margin_bottom").number(s.margin_bottom);
  out.key("margin_left").number(s.margin_left);
  out.key("header_margin").number(s.header_margin);
  out.key("footer_margin").number(s.footer_margin);
  out.end_object();
}

// Builds the sorted record of a header or footer paragraph: the usual paragraph members without
// images, plus part_slot. The paragraph passed in is left untouched, since the images are cleared
// on a copy.
JsonValue header_footer_paragraph(const ParagraphInfo& paragraph) {
  ParagraphInfo copy = paragraph;
  copy.images.clear();
  JsonValue value = sorted_copy([&](JsonWriter& out) { write_paragraph(out, copy); });
  // Clearing the images only made the array empty; the key itself is still written and has to be
  // removed here.
  value.erase("images");
  // Indexes from the base upwards are divided into blocks of HEADER_FOOTER_SLOT_SIZE, one per
  // slot. The base itself gives slot 0, and base + 2 * size gives slot 2. An index below the base
  // also gives 0, and the test keeps the subtraction from going under zero.
  const std::uint32_t slot =
      paragraph.index >= HEADER_FOOTER_PARAGRAPH_BASE
          ? (paragraph.index - HEADER_FOOTER_PARAGRAPH_BASE) / HEADER_FOOTER_SLOT_SIZE
          : 0;
  value.set("part_slot", JsonValue::of_uint(slot));
  return value;
}

// Builds one sorted entry of an image list: the image record without rel_id, text_box and vml,
// plus its kind, its text, its place and its bounds. The caller supplies the paragraph and index
// numbers, which are stored as given.
JsonValue image_list_entry(const ImageRef& image, std::uint32_t paragraph, std::uint32_t index,
                           const std::optional<ImageBounds>& bounds) {
  ImageRef copy = image;
  // Dropping the box before writing avoids serialising and parsing all its paragraphs for a member
  // that is erased below. The box's text is therefore read from the original image and not from
  // this copy.
  copy.text_box.reset();
  JsonValue value = sorted_copy([&](JsonWriter& out) { write_image_ref(out, copy); });
  value.erase("rel_id");
  value.erase("text_box");
  value.erase("vml");
  std::string text;
  if (image.text_box) {
    for (std::size_t i = 0; i < image.text_box->paragraphs.size(); ++i) {
      // The line break goes between paragraphs only: two paragraphs "a" and "b" give "a\nb", and
      // an empty paragraph still keeps its line. Without a text box the text is an empty string.
      if (i > 0) text += '\n';
      text += image.text_box->paragraphs[i].text;
    }
  }
  // The order of the tests matters: an image with both a text box and a shape is reported as a
  // textbox, and picture is what remains when it has neither.
  value.set("kind", JsonValue::of_string(image.text_box ? "textbox" : image.shape ? "shape" : "picture"));
  value.set("text", JsonValue::of_string(std::move(text)));
  value.set("paragraph", JsonValue::of_uint(paragraph));
  value.set("index", JsonValue::of_uint(index));
  if (bounds) {
    JsonValue box = JsonValue::object();
    box.set("page", JsonValue::of_uint(bounds->page));
    box.set("x", JsonValue::of_float(bounds->x));
    box.set("y", JsonValue::of_float(bounds->y));
    box.set("width", JsonValue::of_float(bounds->width));
    box.set("height", JsonValue::of_float(bounds->height));
    value.set("bounds", std::move(box));
  } else {
    // A default JsonValue is null, so the bounds key is present even when no bounds are known.
    value.set("bounds", JsonValue());
  }
  return value;
}

// Counts top-level paragraphs and tables, and the words and characters of both. Paragraphs inside
// cells add to the words and characters through the cell text but not to the paragraph count, and
// the text of text boxes is not visited here.
BodyCounts count_body(const std::vector<BodyElement>& elements) {
  BodyCounts counts;
  auto add_text = [&](std::string_view text) {
    // Each call counts one text on its own, so words in neighbouring cells never join, and no
    // separator between texts enters the character count. Characters are code points, not bytes: é
    // adds 1 although it takes two bytes in UTF-8.
    counts.words += count_words(text);
    counts.chars += count_code_points(text);
  };
  for (const BodyElement& element : elements) {
    if (const auto* p = std::get_if<ParagraphInfo>(&element)) {
      ++counts.paragraphs;
      add_text(p->text);
    } else {
      ++counts.tables;
      // Uses the plain rows and not rich_rows, so each cell's text is counted once.
      for (const auto& row : std::get<TableInfo>(element).rows) {
        for (const std::string& cell : row) add_text(cell);
      }
    }
  }
  return counts;
}

namespace {

void write_header_images(JsonWriter& out, const std::optional<HeaderFooterStory>& story,
                         const DocumentInfo& info) {
  // The array is opened before the test, so an absent story gives [] and the key written by the
  // caller always gets a value.
  out.begin_array();
  if (story) {
    auto visit = [&](const ParagraphInfo& p) {
      for (const ImageRef& image : p.images) {
        // The map is keyed by part name and relationship id joined with #, because a relationship
        // id is unique only within its own part. An image with rel_id rId1 in part
        // word/header1.xml is looked up as word/header1.xml#rId1.
        const auto url = info.image_data_urls.find(story->part_name + "#" + image.rel_id);
        // Images with no id or no data URL are skipped, so this list can be shorter than the
        // images in the story and its positions cannot be matched to theirs.
        if (image.rel_id.empty() || url == info.image_data_urls.end()) continue;
        out.begin_object();
        out.key("image");
        write_image_ref(out, image);
        out.key("data_url").string(url->second);
        out.end_object();
      }
    };
    for_each_story_paragraph(story->elements, visit);
  }
  out.end_array();
}

void write_story_elements(JsonWriter& out, const std::optional<HeaderFooterStory>& story, bool null_when_absent) {
  // The flag chooses how a missing story looks: null, or the same [] that a story with no elements
  // gives.
  if (!story && null_when_absent) {
    out.null();
    return;
  }
  write_elements(out, story ? story->elements : std::vector<BodyElement>{});
}

}  // namespace

// Writes the whole statistics record in one pass. Nothing is cached, so the body is counted and
// the stories are written afresh on each call.
std::string document_stats_json(const std::vector<BodyElement>& body, const Package& package,
                                const DocumentInfo& info) {
  const BodyCounts counts = count_body(body);
  JsonWriter out;
  out.begin_object();
  out.key("paragraph_count").unsigned_integer(counts.paragraphs);
  out.key("table_count").unsigned_integer(counts.tables);
  out.key("word_count").unsigned_integer(counts.words);
  out.key("char_count").unsigned_integer(counts.chars);
  out.key("files_in_zip").begin_array();
  for (const std::string& name : package.part_order()) out.string(name);
  out.end_array();
  out.key("original_size_bytes").unsigned_integer(package.container_size());
  out.key("background_color").string(info.background_color);
  // This flag and bg_image_data_url at the end are read from the same optional, so they cannot
  // disagree.
  out.key("has_background_image").boolean(info.background_image.has_value());
  out.key("page_setup");
  write_page_setup(out, info.page_setup);
  out.key("header_footer").begin_object();
  out.key("header_text").string(info.header_summary.text);
  out.key("footer_text").string(info.footer_summary.text);
  out.key("has_header").boolean(info.header_summary.found);
  out.key("has_footer").boolean(info.footer_summary.found);
  out.key("header_image_data_url").optional_string(info.header_summary.first_image_data_url);
  out.key("header_images");
  // Only the default header and footer get an image list; images of the first_header and
  // first_footer stories appear just as references inside their elements.
  write_header_images(out, info.default_header, info);
  out.key("footer_images");
  write_header_images(out, info.default_footer, info);
  out.key("header");
  write_story_elements(out, info.default_header, false);
  out.key("footer");
  write_story_elements(out, info.default_footer, false);
  out.key("first_header");
  // Null here tells a reader that the document has no such story, which [] would hide. The default
  // stories above pass false, so their keys can be read as arrays without a test.
  write_story_elements(out, info.first_header, true);
  out.key("first_footer");
  write_story_elements(out, info.first_footer, true);
  out.end_object();
  out.key("bg_image_data_url").optional_string(info.background_image);
  out.end_object();
  // Moves the text out of the writer, which must not be used after this.
  return out.take();
}

}  // namespace docx::json
