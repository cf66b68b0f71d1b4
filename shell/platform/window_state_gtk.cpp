// Window options GTK keeps on the window, what a window tells about itself, and the
// desktop's monitors and pointer. GDK measures in logical pixels; the page is told
// physical ones (times the scale factor).
#include <cctype>
#include <string>

#include "platform/gtk_internal.h"

namespace shell::platform {
namespace {

int physical(int logical, int scale) { return logical * scale; }

MonitorInfo describe(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model != nullptr ? model : "";
  info.position = {physical(area.x, scale), physical(area.y, scale)};
  info.size = {physical(area.width, scale), physical(area.height, scale)};
  info.scale_factor = scale;
  info.work_position = {physical(work.x, scale), physical(work.y, scale)};
  info.work_size = {physical(work.width, scale), physical(work.height, scale)};
  return info;
}

// X11 gives every monitor the one scale of the screen.
int screen_scale(GdkDisplay* display) {
  GdkMonitor* first = gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
  return first != nullptr ? gdk_monitor_get_scale_factor(first) : 1;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return "light";
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  const bool dark = prefer_dark != FALSE || (theme_name != nullptr && lower(theme_name).find("dark") != std::string::npos);
  g_free(theme_name);
  return dark ? "dark" : "light";
}

void set_window_functions(GtkWidget* widget, gpointer functions) {
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(GPOINTER_TO_UINT(functions)));
}

}  // namespace

namespace gtk {

void apply_window_options(GtkWindow* window, WebKitWebView* view, const WindowOptions& options) {
  gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window, options.closable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, options.always_on_top ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, options.focus ? TRUE : FALSE);
  if (options.fullscreen) gtk_window_fullscreen(window);
  if (options.maximized) gtk_window_maximize(window);
  if (options.transparent) {
    GtkWidget* widget = GTK_WIDGET(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // GTK has no switch of its own for the frame's minimize and maximize buttons: the
  // window manager reads them from the window's function hints once it exists.
  if (!options.maximizable || !options.minimizable || !options.closable) {
    unsigned functions = GDK_FUNC_MOVE;
    if (options.resizable) functions |= GDK_FUNC_RESIZE;
    if (options.resizable && options.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (options.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (options.closable) functions |= GDK_FUNC_CLOSE;
    g_signal_connect(window, "realize", G_CALLBACK(set_window_functions), GUINT_TO_POINTER(functions));
  }
}

WindowState window_state(GtkWindow* window, WebKitWebView* view, const RequestedFlags& flags) {
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  WindowState state;
  const char* title = gtk_window_get_title(window);
  state.title = title != nullptr ? title : "";
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {physical(width, scale), physical(height, scale)};
  state.outer_size = state.inner_size;
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(view), &allocation);
  state.webview_position = {physical(allocation.x, scale), physical(allocation.y, scale)};
  state.webview_size = {physical(allocation.width, scale), physical(allocation.height, scale)};
  state.scale_factor = scale;

  GdkWindow* surface = gtk_widget_get_window(widget);
  GdkWindowState flags_now = static_cast<GdkWindowState>(0);
  if (surface != nullptr) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(surface, &x, &y);
    state.inner_position = {physical(x, scale), physical(y, scale)};
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    state.outer_position = {physical(frame.x, scale), physical(frame.y, scale)};
    state.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
    flags_now = gdk_window_get_state(surface);
  }
  state.visible = gtk_widget_is_visible(widget) != FALSE;
  state.focused = gtk_window_is_active(window) != FALSE;
  state.enabled = gtk_widget_is_sensitive(widget) != FALSE;
  state.maximized = (flags_now & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  state.minimized = (flags_now & GDK_WINDOW_STATE_ICONIFIED) != 0;
  state.fullscreen = (flags_now & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state.resizable = gtk_window_get_resizable(window) != FALSE;
  state.maximizable = state.resizable && flags.maximizable;
  state.minimizable = flags.minimizable;
  state.closable = gtk_window_get_deletable(window) != FALSE;
  state.decorated = gtk_window_get_decorated(window) != FALSE;
  state.always_on_top = flags.always_on_top || (flags_now & GDK_WINDOW_STATE_ABOVE) != 0;
  state.theme = desktop_theme();
  return state;
}

std::optional<MonitorInfo> monitor_of(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

}  // namespace gtk

std::vector<MonitorInfo> monitors() {
  std::vector<MonitorInfo> all;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return all;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) all.push_back(describe(gdk_display_get_monitor(display, i)));
  return all;
}

std::optional<MonitorInfo> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without a primary one marked (a bare X server), the first is the one the desktop uses.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::optional<MonitorInfo> monitor_at(Point point) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  const int scale = screen_scale(display);
  const int x = point.x / scale;
  const int y = point.y / scale;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height) return describe(monitor);
  }
  return std::nullopt;
}

Point cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = screen_scale(display);
  return {physical(x, scale), physical(y, scale)};
}

}  // namespace shell::platform
