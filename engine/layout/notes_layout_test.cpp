// Footnotes and endnotes written as Word writes them: reference marks in the text, the notes
// at the bottom of the page that holds their reference (a long one going on to the next
// page), endnotes after the body, and note paragraphs the caret and text edits reach.
#include <gtest/gtest.h>

#include "edit/picture_data.h"
#include "edit/picture_insert.h"
#include "edit/table_insert.h"
#include "edit/testing/picture_bytes.h"
#include "edit/text_edit.h"
#include "layout/hit_test.h"
#include "layout/testing/word_package.h"

namespace docx::layout {
namespace {

using testing::find_text;
using testing::lay_out_package;
using testing::page_texts;
using testing::RelatedPart;
using testing::text_items;
using testing::text_paragraph;
using testing::word_package;
using testing::word_part;

// Sizes are in half-points: 24 gives body text of 12 pt, which is 16 px in the layout, and 20
// gives notes of 10 pt. FootnoteText has no space after it and single line spacing, so the notes
// stack in exact multiples of kNoteLine.
constexpr std::string_view kStyles =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"FootnoteText\"><w:name w:val=\"footnote text\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
    "<w:rPr><w:sz w:val=\"20\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"FootnoteReference\"><w:name w:val=\"footnote reference\"/>"
    "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>";
// These two paragraphs come first in the footnotes part and take the first two paragraph indices,
// so the first real note starts at FOOTNOTE_PARAGRAPH_BASE + 2. They have no FootnoteText style,
// so a separator is as high as a 12 pt body line, not a note line.
constexpr std::string_view kSeparators =
    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
    "w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
    "w:lineRule=\"auto\"/></w:pPr><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
// 12 pt and 10 pt Times New Roman lines, in whole twips (275.76 and 229.8).
constexpr double kBodyLine = 276.0 / 15.0;
// There are 1440 twips and 96 px to an inch, so dividing by 15 turns twips into pixels: 276 gives
// 18.4 px and 230 gives about 15.33 px.
constexpr double kNoteLine = 230.0 / 15.0;

// The kind is spliced into the element name, so "endnote" gives w:endnoteReference. The id must
// match that of a note in the part of the same kind; the number shown comes from the order of
// references, not from the id.
std::string reference(int id, std::string_view kind = "footnote") {
  return "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:" + std::string(kind) + "Reference w:id=\"" +
         std::to_string(id) + "\"/></w:r>";
}
// The mark is a run of its own after the text, so the sentence and its mark can be looked up as
// separate items.
std::string with_reference(std::string_view text, int id, std::string_view kind = "footnote") {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>" + reference(id, kind) + "</w:p>";
}
// The note opens with its own mark, and its text starts with a space in a second run. That is why
// the tests look for " Nota uno." with the space, and why the caret offsets in a note count it.
std::string note(int id, std::string_view text, std::string_view kind = "footnote") {
  return "<w:" + std::string(kind) + " w:id=\"" + std::to_string(id) + "\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr>" +
         "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:" + std::string(kind) + "Ref/></w:r>" +
         "<w:r><w:t xml:space=\"preserve\"> " + std::string(text) + "</w:t></w:r></w:p></w:" + std::string(kind) + ">";
}
// In pixels the page is 816 by 1056 with margins of 96 on each side. That leaves a column 624 wide
// and 864 high whose lower edge is at 960, the figures the tests below rely on.
constexpr std::string_view kLetter =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";

// The footnotes part is written in every case, with its separators, even when the footnotes text
// is empty.
std::vector<RelatedPart> note_parts(std::string_view footnotes, std::string_view endnotes = "",
                                    std::string_view settings = "") {
  std::vector<RelatedPart> parts{{"rIdSt", "styles", "styles.xml", word_part("styles", kStyles)},
                                 {"rIdFn", "footnotes", "footnotes.xml", word_part("footnotes", std::string(kSeparators) + std::string(footnotes))}};
  // Endnotes get no separators added here: a test that wants one puts it into the text it passes.
  if (!endnotes.empty()) parts.push_back({"rIdEn", "endnotes", "endnotes.xml", word_part("endnotes", endnotes)});
  if (!settings.empty()) parts.push_back({"rIdSe", "settings", "settings.xml", word_part("settings", settings)});
  return parts;
}

// The caret-reachable lines of footnote paragraphs.
std::vector<const TextItem*> note_lines(const DisplayPage& page) {
  std::vector<const TextItem*> out;
  // A mark has no line, so testing item->line drops the number in front of each note. The upper
  // bound keeps out endnote paragraphs, whose indices start at ENDNOTE_PARAGRAPH_BASE.
  for (const TextItem* item : text_items(page))
    if (item->paragraph_index >= FOOTNOTE_PARAGRAPH_BASE && item->paragraph_index < ENDNOTE_PARAGRAPH_BASE && item->line)
      out.push_back(item);
  return out;
}

// The test documents have no borders or other drawn lines, so the rules found on a page are its
// note separators, in display order.
std::vector<LineItem> rules(const DisplayPage& page) {
  std::vector<LineItem> out;
  for (const DisplayItem& item : page.items)
    if (const auto* rule = std::get_if<LineItem>(&item)) out.push_back(*rule);
  return out;
}

TEST(Footnotes, MarksInTheTextAndNotesAtTheBottomOfTheirPage) {
  const Package package = word_package(with_reference("Primera frase.", 1) + with_reference("Segunda frase.", 2) +
                                           std::string(kLetter),
                                       note_parts(note(1, "Nota uno.") + note(2, "Nota dos.")));
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 1u);
  const DisplayPage& page = layout.pages[0];
  // The marks: raised after their sentence, in two thirds of its size, not part of its text.
  const TextItem* first = find_text(page, "Primera frase.");
  // The body mark and the note's own mark both read "1". The checks of x and y against the
  // sentence hold only for the one in the body.
  const TextItem* mark = find_text(page, "1");
  ASSERT_TRUE(first && mark);
  EXPECT_FALSE(mark->line) << "the caret never lands in a mark";
  EXPECT_DOUBLE_EQ(mark->x, first->runs.back().x + first->runs.back().width);
  // The sentence has 14 characters, measured at 8 px each, so the text takes 112 px and the rest
  // of the width is the mark.
  EXPECT_DOUBLE_EQ(first->width, 14 * 8.0 + mark->width) << "the line's width holds its mark";
  EXPECT_LT(mark->y, first->y);
  EXPECT_NEAR(mark->font_size, 16.0 * 2.0 / 3.0, 1e-9);
  // The line ends at offset 14, the length of the sentence: the mark takes up width but no text
  // offset, so edits after it need no correction.
  EXPECT_EQ(first->line->end, 14u);
  ASSERT_NE(find_text(page, "2"), nullptr);

