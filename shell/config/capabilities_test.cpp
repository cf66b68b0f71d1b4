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

}  // namespace
}  // namespace shell::config
