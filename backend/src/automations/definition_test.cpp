/*
 * Pins down what validate_definition accepts, how it normalises a body and which editor card a
 * refusal names. The tests start from one small body that passes, change part of it, and look
 * either at the returned Json or at the ApiError. Because the starting body is valid, a refusal
 * can be put down to the change alone. This makes valid_body the shared base: if the validator
 * stops accepting it, the tests here fail together, whatever they meant to check.
 */
#include "automations/definition.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/api_error.h"

namespace quillory::backend {
namespace {

// An agent step without contextFiles and research, so a test can see the validator fill them in.
Json agent_step() {
  return {{"type", "agent"}, {"source", "blank"}, {"output", "documentos/{{date}}.docx"}, {"instruction", "Resume"}};
}

// Builds a new Json on each call, so a test may change its copy freely. The braces around
// agent_step() make a list that holds one step.
Json valid_body() {
  return {{"name", "Informe"},
          {"enabled", true},
          {"trigger", {{"type", "file"}, {"folder", "entrada"}, {"on", "created"}, {"kinds", {"docx"}}}},
          {"conditions", Json::array()},
          {"steps", {agent_step()}}};
}

TEST(AutomationDefinition, NormalisesAValidBodyAndDropsUnknownKeys) {
  Json body = valid_body();
  body["name"] = "  Informe semanal  ";
  body["id"] = "ignored";
  body["trigger"]["folder"] = "entrada/";
  body["trigger"]["kinds"] = {"docx", "pdf", "docx"};
  // The pdf step may use "previous" because a step comes before it. The email step gives no cc,
  // attach or provider, so those values in the result are defaults.
  body["steps"] = {agent_step(),
                   {{"type", "pdf"}, {"source", "previous"}},
                   {{"type", "email"}, {"to", {" ana@example.com ", ""}}, {"subject", "Hola {{file.name}}"}}};
  const Json out = validate_definition(body);
  EXPECT_EQ(out["name"], "Informe semanal");
  EXPECT_FALSE(out.contains("id"));
  EXPECT_EQ(out["trigger"]["folder"], "entrada");
  // The repeated docx is dropped and the first one keeps its place.
  EXPECT_EQ(out["trigger"]["kinds"], Json({"docx", "pdf"}));
  EXPECT_EQ(out["steps"][0]["contextFiles"], Json::array());
  EXPECT_EQ(out["steps"][0]["research"], false);
  // The address loses its outer spaces, and the blank entry disappears instead of failing the
  // step.
  EXPECT_EQ(out["steps"][2]["to"], Json({"ana@example.com"}));
  EXPECT_EQ(out["steps"][2]["cc"], Json::array());
  EXPECT_EQ(out["steps"][2]["attach"], "pdf");
  EXPECT_EQ(out["steps"][2]["provider"], "smtp");
}

TEST(AutomationDefinition, SchedulesKeepTheirWeekdayAndCheckTheTime) {
  Json body = valid_body();
  body["trigger"] = {{"type", "schedule"}, {"every", "weekly"}, {"time", "07:30"}};
  const Json out = validate_definition(body);
  // The body gave no weekday, so 1 is the default for a weekly schedule.
  EXPECT_EQ(out["trigger"]["weekday"], 1);
  EXPECT_EQ(out["trigger"]["guaranteed"], false);
  // The time must be exactly two digits, a colon and two digits, within the day. 24:00 and 07:60
  // are out of range and 7:30 lacks a digit. 07-30, "0730 " and aa:bb all have the right length of
  // five, so a length check alone would let them through.
  for (const char* time : {"24:00", "7:30", "07:60", "07-30", "0730 ", "aa:bb"}) {
    body["trigger"]["time"] = time;
    EXPECT_THROW(validate_definition(body), ApiError) << time;
  }
}

// Each broken body names the editor card its error belongs to.
TEST(AutomationDefinition, RefusalsNameTheirCard) {
  // `change` breaks a valid body in place, `card` is the section the error must name, and `what`
  // labels the case in the test output.
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string card;
  };
  // Size cases sit one above their limit: 121 characters for a name, 4001 for an instruction, 11
  // conditions or steps. Cases that push_back a step keep the valid agent step at index 0, so
  // their error belongs to steps[1]. A step list that is empty or too long is not the fault of one
  // step and carries an empty card. What a manual trigger rules out is reported on the part that
  // asks for it, not on the trigger.
  const std::vector<Case> cases = {
      {"no name", [](Json& b) { b["name"] = "   "; }, "name"},
      {"long name", [](Json& b) { b["name"] = std::string(121, 'a'); }, "name"},
      {"unknown trigger", [](Json& b) { b["trigger"]["type"] = "cron"; }, "trigger"},
      {"no kinds", [](Json& b) { b["trigger"]["kinds"] = Json::array(); }, "trigger"},
      {"parent folder", [](Json& b) { b["trigger"]["folder"] = "../fuera"; }, "trigger"},
      {"absolute folder", [](Json& b) { b["trigger"]["folder"] = "/etc"; }, "trigger"},
      {"hidden folder", [](Json& b) { b["trigger"]["folder"] = ".quillory"; }, "trigger"},
      {"weekday 8", [](Json& b) { b["trigger"] = {{"type", "schedule"}, {"every", "weekly"}, {"weekday", 8}, {"time", "08:00"}}; }, "trigger"},
      {"condition on other field", [](Json& b) { b["conditions"] = {{{"field", "evento.x"}, {"op", "contains"}, {"value", "a"}}}; }, "conditions"},
      {"exists on a file", [](Json& b) { b["conditions"] = {{{"field", "file.name"}, {"op", "exists"}}}; }, "conditions"},
      {"empty value", [](Json& b) { b["conditions"] = {{{"field", "file.name"}, {"op", "contains"}, {"value", ""}}}; }, "conditions"},
      {"eleven conditions", [](Json& b) { b["conditions"] = Json(std::vector<Json>(11, {{"field", "file.name"}, {"op", "contains"}, {"value", "a"}})); }, "conditions"},
      {"conditions on manual", [](Json& b) { b["trigger"] = {{"type", "manual"}}; b["conditions"] = {{{"field", "file.name"}, {"op", "contains"}, {"value", "a"}}}; }, "conditions"},
      {"output outside", [](Json& b) { b["steps"][0]["output"] = "../x.docx"; }, "steps[0]"},
      {"output not docx", [](Json& b) { b["steps"][0]["output"] = "documentos/x.pdf"; }, "steps[0]"},
      {"long instruction", [](Json& b) { b["steps"][0]["instruction"] = std::string(4001, 'a'); }, "steps[0]"},
      {"blank instruction", [](Json& b) { b["steps"][0]["instruction"] = "  "; }, "steps[0]"},
      {"trigger source on manual", [](Json& b) { b["trigger"] = {{"type", "manual"}}; b["steps"][0]["source"] = "trigger"; }, "steps[0]"},
      {"base not docx", [](Json& b) { b["steps"][0]["source"] = "file"; b["steps"][0]["file"] = "notas.md"; }, "steps[0]"},
      {"context not markdown", [](Json& b) { b["steps"][0]["contextFiles"] = {"a.docx"}; }, "steps[0]"},
      {"previous first", [](Json& b) { b["steps"] = {{{"type", "pdf"}, {"source", "previous"}}}; }, "steps[0]"},
      {"move nowhere", [](Json& b) { b["steps"].push_back({{"type", "move"}, {"source", "previous"}, {"to", " "}}); }, "steps[1]"},
      {"bad address", [](Json& b) { b["steps"].push_back({{"type", "email"}, {"to", {"ana"}}, {"subject", "x"}}); }, "steps[1]"},
      {"header injection", [](Json& b) { b["steps"].push_back({{"type", "email"}, {"to", {"a@b.c"}}, {"subject", "x\r\nBcc: z@y.x"}}); }, "steps[1]"},
      {"no recipient", [](Json& b) { b["steps"].push_back({{"type", "email"}, {"to", Json::array()}, {"subject", "x"}}); }, "steps[1]"},
      {"unknown step", [](Json& b) { b["steps"][0]["type"] = "shell"; }, "steps[0]"},
      {"no steps", [](Json& b) { b["steps"] = Json::array(); }, ""},
      {"eleven steps", [](Json& b) { b["steps"] = Json(std::vector<Json>(11, agent_step())); }, ""},
  };
  for (const Case& c : cases) {
    // A new body for each case; otherwise the change of one case would still be there in the next.
    Json body = valid_body();
    c.change(body);
    try {
      validate_definition(body);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const ApiError& error) {
      EXPECT_EQ(error.status(), 400) << c.what;
      EXPECT_EQ(error.card(), c.card) << c.what << ": " << error.what();
      EXPECT_STRNE(error.what(), "") << c.what;
    }
  }
}

// A dot alone does not make an extension: the one inside {{file.name}} and the one in the folder
// v1.2 do not count. An extension already there is recognised in capitals and stored as typed.
TEST(AutomationDefinition, AnOutputWithoutExtensionBecomesADocument) {
  Json body = valid_body();
  for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
           {"informes/resumen", "informes/resumen.docx"},
           {"informes/{{file.name}}", "informes/{{file.name}}.docx"},
           {"informes/v1.2/Resumen.DOCX", "informes/v1.2/Resumen.DOCX"}}) {
    body["steps"][0]["output"] = typed;
    EXPECT_EQ(validate_definition(body)["steps"][0]["output"], stored) << typed;
  }
}

TEST(AutomationDefinition, LimitsCountCharactersNotBytes) {
  Json body = valid_body();
  std::string name;
  // Each ñ takes two bytes in UTF-8, so the name has 240 bytes but exactly the 120 characters
  // allowed.
  for (int i = 0; i < 120; ++i) name += "ñ";
  body["name"] = name;
  EXPECT_NO_THROW(validate_definition(body));
  // The five characters take 1, 2, 2, 3 and 4 bytes, which covers each length UTF-8 has.
  EXPECT_EQ(utf8_length("añé€😀"), 5u);
}

TEST(AutomationDefinition, WebhookConditionsKeepTheNoticePrefix) {
  Json body = valid_body();
  body["trigger"] = {{"type", "webhook"}};
  body["conditions"] = {{{"field", "evento. empresa "}, {"op", "exists"}}};
  const Json out = validate_definition(body);
  // Only the part after "evento." is trimmed. Comparing the whole object also shows that an
  // "exists" condition comes back without a "value" key.
  EXPECT_EQ(out["conditions"][0], Json({{"field", "evento.empresa"}, {"op", "exists"}}));
}

}  // namespace
}  // namespace quillory::backend