  // The notes: a short separator, then each note in its own index space, ending at the bottom.
  const auto notes = note_lines(page);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->text, " Nota uno.");
  EXPECT_EQ(notes[1]->text, " Nota dos.");
  EXPECT_EQ(notes[0]->paragraph_index, FOOTNOTE_PARAGRAPH_BASE + 2) << "after the two separator paragraphs";
  // Notes are stacked upwards from the bottom margin: 1056 - 96 = 960 is where the last one must
  // end, however little body text the page has.
  EXPECT_NEAR(notes[1]->line->top + notes[1]->height, 960.0, 1e-9);
  EXPECT_NEAR(notes[1]->line->top - notes[0]->line->top, kNoteLine, 1e-9);
  const auto separators = rules(page);
  ASSERT_EQ(separators.size(), 1u);
  // The ordinary separator starts at the left margin and is 2 inches (192 px) long, unlike the
  // continuation separator, which takes the whole column.
  EXPECT_DOUBLE_EQ(separators[0].x1, 96.0);
  EXPECT_DOUBLE_EQ(separators[0].x2, 96.0 + 192.0);
  // The rule is drawn halfway down its paragraph. That paragraph is one body line high and ends
  // where the first note begins, so the rule is 9.2 px above the note.
  EXPECT_NEAR(separators[0].y1, notes[0]->line->top - kBodyLine / 2.0, 1e-9);
  // The note's own mark shows its number too.
  int ones = 0;
  for (const TextItem* item : text_items(page)) ones += item->text == "1" ? 1 : 0;
  EXPECT_EQ(ones, 2);
}

