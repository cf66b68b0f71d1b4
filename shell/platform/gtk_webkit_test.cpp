// Needs a display: CTest runs this binary under xvfb-run.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/web_view_rendering.h"

namespace shell::platform {
namespace {

constexpr const char* kPage = R"(<!doctype html><html><body><script>
  const frameVerdict = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)));
  (async () => {
    let outcome;
    try {
      const answer = await window.testApi.invoke('greet', { name: window.startName });
      let refused = 'none';
      try { await window.testApi.invoke('nope'); } catch (e) { refused = String(e.message); }
      const wasm = typeof WebAssembly.compile === 'function' && window.isSecureContext;
      let dropped = 'none';
      try { await window.testApi.invoke('dropped'); } catch (e) { dropped = String(e.message); }
      const type = (await fetch('/frame.html')).headers.get('content-type');
      const rawHandler = Boolean(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.testApiBridge);
      const frame = document.createElement('iframe');
      frame.src = '/frame.html';
      document.body.appendChild(frame);
      const verdict = await frameVerdict;
      location.href = 'https://example.invalid/elsewhere';
      await new Promise((resolve) => setTimeout(resolve, 300));
      outcome = { answer: JSON.parse(answer), refused, dropped, wasm, type, rawHandler, frame: verdict };
    } catch (e) {
      outcome = { failure: String(e) };
    }
    window.testApi.invoke('done', outcome);
  })();
</script></body></html>)";

// A frame of the same page must find no way to the native side.
constexpr const char* kFrame = R"(<!doctype html><script>
  const handlers = window.webkit && window.webkit.messageHandlers;
  parent.postMessage({ api: typeof window.testApi, handler: Boolean(handlers && handlers.testApiBridge) }, '*');
</script>)";

// The web view somewhere inside a window (the window may hold a menu bar beside it).
WebKitWebView* web_view_in(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = web_view_in(GTK_WIDGET(child->data));
  g_list_free(children);
  return found;
}

TEST(GtkWebKitPlatform, ServesSchemePagesAndAnswersOnlyTheTopFrameBridge) {
  std::string error;
  ASSERT_TRUE(init(&error)) << error;
  std::vector<std::string> requested;
  register_scheme("quillorytest", [&](std::string_view path) {
    requested.emplace_back(path);
    if (path == "/index.html") return AssetResponse{200, "text/html", kPage, {}};
    if (path == "/frame.html") return AssetResponse{200, "text/html", kFrame, {}};
    return AssetResponse{404, "text/plain", "missing", {}};
  });

  auto window = WebWindow::create(
      {.label = "main", .title = "platform test", .width = 400, .height = 300, .min_width = 300, .min_height = 200});
  EXPECT_EQ(window->label(), "main");
  // The view renders as chosen for this machine.
  WebKitWebView* view = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title != nullptr && std::string(title) == "platform test") view = web_view_in(GTK_WIDGET(item->data));
  }
  g_list_free(toplevels);
  ASSERT_NE(view, nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(webkit_settings_get_enable_2d_canvas_acceleration(settings) == TRUE,
            web_view_rendering().accelerated_canvas);
  // Web processes started for the window paint with the CPU when GL is only a rasteriser.
  if (web_view_rendering().cpu_painting) {
    EXPECT_NE(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), nullptr);
  }
  window->add_start_script("window.startName = 'Ana';");
  std::vector<NavigationRequest> navigations;
  window->set_navigation_policy([&](const NavigationRequest& request) {
    navigations.push_back(request);
    return request.uri.starts_with("quillorytest://") ? NavigationVerdict::allow : NavigationVerdict::refuse;
  });
  std::string outcome;
  std::string page_seen;
  window->expose_bridge("testApi", [&](std::string message, std::string page, std::shared_ptr<Reply> reply) {
    page_seen = page;
    if (message.find(R"("cmd":"greet")") != std::string::npos) {
      const bool named = message.find(R"("args":{"name":"Ana"})") != std::string::npos;
      reply->resolve(named ? R"({"greeting":"Hola, Ana"})" : R"({"greeting":"?"})");
    } else if (message.find(R"("cmd":"dropped")") != std::string::npos) {
      // Released unanswered on another thread: the page still hears back.
      std::thread([held = std::move(reply)]() mutable { held.reset(); }).detach();
    } else if (message.find(R"("cmd":"done")") != std::string::npos) {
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

  EXPECT_EQ(requested.front(), "/index.html");
  EXPECT_EQ(page_seen, "quillorytest://app/index.html");
  EXPECT_NE(outcome.find(R"("answer":{"greeting":"Hola, Ana"})"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("refused":"unknown command")"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("wasm":true)"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("dropped":"no reply")"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("type":"text/html")"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("rawHandler":false)"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(R"("frame":{"api":"undefined","handler":false})"), std::string::npos) << outcome;
  // The refused navigation was asked about and the page stayed where it was.
  bool asked_elsewhere = false;
  for (const auto& request : navigations) {
    if (request.uri == "https://example.invalid/elsewhere") asked_elsewhere = !request.new_window;
  }
  EXPECT_TRUE(asked_elsewhere);
  EXPECT_EQ(window->uri(), "quillorytest://app/index.html");
}

}  // namespace
}  // namespace shell::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A fresh home, so nothing the web view writes lands in the real one and the download
  // tests can see everything that was written.
  char home[] = "/tmp/quillory-platform-home-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("HOME", home, 1);
  // The file chooser keeps its settings; without a session bus they stay in memory.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    unsetenv(variable);
  }
  const int result = RUN_ALL_TESTS();
  std::filesystem::remove_all(home);
  return result;
}
