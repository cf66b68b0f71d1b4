/*
 * Checks the page-reading steps without a browser or real waiting between polls. ScriptedHost
 * stands in for the web views: it logs each action as a short text, answers scripts through a
 * replaceable function and moves a fake clock forward whenever the code sleeps or runs a script.
 * Tests arrange the host, call render_page or settle_page, then compare the result and the log,
 * which shows the order of steps as well as their number. The window counter is shared by the
 * whole process, so no test may expect a fixed label number.
 */
#include "renderer/render_page.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "renderer/page_limits.h"
#include "renderer/page_scripts.h"

namespace shell::renderer {
namespace {

using namespace std::chrono_literals;

// A page host on a fake clock that answers scripts from a table and records every step.
class ScriptedHost : public PageHost {
 public:
  // Until a test replaces this, every script fails: settling reads 0 each time and extraction
  // returns this error.
  std::function<Outcome<std::string>(const std::string& script)> answer_script = [](const std::string&) {
    return Outcome<std::string>(Failure{"sin respuesta"});
  };
  // The length is given explicitly so that it is exactly six bytes, which base64 turns into eight
  // characters without padding.
  Outcome<std::string> capture = std::string("\x89PNG\r\n", 6);
  std::optional<std::string> open_error;
  // When false, open_page still succeeds but its sender is dropped without firing.
  bool load_fires = true;

  std::vector<std::string> steps;
  std::string opened_label;
  std::string opened_url;
  std::chrono::steady_clock::time_point clock{};
  // Time each script adds to the fake clock, on top of the sleeps between polls.
  std::chrono::steady_clock::duration script_cost = 0ms;

  Outcome<bool> open_page(const std::string& label, const std::string& url, LoadSignalSender loaded) override {
    // Label and address are recorded before the possible failure, so tests can name the window
    // even when opening it failed.
    opened_label = label;
    opened_url = url;
    steps.push_back("open");
    if (open_error) return Failure{*open_error};
    if (load_fires) loaded.send(true);
    return true;
  }
  void show_page(const std::string&) override { steps.push_back("show"); }
  Outcome<std::string> eval_in_page(const std::string&, const std::string& script) override {
    // The clock moves before the answer is given, so the settle loop sees the script's cost at its
    // next limit check.
    clock += script_cost;
    steps.push_back(script_name(script));
    return answer_script(script);
  }
  Outcome<std::string> capture_page(const std::string&) override {
    steps.push_back("capture");
    return capture;
  }
  void destroy_page(const std::string& label) override { steps.push_back("destroy " + label); }
  std::chrono::steady_clock::time_point now() override { return clock; }
  void sleep_for(std::chrono::steady_clock::duration pause) override {
    // Only the fake clock moves, so eight seconds of settling pass at once; the log keeps the
    // pause in milliseconds.
    clock += pause;
    steps.push_back("sleep " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()));
  }

  // Matches the complete script text. A script that is not listed here is logged as "other", so a
  // new one needs its own name.
  static std::string script_name(const std::string& script) {
    if (script == kTextLengthScript) return "length";
    if (script == kScrollAndLengthScript) return "scroll+length";
    if (script == kScrollTopScript) return "top";
    if (script == kExtractScript) return "extract";
    if (script == kHideOverlaysScript) return "overlays";
    return "other";
  }
  size_t count(const std::string& step) const { return static_cast<size_t>(std::count(steps.begin(), steps.end(), step)); }
};

// The markup is pasted into the JSON without escaping, so `html` must not contain quotes,
// backslashes or control characters.
std::string extract_answer(const std::string& html) {
  return R"({"url":"http://8.8.8.8/final","title":"Página","html":")" + html + R"("})";
}

// Answers settle polls with `lengths` in turn (the last one repeats) and extraction with a page.
void answer_with(ScriptedHost& host, std::deque<std::string> lengths, std::string html = "<html></html>") {
  // The closure owns the queue and shortens it between calls, hence `mutable`. `lengths` must hold
  // at least one reading, because front() is undefined on an empty queue.
  host.answer_script = [lengths = std::move(lengths), html](const std::string& script) mutable -> Outcome<std::string> {
    const std::string name = ScriptedHost::script_name(script);
    if (name == "extract") return extract_answer(html);
    if (name == "length" || name == "scroll+length") {
      std::string reading = lengths.front();
      // The last reading stays in the queue, so {"10", "20"} answers 10, 20, 20, 20 and so on.
      if (lengths.size() > 1) lengths.pop_front();
      return reading;
    }
    return std::string("ok");
  };
}

TEST(RenderPage, RefusesBadAndNonPublicAddressesBeforeAnyWindow) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"", kBadUrl},
      {"not a url", kBadUrl},
      {"file:///etc/passwd", kRefusedUrl},
      {"data:text/html,hi", kRefusedUrl},
      {"http://localhost/", kRefusedUrl},
      {"http://user@8.8.8.8/", kRefusedUrl},
      {"http://10.1.2.3/", kRefusedUrl},
      {"http://100.64.0.1/", kRefusedUrl},
      {"http://169.254.169.254/", kRefusedUrl},
      {"http://[::1]/", kRefusedUrl},
      {"http://[fd00::1]/", kRefusedUrl},
      {"http://[::ffff:127.0.0.1]/", kRefusedUrl},
  };
  for (const auto& [url, message] : cases) {
    ScriptedHost host;
    auto page = render_page({url, false}, host);
    ASSERT_FALSE(page.ok()) << url;
    EXPECT_EQ(page.error(), message) << url;
    // An empty log rules out a destroy as well as an open: the guard is created only after both
    // address checks have passed.
    EXPECT_TRUE(host.steps.empty()) << url;
  }
}