TEST(Footnotes, AReferenceNearThePageEndTakesItsNoteToTheNextPage) {
  // 47 lines fit above the bottom margin; the 46th refers to a note whose separator and
  // first line do not fit below it, so the line moves to the next page with its note.
  std::string body;
  // The 45 filler lines take 45 * 18.4 = 828 px of the 864. A 46th line would end at 846.4 and
  // leave 17.6 px, less than the 18.4 px of the separator alone.
  for (int i = 0; i < 45; ++i) body += text_paragraph("relleno");
  body += with_reference("con nota", 1) + text_paragraph("después");
  std::string long_note;
  // A break follows each of the three texts, so the paragraph has a fourth, empty line, which
  // still counts as a line the caret can reach.
  for (int i = 0; i < 3; ++i) long_note += "<w:r><w:t>línea</w:t></w:r><w:r><w:br/></w:r>";
  const std::string footnote = "<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr>" +
                               long_note + "</w:p></w:footnote>";
  const DocumentLayout layout = lay_out_package(word_package(body + std::string(kLetter), note_parts(footnote)));
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_EQ(find_text(layout.pages[0], "con nota"), nullptr);
  // The first page must not hold a part of the note either: a note may go on after the page of its
  // reference but not begin before it.
  EXPECT_TRUE(note_lines(layout.pages[0]).empty());
  ASSERT_NE(find_text(layout.pages[1], "con nota"), nullptr);
  EXPECT_EQ(note_lines(layout.pages[1]).size(), 4u) << "three lines and the one after the last break";
}

TEST(Footnotes, WidowControlKeepsTwoLinesOfANoteParagraphOnEitherSideOfTheBreak) {
  // The reference stands on the last body line but `room` lines of its note fit below it.
  // Widow control in the note's paragraph moves a lone first line away with its reference
  // (the reference's page must show the note's beginning) and never leaves a lone last line.
  struct Case {
    // `lines` is the length of the note paragraph and `room` how many of those lines fit under the
    // separator on the reference's page.
    int lines, room;
    bool widow;
    bool reference_on_first;
    // With 4 lines and room for 3, filling the page would leave one line over, so widow control
    // gives back a line and 2 stay. With 3 lines and room for 2, giving one back would leave a
    // lone first line, so nothing stays and the reference moves too.
    std::size_t lines_on_first;
  } const cases[] = {
      {3, 1, false, true, 1},
      {3, 1, true, false, 0},
      {4, 3, false, true, 3},
      {4, 3, true, true, 2},
      {3, 2, true, false, 0},  // three lines cannot be split at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lines << " lines, room " << c.room << (c.widow ? ", widow control" : ""));
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "<w:r>" + std::string(i ? "<w:br/>" : "") + "<w:t>línea " + std::to_string(i) + "</w:t></w:r>";
    // The setting is written out both ways because leaving the element out does not turn it off:
    // the next test leaves it out and still expects widow control.
    const std::string footnote = "<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/><w:widowControl w:val=\"" +
                                 std::string(c.widow ? "1" : "0") + "\"/></w:pPr>" + text + "</w:p></w:footnote>";
    // Body room is 864 px: the most body lines that leave the separator and `room` note lines
    // below them (less than one more note line is left over).
    const int before = static_cast<int>((864.0 - kBodyLine - c.room * kNoteLine) / kBodyLine) - 1;
    // For room 1, (864 - 18.4 - 15.33) / 18.4 is 45.1, cut to 45, less one for the reference's own
    // line: 44 fillers. The 45 body lines take 828 px, and the separator leaves 17.6 px, enough
    // for one note line and not for two.
    std::string body;
    for (int i = 0; i < before; ++i) body += text_paragraph("relleno");
    body += with_reference("con nota", 1);
    const DocumentLayout layout = lay_out_package(word_package(body + std::string(kLetter), note_parts(footnote)));
    // Each case needs a second page, either for the rest of the note or for the reference line
    // together with its whole note.
    ASSERT_EQ(layout.pages.size(), 2u);
    EXPECT_EQ(find_text(layout.pages[0], "con nota") != nullptr, c.reference_on_first);
    EXPECT_EQ(note_lines(layout.pages[0]).size(), c.lines_on_first);
    EXPECT_EQ(note_lines(layout.pages[0]).size() + note_lines(layout.pages[1]).size(), static_cast<std::size_t>(c.lines))
        << "every line shown once";
  }
}

