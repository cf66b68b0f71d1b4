/*
 * Prepares steps against a real temporary folder and compares the resulting Json, the recorded
 * outputs and the files on disk. The fixture holds the folder, a resolver for it and the token
 * values, which tests change before they call prepare or failure. Files stay for the length of a
 * test, so the order of writes and calls decides which names are taken. The last test starts from
 * a handwritten run to check how outputs reach later steps.
 */
#include "automations/step_preparation.h"

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

class StepPreparationTest : public ::testing::Test {
 protected:
  StepPreparationTest() : resolver_(dir_.path()) {}
  PreparedStep prepare(const Json& step, const Json& earlier = Json::object()) {
    return prepare_step(step, values_, resolver_, earlier);
  }
  // Gives the text of the failure, or an empty string if the step was accepted, so a non-empty
  // result means a refusal.
  std::string failure(const Json& step) {
    try {
      prepare(step);
    } catch (const StepFailure& failure) {
      return failure.what();
    }
    return {};
  }

  // Must be declared before resolver_: members are built in this order, and the resolver is given
  // the folder's path.
  TempDir dir_;
  PathResolver resolver_;
  // The colon and slashes are there to show the difference between text, which keeps them, and
  // paths, which do not. Document, PDF and previous start empty.
  TokenValues values_{"entrada/Carta: Ana.docx", "2026-12-16", "", "", "", {{"empresa", "ACME/../../x"}}};
};

TEST_F(StepPreparationTest, TokensFillTextsAsTheyAreAndPathsAsPlainNames) {
  // The missing field {{evento.no}} vanishes, while the unknown {{otro}} stays as written.
  EXPECT_EQ(fill_text_tokens("{{file.name}} · {{file.path}} · {{date}} · {{evento.empresa}} · {{evento.no}}|{{otro}}", values_),
            "Carta: Ana.docx · entrada/Carta: Ana.docx · 2026-12-16 · ACME/../../x · |{{otro}}");
  // The slash after "informes" belongs to the template and survives. The file name loses its own
  // ".docx", so the extension is not doubled.
  EXPECT_EQ(fill_path_tokens("informes/{{evento.empresa}}-{{file.name}}.docx", values_),
            "informes/ACME-..-..-x-Carta- Ana.docx");
  EXPECT_EQ(fill_text_tokens("sin cierre {{date", values_), "sin cierre {{date");
}

TEST_F(StepPreparationTest, AgentStepsNeverOverwriteAnExistingDocument) {
  write_text(dir_.path() / "documentos" / "2026-12-16.docx", "old");
  // With the plain name and "(2)" both taken, the search has to go on to "(3)".
  write_text(dir_.path() / "documentos" / "2026-12-16 (2).docx", "old");
  const Json step{{"type", "agent"}, {"source", "blank"}, {"output", "documentos/{{date}}.docx"},
                  {"instruction", "Resume {{file.name}}"}};
  const PreparedStep prepared = prepare(step);
  // Comparing the whole step also proves that a blank source adds no "base".
  EXPECT_EQ(prepared.step, Json({{"type", "agent"}, {"output", "documentos/2026-12-16 (3).docx"},
                                 {"instruction", "Resume Carta: Ana.docx"}}));
  EXPECT_EQ(prepared.output, Json({{"document", "documentos/2026-12-16 (3).docx"}}));
  // An empty notice field does not leave a hidden name.
  EXPECT_EQ(prepare({{"type", "agent"}, {"output", "documentos/{{evento.nada}}.docx"}, {"instruction", "x"}}).step["output"],
            "documentos/documento.docx");
  // A retry keeps the document its first attempt was given.
  EXPECT_EQ(prepare(step, {{"document", "documentos/x.docx"}}).step["output"], "documentos/x.docx");
}

TEST_F(StepPreparationTest, AgentAndPdfSourcesMustExist) {
  const Json from_trigger{{"type", "agent"}, {"source", "trigger"}, {"output", "out.docx"}, {"instruction", "x"}};
  // The trigger file is named but not written yet. The same step is accepted once the file exists.
  EXPECT_NE(failure(from_trigger).find("ya no existe"), std::string::npos);
  write_text(dir_.path() / "entrada" / "Carta: Ana.docx", "docx");
  EXPECT_EQ(prepare(from_trigger).step["base"], "entrada/Carta: Ana.docx");

  values_.file_path = "entrada/foto.png";
  // This picture does not exist either, but the extension is checked first, so the text speaks of
  // .docx.
  EXPECT_NE(failure(from_trigger).find(".docx"), std::string::npos);
  EXPECT_NE(failure({{"type", "pdf"}, {"source", "previous"}}).find("Ningún paso anterior"), std::string::npos);

  write_text(dir_.path() / "documentos" / "informe.docx", "docx");
  // Takes the PDF's natural name, which forces "informe (2).pdf" below.
  write_text(dir_.path() / "documentos" / "informe.pdf", "pdf");
  values_.document = "documentos/informe.docx";
  const PreparedStep pdf = prepare({{"type", "pdf"}, {"source", "previous"}});
  EXPECT_EQ(pdf.step, Json({{"type", "pdf"}, {"source", "documentos/informe.docx"}, {"pdf", "documentos/informe (2).pdf"}}));
}

