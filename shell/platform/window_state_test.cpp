// Window options applied and told back, and the desktop's monitors, under a private X
// server of one 1280 × 1024 screen without a window manager.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/test_pump.h"

namespace shell::platform {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

TEST(WindowState, OptionsAreAppliedAndToldBack) {
  std::string error;
  ASSERT_TRUE(init(&error)) << error;
  auto plain = WebWindow::create({.label = "plain", .title = "Ventana", .width = 400, .height = 300});
  auto bare = WebWindow::create({.label = "bare",
                                 .title = "Sin marco",
                                 .width = 320,
                                 .height = 200,
                                 .resizable = false,
                                 .maximizable = false,
                                 .minimizable = false,
                                 .closable = false,
                                 .decorations = false,
                                 .always_on_top = true});
  auto hidden = WebWindow::create({.label = "hidden", .title = "Oculta", .visible = false});
  int documents = 0;
  plain->on_new_document([&] { ++documents; });
  plain->load("about:blank");
  ASSERT_TRUE(pump_until([&] { return plain->state().webview_size.width == 400 && bare->state().visible; }, 20s));

  const WindowState shown = plain->state();
  EXPECT_EQ(shown.title, "Ventana");
  EXPECT_EQ(shown.inner_size.width, 400);
  EXPECT_EQ(shown.inner_size.height, 300);
  EXPECT_EQ(shown.webview_size.height, 300);
  EXPECT_EQ(shown.scale_factor, 1);
  EXPECT_TRUE(shown.visible && shown.enabled && shown.resizable && shown.maximizable && shown.minimizable &&
              shown.closable && shown.decorated);
  EXPECT_FALSE(shown.always_on_top || shown.fullscreen || shown.minimized);
  EXPECT_TRUE(shown.theme == "light" || shown.theme == "dark") << shown.theme;

  const WindowState frameless = bare->state();
  EXPECT_FALSE(frameless.decorated || frameless.closable || frameless.maximizable || frameless.minimizable ||
               frameless.resizable);
  EXPECT_TRUE(frameless.always_on_top);
  EXPECT_FALSE(hidden->state().visible);
  EXPECT_TRUE(pump_until([&] { return documents == 1; }, 10s));

  const auto all = monitors();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].size.width, 1280);
  EXPECT_EQ(all[0].size.height, 1024);
  ASSERT_TRUE(primary_monitor());
  EXPECT_EQ(primary_monitor()->size.width, 1280);
  ASSERT_TRUE(plain->current_monitor());
  EXPECT_EQ(plain->current_monitor()->size.height, 1024);
  EXPECT_TRUE(monitor_at({10, 10}));
  EXPECT_FALSE(monitor_at({5000, 5000}));
  const Point pointer = cursor_position();
  EXPECT_TRUE(pointer.x >= 0 && pointer.x < 1280 && pointer.y >= 0 && pointer.y < 1024);
  EXPECT_FALSE(web_view_version().empty());
}

// The pop-up menu on the screen now, if any.
GtkMenuShell* shown_popup() {
  GtkMenuShell* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* each = toplevels; each != nullptr && found == nullptr; each = each->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = GTK_MENU_SHELL(child);
  }
  g_list_free(toplevels);
  return found;
}

TEST(Menus, ABarAboveThePageAndAPopUpWhoseItemsAct) {
  std::string error;
  ASSERT_TRUE(init(&error)) << error;
  auto window = WebWindow::create({.label = "menus", .title = "Menús", .width = 400, .height = 300});
  ASSERT_TRUE(pump_until([&] { return window->state().webview_size.width == 400; }, 20s));
  EXPECT_EQ(window->state().webview_position.y, 0);

  int saved = 0;
  MenuEntry save{.text = "Guardar", .accelerator = "<Control>s", .activate = [&] { ++saved; }};
  window->set_menu_bar({MenuEntry{.kind = MenuEntry::Kind::submenu, .text = "Archivo", .children = {save}}});
  ASSERT_TRUE(pump_until([&] { return window->state().webview_position.y > 0; }, 10s)) << "the bar sits above the page";
  window->set_menu_bar({});
  ASSERT_TRUE(pump_until([&] { return window->state().webview_position.y == 0; }, 10s));

  int copied = 0;
  window->popup_menu({MenuEntry{.text = "Copiar", .activate = [&] { ++copied; }},
                      MenuEntry{.kind = MenuEntry::Kind::separator}},
                     Point{20, 30});
  ASSERT_TRUE(pump_until([] { return shown_popup() != nullptr; }, 10s));
  GtkMenuShell* popup = shown_popup();
  GList* items = gtk_container_get_children(GTK_CONTAINER(popup));
  ASSERT_EQ(g_list_length(items), 2u);
  gtk_menu_shell_activate_item(popup, GTK_WIDGET(items->data), TRUE);
  g_list_free(items);
  ASSERT_TRUE(pump_until([&] { return copied == 1 && shown_popup() == nullptr; }, 10s));
  EXPECT_EQ(saved, 0);
}

}  // namespace
}  // namespace shell::platform
