// The page's downloads. Left alone, WebKit writes them silently into the downloads folder;
// here a window that asked for it offers each one in the save dialog and writes it only
// where the user chose, and every other view's downloads are refused.
#include <glib/gstdio.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "platform/gtk_internal.h"
#include "platform/test_hooks.h"

namespace shell::platform {
namespace {

// Set on a web view whose downloads go through the dialog: the window to parent it to.
constexpr const char* kSaveDownloadsKey = "quillory-save-downloads";
constexpr const char* kReplaceAnswerKey = "quillory-test-replace";

using SaveDialogAnswer = std::function<test_hooks::SaveDialogReply(const test_hooks::SaveDialogSeen&)>;

SaveDialogAnswer& save_dialog_answer() {
  static SaveDialogAnswer answer;
  return answer;
}

struct FileKind {
  std::string name;
  std::string pattern;
};

std::optional<FileKind> kind_of(const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == file_name.size()) return std::nullopt;
  std::string extension = file_name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "docx") return FileKind{"Documento de Word (.docx)", "*.docx"};
  if (extension == "pdf") return FileKind{"Documento PDF (.pdf)", "*.pdf"};
  return FileKind{"Archivos ." + extension, "*." + extension};
}

std::string take_string(gchar* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

std::string default_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents != nullptr && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

// ---- the test seam: answers the dialog once it is on the screen ----

struct HookTurn {
  GtkDialog* dialog;
  bool replace_refused;
};

test_hooks::SaveDialogSeen describe(GtkDialog* dialog, bool replace_refused) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  test_hooks::SaveDialogSeen seen;
  seen.title = gtk_window_get_title(GTK_WINDOW(dialog)) != nullptr ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
  seen.suggested_name = take_string(gtk_file_chooser_get_current_name(chooser));
  seen.folder = take_string(gtk_file_chooser_get_current_folder(chooser));
  seen.confirms_replace = gtk_file_chooser_get_do_overwrite_confirmation(chooser) != FALSE;
  seen.replace_refused = replace_refused;
  if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser)) {
    seen.filter_name = gtk_file_filter_get_name(filter) != nullptr ? gtk_file_filter_get_name(filter) : "";
    // (sa(us)): the name, then each rule as (kind, text); kind 0 is a glob pattern.
    GVariant* rules = gtk_file_filter_to_gvariant(filter);
    GVariant* list = g_variant_get_child_value(rules, 1);
    for (gsize i = 0; i < g_variant_n_children(list); ++i) {
      guint32 kind = 0;
      const gchar* text = nullptr;
      g_variant_get_child(list, i, "(u&s)", &kind, &text);
      if (kind == 0) seen.filter_patterns.emplace_back(text);
    }
    g_variant_unref(list);
    g_variant_unref(rules);
  }
  return seen;
}

struct TypedPath {
  GtkDialog* dialog;
  std::string folder;
  int waits;
};

// The dialog changes folder in the background; "Guardar" is pressed once it shows the
// folder typed, as a person would see it, so its own check of the name is the real one.
gboolean press_save_once_there(gpointer data) {
  auto* typed = static_cast<TypedPath*>(data);
  const std::string shown = take_string(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(typed->dialog)));
  if (shown != typed->folder && ++typed->waits < 100) return G_SOURCE_CONTINUE;
  gtk_dialog_response(typed->dialog, GTK_RESPONSE_ACCEPT);
  g_object_unref(typed->dialog);
  delete typed;
  return G_SOURCE_REMOVE;
}

