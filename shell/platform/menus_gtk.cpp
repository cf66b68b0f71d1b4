// Menu bars and pop-up menus built from MenuEntry trees. Each GTK item owns a copy of its
// entry's action; a menu is built anew whenever its contents change.
#include <memory>

#include "platform/gtk_internal.h"

namespace shell::platform {
namespace {

constexpr int kIconSize = 16;

void run_action(GtkMenuItem* item, gpointer) {
  auto* action = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(item), "quillory-action"));
  if (action != nullptr && *action) (*action)();
}

GtkWidget* icon_image(const RgbaImage& icon) {
  if (icon.width <= 0 || icon.height <= 0) return nullptr;
  auto* pixels = new std::vector<unsigned char>(icon.rgba);
  GdkPixbuf* full = gdk_pixbuf_new_from_data(
      pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4,
      +[](guchar*, gpointer owned) { delete static_cast<std::vector<unsigned char>*>(owned); }, pixels);
  GdkPixbuf* small = gdk_pixbuf_scale_simple(full, kIconSize, kIconSize, GDK_INTERP_BILINEAR);
  g_object_unref(full);
  GtkWidget* image = gtk_image_new_from_pixbuf(small);
  g_object_unref(small);
  return image;
}

GtkWidget* build_menu(const std::vector<MenuEntry>& entries, GtkAccelGroup* shortcuts);

GtkWidget* build_item(const MenuEntry& entry, GtkAccelGroup* shortcuts) {
  if (entry.kind == MenuEntry::Kind::separator) return gtk_separator_menu_item_new();
  GtkWidget* item = entry.kind == MenuEntry::Kind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  if (entry.kind == MenuEntry::Kind::check) {
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked ? TRUE : FALSE);
  }
  GtkWidget* label = gtk_accel_label_new(entry.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  GtkWidget* image = entry.icon ? icon_image(*entry.icon) : nullptr;
  if (image != nullptr) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_add(GTK_CONTAINER(row), image);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), row);
  } else {
    gtk_container_add(GTK_CONTAINER(item), label);
  }
  gtk_widget_set_sensitive(item, entry.enabled ? TRUE : FALSE);
  if (!entry.accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(entry.accelerator.c_str(), &key, &modifiers);
    if (key != 0 && shortcuts != nullptr) {
      gtk_widget_add_accelerator(item, "activate", shortcuts, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (key != 0) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  }
  if (entry.kind == MenuEntry::Kind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(entry.children, shortcuts));
  } else {
    g_object_set_data_full(G_OBJECT(item), "quillory-action", new std::function<void()>(entry.activate),
                           +[](gpointer action) { delete static_cast<std::function<void()>*>(action); });
    g_signal_connect(item, "activate", G_CALLBACK(run_action), nullptr);
  }
  return item;
}

GtkWidget* build_menu(const std::vector<MenuEntry>& entries, GtkAccelGroup* shortcuts) {
  GtkWidget* menu = gtk_menu_new();
  if (shortcuts != nullptr) gtk_menu_set_accel_group(GTK_MENU(menu), shortcuts);
  for (const MenuEntry& entry : entries) gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(entry, shortcuts));
  return menu;
}

}  // namespace

namespace gtk {

GtkWidget* build_menu_bar(const std::vector<MenuEntry>& menus, GtkAccelGroup* shortcuts) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const MenuEntry& menu : menus) gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_item(menu, shortcuts));
  return bar;
}

void popup_menu(GtkWidget* over, const std::vector<MenuEntry>& entries, std::optional<Point> at) {
  GtkWidget* menu = build_menu(entries, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(menu), over, nullptr);
  // An item is activated after the menu closes: it goes once that is over.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* closed, gpointer) {
                     g_idle_add(
                         +[](gpointer widget) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(widget));
                           return G_SOURCE_REMOVE;
                         },
                         closed);
                   }),
                   nullptr);
  gtk_widget_show_all(menu);
  if (at) {
    const GdkRectangle point{at->x, at->y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(over), &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  }
}

}  // namespace gtk
}  // namespace shell::platform
