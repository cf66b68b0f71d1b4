#include "edit/text_edit.h"

#include <gtest/gtest.h>

#include "edit/find_replace.h"
#include "edit/paragraph_edits.h"
#include "edit/unicode_text.h"
#include "edit/testing/edit_session.h"
#include "model/model_types.h"

namespace docx::edit {
namespace {

using layout::CaretPosition;
using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

std::string six_paragraphs() {
  std::string body;
  for (int i = 0; i < 6; ++i) body += plain_paragraph("texto" + std::to_string(i));
  return body;
}

TextEdit edit_of(CaretPosition start, CaretPosition end, std::string text, bool merge = false) {
  return TextEdit{start, end, std::move(text), std::string("{\"sel\":1}"), merge};
}

struct EditCase {
  std::string name;
  std::string body;
  TextEdit edit;
  CaretPosition caret;
  std::vector<std::string> texts;
  std::string must_contain;  // in the edited document part, when not empty
};

TEST(TextEdit, EditsWithinAndAcrossParagraphs) {
  const std::string heading = "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>";
  const std::string section = "<w:pPr><w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr></w:pPr>";
  const std::vector<EditCase> cases = {
      {"empty edit changes nothing", six_paragraphs(), edit_of({2, 3}, {2, 3}, ""), {2, 3},
       {"texto0", "texto1", "texto2", "texto3", "texto4", "texto5"}, ""},
      {"typed line feed splits the paragraph", six_paragraphs(), edit_of({5, 3}, {5, 3}, "a\nb"), {6, 1},
       {"texto0", "texto1", "texto2", "texto3", "texto4", "texa", "bto5"}, ""},
      {"CR LF counts as one line feed", plain_paragraph("ab"), edit_of({0, 1}, {0, 1}, "x\r\ny"), {1, 1},
       {"ax", "yb"}, ""},
      {"vertical tab is a line break inside the paragraph", plain_paragraph("ab"), edit_of({0, 1}, {0, 1}, "x\vy"),
       {0, 4}, {"ax\nyb"}, "<w:br/>"},
      {"delete inside one paragraph with reversed ends", plain_paragraph("abcdef"), edit_of({0, 4}, {0, 1}, ""),
       {0, 1}, {"aef"}, ""},
      {"emptied first paragraph takes the last one's properties",
       plain_paragraph("uno") + plain_paragraph("dos") + plain_paragraph("tres", heading),
       edit_of({1, 0}, {2, 2}, ""), {1, 0}, {"uno", "es"}, "<w:pStyle w:val=\"Heading1\"/>"},
      {"kept first paragraph keeps its properties and the last one's section",
       plain_paragraph("uno", heading) + plain_paragraph("dos") + plain_paragraph("tres", section),
       edit_of({0, 2}, {2, 1}, "X"), {0, 3}, {"unXres"}, "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>"},
      {"whole tables between paragraphs go with the range",
       plain_paragraph("a") + "<w:tbl><w:tr><w:tc>" + plain_paragraph("c") + "</w:tc></w:tr></w:tbl>" +
           plain_paragraph("b"),
       edit_of({0, 1}, {2, 0}, ""), {0, 1}, {"ab"}, ""},
      {"offsets past the end are clamped", plain_paragraph("ab"), edit_of({0, 9}, {0, 9}, "c"), {0, 3}, {"abc"}, ""},
      {"a delete past the end answers the clamped caret", plain_paragraph("abc"), edit_of({0, 5}, {0, 99}, ""), {0, 3},
       {"abc"}, ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditSession session(c.body);
    auto caret = edit_text_json(session.package, session.models, session.typing, c.edit);
    ASSERT_TRUE(caret.ok()) << caret.message();
    EXPECT_EQ(*caret, layout::caret_position_json(c.caret));
    EXPECT_EQ(session.texts(), c.texts);
    const std::string written = part(session.package, "word/document.xml");
    EXPECT_EQ(independent_parse_error(written), "");
    if (!c.must_contain.empty()) {
      EXPECT_NE(written.find(c.must_contain), std::string::npos) << written;
    }
    if (session.package.can_undo()) {
      const auto undone = session.package.undo();
      EXPECT_EQ(undone.result.selection, std::optional<std::string>("{\"sel\":1}"));
      EXPECT_EQ(part(session.package, "word/document.xml"), session.original_document);
    }
  }
}

TEST(TextEdit, RefusedRangesChangeNothing) {
  const std::uint32_t box = TEXT_BOX_PARAGRAPH_BASE, header = HEADER_FOOTER_PARAGRAPH_BASE;
  const std::string table = "<w:tbl><w:tr><w:tc>" + plain_paragraph("c1") + "</w:tc><w:tc>" + plain_paragraph("c2") +
                            "</w:tc></w:tr></w:tbl>";
  struct FailCase {
    std::string body;
    TextEdit edit;
    std::string message;
  };
  const std::vector<FailCase> cases = {
      {plain_paragraph("a"), edit_of({0, 0}, {box, 1}, ""),
       "La selección no puede ir del texto del documento a un cuadro de texto."},
      {plain_paragraph("a"), edit_of({header, 0}, {0, 1}, ""),
       "La selección no puede ir del texto del documento a un cuadro de texto."},
      {plain_paragraph("a"), edit_of({box, 0}, {header, 1}, ""),
       "La selección no puede ir de un encabezado o pie de página a otra parte del documento."},
      {plain_paragraph("a") + table, edit_of({1, 1}, {2, 1}, ""),
       "La selección cruza el borde de una tabla o de un control de contenido; no se puede borrar de una vez."},
      {plain_paragraph("a") + table, edit_of({0, 1}, {1, 1}, ""),
       "La selección cruza el borde de una tabla o de un control de contenido; no se puede borrar de una vez."},
      {plain_paragraph("a"), edit_of({0, 0}, {4, 0}, ""), "La selección apunta a párrafos que no existen."},
      {plain_paragraph("a"), edit_of({header + 65536, 0}, {header + 65536, 0}, "x"), "No existe el párrafo 33619968."},
      // Text outside direct runs refuses the rewrite of the range's last paragraph.
      {plain_paragraph("abc") + "<w:p><w:hyperlink><w:r><w:t>enlace</w:t></w:r></w:hyperlink></w:p>",
       edit_of({0, 1}, {1, 2}, "x\ny"), "El párrafo contiene contenido que el editor aún no soporta; no se modificó."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    EditSession session(c.body);
    auto caret = edit_text(session.package, session.models, session.typing, c.edit);
    ASSERT_FALSE(caret.ok());
    EXPECT_EQ(caret.message(), c.message);
    EXPECT_EQ(part(session.package, "word/document.xml"), session.original_document);
    EXPECT_FALSE(session.package.can_undo());
  }
}

TEST(TextEdit, HeaderParagraphsAreEditedInTheirPart) {
  EditSession session(plain_paragraph("cuerpo"));
  const std::uint32_t header = HEADER_FOOTER_PARAGRAPH_BASE;
  auto caret = edit_text(session.package, session.models, session.typing, edit_of({header, 8}, {header, 8}, "!"));
  ASSERT_TRUE(caret.ok()) << caret.message();
  EXPECT_NE(part(session.package, "word/header1.xml").find(">cabecera!<"), std::string::npos);
  EXPECT_EQ(part(session.package, "word/document.xml"), session.original_document);
}

TEST(TextEdit, MergeJoinsOnlyTheTypingStepAndUndoRestoresBytes) {
  EditSession session(plain_paragraph("ab"));
  auto& s = session;
  ASSERT_TRUE(edit_text(s.package, s.models, s.typing, edit_of({0, 2}, {0, 2}, "c")).ok());
  ASSERT_TRUE(edit_text(s.package, s.models, s.typing, edit_of({0, 3}, {0, 3}, "d", true)).ok());
  const std::string after_typing = part(s.package, "word/document.xml");
  // Another operation's step is never joined, even with the merge flag.
  ASSERT_TRUE(replace_text(s.package, s.models, 0, 0, 1, "A").ok());
  ASSERT_TRUE(edit_text(s.package, s.models, s.typing, edit_of({0, 4}, {0, 4}, "e", true)).ok());
  EXPECT_EQ(s.texts(), std::vector<std::string>{"Abcde"});
  s.package.undo();
  EXPECT_EQ(s.texts(), std::vector<std::string>{"Abcd"});
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), after_typing);
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  EXPECT_FALSE(s.package.can_undo());
}

}  // namespace
}  // namespace docx::edit

