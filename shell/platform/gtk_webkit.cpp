#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "platform/gtk_internal.h"
#include "platform/web_view_rendering.h"

namespace shell::platform {
namespace {

std::thread::id main_thread_id;

// The script world that holds the bridge's native end; page scripts never run in it.
constexpr const char* kBridgeWorld = "quillory-bridge";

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
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             +[](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own, the response takes its type from them: fetch() and
  // WebAssembly streaming compilation read the header.
  if (!answer.content_type.empty()) soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

class ScriptReply final : public Reply, public std::enable_shared_from_this<ScriptReply> {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    // A handler that never answered still settles the page's promise. WebKit objects are
    // only touched on the main thread, wherever the last reference went.
    const bool unanswered = !answered_.exchange(true);
    on_main([reply = reply_, context = context_, unanswered] {
      if (unanswered) webkit_script_message_reply_return_error_message(reply, "no reply");
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void resolve(std::string json) override {
    if (answered_.exchange(true)) return;
    on_main([self = shared_from_this(), json = std::move(json)] {
      JSCValue* value = jsc_value_new_string(self->context_, json.c_str());
      webkit_script_message_reply_return_value(self->reply_, value);
      g_object_unref(value);
    });
  }
  void reject(std::string message) override {
    if (answered_.exchange(true)) return;
    on_main([self = shared_from_this(), message = std::move(message)] {
      webkit_script_message_reply_return_error_message(self->reply_, message.c_str());
    });
  }

 private:
  static void on_main(std::function<void()> work) {
    if (on_main_thread()) {
      work();
    } else {
      post_to_main(std::move(work));
    }
  }
  std::atomic<bool> answered_{false};
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

std::string bridge_world_script(const std::string& handler_name) {
  return R"JS((() => {
  const handler = window.webkit.messageHandlers[)JS" + std::string("'") + handler_name + R"JS('];
  document.addEventListener('quillory-bridge:call', (event) => {
    let call;
    try { call = JSON.parse(String(event.detail)); } catch { return; }
    if (typeof call !== 'object' || call === null) return;
    const answer = (ok, value) => document.dispatchEvent(new CustomEvent('quillory-bridge:answer',
      { detail: JSON.stringify({ id: call.id, ok, value }) }));
    handler.postMessage(JSON.stringify({ cmd: call.cmd, args: call.args }))
      .then((value) => answer(true, String(value)),
            (error) => answer(false, String((error && error.message) || error)));
  });
})();)JS";
}

std::string bridge_page_script(const std::string& object_name) {
  return R"JS((() => {
  let next = 0;
  const pending = new Map();
  document.addEventListener('quillory-bridge:answer', (event) => {
    let answer;
    try { answer = JSON.parse(String(event.detail)); } catch { return; }
    const waiter = pending.get(answer.id);
    if (!waiter) return;
    pending.delete(answer.id);
    if (answer.ok) waiter.resolve(answer.value); else waiter.reject(new Error(answer.value));
  });
  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent('quillory-bridge:call', { detail: JSON.stringify({ id, cmd, args }) }));
  });
  // Functions the native side may call later (events): registered here, named by number.
  let nextCallback = 0;
  const callbacks = new Map();
  document.addEventListener('quillory-bridge:callback', (event) => {
    let message;
    try { message = JSON.parse(String(event.detail)); } catch { return; }
    const entry = callbacks.get(message && message.callback);
    if (!entry) return;
    if (entry.once) callbacks.delete(message.callback);
    entry.fn(message.payload);
  });
  const transformCallback = (fn, once = false) => {
    const id = ++nextCallback;
    callbacks.set(id, { fn, once });
    return id;
  };
  const unregisterCallback = (id) => callbacks.delete(id);
  Object.defineProperty(window, ')JS" + object_name + R"JS(', {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback }),
  });
})();)JS";
}

