#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>

#include "platform/platform.h"

namespace shell::platform {
namespace {

struct SchemeEntry {
  AssetHandler handler;
};
std::map<std::string, SchemeEntry>& schemes() {
  static std::map<std::string, SchemeEntry> table;
  return table;
}

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<SchemeEntry*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse answer = entry->handler(path != nullptr ? path : "/");
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

class ScriptReply final : public Reply {
 public:
  explicit ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    if (reply_ != nullptr) {
      // A handler that never answered still settles the page's promise.
      webkit_script_message_reply_return_error_message(reply_, "no reply");
      webkit_script_message_reply_unref(reply_);
    }
    g_object_unref(context_);
  }
  void resolve(std::string json) override {
    if (reply_ == nullptr) return;
    JSCValue* value = jsc_value_new_string(context_, json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    release();
  }
  void reject(std::string message) override {
    if (reply_ == nullptr) return;
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    release();
  }

 private:
  void release() {
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

class GtkWebWindow final : public WebWindow {
 public:
  explicit GtkWebWindow(const WindowOptions& options) {
    content_ = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* me = static_cast<GtkWebWindow*>(self);
                       me->window_ = nullptr;
                       if (me->closed_) me->closed_();
                     }),
                     this);
    if (options.visible) gtk_widget_show_all(window_);
  }
  ~GtkWebWindow() override {
    for (auto& [name, handler] : handlers_) {
      webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
      g_signal_handlers_disconnect_by_data(content_, handler.get());
    }
    if (window_ != nullptr) {
      closed_ = nullptr;
      gtk_widget_destroy(window_);
    }
    g_object_unref(content_);
  }

  void add_start_script(const std::string& source) override {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  void on_message(const std::string& name, MessageHandler handler) override {
    auto& slot = handlers_[name];
    slot = std::make_unique<MessageHandler>(std::move(handler));
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(content_, signal.c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                       auto* fn = static_cast<MessageHandler*>(data);
                       char* text = jsc_value_to_string(value);
                       auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
                       (*fn)(text != nullptr ? text : "", answer);
                       g_free(text);
                       return TRUE;
                     }),
                     slot.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, name.c_str(), nullptr);
  }

  void on_closed(std::function<void()> handler) override { closed_ = std::move(handler); }

  void load(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }

  void close() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

 private:
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::function<void()> closed_;
  std::map<std::string, std::unique_ptr<MessageHandler>> handlers_;
};

}  // namespace

bool init(std::string* error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error != nullptr) *error = "no graphical display available (is DISPLAY or WAYLAND_DISPLAY set?)";
    return false;
  }
  return true;
}

void run() { gtk_main(); }
void quit() { gtk_main_quit(); }

void post_to_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void register_scheme(const std::string& scheme, AssetHandler handler) {
  auto& entry = schemes()[scheme];
  entry.handler = std::move(handler);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_scheme_request, &entry, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::unique_ptr<WebWindow> WebWindow::create(const WindowOptions& options) {
  return std::make_unique<GtkWebWindow>(options);
}

}  // namespace shell::platform