TEST(RenderPage, ReadsAPageWithoutScreenshotAndDestroysItsWindow) {
  ScriptedHost host;
  answer_with(host, {"120"});
  // The leading space and no-break space and the trailing newline must be gone by the time the
  // host sees the address, while the result carries the address the page itself reported.
  auto page = render_page({" \u00a0http://8.8.8.8/start\n", false}, host);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.value().url, "http://8.8.8.8/final");
  EXPECT_EQ(page.value().title, "Página");
  EXPECT_FALSE(page.value().screenshot);
  EXPECT_EQ(host.opened_url, "http://8.8.8.8/start");
  EXPECT_TRUE(host.opened_label.starts_with("renderer-"));
  // Stable from the first poll: four scrolling polls, then the top, the extraction, no overlays.
  const std::vector<std::string> expected = {
      "open", "show", "sleep 500", "scroll+length", "sleep 500", "scroll+length", "sleep 500", "scroll+length",
      "sleep 500", "scroll+length", "top", "extract", "destroy " + host.opened_label};
  EXPECT_EQ(host.steps, expected);
}

TEST(RenderPage, WindowLabelsCountUp) {
  ScriptedHost first, second;
  answer_with(first, {"1"});
  answer_with(second, {"1"});
  ASSERT_TRUE(render_page({"http://8.8.8.8/", false}, first).ok());
  ASSERT_TRUE(render_page({"http://8.8.8.8/", false}, second).ok());
  // Nine characters are the length of "renderer-". Only the difference between the two numbers is
  // compared, since earlier tests may already have taken some.
  const auto number = [](const std::string& label) { return std::stoull(label.substr(9)); };
  EXPECT_EQ(number(second.opened_label), number(first.opened_label) + 1);
}

TEST(RenderPage, ScreenshotRunsOverlaysAfterExtractionThenCaptures) {
  ScriptedHost host;
  answer_with(host, {"50"});
  auto page = render_page({"http://8.8.8.8/", true}, host);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page.value().screenshot, "iVBORw0K");
  // Only the last six steps matter here; opening and settling come before them.
  const std::vector<std::string> tail(host.steps.end() - 6, host.steps.end());
  const std::vector<std::string> expected = {"top", "extract", "overlays", "sleep 400", "capture",
                                             "destroy " + host.opened_label};
  EXPECT_EQ(tail, expected);
}