gboolean answer_turn(gpointer data) {
  std::unique_ptr<HookTurn> turn(static_cast<HookTurn*>(data));
  // Held until this turn is over, whatever the dialog does meanwhile.
  std::unique_ptr<GtkDialog, decltype(&g_object_unref)> held(turn->dialog, g_object_unref);
  const SaveDialogAnswer& answer = save_dialog_answer();
  if (!answer) return G_SOURCE_REMOVE;
  const test_hooks::SaveDialogReply reply = answer(describe(turn->dialog, turn->replace_refused));
  if (!reply.path) {
    gtk_dialog_response(turn->dialog, GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
  }
  g_object_set_data(G_OBJECT(turn->dialog), kReplaceAnswerKey, GINT_TO_POINTER(reply.replace ? 1 : 0));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(turn->dialog);
  auto* typed = new TypedPath{GTK_DIALOG(g_object_ref(turn->dialog)), take_string(g_path_get_dirname(reply.path->c_str())), 0};
  gtk_file_chooser_set_current_folder(chooser, typed->folder.c_str());
  gtk_file_chooser_set_current_name(chooser, take_string(g_path_get_basename(reply.path->c_str())).c_str());
  g_timeout_add(50, press_save_once_there, typed);
  return G_SOURCE_REMOVE;
}

void schedule_turn(GtkDialog* dialog, bool replace_refused) {
  // A moment after it appears, so the dialog has settled as a person would see it.
  g_timeout_add(100, answer_turn, new HookTurn{GTK_DIALOG(g_object_ref(dialog)), replace_refused});
}

GtkFileChooserConfirmation answer_replace(GtkFileChooser* chooser, gpointer) {
  if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chooser), kReplaceAnswerKey)) != 0) {
    return GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME;
  }
  schedule_turn(GTK_DIALOG(chooser), true);
  return GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

// ---- the dialog and the downloads ----

// The save dialog: the suggested name in the documents folder, a filter for its kind, and
// the dialog's own question before an existing file is replaced. Nothing when cancelled.
std::optional<std::string> ask_where_to_save(GtkWindow* parent, const std::string& suggested_name) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Guardar como", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancelar",
                                                  GTK_RESPONSE_CANCEL, "_Guardar", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, default_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  if (const auto kind = kind_of(suggested_name)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, kind->name.c_str());
    gtk_file_filter_add_pattern(filter, kind->pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_filter(chooser, filter);
  }
  if (save_dialog_answer()) {
    g_signal_connect(dialog, "confirm-overwrite", G_CALLBACK(answer_replace), nullptr);
    g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* shown, gpointer) {
                             schedule_turn(GTK_DIALOG(shown), false);
                           }),
                           nullptr);
  }
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(chooser)) {
      chosen = path;
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

struct PendingDownload {
  WebKitDownload* download;
  WebKitWebView* view;
  std::string suggested_name;
};

gboolean choose_destination(gpointer data) {
  std::unique_ptr<PendingDownload> pending(static_cast<PendingDownload*>(data));
  // The window may have gone since; the dialog then stands alone.
  auto* parent = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(pending->view), kSaveDownloadsKey));
  const auto path = ask_where_to_save(parent, pending->suggested_name);
  if (path) {
    // The dialog has already asked before replacing a file.
    webkit_download_set_allow_overwrite(pending->download, TRUE);
    gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
    webkit_download_set_destination(pending->download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(pending->download);
  }
  g_object_unref(pending->download);
  g_object_unref(pending->view);
  return G_SOURCE_REMOVE;
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Answered later: the download waits until a destination is set or it is cancelled.
  g_idle_add(choose_destination,
             new PendingDownload{WEBKIT_DOWNLOAD(g_object_ref(download)), WEBKIT_WEB_VIEW(g_object_ref(view)),
                                 suggested_name != nullptr ? suggested_name : ""});
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr || g_object_get_data(G_OBJECT(view), kSaveDownloadsKey) == nullptr) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
}

}  // namespace

namespace gtk {

void watch_downloads() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_signal_connect(webkit_web_context_get_default(), "download-started", G_CALLBACK(download_started), nullptr);
}

void save_downloads_with_dialog(WebKitWebView* view, GtkWindow* window) {
  g_object_set_data(G_OBJECT(view), kSaveDownloadsKey, window);
  // The window outlives no view of its own, but a dialog may still be on its way.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     g_object_set_data(G_OBJECT(data), kSaveDownloadsKey, nullptr);
                   }),
                   view);
}

}  // namespace gtk

namespace test_hooks {

void answer_save_dialogs(std::function<SaveDialogReply(const SaveDialogSeen& seen)> answer) {
  save_dialog_answer() = std::move(answer);
}

}  // namespace test_hooks

}  // namespace shell::platform
