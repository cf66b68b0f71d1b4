/*
 * Checks file triggers, condition operators and the reading of notices by calling the matching
 * functions directly with small literal values. No files are needed, since a path is judged by its
 * text alone.
 */
#include "automations/matching.h"

#include <gtest/gtest.h>

namespace quillory::backend {
namespace {

TEST(AutomationMatching, FileTriggersLookAtTheFolderItselfAndTheKind) {
  const Json trigger{{"type", "file"}, {"folder", "entrada"}, {"kinds", {"docx", "pdf"}}};
  EXPECT_TRUE(file_matches_trigger(trigger, "entrada/a.docx"));
  // The kind is found whatever the case of the extension.
  EXPECT_TRUE(file_matches_trigger(trigger, "entrada/B.PDF"));
  EXPECT_FALSE(file_matches_trigger(trigger, "entrada/a.md"));
  EXPECT_FALSE(file_matches_trigger(trigger, "entrada/sub/a.docx"));
  EXPECT_FALSE(file_matches_trigger(trigger, "a.docx"));
  // The folder is compared whole, so a name that merely begins with "entrada" does not match.
  EXPECT_FALSE(file_matches_trigger(trigger, "entradas/a.docx"));
  // An empty folder stands for files without a parent folder, not for the whole tree.
  const Json main_folder{{"type", "file"}, {"folder", ""}, {"kinds", {"image"}}};
  EXPECT_TRUE(file_matches_trigger(main_folder, "foto.jpg"));
  EXPECT_FALSE(file_matches_trigger(main_folder, "imagenes/foto.jpg"));
}

TEST(AutomationMatching, ConditionsCompareWithoutCaseAndAllMustHold) {
  // The second field is present but empty, which "exists" must tell apart from a missing one.
  const TriggerValues values{{"file.name", "Factura-Marzo.PDF"}, {"evento.vacio", ""}};
  struct Case {
    const char* op;
    const char* value;
    bool holds;
  };
  // The last "ends_with" text has 19 characters against 17 in the value, which exercises the size
  // check before the comparison.
  for (const Case& c : std::vector<Case>{{"equals", "factura-marzo.pdf", true},
                                         {"equals", "factura", false},
                                         {"contains", "MARZO", true},
                                         {"starts_with", "factura", true},
                                         {"starts_with", "marzo", false},
                                         {"ends_with", ".pdf", true},
                                         {"ends_with", "factura-marzo.pdf.x", false},
                                         {"unknown", "x", false}}) {
    const Json conditions = {{{"field", "file.name"}, {"op", c.op}, {"value", c.value}}};
    EXPECT_EQ(conditions_pass(conditions, values), c.holds) << c.op << " " << c.value;
  }
  EXPECT_TRUE(conditions_pass(Json::array(), values));
  EXPECT_TRUE(conditions_pass({{{"field", "evento.vacio"}, {"op", "exists"}}}, values));
  EXPECT_FALSE(conditions_pass({{{"field", "evento.falta"}, {"op", "exists"}}}, values));
  // An empty text is contained in any value, so only the missing field can make this false.
  EXPECT_FALSE(conditions_pass({{{"field", "evento.falta"}, {"op", "contains"}, {"value", ""}}}, values));
  // The first condition holds and the second does not, so one failure is enough to reject.
  EXPECT_FALSE(conditions_pass({{{"field", "file.name"}, {"op", "contains"}, {"value", "factura"}},
                                {{"field", "file.name"}, {"op", "contains"}, {"value", "abril"}}},
                               values));
}

TEST(AutomationMatching, NoticesAreJsonObjectsOrForms) {
  const auto json = parse_notice(R"({"nombre":"Ana","edad":31,"datos":{"a":1},"nada":null})", "application/json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->at("nombre"), "Ana");
  EXPECT_EQ(json->at("edad"), "31");
  EXPECT_EQ(json->at("datos"), R"({"a":1})");
  EXPECT_EQ(json->at("nada"), "");

  const auto form = parse_notice("nombre=Ana+Mar%C3%ADa&empresa=ACME&vacio=", "application/x-www-form-urlencoded; charset=utf-8");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->at("nombre"), "Ana María");
  EXPECT_EQ(form->at("vacio"), "");

  // A blank body is a valid notice without fields, unlike the refused bodies below.
  const auto empty = parse_notice("  ", "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  EXPECT_FALSE(parse_notice("[1,2]", "application/json"));
  EXPECT_FALSE(parse_notice("{\"a\":", "application/json"));
  // A body that is not a form is read as JSON whatever its content type says, and this one does
  // not parse.
  EXPECT_FALSE(parse_notice("texto suelto", "text/plain"));
  EXPECT_FALSE(parse_notice("a=%ZZ", "application/x-www-form-urlencoded"));
}

TEST(AutomationMatching, NoticesHaveABoundedNumberOfFields) {
  Json many = Json::object();
  // The loop includes its upper bound, so it makes 101 fields, one too many. Erasing f0 leaves
  // exactly the 100 allowed.
  for (std::size_t i = 0; i <= kMaxNoticeFields; ++i) many["f" + std::to_string(i)] = "v";
  EXPECT_FALSE(parse_notice(many.dump(), "application/json"));
  many.erase("f0");
  EXPECT_TRUE(parse_notice(many.dump(), "application/json"));
  // Over-long names are left out rather than refused.
  const auto odd = parse_notice(Json{{std::string(kMaxNoticeFieldName + 1, 'x'), "v"}, {"ok", "v"}}.dump(), "");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->size(), 1u);
}

}  // namespace
}  // namespace quillory::backend
