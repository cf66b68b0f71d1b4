#pragma once
// Pieces of the GTK layer shared between its files; nothing outside shell/platform uses them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace shell::platform::gtk {

// What GTK cannot tell back about a window: the flags it was asked for.
struct RequestedFlags {
  bool maximizable = true;
  bool minimizable = true;
  bool always_on_top = false;
};

// Applies the options that GTK keeps on the window itself (before it is shown).
void apply_window_options(GtkWindow* window, WebKitWebView* view, const WindowOptions& options);
WindowState window_state(GtkWindow* window, WebKitWebView* view, const RequestedFlags& flags);
std::optional<MonitorInfo> monitor_of(GtkWindow* window);

// Refuses the downloads of every view of the default context that did not ask for the
// dialog below; called once the display is open.
void watch_downloads();
// Sends the view's downloads through the save dialog, parented to the window.
void save_downloads_with_dialog(WebKitWebView* view, GtkWindow* window);

// Menus from entry trees: a bar (shortcuts in the group) and a pop-up over a widget.
GtkWidget* build_menu_bar(const std::vector<MenuEntry>& menus, GtkAccelGroup* shortcuts);
void popup_menu(GtkWidget* over, const std::vector<MenuEntry>& entries, std::optional<Point> at);

}  // namespace shell::platform::gtk
