// An edit re-reads and lays out again only what it changes. Whatever it is, after every
// step of long edit sequences the session's model and display list must equal those of
// the same document read and laid out from scratch.
#include <gtest/gtest.h>

#include <random>

#include "edit/testing/picture_bytes.h"
#include "edit/testing/picture_xml.h"
#include "edit/text_edit.h"
#include "json/model_views.h"
#include "layout/code_points.h"
#include "model/document_reader.h"
#include "package/testing/zip_parts.h"
#include "session/docx_session.h"
#include "session/sample_documents.h"

namespace docx {
namespace {

constexpr std::string_view kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

using testing::zip_of;

// xml:space="preserve" keeps blanks at the ends of the text; without it they may be dropped where
// an edit or a neighbouring run depends on them.
std::string run(std::string_view text) { return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>"; }
std::string p(std::string_view text, std::string_view props = "") {
  return "<w:p>" + (props.empty() ? std::string() : "<w:pPr>" + std::string(props) + "</w:pPr>") + run(text) + "</w:p>";
}
std::string item(std::string_view text, int num, int level) {
  return p(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(num) +
                     "\"/></w:numPr>");
}
std::string cell(std::string_view content) { return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" + std::string(content) + "</w:tc>"; }
// A nested table goes into the second cell of row 1, so it needs at least two rows to appear at
// all. A paragraph follows it because the format requires a cell to end with one.
std::string table(int rows, const std::string& seed, std::string_view nested = "") {
  std::string out = "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
  for (int r = 0; r < rows; ++r) {
    out += "<w:tr>" + cell(p(seed + " fila " + std::to_string(r))) +
           cell(r == 1 && !nested.empty() ? std::string(nested) + p("tras la tabla anidada") : p("celda " + std::to_string(r))) +
           "</w:tr>";
  }
  return out + "</w:tbl>";
}

// Draws straight from the engine, whose sequence the C++ standard fixes for a given seed, which it
// does not do for the library's distributions. The 10 is the length of kWords and has to change
// with it.
std::string words(std::mt19937& random, int count) {
  static const char* const kWords[] = {"informe", "de", "la", "revisión", "anual", "y", "mercado", "equipo", "plazo", "cláusula"};
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::string(kWords[random() % 10]);
  return out;
}

std::string note_reference(int id, std::string_view kind) {
  return "<w:r><w:" + std::string(kind) + "Reference w:id=\"" + std::to_string(id) + "\"/></w:r>";
}
// kind is "footnote" or "endnote" and forms three element names: the note itself, its Ref mark
// here, and the Reference in note_reference. The id must be the same on both sides for the body to
// find its note.
std::string note(int id, std::string_view kind, std::string_view text) {
  return "<w:" + std::string(kind) + " w:id=\"" + std::to_string(id) + "\"><w:p><w:r><w:" + std::string(kind) +
         "Ref/></w:r>" + run(text) + "</w:p></w:" + std::string(kind) + ">";
}

// A body with what the readers and the layout treat specially: numbered and bulleted lists
// that run across other elements, tables (one nested), a content control around paragraphs,
// headings kept with the next paragraph, page breaks, pictures the text wraps around,
// footnotes (one longer than a page) and endnotes, sections (one in two columns on the page
// of the one before, one starting on an odd page), and a footer with page fields.
Bytes rich_document() {
  // The seed is fixed, so the tests that call this work on the same text and a failing step can be
  // repeated.
  std::mt19937 random(7);
  std::string body;
  // The remainders spread the special elements so that they meet in different combinations. Tables
  // come in blocks 0, 3, 6, 9 and 12, with a nested one in 0, 6 and 12; content controls in 2, 7
  // and 12; pictures in 1, 5, 9 and 13; and headings that start a page in 3, 7 and 11.
  for (int block = 0; block < 14; ++block) {
    body += p("Capítulo " + std::to_string(block + 1), block % 4 == 3 ? "<w:pStyle w:val=\"Heading1\"/><w:pageBreakBefore/>"
                                                                        : "<w:pStyle w:val=\"Heading1\"/>");
    body += p(words(random, 60), "<w:jc w:val=\"both\"/>");
    body += item("primer punto " + words(random, 8), 1, 0);
    body += item("subpunto " + words(random, 12), 1, 1);
    if (block % 3 == 0) body += table(3, "tabla " + std::to_string(block), block % 6 == 0 ? table(2, "anidada") : "");
    body += item("segundo punto " + words(random, 20), 1, 0);
    body += item("viñeta " + words(random, 6), 2, 0);
    if (block % 5 == 2) body += "<w:sdt><w:sdtPr><w:tag w:val=\"section:b" + std::to_string(block) + "\"/></w:sdtPr><w:sdtContent>" +
                                p(words(random, 30)) + p(words(random, 18)) + "</w:sdtContent></w:sdt>";
    body += p(words(random, 90));
    if (block % 4 == 1) {
      body += "<w:p>" + run(words(random, 10)) +
              testing::picture_run(testing::anchored_drawing(160, 120, "<wp:wrapSquare wrapText=\"bothSides\"/>")) +
              run(words(random, 70)) + "</w:p>";
    }
    // This picks blocks 2, 5, 8 and 11. The loop that writes the footnotes further down steps
    // through the same numbers, so a change to one must be made to the other or references lose
    // their notes.
    if (block % 3 == 2) {
      body += "<w:p>" + run(words(random, 40)) + note_reference(block, "footnote") + run(words(random, 30)) +
              (block == 8 ? note_reference(1, "endnote") : "") + "</w:p>";
    }
    if (block == 5) {
      // Section properties inside a paragraph describe the section that ends with it. The
      // two-column settings below therefore apply to the paragraphs between the two sectPr, and
      // not to what follows them. A page of 12240 by 7920 twips is 8.5 by 5.5 inches, so little
      // text fills many pages.
      body += p("antes de las columnas", "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"7920\"/></w:sectPr>");
      body += p(words(random, 120)) + p(words(random, 80));
      body += p("fin de las columnas", "<w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"12240\" w:h=\"7920\"/>"
                                       "<w:cols w:num=\"2\" w:space=\"720\"/></w:sectPr>");
    }
    if (block == 7) body += p("fin de la primera sección", "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"7920\"/></w:sectPr>");
    if (block == 10) body += p("antes de la página impar", "<w:sectPr><w:type w:val=\"oddPage\"/><w:pgSz w:w=\"12240\" w:h=\"7920\"/></w:sectPr>");
  }
  std::string long_note;
  // 40 rounds of 12 words make a note of 480 words, which has to be carried over to a further
  // page.
  for (int i = 0; i < 40; ++i) long_note += words(random, 12) + " ";
  // The separators take the ids -1 and 0, which leaves 2 and up for the real footnotes.
  const std::string separators =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
  std::string footnotes = "<w:footnotes " + std::string(kNs) + ">" + separators;
  for (int block = 2; block < 14; block += 3) footnotes += note(block, "footnote", block == 2 ? long_note : "una nota breve");
  footnotes += "</w:footnotes>";
  const std::string endnotes = "<w:endnotes " + std::string(kNs) + ">" + note(1, "endnote", words(random, 60)) + "</w:endnotes>";
  // Only this last section refers to the footer. Its NUMPAGES field ties a page to the length of
  // the whole document: an edit that adds a page changes footers on pages whose body text stayed
  // the same.
  body += "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"12240\" w:h=\"7920\"/>"
          "<w:pgMar w:top=\"1000\" w:right=\"1200\" w:bottom=\"1000\" w:left=\"1200\" w:header=\"500\" w:footer=\"500\"/></w:sectPr>";
  // List 1 has a decimal and a letter level, so an item added or removed changes the labels of
  // those after it, however far down. List 2 is bulleted and runs between them without disturbing
  // that count.
  const std::string numbering =
      "<w:numbering " + std::string(kNs) + ">"
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%2)\"/></w:lvl></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"•\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
  const std::string styles =
      "<w:styles " + std::string(kNs) + "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "<w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";
  const std::string footer = "<w:ftr " + std::string(kNs) + "><w:p><w:r><w:t xml:space=\"preserve\">Página </w:t></w:r>"
                             "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple><w:r><w:t xml:space=\"preserve\"> de </w:t></w:r>"
                             "<w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p></w:ftr>";
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdFooter\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer1.xml\"/>"
      "<Relationship Id=\"rIdImg1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>"
      "<Relationship Id=\"rIdFn\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" Target=\"footnotes.xml\"/>"
      "<Relationship Id=\"rIdEn\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes\" Target=\"endnotes.xml\"/>"
      "</Relationships>";
  const Bytes png = testing::png_header(160, 120);
  return zip_of({{"word/document.xml", "<w:document " + std::string(kNs) + "><w:body>" + body + "</w:body></w:document>"},
                 {"word/styles.xml", styles},
                 {"word/numbering.xml", numbering},
                 {"word/footer1.xml", footer},
                 {"word/_rels/document.xml.rels", rels},
                 {"word/media/image1.png", std::string(png.begin(), png.end())},
                 {"word/footnotes.xml", footnotes},
                 {"word/endnotes.xml", endnotes}});
}

// Gives widths that depend on nothing but the number of characters, the size and bold, so two
// layouts can be compared byte for byte on any machine. "café" at size 10 is 4 x 10 x 0.5 = 20
// wide, or 22 in bold; code points are counted, so the accented letter is one character.
class HalfEm : public layout::TextMeasurer {
 public:
  std::optional<double> measure(std::string_view text, std::string_view, double size, bool bold, bool) override {
    return static_cast<double>(layout::code_point_count(text)) * size * (bold ? 0.55 : 0.5);
  }
};

// No page limit is set, so the layout runs to the end of the document. A failure comes back as
// text beginning with (failed), which the callers compare or look for like a display list.
std::string laid_out(DocxSession& session, HalfEm& host) {
  layout::CanvasLayoutRequest request;
  request.measurer = &host;
  auto json = session.canvas_layout_json(request);
  return json ? *json : "(failed) " + json.message();
}

std::string elements_json(const DocumentModel& model) {
  json::JsonWriter out;
  json::write_elements(out, model.elements);
  return out.take();
}

// The session's model against a reading of the whole part.
void expect_model_as_read(DocxSession& session, const std::string& step) {
  // kept comes from the session's cache and may have been pieced together over many edits; fresh
  // is read whole from the same package. Both use the session's style sheet, so a difference comes
  // from the reading of the document and not from the styles.
  auto kept = session.model().read_document(session.package());
  auto fresh = read_document_model(session.package(), session.model().style_sheet());
  ASSERT_TRUE(kept && fresh) << step;
  const DocumentModel& a = **kept;
  const DocumentModel& b = *fresh;
  ASSERT_EQ(a.elements.size(), b.elements.size()) << step;
  // Elements are compared one at a time so that the message names the first one that differs.
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    ASSERT_TRUE(a.elements[i] == b.elements[i]) << step << ": element " << i;
  }
  EXPECT_TRUE(a.locations == b.locations) << step;
  ASSERT_EQ(a.paragraphs.size(), b.paragraphs.size()) << step;
  // paragraphs holds pointers into its own model, so the pointers differ between the two even when
  // all is well; the indexes are compared instead.
  for (std::size_t i = 0; i < a.paragraphs.size(); ++i) ASSERT_EQ(a.paragraphs[i]->index, b.paragraphs[i]->index) << step;
  EXPECT_EQ(a.text_box_paragraphs.size(), b.text_box_paragraphs.size()) << step;
  ASSERT_EQ(a.starts.size(), b.starts.size()) << step;
  // The starts hold running state, such as the list counters and the paragraphs and tables that
  // came before, which the elements do not show. A stale value would otherwise pass unseen.
  // counters is a pointer, so same_state looks at what it points to.
  for (std::size_t i = 0; i < a.starts.size(); ++i) {
    EXPECT_EQ(a.starts[i].depth, b.starts[i].depth) << step << ": start " << i;
    EXPECT_EQ(a.starts[i].paragraphs_before, b.starts[i].paragraphs_before) << step << ": start " << i;
    EXPECT_EQ(a.starts[i].tables_before, b.starts[i].tables_before) << step << ": start " << i;
    EXPECT_TRUE(a.starts[i].counters->same_state(*b.starts[i].counters)) << step << ": start " << i;
  }
  EXPECT_EQ(elements_json(a), elements_json(b)) << step;
}

// Makes random edits on one session, which it only refers to and which must outlive it.
// known_changes counts the text edits after which the model could still say what had changed; undo
// and redo are not counted.
struct Edits {
  DocxSession& session;
  std::mt19937 random;
  int known_changes = 0;