TEST(Footnotes, ALongNoteGoingOnOverPagesNeverLeavesOneLineOfItsParagraphAlone) {
  // Whatever its length, a note paragraph with widow control shows at least two of its lines
  // on every page it reaches, each line once, in order.
  for (int count = 40; count <= 100; ++count) {
    // A page holds at most 55 note lines under a separator, (864 - 18.4) / 15.33 = 55.1. The
    // counts therefore run from notes that fit on the first page to notes that must be split,
    // through the lengths where simply filling the page would leave a single line over.
    SCOPED_TRACE(::testing::Message() << count << " lines");
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "<w:r>" + std::string(i ? "<w:br/>" : "") + "<w:t>nota " + std::to_string(i) + "</w:t></w:r>";
    const std::string footnote = "<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr>" + lines +
                                 "</w:p></w:footnote>";
    const DocumentLayout layout = lay_out_package(
        word_package(with_reference("Texto", 1) + text_paragraph("sigue") + std::string(kLetter), note_parts(footnote)));
    // The counter runs on across the pages, so a line repeated or skipped at a page break makes
    // the following texts differ from what is expected.
    int next = 0;
    for (const DisplayPage& page : layout.pages) {
      const auto shown = note_lines(page);
      // A page without note lines is allowed, since the body may have a page the note does not
      // reach; the minimum of two holds only where the note appears.
      if (shown.empty()) continue;
      EXPECT_GE(shown.size(), 2u) << "page " << page.page_number;
      for (const TextItem* item : shown) EXPECT_EQ(item->text, "nota " + std::to_string(next++));
    }
    // The loop compares only the lines it meets, so a note cut off at its end would pass it. The
    // final count catches that.
    EXPECT_EQ(next, count);
  }
}

TEST(Footnotes, ANoteTooLongForItsPageGoesOnUnderAFullWidthSeparator) {
  std::string lines;
  // Ninety texts each end in a break and "fin" follows the last one, which makes 91 lines. At
  // 15.33 px each they need about 1395 px, more than the 864 px of one page.
  for (int i = 0; i < 90; ++i) lines += "<w:r><w:t>nota " + std::to_string(i) + "</w:t></w:r><w:r><w:br/></w:r>";
  const std::string footnote = "<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr>" + lines +
                               "<w:r><w:t>fin</w:t></w:r></w:p></w:footnote>";
  const DocumentLayout layout =
      lay_out_package(word_package(with_reference("Texto", 1) + text_paragraph("sigue") + std::string(kLetter),
                                   note_parts(footnote)));
  ASSERT_GE(layout.pages.size(), 2u);
  ASSERT_NE(find_text(layout.pages[0], "Texto"), nullptr);
  // Every line of the note is shown once, in order, over the pages.
  std::vector<std::string> shown;
  for (const DisplayPage& page : layout.pages)
    for (const TextItem* item : note_lines(page)) shown.push_back(item->text);
  // This has to stop the test on a wrong count, because the loop below indexes the vector without
  // a bounds check.
  ASSERT_EQ(shown.size(), 91u);
  for (int i = 0; i < 90; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], "nota " + std::to_string(i));
  EXPECT_EQ(shown.back(), "fin");
  const auto continued = rules(layout.pages[1]);
  ASSERT_FALSE(continued.empty());
  // 624 px is the page width less both margins, 816 - 192. An ordinary separator here would be 192
  // px long.
  EXPECT_DOUBLE_EQ(continued[0].x2 - continued[0].x1, 624.0) << "the continuation separator spans the column";
  EXPECT_FALSE(note_lines(layout.pages[1]).empty());
}

