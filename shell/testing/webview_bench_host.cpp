// A window with the shell's own web view (the platform layer's settings, as the main window
// gets them) for the editor benchmarks: it loads one address, runs a page script at document
// start, and presses keys when the page asks, as key events of the display, timed by itself.
// Usage: quillory_webview_host URL [START_SCRIPT_FILE]
// With QUILLORY_TEST_INPUT_METHOD set, the view gets a stand-in input method whose Enter
// commits that text (testing/test_input_method.h).
// The page posts {"keys": "abc", "interval": 30} to window.webkit.messageHandlers.benchKeys;
// the answer is the list of milliseconds, from the message's arrival, at which each key went.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testing/test_input_method.h"

namespace {

constexpr const char* kTitle = "Quillory editor benchmark";

GtkWindow* bench_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* title = gtk_window_get_title(window);
    if (title != nullptr && std::string(title) == kTitle) found = window;
  }
  g_list_free(windows);
  return found;
}

// The web view, under the window's column (menu bar and view).
WebKitWebView* web_view_in(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* item = children; item != nullptr && found == nullptr; item = item->next) {
    found = web_view_in(GTK_WIDGET(item->data));
  }
  g_list_free(children);
  return found;
}

// The page's keyboard focus: the view inside the window, and the window itself on a display
// without a window manager.
void take_focus(GtkWindow* window) {
  if (WebKitWebView* view = web_view_in(GTK_WIDGET(window))) gtk_widget_grab_focus(GTK_WIDGET(view));
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_focus(surface, GDK_CURRENT_TIME);
}

guint keyval_of(gunichar c) {
  switch (c) {
    case '\n':
      return GDK_KEY_Return;
    case '\b':
      return GDK_KEY_BackSpace;
    case '\t':
      return GDK_KEY_Tab;
    default:
      return gdk_unicode_to_keyval(c);
  }
}

void press(gunichar c) {
  GdkDisplay* display = gdk_display_get_default();
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval_of(c), &keys, &count)) return;
  const GdkKeymapKey key = keys[0];
  g_free(keys);
  const KeyCode shift = XKeysymToKeycode(x, GDK_KEY_Shift_L);
  if (key.level == 1) XTestFakeKeyEvent(x, shift, True, CurrentTime);
  XTestFakeKeyEvent(x, key.keycode, True, CurrentTime);
  XTestFakeKeyEvent(x, key.keycode, False, CurrentTime);
  if (key.level == 1) XTestFakeKeyEvent(x, shift, False, CurrentTime);
  XFlush(x);
}

// One request of the page: its keys, pressed `interval` ms apart on the main loop.
struct KeyRun {
  std::vector<gunichar> keys;
  guint interval = 0;
  std::size_t next = 0;
  gint64 started = 0;
  std::vector<double> sent;
  std::shared_ptr<shell::platform::Reply> reply;

  void press_next() {
    press(keys[next++]);
    sent.push_back(static_cast<double>(g_get_monotonic_time() - started) / 1000.0);
  }
  void finish() { reply->resolve(nlohmann::json(sent).dump()); }
};

gboolean press_timed(gpointer data) {
  auto* run = static_cast<KeyRun*>(data);
  run->press_next();
  if (run->next < run->keys.size()) return G_SOURCE_CONTINUE;
  run->finish();
  delete run;
  return G_SOURCE_REMOVE;
}

void start_keys(const std::string& message, std::shared_ptr<shell::platform::Reply> reply) {
  const nlohmann::json request = nlohmann::json::parse(message, nullptr, false);
  if (!request.is_object() || !request.value("keys", nlohmann::json()).is_string()) {
    reply->reject("benchKeys: expected {\"keys\": text, \"interval\": ms}");
    return;
  }
  auto* run = new KeyRun;
  const std::string keys = request["keys"].get<std::string>();
  for (const char* p = keys.c_str(); *p != '\0'; p = g_utf8_next_char(p)) run->keys.push_back(g_utf8_get_char(p));
  run->interval = request.value("interval", 0u);
  run->started = g_get_monotonic_time();
  run->reply = std::move(reply);
  if (GtkWindow* window = bench_window()) take_focus(window);
  if (run->keys.empty()) {
    run->finish();
    delete run;
    return;
  }
  if (run->interval == 0) {
    while (run->next < run->keys.size()) run->press_next();
    run->finish();
    delete run;
    return;
  }
  run->press_next();
  if (run->next < run->keys.size()) {
    g_timeout_add(run->interval, press_timed, run);
  } else {
    run->finish();
    delete run;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [START_SCRIPT_FILE]\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!shell::platform::init(&error)) {
    std::fprintf(stderr, "quillory_webview_host: %s\n", error.c_str());
    return 1;
  }
  auto window = shell::platform::WebWindow::create({.label = "bench", .title = kTitle, .width = 1280, .height = 900});
  if (argc > 2) {
    std::ifstream file(argv[2]);
    std::stringstream script;
    script << file.rdbuf();
    if (!file) {
      std::fprintf(stderr, "quillory_webview_host: cannot read %s\n", argv[2]);
      return 1;
    }
    window->add_start_script(script.str());
  }
  window->on_message("benchKeys", start_keys);
  window->on_closed([] { shell::platform::quit(); });
  if (const char* commit_text = g_getenv("QUILLORY_TEST_INPUT_METHOD")) {
    GtkWindow* found = bench_window();
    WebKitWebView* view = found != nullptr ? web_view_in(GTK_WIDGET(found)) : nullptr;
    if (view == nullptr) {
      std::fprintf(stderr, "quillory_webview_host: no web view for the input method\n");
      return 1;
    }
    shell::testing::use_test_input_method(view, commit_text);
  }
  window->load(argv[1]);
  if (GtkWindow* found = bench_window()) take_focus(found);
  std::printf("[bench-host] pid %d loading %s\n", static_cast<int>(getpid()), argv[1]);
  std::fflush(stdout);
  shell::platform::run();
  return 0;
}