TEST_F(StepPreparationTest, MovesKeepTheNameRenameAndStayInsideTheProject) {
  write_text(dir_.path() / "entrada" / "a.pdf", "1");
  values_.file_path = "entrada/a.pdf";
  // The last part, "2026-12-16", has no dot, so it is a folder and the file keeps its name.
  const PreparedStep into_folder = prepare({{"type", "move"}, {"source", "trigger"}, {"to", "procesadas/{{date}}"}});
  EXPECT_TRUE(into_folder.step.is_null());
  EXPECT_EQ(into_folder.output["moved"], "procesadas/2026-12-16/a.pdf");
  EXPECT_TRUE(fs::exists(dir_.path() / "procesadas" / "2026-12-16" / "a.pdf"));
  EXPECT_FALSE(fs::exists(dir_.path() / "entrada" / "a.pdf"));

  // Another a.pdf into the same folder keeps the first one.
  write_text(dir_.path() / "entrada" / "a.pdf", "2");
  // The slash at the end changes nothing: it is the same folder, where a.pdf is now taken.
  const PreparedStep again = prepare({{"type", "move"}, {"source", "trigger"}, {"to", "procesadas/{{date}}/"}});
  EXPECT_EQ(again.output["moved"], "procesadas/2026-12-16/a (2).pdf");

  write_text(dir_.path() / "entrada" / "a.pdf", "3");
  // Here the last part ends in ".pdf", so the file is renamed and lands at the top of the project.
  const PreparedStep renamed = prepare({{"type", "move"}, {"source", "trigger"}, {"to", "{{evento.empresa}}.pdf"}});
  EXPECT_EQ(renamed.output["moved"], "ACME-..-..-x.pdf");
  EXPECT_TRUE(fs::exists(dir_.path() / "ACME-..-..-x.pdf"));

  write_text(dir_.path() / "entrada" / "a.pdf", "4");
  // ".." passes through the cleaning of values and would lead out of the project, so the step has
  // to fail.
  values_.notice["empresa"] = "..";
  EXPECT_FALSE(failure({{"type", "move"}, {"source", "trigger"}, {"to", "{{evento.empresa}}/x.pdf"}}).empty());
  // The refusal comes before the move, so the file is still in its place.
  EXPECT_TRUE(fs::exists(dir_.path() / "entrada" / "a.pdf"));
}

TEST_F(StepPreparationTest, EarlierOutputsFeedLaterSteps) {
  const Json run{{"triggerFile", "entrada/a.docx"},
                 {"steps",
                  {{{"status", "done"}, {"output", {{"document", "documentos/x.docx"}}}},
                   {{"status", "done"}, {"output", {{"pdf", "documentos/x.pdf"}}}},
                   {{"status", "skipped"}, {"output", {{"document", "documentos/ignored.docx"}}}},
                   {{"status", "done"}, {"output", {{"moved", "archivo/a.docx"}, {"from", "entrada/a.docx"}}}},
                   {{"status", "pending"}}}}};
  // Index 4 covers steps 0 to 3 and leaves out the pending one. Of the two fields, the number is
  // not taken over.
  const TokenValues values = token_values(run, 4, {{"fields", {{"cliente", "Ana"}, {"n", 3}}}}, std::chrono::system_clock::now());
  // The moved .docx replaces documentos/x.docx as the document, and the skipped step's output is
  // ignored.
  EXPECT_EQ(values.document, "archivo/a.docx");
  EXPECT_EQ(values.pdf, "documentos/x.pdf");
  EXPECT_EQ(values.previous, "archivo/a.docx");
  EXPECT_EQ(values.file_path, "archivo/a.docx");
  EXPECT_EQ(values.notice.at("cliente"), "Ana");
  // With index 2 the move is not seen yet, so the PDF is the latest product.
  EXPECT_EQ(token_values(run, 2, Json::object(), std::chrono::system_clock::now()).previous, "documentos/x.pdf");

  TokenValues mail;
  // There is a document but no PDF, so "both" takes the document from the earlier step and the PDF
  // from the trigger file.
  mail.document = "documentos/x.docx";
  mail.file_path = "entrada/original.pdf";
  const Json email{{"type", "email"}, {"to", {"a@b.c"}}, {"cc", Json::array()}, {"subject", "s"}, {"body", ""}, {"attach", "both"}};
  EXPECT_EQ(prepare_step(email, mail, resolver_, Json::object()).step["attachments"],
            Json({"documentos/x.docx", "entrada/original.pdf"}));
}

}  // namespace
}  // namespace quillory::backend