TEST(RenderPage, EachFailingStepGivesItsTextAndStillDestroysTheWindow) {
  struct Case {
    const char* name;
    std::function<void(ScriptedHost&)> arrange;
    std::string message;
  };
  // The extraction and unreadable cases give every script the same useless answer, so settling
  // reads 0 and runs out its 16 polls before extraction reports the error. The capture case needs
  // a readable page first, because its failure comes last.
  const Case cases[] = {
      {"window", [](ScriptedHost& h) { h.open_error = "sin pantalla"; }, "no se pudo abrir la página: sin pantalla"},
      {"load", [](ScriptedHost& h) { h.load_fires = false; }, "la página tardó demasiado en cargar"},
      {"extraction",
       [](ScriptedHost& h) {
         h.answer_script = [](const std::string&) { return Outcome<std::string>(Failure{"el WebView no respondió"}); };
       },
       "el WebView no respondió"},
      {"unreadable",
       [](ScriptedHost& h) { h.answer_script = [](const std::string&) { return Outcome<std::string>("[1]"); }; },
       "respuesta del WebView no válida: invalid length 1, expected 3"},
      {"capture",
       [](ScriptedHost& h) {
         answer_with(h, {"5"});
         h.capture = Failure{"la captura llegó vacía"};
       },
       "la captura llegó vacía"},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    c.arrange(host);
    // A screenshot is requested in every case, so a capture count of 0 proves that the earlier
    // failure ended the read.
    auto page = render_page({"http://8.8.8.8/", true}, host);
    ASSERT_FALSE(page.ok()) << c.name;
    EXPECT_EQ(page.error(), c.message) << c.name;
    EXPECT_EQ(host.steps.back(), "destroy " + host.opened_label) << c.name;
    EXPECT_EQ(host.count("capture"), c.name == std::string("capture") ? 1u : 0u) << c.name;
  }
}

TEST(RenderPage, MarkupLimitIsInclusive) {
  // 8388608 bytes pass and 8388609 fail. The fake host never runs the extraction script, so this
  // exercises the check made in render_page, and the missing overlay step shows that it comes
  // before the screenshot work.
  for (const auto& [size, ok] : {std::pair<size_t, bool>{kMaxHtmlBytes, true}, {kMaxHtmlBytes + 1, false}}) {
    ScriptedHost host;
    answer_with(host, {"5"}, std::string(size, 'x'));
    auto page = render_page({"http://8.8.8.8/", true}, host);
    EXPECT_EQ(page.ok(), ok) << size;
    if (!ok) {
      EXPECT_EQ(page.error(), "la página es demasiado grande");
      EXPECT_EQ(host.count("overlays"), 0u);
    }
  }
}

TEST(SettleLoop, StopsOnStableTextOrAtTheLimit) {
  struct Case {
    const char* name;
    std::deque<std::string> readings;
    size_t polls;
  };
  // In "holds twice then grows" the third 10 is stable, but only three polls are done; the fourth
  // reads 11 and starts over, and polls 5 and 6 confirm it. The cases with 16 polls never become
  // stable and use up 8 s at 500 ms each.
  const Case cases[] = {
      {"stable from the first poll", {"300"}, 4},
      {"grows then holds", {"10", "20", "30", "30", "30"}, 5},
      {"holds twice then grows", {"10", "10", "10", "11", "11", "11"}, 6},
      {"keeps growing", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17"},
       16},
      {"no text", {"0"}, 16},
      {"unreadable numbers", {"abc"}, 16},
      {"leading plus", {"+7"}, 4},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    answer_with(host, c.readings);
    settle_page(host, "renderer-x");
    EXPECT_EQ(host.count("scroll+length") + host.count("length"), c.polls) << c.name;
    // Scrolling is confined to the first four polls; later ones only measure.
    EXPECT_LE(host.count("scroll+length"), 4u) << c.name;
  }
}

TEST(SettleLoop, LimitIsCheckedBeforeEachPollSoOneMayRunPast) {
  ScriptedHost host;
  host.script_cost = 3s;  // each poll costs 3.5 s in all
  answer_with(host, {"0"});
  // A fourth poll would start at 10.5 s, past the 8 s limit. The third ends there too, as a poll
  // that has begun is not cut short.
  settle_page(host, "renderer-x");
  EXPECT_EQ(host.count("scroll+length"), 3u);  // starts at 0 s, 3.5 s and 7 s
}

TEST(SettleReading, ParsesUnsignedDecimalOnly) {
  // Only one plus is stripped, so "++1" meets a non-digit and reads as 0, as do "4 2" and "1e3": a
  // number is never taken from the front of a longer text.
  const std::pair<const char*, uint64_t> cases[] = {{"42", 42}, {"+42", 42}, {"", 0},  {"-1", 0},
                                                    {"4 2", 0}, {"++1", 0},  {"1e3", 0}, {"0", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(read_text_length(text), value) << text;
}

TEST(Base64, StandardAlphabetWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  // The bits of fb ff split into 62, 63 and 60, which covers both special characters, '+' and '/',
  // and one padding sign.
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

}  // namespace
}  // namespace shell::renderer