namespace docx::edit {
namespace {

// Random sequences of every kind of edit: each result re-parses, and undoing everything
// gives back the original bytes exactly.
TEST(TextEdit, RandomEditSequencesUndoToTheOriginalBytes) {
  const std::string table = "<w:tbl><w:tr><w:tc>" + plain_paragraph("celda uno") + "</w:tc><w:tc>" +
                            plain_paragraph("celda dos") + "</w:tc></w:tr></w:tbl>";
  const std::vector<std::u32string> pieces = {U"a", U"ñu ", U"x\ny", U"\v", U"<&>", U"\r\nz", U"\U0001F600"};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    EditSession session(plain_paragraph("Primer párrafo") + "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"m\"/>" +
                        "<w:r><w:rPr><w:b/></w:rPr><w:t>negrita</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>" + table +
                        plain_paragraph("fin", "<w:pPr><w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr></w:pPr>"));
    auto& s = session;
    std::uint32_t state = seed * 2654435761u;
    const auto next = [&](std::uint32_t bound) {
      state = state * 1664525u + 1013904223u;
      return bound == 0 ? 0u : (state >> 8) % bound;
    };
    int steps = 0;
    for (int i = 0; i < 40; ++i) {
      const std::vector<std::string> texts = s.texts();
      const auto p = next(static_cast<std::uint32_t>(texts.size()));
      const auto length = static_cast<std::uint32_t>(decode_utf8_text(texts[p]).size());
      const auto o = next(length + 1);
      bool done = false;
      switch (next(4)) {
        case 0:
          done = edit_text(s.package, s.models, s.typing,
                           {{p, o}, {p, o}, encode_utf8(pieces[next(static_cast<std::uint32_t>(pieces.size()))]),
                            std::nullopt, next(2) == 0})
                     .ok();
          break;
        case 1: {
          const auto q = next(static_cast<std::uint32_t>(texts.size()));
          done = edit_text(s.package, s.models, s.typing, {{p, o}, {q, next(2)}, "", std::nullopt, false}).ok();
          break;
        }
        case 2: done = find_and_replace(s.package, "a", "o", false, false).ok(); break;
        default: done = update_paragraph_rich(s.package, s.models, p, texts[p] + "!", "center", "00AA00", true, false).ok();
      }
      if (done) ++steps;
      ASSERT_EQ(independent_parse_error(part(s.package, "word/document.xml")), "") << part(s.package, "word/document.xml");
    }
    EXPECT_GT(steps, 10);
    while (s.package.can_undo()) s.package.undo();
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  }
}

}  // namespace
}  // namespace docx::edit
