// Needs a display: CTest runs this binary under xvfb-run.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace shell::platform {
namespace {

constexpr const char* kPage = R"(<!doctype html><html><body><script>
  const bridge = window.webkit.messageHandlers;
  (async () => {
    let outcome;
    try {
      const answer = await bridge.native.postMessage(JSON.stringify({ cmd: 'greet', name: window.startName }));
      let refused = 'none';
      try { await bridge.native.postMessage(JSON.stringify({ cmd: 'nope' })); }
      catch (e) { refused = String(e.message || e); }
      const wasm = typeof WebAssembly.compile === 'function' && window.isSecureContext;
      outcome = { answer: JSON.parse(answer), refused, wasm };
    } catch (e) {
      outcome = { failure: String(e) };
    }
    bridge.native.postMessage(JSON.stringify({ cmd: 'done', outcome }));
  })();
</script></body></html>)";

TEST(GtkWebKitPlatform, ServesSchemePagesAndAnswersMessages) {
  std::string error;
  ASSERT_TRUE(init(&error)) << error;
  std::string requested_path;
  register_scheme("quillorytest", [&](std::string_view path) {
    requested_path = std::string(path);
    if (path != "/index.html") return AssetResponse{404, "text/plain", "missing", {}};
    return AssetResponse{200, "text/html", kPage, {}};
  });

  auto window = WebWindow::create({.title = "platform test", .width = 400, .height = 300, .visible = true});
  window->add_start_script("window.startName = 'Ana';");
  std::string outcome;
  window->on_message("native", [&](std::string message, std::shared_ptr<Reply> reply) {
    if (message.find("\"greet\"") != std::string::npos) {
      const bool named = message.find("\"Ana\"") != std::string::npos;
      reply->resolve(named ? R"({"greeting":"Hola, Ana"})" : R"({"greeting":"?"})");
    } else if (message.find("\"done\"") != std::string::npos) {
      outcome = message;
      reply->resolve("null");
      quit();
    } else {
      reply->reject("unknown command");
    }
  });
  guint timeout = g_timeout_add_seconds(60, +[](gpointer) -> gboolean { quit(); return G_SOURCE_REMOVE; }, nullptr);
  window->load("quillorytest://app/index.html");
  run();
  g_source_remove(timeout);

  EXPECT_EQ(requested_path, "/index.html");
  EXPECT_NE(outcome.find(R"("answer":{"greeting":"Hola, Ana"})"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("refused":"unknown command")"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("wasm":true)"), std::string::npos) << outcome;
}

}  // namespace
}  // namespace shell::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