TEST(Footnotes, NumberingFollowsTheSettingsAndSectionsAndEndnotesCloseTheDocument) {
  // Each kind of note has its own format and its own counter. Endnotes start at 3, so in
  // upper-case letters the first is C and the second D, while footnotes begin at i.
  const std::string settings =
      "<w:footnotePr><w:numFmt w:val=\"lowerRoman\"/></w:footnotePr><w:endnotePr><w:numFmt w:val=\"upperLetter\"/>"
      "<w:numStart w:val=\"3\"/></w:endnotePr>";
  // The notes are stored as id 4, then id 5, the reverse of the order in which the body refers to
  // them, so a layout that followed the part's order would fail below.
  const std::string endnotes = "<w:endnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>" +
                               note(4, "Final uno.", "endnote") + note(5, "Final dos.", "endnote");
  const std::string body = with_reference("a", 1) + with_reference("b", 5, "endnote") + with_reference("c", 2) +
                           with_reference("d", 4, "endnote") + text_paragraph("fin del cuerpo") + std::string(kLetter);
  const DocumentLayout layout =
      lay_out_package(word_package(body, note_parts(note(1, "uno") + note(2, "dos"), endnotes, settings)));
  ASSERT_EQ(layout.pages.size(), 1u);
  const DisplayPage& page = layout.pages[0];
  for (const char* mark : {"i", "ii", "C", "D"}) EXPECT_NE(find_text(page, mark), nullptr) << mark;
  // Endnotes follow the body in the order of their references: id 5 (C) first, then id 4 (D).
  const std::vector<std::string> texts = page_texts(page, ENDNOTE_PARAGRAPH_BASE, UINT32_MAX);
  // The four items are two per note, and the display list gives a note's text before its mark. The
  // assertion guards the indexing that follows.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], " Final dos.");
  EXPECT_EQ(texts[1], "C") << "its own mark";
  EXPECT_EQ(texts[2], " Final uno.");
  EXPECT_EQ(texts[3], "D");
  const TextItem* end_of_body = find_text(page, "fin del cuerpo");
  const TextItem* first_endnote = find_text(page, " Final dos.");
  ASSERT_TRUE(end_of_body && first_endnote);
  // The body ends one line below the top of its last line. The first endnote must start lower
  // still, because the separator paragraph stands between them.
  EXPECT_GT(first_endnote->line->top, end_of_body->line->top + kBodyLine);
  EXPECT_LT(first_endnote->line->top, note_lines(page).front()->line->top) << "above the page's footnotes";
}

TEST(Footnotes, EndnotesStandBelowTheEndnotesPartsOwnSeparator) {
  // The endnotes' separator paragraph keeps 30 pt below its rule; the footnotes' keeps none.
  const std::string endnotes =
      "<w:endnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"600\" w:line=\"240\" "
      "w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:endnote>" +
      note(4, "Final.", "endnote");
  const DocumentLayout layout = lay_out_package(
      word_package(with_reference("a", 4, "endnote") + text_paragraph("fin") + std::string(kLetter), note_parts("", endnotes)));
  ASSERT_EQ(layout.pages.size(), 1u);
  const auto separators = rules(layout.pages[0]);
  const TextItem* end_of_body = find_text(layout.pages[0], "fin");
  const TextItem* endnote = find_text(layout.pages[0], " Final.");
  // The footnotes part has separators but no notes, and no footnote is referred to, so the
  // endnotes' rule is the only one drawn.
  ASSERT_EQ(separators.size(), 1u);
  ASSERT_TRUE(end_of_body && endnote);
  // The 600 twips of spacing are 40 px, so the separator paragraph is 18.4 + 40 = 58.4 px high.
  // The rule goes in the middle of that whole height, 29.2 px down, and the endnote starts at its
  // end.
  const double height = kBodyLine + 40.0;
  EXPECT_NEAR(separators[0].y1, end_of_body->line->top + kBodyLine + height / 2.0, 1e-9);
  EXPECT_NEAR(endnote->line->top, end_of_body->line->top + kBodyLine + height, 1e-9);
}

