#include "config/capabilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>
#include <string>

namespace shell::config {
namespace {

TEST(FacilityGrant, HoldsNinetyFiveDistinctCommands) {
  std::set<std::string> names;
  for (const auto& grant : facility_grant()) {
    names.insert("plugin:" + std::string(grant.facility) + "|" + std::string(grant.command));
  }
  EXPECT_EQ(facility_grant().size(), 95u);
  EXPECT_EQ(names.size(), 95u);
}

struct Call {
  const char* window;
  CallOrigin origin;
  const char* command;
  bool allowed;
};

TEST(FacilityGrant, AllowsOnlyGrantedCommandsFromMainLocalContent) {
  const Call calls[] = {
      {"main", CallOrigin::local, "plugin:app|version", true},
      {"main", CallOrigin::local, "plugin:dialog|open", true},
      {"main", CallOrigin::local, "plugin:opener|open_url", true},
      {"main", CallOrigin::local, "plugin:opener|reveal_item_in_dir", true},
      {"main", CallOrigin::local, "plugin:window|title", true},
      {"main", CallOrigin::local, "plugin:window|internal_toggle_maximize", true},
      {"main", CallOrigin::local, "plugin:webview|internal_toggle_devtools", true},
      {"main", CallOrigin::local, "plugin:event|listen", true},
      // Not granted.
      {"main", CallOrigin::local, "plugin:window|set_title", false},
      {"main", CallOrigin::local, "plugin:window|close", false},
      {"main", CallOrigin::local, "plugin:webview|create_webview", false},
      {"main", CallOrigin::local, "plugin:dialog|save", false},
      {"main", CallOrigin::local, "plugin:dialog|message", false},
      {"main", CallOrigin::local, "plugin:dialog|ask", false},
      {"main", CallOrigin::local, "plugin:dialog|confirm", false},
      {"main", CallOrigin::local, "plugin:opener|open_path", false},
      {"main", CallOrigin::local, "plugin:updater|check", false},
      {"main", CallOrigin::local, "plugin:shell|execute", false},
      // Malformed names never match.
      {"main", CallOrigin::local, "plugin:app|version|x", false},
      {"main", CallOrigin::local, "app|version", false},
      {"main", CallOrigin::local, "plugin:APP|version", false},
      {"main", CallOrigin::local, "plugin:|version", false},
      // Wrong window or origin: refused whatever the command.
      {"renderer-1", CallOrigin::local, "plugin:app|version", false},
      {"renderer-1", CallOrigin::remote, "plugin:window|title", false},
      {"main", CallOrigin::remote, "plugin:app|version", false},
      {"Main", CallOrigin::local, "plugin:app|version", false},
      {"main-2", CallOrigin::local, "plugin:app|version", false},
  };
  for (const auto& call : calls) {
    EXPECT_EQ(is_facility_command_allowed(call.window, call.origin, call.command), call.allowed)
        << call.window << " " << call.command;
  }
}

TEST(FacilityGrant, AppCommandsAreReservedToMainLocalContent) {
  EXPECT_TRUE(is_app_command_allowed("main", CallOrigin::local));
  EXPECT_FALSE(is_app_command_allowed("main", CallOrigin::remote));
  EXPECT_FALSE(is_app_command_allowed("renderer-3", CallOrigin::local));
}

TEST(OpenerScope, KeepsItsFourPatternsInOrder) {
  const auto scope = opener_url_scope();
  ASSERT_EQ(scope.size(), 4u);
  EXPECT_EQ(scope[0], "mailto:*");
  EXPECT_EQ(scope[1], "tel:*");
  EXPECT_EQ(scope[2], "http://*");
  EXPECT_EQ(scope[3], "https://*");
}

TEST(OpenerScope, MatchesMailTelAndWebAddressesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"mailto:ana@example.org", true},
      {"tel:+573001234567", true},
      {"http://example.org/a?b#c", true},
      {"https://example.org", true},
      {"HTTPS://example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:example.org", false},
      {"ftp://example.org", false},
      {"/home/ana/doc.docx", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_scope_allows(url), allowed) << url;
}

// A desktop that records what it was asked to do.
struct RecordingDesktop {
  std::vector<std::string> opened, revealed, picker_titles;
  std::optional<std::string> folder = "/home/ana/proyecto";
  FacilityDesktop desktop() {
    return {"1.4.2",
            [this](const std::string& url, std::string*) {
              opened.push_back(url);
              return true;
            },
            [this](const std::string& path, std::string* error) {
              if (path == "/missing") {
                *error = "no such file: /missing";
                return false;
              }
              revealed.push_back(path);
              return true;
            },
            [this](const std::string& title) {
              picker_titles.push_back(title);
              return folder;
            }};
  }
};

TEST(FacilityCommands, RunTheFourCommandsThePageUses) {
  RecordingDesktop record;
  const auto desktop = record.desktop();
  const auto run = [&](std::string_view name, const char* args) {
    return run_facility_command("main", CallOrigin::local, name, nlohmann::json::parse(args), desktop);
  };
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"plugin:app|version", "{}", true, "\"1.4.2\""},
      {"plugin:dialog|open", R"({"options":{"directory":true,"title":"Abrir proyecto"}})", true,
       "\"/home/ana/proyecto\""},
      {"plugin:dialog|open", R"({"options":{"directory":true,"multiple":true}})", true, "[\"/home/ana/proyecto\"]"},
      {"plugin:dialog|open", R"({"options":{}})", false, "solo se admite elegir carpetas con plugin:dialog|open"},
      {"plugin:dialog|save", R"({"options":{}})", false, "comando no permitido: plugin:dialog|save"},
      {"plugin:opener|open_url", R"({"url":"mailto:ana@example.org"})", true, "null"},
      {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", false,
       "el abridor no permite esta dirección: file:///etc/passwd"},
      {"plugin:opener|open_url", R"({"href":"https://example.org"})", false,
       "plugin:opener|open_url necesita el texto url"},
      {"plugin:opener|open_path", R"({"path":"/tmp"})", false, "comando no permitido: plugin:opener|open_path"},
      {"plugin:opener|reveal_item_in_dir", R"({"path":"/home/ana/doc.docx"})", true, "null"},
      {"plugin:opener|reveal_item_in_dir", R"({"paths":["/home/ana/a.docx"]})", true, "null"},
      {"plugin:opener|reveal_item_in_dir", R"({"path":"/missing"})", false, "no such file: /missing"},
      {"plugin:opener|reveal_item_in_dir", "{}", false, "plugin:opener|reveal_item_in_dir necesita la ruta path"},
      {"plugin:window|title", "{}", false, "comando no implementado: plugin:window|title"},
      {"plugin:window|set_title", R"({"value":"x"})", false, "comando no permitido: plugin:window|set_title"},
  };
  for (const auto& c : cases) {
    const FacilityAnswer answer = run(c.name, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(answer.text, c.text) << c.name << " " << c.args;
  }
  EXPECT_EQ(record.opened, std::vector<std::string>{"mailto:ana@example.org"});
  EXPECT_EQ(record.revealed, (std::vector<std::string>{"/home/ana/doc.docx", "/home/ana/a.docx"}));
  EXPECT_EQ(record.picker_titles, (std::vector<std::string>{"Abrir proyecto", "Elegir carpeta"}));
}

TEST(FacilityCommands, CancelledPickerAnswersNull) {
  RecordingDesktop record;
  record.folder.reset();
  const auto answer = run_facility_command("main", CallOrigin::local, "plugin:dialog|open",
                                           nlohmann::json::parse(R"({"options":{"directory":true}})"), record.desktop());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
}

TEST(FacilityCommands, ReaderWindowsRunNothing) {
  RecordingDesktop record;
  for (const auto& name : implemented_facility_commands()) {
    const auto answer = run_facility_command("renderer-1", CallOrigin::remote, name,
                                             nlohmann::json::parse(R"({"url":"https://example.org","path":"/x"})"),
                                             record.desktop());
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.text, "comando no permitido: " + std::string(name));
  }
  EXPECT_TRUE(record.opened.empty());
  EXPECT_TRUE(record.revealed.empty());
  EXPECT_TRUE(record.picker_titles.empty());
}

}  // namespace
}  // namespace shell::config
