// Desktop integration: the default-handler opener, revealing files, the folder picker and
// error messages.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/platform.h"

namespace shell::platform {
namespace {

std::string take_message(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

bool open_with_default_handler(const std::string& uri, std::string* error) {
  GError* failure = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) return true;
  const std::string text = take_message(failure);
  if (error != nullptr) *error = text;
  return false;
}

bool reveal_in_file_manager(const std::string& path, std::string* error) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* file_uri = g_file_get_uri(file);
  bool shown = false;
  // The file managers' shared D-Bus interface selects the item in its folder.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    const char* items[] = {file_uri, nullptr};
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    if (answer != nullptr) {
      shown = true;
      g_variant_unref(answer);
    }
    g_object_unref(bus);
  }
  if (!shown) {
    GFile* folder = g_file_get_parent(file);
    char* folder_uri = g_file_get_uri(folder != nullptr ? folder : file);
    shown = open_with_default_handler(folder_uri, error);
    g_free(folder_uri);
    if (folder != nullptr) g_object_unref(folder);
  }
  g_free(file_uri);
  g_object_unref(file);
  return shown;
}

std::optional<std::string> pick_folder(const std::string& title) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  "_Cancelar", GTK_RESPONSE_CANCEL, "_Abrir", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = path;
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

void show_error_message(const std::string& title, const std::string& detail) {
  if (gdk_display_get_default() == nullptr) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace shell::platform