TEST(Footnotes, NoteParagraphsTakeTheCaretAndTextEdits) {
  Package package = word_package(with_reference("Texto", 1) + std::string(kLetter), note_parts(note(1, "Nota.")));
  // The same state is passed to the layout after the edit, so whatever it keeps from the first
  // pass must not bring back the old note text.
  LayoutState state;
  const DocumentLayout layout = lay_out_package(package, state);
  const auto notes = note_lines(layout.pages[0]);
  ASSERT_EQ(notes.size(), 1u);
  testing::FixedMeasurer host;
  WidthCache widths;
  Measure measure(widths, &host);
  CaretGeometry geometry(layout.pages, measure);
  // The point is at the right end of the note's line and 2 px below its top, so the hit should be
  // the position after the last character.
  const auto hit = hit_test(geometry, layout.pages, 1, notes[0]->x + notes[0]->width, notes[0]->line->top + 2.0, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->paragraph, notes[0]->paragraph_index);
  // " Nota." has six characters with its leading space; the mark before it adds nothing to the
  // offset.
  EXPECT_EQ(hit->offset, 6u);

  const std::string document = std::string(*package.part_text("word/document.xml"));
  ModelCache models(load_style_sheet(package));
  edit::TypingStep typing;
  // Both ends of the range are the same position, so the text is inserted and nothing is replaced.
  auto caret = edit::edit_text(package, models, typing, {*hit, *hit, " Corregida.", std::nullopt, false});
  ASSERT_TRUE(caret.ok()) << caret.message();
  EXPECT_EQ(caret->paragraph, hit->paragraph);
  // Finding the words unbroken in the XML shows that the new text joined the existing run's text,
  // with no markup in between.
  EXPECT_NE(package.part_text("word/footnotes.xml")->find("Nota. Corregida."), std::string_view::npos);
  EXPECT_EQ(*package.part_text("word/document.xml"), document) << "the body part is untouched";
  const DocumentLayout edited = lay_out_package(package, state);
  EXPECT_EQ(note_lines(edited.pages[0])[0]->text, " Nota. Corregida.");

  // What notes cannot hold is refused in their own words, and nothing changes.
  const std::string footnotes = std::string(*package.part_text("word/footnotes.xml"));
  // The picture is a valid one, so that the refusal below comes from the place of insertion and
  // not from the data.
  const Bytes picture = *edit::decode_picture_data(docx::testing::kOnePixelPngBase64);
  const std::uint32_t p = hit->paragraph;
  struct Refusal {
    Result<std::string> result;
    const char* message;
  };
  // The three calls run while the array is being filled, before any result is checked, so the
  // comparisons after the loop cover all of them. The third selection starts in body paragraph 0
  // and ends in the note.
  const Refusal refusals[] = {
      {edit::insert_table(package, models, p, 0, R"({"rows":[["a"]]})", std::nullopt), "No se pueden insertar tablas en las notas."},
      {edit::insert_image(package, models, p, 0, picture, "{}", std::nullopt), "No se pueden insertar imágenes en las notas."},
      {edit::edit_text_json(package, models, typing, {{0, 1}, {p, 1}, "", std::nullopt, false}),
       "La selección no puede ir de una nota a otra parte del documento."},
  };
  for (const Refusal& refusal : refusals) {
    ASSERT_FALSE(refusal.result.ok()) << refusal.message;
    EXPECT_EQ(refusal.result.message(), refusal.message);
  }
  EXPECT_EQ(*package.part_text("word/footnotes.xml"), footnotes);
  EXPECT_EQ(*package.part_text("word/document.xml"), document);
}

}  // namespace
}  // namespace docx::layout