  std::vector<const ParagraphInfo*> paragraphs() {
    auto model = session.model().read_document(session.package());
    return model ? (*model)->paragraphs : std::vector<const ParagraphInfo*>{};
  }

  // One random edit; its name for the failure messages.
  std::string apply() {
    const auto list = paragraphs();
    if (list.empty()) return "nothing";
    const ParagraphInfo& target = *list[random() % list.size()];
    const auto length = static_cast<std::uint32_t>(layout::code_point_count(target.text));
    // The remainder is taken of length + 1, so the place after the last character can be drawn as
    // well: a text of 4 characters gives 0 to 4.
    const std::uint32_t at = length == 0 ? 0 : static_cast<std::uint32_t>(random() % (length + 1));
    const std::uint64_t generation = session.model().generation();
    // The result of the edit is ignored on purpose. A refused edit is a fair step too, as the
    // model and the layout must still match a fresh reading. The model is read before change_since
    // is asked, because it is the reading that takes the edit in.
    const auto edit = [&](edit::TextEdit change, const std::string& what) {
      (void)edit::edit_text(session.package(), session.model(), session.typing(), change);
      if (session.model().read_document(session.package()) && session.model().change_since(generation)) ++known_changes;
      return what + " at " + std::to_string(change.start.paragraph) + ":" + std::to_string(change.start.offset);
    };
    // Typing has three of the nine chances, and it alone passes true as the last member. The
    // indexes and offsets are copied into the change before the edit runs, since the edit may
    // replace the model that target belongs to.
    switch (random() % 9) {
      case 0:
      case 1:
      case 2:
        return edit({{target.index, at}, {target.index, at}, "xyz", std::nullopt, true}, "typing");
      case 3:
        return edit({{target.index, at}, {target.index, at}, "\n", std::nullopt, false}, "Enter");
      case 4: {
        // Aims at 1 to 30 characters but stops at the end of the paragraph: with length 10, at 4
        // and a draw of 17, to is min(10, 22) = 10. When at is already the end, the range is
        // empty.
        const std::uint32_t to = std::min(length, at + 1 + static_cast<std::uint32_t>(random() % 30));
        return edit({{target.index, at}, {target.index, to}, "", std::nullopt, false}, "deleting");
      }
      case 5: {
        // The last paragraph has no next one to join, so the step does nothing.
        if (target.index + 1 >= list.size()) return "nothing";
        return edit({{target.index, at}, {target.index + 1, 0}, "", std::nullopt, false}, "joining");
      }
      case 6:
        return edit({{target.index, at}, {target.index, at}, "dos\nlíneas\nnuevas", std::nullopt, false}, "pasting");
      case 7:
        session.undo();
        return "undo";
      default:
        session.redo();
        return "redo";
    }
  }
};

void run_edits(Bytes bytes, unsigned seed, int steps) {
  auto opened = DocxSession::open(bytes);
  ASSERT_TRUE(opened) << opened.message();
  DocxSession& session = **opened;
  HalfEm host;
  // Lays the document out before the first edit, so that even step 0 has an earlier layout to
  // build on.
  laid_out(session, host);
  Edits edits{session, std::mt19937(seed)};
  for (int i = 0; i < steps; ++i) {
    const std::string step = "step " + std::to_string(i) + ": " + edits.apply();
    expect_model_as_read(session, step);
    const std::string json = laid_out(session, host);
    // The exported bytes are opened in a new session with a measurer of its own. It has no earlier
    // model, layout or text widths, so its display list is what a first layout gives.
    auto again = DocxSession::open(*session.export_bytes());
    ASSERT_TRUE(again) << step;
    HalfEm fresh_host;
    const std::string fresh = laid_out(**again, fresh_host);
    if (json != fresh) {
      std::size_t at = 0;
      while (at < json.size() && at < fresh.size() && json[at] == fresh[at]) ++at;
      // Display lists are long, so the message shows 400 bytes that begin up to 300 before the
      // first difference.
      const std::size_t from = at > 300 ? at - 300 : 0;
      FAIL() << step << ": the display lists differ at byte " << at << "\nkept:  " << json.substr(from, 400)
             << "\nfresh: " << fresh.substr(from, 400);
    }
    // A fatal check inside expect_model_as_read ends only that function. Without this line the
    // loop would go on and bury the first failure under later ones.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Most edits were read in part (sections and the document's ends make the others whole).
  EXPECT_GT(edits.known_changes, steps / 2);
}

std::string laid_out_until(DocxSession& session, HalfEm& host, std::size_t pages) {
  layout::CanvasLayoutRequest request;
  request.measurer = &host;
  request.page_limit = pages;
  auto json = session.canvas_layout_json(request);
  return json ? *json : "(failed) " + json.message();
}

// Reports without ending the caller, so the remaining cases of the test still run.
void expect_same_list(const std::string& json, const std::string& fresh, const std::string& step) {
  if (json == fresh) return;
  std::size_t at = 0;
  while (at < json.size() && at < fresh.size() && json[at] == fresh[at]) ++at;
  const std::size_t from = at > 300 ? at - 300 : 0;
  ADD_FAILURE() << step << ": the display lists differ at byte " << at << "\nkept:  " << json.substr(from, 400)
                << "\nfresh: " << fresh.substr(from, 400);
}

// The first pages laid out alone, then the rest in slices, with edits (typing, Enter,
// joins, undo) made while the end is still waiting: once nothing waits, the display list
// is the one of a whole layout of the same document, page counts in the footer included.
TEST(PartialUpdates, ALayoutTakenUpInSlicesBetweenEditsEndsAsAWholeLayout) {
  auto sample = build_sample_docx();
  ASSERT_TRUE(sample);
  struct Case {
    std::string name;
    Bytes bytes;
    unsigned seed;
    int edits_per_slice;
  };
  const std::vector<Case> cases = {
      {"rich document, slices only", rich_document(), 3, 0},
      {"rich document, edits between slices", rich_document(), 13, 2},
      {"sample document, edits between slices", *sample, 17, 1},
  };
  for (const Case& c : cases) {
    auto opened = DocxSession::open(c.bytes);
    ASSERT_TRUE(opened) << c.name;
    DocxSession& session = **opened;
    HalfEm host;
    std::string json = laid_out_until(session, host, 2);
    // Rests on the case's name: one that no longer starts with "rich" would skip the checks that
    // the layout really waited and took several slices.
    const bool long_enough = c.name.starts_with("rich");
    if (long_enough) {
      ASSERT_TRUE(session.layout_pending()) << c.name;
      EXPECT_GE(session.layout_state().last_layout->pages.size(), 2u) << c.name;
    }
    Edits edits{session, std::mt19937(c.seed)};
    std::size_t slices = 0;
    // The cap of 200 turns a layout that never finishes into a failed check after the loop instead
    // of a test that hangs.
    while (session.layout_pending() && slices < 200) {
      for (int e = 0; e < c.edits_per_slice; ++e) {
        const std::string step = c.name + ", slice " + std::to_string(slices) + ": " + edits.apply();
        // After an edit the layout is asked for just as many pages as it had, so the end goes on
        // waiting and the next edit meets an unfinished layout again.
        json = laid_out_until(session, host, session.layout_state().last_layout->pages.size());
        if (json.starts_with("(failed)")) FAIL() << step << ": " << json;
      }
      // Each slice may add three pages: a layout of 2 is asked for up to 5, then one of 5 for up
      // to 8.
      json = laid_out_until(session, host, session.layout_state().last_layout->pages.size() + 3);
      ++slices;
    }
    ASSERT_FALSE(session.layout_pending()) << c.name;
    if (long_enough) {
      EXPECT_GT(slices, 2u) << c.name;
    }
    auto again = DocxSession::open(*session.export_bytes());
    ASSERT_TRUE(again) << c.name;
    HalfEm fresh_host;
    expect_same_list(json, laid_out(**again, fresh_host), c.name);
    // Without a limit a layout never waits, even right after one that did.
    (void)laid_out_until(session, host, 1);
    // The call just before stopped after one page at most, so this one starts from a waiting
    // layout and must still run to the end.
    laid_out(session, host);
    EXPECT_FALSE(session.layout_pending()) << c.name;
  }
}

TEST(PartialUpdates, RandomEditsOfADocumentWithListsTablesAndSectionsGiveWhatAFreshReadGives) {
  run_edits(rich_document(), 11, 120);
}

TEST(PartialUpdates, RandomEditsOfTheSampleDocumentGiveWhatAFreshReadGives) {
  auto sample = build_sample_docx();
  ASSERT_TRUE(sample);
  run_edits(*sample, 5, 80);
}

TEST(PartialUpdates, ATypedCharacterReadsOneElementAndLaysOutOnlyItsPages) {
  auto opened = DocxSession::open(rich_document());
  ASSERT_TRUE(opened);
  DocxSession& session = **opened;
  HalfEm host;
  laid_out(session, host);
  const std::size_t pages = session.layout_state().last_layout->pages.size();
  ASSERT_GT(pages, 12u);
  // A body paragraph in the middle of the document, and a cell paragraph.
  auto model = *session.model().read_document(session.package());
  const auto& elements = model->elements;
  std::size_t body = 0, cell = 0;
  // The search starts in the middle, so a found index cannot be 0 and 0 can stand for not found. A
  // body paragraph must have more than 200 bytes of text, which passes over headings and short
  // list items.
  for (std::size_t i = elements.size() / 2; i < elements.size() && (body == 0 || cell == 0); ++i) {
    if (body == 0 && std::holds_alternative<ParagraphInfo>(elements[i]) && std::get<ParagraphInfo>(elements[i]).text.size() > 200) body = i;
    if (cell == 0 && std::holds_alternative<TableInfo>(elements[i])) cell = i;
  }
  ASSERT_NE(body, 0u);
  ASSERT_NE(cell, 0u);
  const std::uint32_t body_index = std::get<ParagraphInfo>(elements[body]).index;
  const std::uint32_t cell_index = std::get<TableInfo>(elements[cell]).rich_rows[0].cells[0].paragraphs[0].index;
  // Gives up this test's share of the model, so the edits below run with no other holder. elements
  // must not be used after this, which is why the positions and paragraph numbers were copied
  // first.
  model.reset();
  for (const auto& [element, paragraph] : {std::pair{body, body_index}, std::pair{cell, cell_index}}) {
    const std::uint64_t generation = session.model().generation();
    ASSERT_TRUE(edit::edit_text(session.package(), session.model(), session.typing(),
                                {{paragraph, 3}, {paragraph, 3}, "a", std::nullopt, true}));
    ASSERT_TRUE(session.model().read_document(session.package()));
    const auto change = session.model().change_since(generation);
    ASSERT_TRUE(change);
    // The change says that the old elements from first up to, but not including, old_end became
    // those from first up to new_end. One element for one is expected, and no renumbering, since a
    // typed letter adds no paragraph.
    EXPECT_EQ(change->first, element);
    EXPECT_EQ(change->old_end, element + 1);
    EXPECT_EQ(change->new_end, element + 1);
    EXPECT_FALSE(change->renumbers());
    laid_out(session, host);
    const auto& origin = session.layout_state().last_layout->origin;
    // origin has an entry for each page and tells how it came about. The document has more than 12
    // pages, so at most 3 laid out anew means the others were taken over from the layout before.
    EXPECT_LE(std::count(origin.begin(), origin.end(), layout::PageOrigin::laid_out), 3) << "element " << element;
  }
}

TEST(PartialUpdates, AModelStillHeldStaysAsItWasWhileTheSessionMovesOn) {
  auto opened = DocxSession::open(rich_document());
  ASSERT_TRUE(opened);
  DocxSession& session = **opened;
  std::shared_ptr<const DocumentModel> held = *session.model().read_document(session.package());
  const std::string before = elements_json(*held);
  // Both indexes are taken before any edit. The letter is typed first, which moves no paragraph;
  // Enter, which shifts the numbers after it, comes last, so neither index is out of date when
  // used.
  const std::uint32_t typed_into = held->paragraphs[held->paragraphs.size() / 2]->index;
  const std::uint32_t split = held->paragraphs[held->paragraphs.size() / 3]->index;
  const std::uint64_t generation = session.model().generation();
  for (const auto& [paragraph, text] : {std::pair{typed_into, "a"}, std::pair{split, "\n"}}) {
    ASSERT_TRUE(edit::edit_text(session.package(), session.model(), session.typing(),
                                {{paragraph, 1}, {paragraph, 1}, text, std::nullopt, false}));
    expect_model_as_read(session, std::string("after typing ") + (text[0] == 'a' ? "a character" : "Enter"));
    if (text[0] == 'a') {
      // generation dates from before the typed letter. Holding the old model must not cost the
      // session its partial reading.
      EXPECT_TRUE(session.model().change_since(generation)) << "read in part all the same";
    }
  }
  EXPECT_EQ(elements_json(*held), before);
  // Compares addresses: the lookup in the held model must still lead to its own paragraph and not
  // to one of the session's newer model.
  EXPECT_EQ(held->find_paragraph(typed_into), held->paragraphs[held->paragraphs.size() / 2]);
}

}  // namespace
}  // namespace docx
