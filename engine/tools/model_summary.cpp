/*
 * Turns a .docx held in memory into a few lines of text: the package is opened, one cache reads
 * its model and its document info, and the tallies, page setup and header and footer stories are
 * printed from those. The first step that fails ends the summary with its own error. The folder
 * version lists and sorts the paths before it reads a file, then puts each through the
 * single-document function, so a refused file reaches the callback like a readable one.
 */
#include "tools/model_summary.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "model/model_cache.h"

namespace docx {
namespace {

// Gives one decimal, so 816 becomes "816.0". snprintf cuts a longer number to fit the buffer and
// still ends it with a null.
std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// Only the paragraph totals tell body from table cells; headings, list items, images, fields and
// section breaks add up both places.
struct Counts {
  std::size_t paragraphs = 0, cell_paragraphs = 0, tables = 0, headings = 0, list_items = 0, images = 0, fields = 0;
  std::size_t section_breaks = 0;
};

// Leaves the paragraph total to the caller, which knows whether the paragraph stands in the body
// or in a cell.
void count_paragraph(const ParagraphInfo& p, Counts& counts) {
  counts.headings += p.is_heading ? 1 : 0;
  counts.list_items += p.list_label ? 1 : 0;
  counts.images += p.images.size();
  counts.fields += p.fields.size();
  counts.section_breaks += p.section_break_after ? 1 : 0;
}

// An element that is not a paragraph is taken to be a table, so a further kind of BodyElement
// would need its own branch before the std::get. Only the paragraph lists of cells are visited: a
// table nested in a cell does not raise the table count.
Counts count(const std::vector<BodyElement>& elements) {
  Counts counts;
  for (const BodyElement& element : elements) {
    if (const auto* p = std::get_if<ParagraphInfo>(&element)) {
      ++counts.paragraphs;
      count_paragraph(*p, counts);
      continue;
    }
    ++counts.tables;
    for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows) {
      for (const TableCellInfo& cell : row.cells) {
        for (const ParagraphInfo& p : cell.paragraphs) {
          ++counts.cell_paragraphs;
          count_paragraph(p, counts);
        }
      }
    }
  }
  return counts;
}

// The limit counts bytes: a text of 60 bytes comes back whole, one of 61 is cut to 60 and gets the
// ellipsis. Control characters become spaces so that the quoted text stays on one line.
std::string preview(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() >= 60) {
      out += "…";
      break;
    }
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // turn into spaces.
    out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  }
  return out;
}

// An absent story prints no line. The preview takes the first non-empty paragraph outside tables,
// so a story with text only in table cells shows empty quotes.
void describe_story(std::ostringstream& out, const char* label, const std::optional<HeaderFooterStory>& story) {
  if (!story) return;
  const Counts counts = count(story->elements);
  std::string first_text;
  for (const BodyElement& element : story->elements) {
    if (const auto* p = std::get_if<ParagraphInfo>(&element); p && !p->text.empty()) {
      first_text = p->text;
      break;
    }
  }
  out << label << ": " << story->part_name << " (slot " << story->slot << ", " << counts.paragraphs
      << " paragraphs, " << counts.tables << " tables) \"" << preview(first_text) << "\"\n";
}

}  // namespace

Result<std::string> summarize_docx(std::span<const std::uint8_t> bytes) {
  auto package = Package::open(bytes, PackageLimits{});
  if (!package) return package.take_error();
  ModelCache cache(load_style_sheet(*package));
  auto model = cache.read_document(*package);
  if (!model) return model.take_error();
  auto info = cache.read_document_info(*package);
  if (!info) return info.take_error();

  const Counts counts = count((*model)->elements);
  const StyleSheet& sheet = cache.style_sheet();
  const PageSetup& page = (*info)->page_setup;
  std::ostringstream out;
  out << "paragraphs: " << counts.paragraphs << " body, " << counts.cell_paragraphs << " in tables, "
      << (*model)->text_box_paragraphs.size() << " in text boxes\n";
  out << "tables: " << counts.tables << "\n";
  out << "headings: " << counts.headings << ", list items: " << counts.list_items << ", pictures and shapes: "
      << counts.images << ", page fields: " << counts.fields << ", section breaks: " << counts.section_breaks << "\n";
  out << "styles: " << sheet.styles.size() << ", numberings: " << sheet.numbering_instances.size() << "\n";
  out << "page: " << number(page.width) << " x " << number(page.height) << " px " << page.orientation
      << "; margins " << number(page.margin_top) << " " << number(page.margin_right) << " "
      << number(page.margin_bottom) << " " << number(page.margin_left) << "; header " << number(page.header_margin)
      << ", footer " << number(page.footer_margin) << "\n";
  out << "background: " << (*info)->background_color << ((*info)->background_image ? " with picture" : "") << "\n";
  out << "title page: " << ((*info)->title_page ? "yes" : "no") << "\n";
  describe_story(out, "header", (*info)->default_header);
  describe_story(out, "footer", (*info)->default_footer);
  describe_story(out, "first-page header", (*info)->first_header);
  describe_story(out, "first-page footer", (*info)->first_footer);
  out << "header and footer pictures: " << (*info)->image_data_urls.size() << "\n";
  return out.str();
}

FolderSummary summarize_folder(const std::filesystem::path& folder,
                               const std::function<void(const std::filesystem::path&, const Result<std::string>&)>& report) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".docx") files.push_back(it->path());
  }
  // Directory iteration has no specified order; sorting makes the reports come out alike from run
  // to run.
  std::sort(files.begin(), files.end());
  FolderSummary summary;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Result<std::string> result = summarize_docx(bytes);
    ++summary.documents;
    if (!result) ++summary.refused;
    report(file, result);
  }
  return summary;
}

}  // namespace docx
