#include "app.h"

#include <gtest/gtest.h>

#include "opener.h"

namespace shell {
namespace {

TEST(MainWindowNavigation, StaysOnTheApplicationsOwnPagesAndHandsLinksToTheOpener) {
  using platform::NavigationVerdict;
  struct Case {
    const char* uri;
    bool new_window;
    bool user_gesture;
    NavigationVerdict verdict;
    bool opened;
  };
  const std::vector<Case> cases{
      {"quillory://app/index.html", false, false, NavigationVerdict::allow, false},
      {"quillory://app/projects/7", false, true, NavigationVerdict::allow, false},
      {"about:blank", false, false, NavigationVerdict::allow, false},
      {"blob:quillory://app/1f2e", false, false, NavigationVerdict::allow, false},
      {"quillory://app/index.html", true, true, NavigationVerdict::refuse, false},  // no second window
      {"https://example.com/docs", false, true, NavigationVerdict::refuse, true},
      {"https://example.com/docs", true, true, NavigationVerdict::refuse, true},
      {"mailto:ana@example.com", false, true, NavigationVerdict::refuse, true},
      {"tel:+5712345", true, true, NavigationVerdict::refuse, true},
      {"https://example.com/tracker", false, false, NavigationVerdict::refuse, false},  // no user action
      {"file:///etc/passwd", false, true, NavigationVerdict::refuse, false},
      {"javascript:alert(1)", false, true, NavigationVerdict::refuse, false},
      {"quillory://application/", false, true, NavigationVerdict::refuse, false},
      {"blob:https://example.com/1f2e", false, true, NavigationVerdict::refuse, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> opened;
    const auto verdict = main_window_navigation({c.uri, c.new_window, c.user_gesture},
                                                [&](const std::string& url) { opened.push_back(url); });
    EXPECT_EQ(verdict, c.verdict) << c.uri;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

TEST(Opener, RefusesAddressesOutsideItsScope) {
  for (const char* url : {"file:///etc/passwd", "ftp://x.org", "javascript:1", "httpx://x", "http:/x", "", "smb://h/s"}) {
    std::string error;
    EXPECT_FALSE(open_url(url, &error)) << url;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace shell