class GtkWebWindow final : public WebWindow {
 public:
  explicit GtkWebWindow(const WindowOptions& options)
      : label_(options.label), flags_{options.maximizable, options.minimizable, options.always_on_top} {
    prepare_web_processes();
    content_ = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_, "is-ephemeral",
                                         options.incognito ? TRUE : FALSE, nullptr));
    apply_web_view_rendering(webkit_web_view_get_settings(view_));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebWindow::decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       auto* me = static_cast<GtkWebWindow*>(self);
                       if (event == WEBKIT_LOAD_COMMITTED && me->new_document_) me->new_document_();
                     }),
                     this);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable ? TRUE : FALSE);
    if (options.min_width > 0 || options.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = options.min_width;
      hints.min_height = options.min_height;
      gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk::apply_window_options(GTK_WINDOW(window_), view_, options);
    // A column: the menu bar, when the page sets one, above the view.
    column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(column_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column_);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* me = static_cast<GtkWebWindow*>(self);
                       me->window_ = nullptr;
                       me->menu_bar_ = nullptr;
                       if (me->closed_) me->closed_();
                     }),
                     this);
    if (options.visible) gtk_widget_show_all(window_);
    if (options.visible && options.focus) gtk_window_present(GTK_WINDOW(window_));
  }
  ~GtkWebWindow() override {
    for (auto& [name, listener] : handlers_) {
      unregister(name, listener->world);
      g_signal_handlers_disconnect_by_data(content_, listener.get());
    }
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(view_, this);
      if (devtools_watched_) g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(view_), this);
      closed_ = nullptr;
      gtk_widget_destroy(window_);
    }
    g_object_unref(content_);
  }

  const std::string& label() const override { return label_; }

  void add_start_script(const std::string& source) override { add_script(source, nullptr); }

  void on_message(const std::string& name, MessageHandler handler) override {
    listen(name, nullptr, [handler = std::move(handler)](std::string text, std::string, std::shared_ptr<Reply> reply) {
      handler(std::move(text), std::move(reply));
    });
  }

  void expose_bridge(const std::string& object_name, BridgeHandler handler) override {
    const std::string handler_name = object_name + "Bridge";
    listen(handler_name, kBridgeWorld, std::move(handler));
    add_script(bridge_world_script(handler_name), kBridgeWorld);
    add_script(bridge_page_script(object_name), nullptr);
  }

  void set_navigation_policy(NavigationPolicy policy) override { policy_ = std::move(policy); }

  void on_closed(std::function<void()> handler) override { closed_ = std::move(handler); }

  void on_new_document(std::function<void()> handler) override { new_document_ = std::move(handler); }

  void load(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }

  std::string uri() const override {
    const char* current = webkit_web_view_get_uri(view_);
    return current != nullptr ? current : "";
  }

  void close() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
  }

  WindowState state() const override {
    if (window_ == nullptr) return {};
    return gtk::window_state(GTK_WINDOW(window_), view_, flags_);
  }

  std::optional<MonitorInfo> current_monitor() const override {
    if (window_ == nullptr) return std::nullopt;
    return gtk::monitor_of(GTK_WINDOW(window_));
  }

  void toggle_maximize() override {
    if (window_ == nullptr || !state().maximizable) return;
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
  }

  void toggle_devtools() override {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (devtools_open_) {
      webkit_web_inspector_close(inspector);
    } else {
      if (!devtools_watched_) {
        devtools_watched_ = true;
        g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer self) {
                           static_cast<GtkWebWindow*>(self)->devtools_open_ = false;
                         }),
                         this);
      }
      webkit_web_inspector_show(inspector);
      devtools_open_ = true;
    }
  }

  void send_to_bridge(const std::string& json) override {
    // The text travels as an argument, never as script source.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "message", "s", json.c_str());
    webkit_web_view_call_async_javascript_function(
        view_, "document.dispatchEvent(new CustomEvent('quillory-bridge:callback', { detail: message }));", -1,
        g_variant_dict_end(&arguments), kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
  }

  void save_downloads_with_dialog() override {
    if (window_ != nullptr) gtk::save_downloads_with_dialog(view_, GTK_WINDOW(window_));
  }

  void set_menu_bar(std::vector<MenuEntry> menus) override {
    if (window_ == nullptr) return;
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
    menu_bar_ = nullptr;
    if (menus.empty()) return;
    if (shortcuts_ == nullptr) {
      shortcuts_ = gtk_accel_group_new();
      gtk_window_add_accel_group(GTK_WINDOW(window_), shortcuts_);
      g_object_unref(shortcuts_);  // the window holds it
    }
    menu_bar_ = gtk::build_menu_bar(menus, shortcuts_);
    gtk_box_pack_start(GTK_BOX(column_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
  }

  void popup_menu(std::vector<MenuEntry> entries, std::optional<Point> at) override {
    if (window_ != nullptr) gtk::popup_menu(GTK_WIDGET(view_), entries, at);
  }

  void execute_editing_command(const std::string& command) override {
    webkit_web_view_execute_editing_command(view_, command.c_str());
  }

 private:
  struct Listener {
    BridgeHandler fn;
    const char* world;
    WebKitWebView* view;
  };

  void unregister(const std::string& name, const char* world) {
    if (world != nullptr) {
      webkit_user_content_manager_unregister_script_message_handler_in_world(content_, name.c_str(), world);
    } else {
      webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
    }
  }

  void add_script(const std::string& source, const char* world) {
    WebKitUserScript* script =
        world != nullptr
            ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  void listen(const std::string& name, const char* world, BridgeHandler handler) {
    auto& slot = handlers_[name];
    if (slot) unregister(name, slot->world);
    if (slot) g_signal_handlers_disconnect_by_data(content_, slot.get());
    slot = std::make_unique<Listener>(Listener{std::move(handler), world, view_});
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(content_, signal.c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                       auto* listener = static_cast<Listener*>(data);
                       char* text = jsc_value_to_string(value);
                       const char* page = webkit_web_view_get_uri(listener->view);
                       auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
                       listener->fn(text != nullptr ? text : "", page != nullptr ? page : "", answer);
                       g_free(text);
                       return TRUE;
                     }),
                     slot.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, name.c_str(), world);
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self) {
    auto* me = static_cast<GtkWebWindow*>(self);
    if (!me->policy_) return FALSE;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* target = webkit_uri_request_get_uri(request);
    NavigationRequest asked{target != nullptr ? target : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                            webkit_navigation_action_is_user_gesture(action) != FALSE};
    const NavigationVerdict verdict = me->policy_(asked);
    // New windows are never made; the policy has seen the address and may hand it on.
    if (asked.new_window || verdict == NavigationVerdict::refuse) {
      webkit_policy_decision_ignore(decision);
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }

  std::string label_;
  gtk::RequestedFlags flags_;
  bool devtools_open_ = false;
  bool devtools_watched_ = false;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* column_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* shortcuts_ = nullptr;
  std::function<void()> closed_;
  std::function<void()> new_document_;
  NavigationPolicy policy_;
  std::map<std::string, std::unique_ptr<Listener>> handlers_;
};

}  // namespace

bool init(std::string* error) {
  main_thread_id = std::this_thread::get_id();
  start_rendering_probe();
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error != nullptr) *error = "no graphical display available (is DISPLAY or WAYLAND_DISPLAY set?)";
    return false;
  }
  gtk::watch_downloads();
  return true;
}

std::string web_view_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

void run() { gtk_main(); }
void quit() { gtk_main_quit(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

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
