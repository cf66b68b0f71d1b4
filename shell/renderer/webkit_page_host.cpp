/*
 * Loads pages in offscreen WebKit windows and lets worker threads drive them. WebKitPageHost's
 * methods queue closures on the GTK main thread, where the windows live in a map keyed by label;
 * opening, evaluating and capturing then block the caller on a one-shot channel until an answer or
 * a timeout, while showing and destroying return at once. The end of loading travels separately,
 * through the LoadSignalSender given to open_page. start_renderer joins the parts: the filtering
 * proxy first, then the host that sends its traffic through it, then the HTTP service that renders
 * with that host.
 */
#include "renderer/webkit_page_host.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "platform/web_view_rendering.h"
#include "renderer/address_filter_proxy.h"
#include "renderer/address_rules.h"
#include "renderer/render_page.h"
#include "renderer/render_service.h"

namespace shell::renderer {
namespace {

using TextSender = OneShotSender<Outcome<std::string>>;

// One hidden page window; lives on the main thread only.
class PageWindow {
 public:
  PageWindow(const std::string& url, const std::string& proxy_url, ProxyCredential credential,
             NavigationCheck navigation, LoadSignalSender loaded)
      : navigation_(std::move(navigation)), loaded_(std::move(loaded)), credential_(std::move(credential)) {
    // Ephemeral data lives in memory only, and each window makes its own, so cookies and cache are
    // not shared between pages.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    // An empty, null-terminated list of hosts to exempt: no address is configured to bypass the
    // proxy.
    const char* no_exceptions[] = {nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(proxy_url.c_str(), no_exceptions);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    g_signal_connect(context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download) {
                       webkit_download_cancel(download);
                     }),
                     nullptr);

    shell::platform::prepare_web_processes();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    shell::platform::apply_web_view_rendering(settings);

    // These handlers receive `this` as their data, which ties them to the window's lifetime; the
    // destructor disconnects them by that same pointer. Handlers that need no member get nullptr
    // instead.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request) {
                       webkit_permission_request_deny(request);
                       return TRUE;
                     }),
                     nullptr);
    // Alerts, confirms and prompts are dismissed; file pickers never open.
    g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*) { return TRUE; }),
                     nullptr);
    g_signal_connect(view_, "run-file-chooser",
                     G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest*) { return TRUE; }), nullptr);
    // The filtering proxy's credential when it asks for it (the proxy's address must not
    // carry it: the network layer then sends its retries to the proxy's own address); no
    // sign-in box for a page.
    g_signal_connect(view_, "authenticate", G_CALLBACK(on_authenticate), this);

    window_ = gtk_offscreen_window_new();
    gtk_window_set_title(GTK_WINDOW(window_), std::string(kPageTitle).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), kPageWidth, kPageHeight);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(view_), kPageWidth, kPageHeight);
    gtk_widget_set_can_focus(GTK_WIDGET(view_), FALSE);
    // The container takes over the new view's floating reference, so view_ is a borrowed pointer
    // and destroying the window releases it.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Loading starts last, once the handlers are connected, so the first navigation already passes
    // through on_decide_policy.
    webkit_web_view_load_uri(view_, url.c_str());
  }
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;
  ~PageWindow() {
    // Disconnecting comes first because stopping a load can itself emit load signals, which would
    // reach a window being torn down. A pending script or snapshot can also keep the view alive
    // after the window is gone, and its signals must not find a stale `this`.
    g_signal_handlers_disconnect_by_data(view_, this);
    webkit_web_view_stop_loading(view_);
    gtk_widget_destroy(window_);
    g_object_unref(context_);
  }

  void show() { gtk_widget_show_all(window_); }
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    auto* me = static_cast<PageWindow*>(self);
    // Returning TRUE marks the decision as handled; otherwise WebKit would apply its own default
    // policy.
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && me->navigation_(uri)) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // Anything the view cannot show would become a download.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      default:  // pop-ups and new windows
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
  }

  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
    auto* me = static_cast<PageWindow*>(self);
    // The credential is offered once, and only to the proxy. A retry means that it was refused, so
    // sending it again could repeat without end; a challenge from a site itself is cancelled.
    if (webkit_authentication_request_is_for_proxy(request) && !webkit_authentication_request_is_retry(request)) {
      WebKitCredential* credential = webkit_credential_new(me->credential_.user.c_str(), me->credential_.password.c_str(),
                                                           WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
      webkit_authentication_request_authenticate(request, credential);
      webkit_credential_free(credential);
    } else {
      webkit_authentication_request_cancel(request);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // WebKit reports FINISHED after a failed load as well, so the signal sent below says that
    // loading ended, not that it succeeded.
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* me = static_cast<PageWindow*>(self);
    if (me->loaded_) {
      me->loaded_->send(true);  // the first one counts; later ones are dropped
    }
  }

  NavigationCheck navigation_;
  std::optional<LoadSignalSender> loaded_;
  ProxyCredential credential_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
};

// There is no lock: the map is touched only inside closures run by post_to_main_thread, and new
// code must keep to that. Erasing an entry destroys its window.
std::map<std::string, std::unique_ptr<PageWindow>>& page_windows() {
  static std::map<std::string, std::unique_ptr<PageWindow>> windows;
  return windows;
}

PageWindow* find_page(const std::string& label) {
  auto found = page_windows().find(label);
  return found == page_windows().end() ? nullptr : found->second.get();
}

std::string missing_window(const std::string& label) {
  return std::string(kNoWebViewPrefix) + "la ventana " + label + " no existe";
}

// Carries the sender through WebKit's C callback pointer. It is allocated when the operation
// starts and freed by the callback that takes it into a unique_ptr; the shared sender stays valid
// even if the waiting caller has given up.
struct PendingText {
  std::shared_ptr<TextSender> sender;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingText> pending(static_cast<PendingText*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    pending->sender->send(Failure{std::string(kScriptErrorPrefix) + (error ? error->message : "sin detalle")});
    g_clear_error(&error);
    return;
  }
  // Scripts must produce a string: one that evaluates to 5 gets the kScriptNotText failure, while
  // an empty string is a valid answer.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    pending->sender->send(std::string(text != nullptr ? text : ""));
    g_free(text);
  } else {
    pending->sender->send(Failure{std::string(kScriptNotText)});
  }
  g_object_unref(value);
}

// Cairo delivers the PNG in pieces and calls this for each, so the bytes are appended; the length
// is explicit because the data can hold zero bytes.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void on_snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingText> pending(static_cast<PendingText*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == nullptr) {
    pending->sender->send(Failure{std::string(kCaptureFailedPrefix) + (error ? error->message : "sin detalle")});
    g_clear_error(&error);
    return;
  }
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_png, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    pending->sender->send(Failure{std::string(kCaptureNoDataPrefix) + cairo_status_to_string(status)});
  } else if (png.empty()) {
    pending->sender->send(Failure{std::string(kCaptureEmpty)});
  } else {
    pending->sender->send(std::move(png));
  }
}

// Starts `start` on the page's view on the main thread and waits for its answer.
template <class Start>
Outcome<std::string> ask_page_view(const std::string& label, std::chrono::steady_clock::duration timeout,
                                   std::string_view timed_out, Start start) {
  // std::function needs a copyable closure, so the sender sits in a shared_ptr that the copies
  // share. The same pointer then passes to PendingText, since the WebKit callback runs after the
  // closure has returned.
  auto [sender, receiver] = make_one_shot<Outcome<std::string>>();
  auto answer = std::make_shared<TextSender>(std::move(sender));
  post_to_main_thread([label, answer, start] {
    PageWindow* page = find_page(label);
    if (page == nullptr) {
      answer->send(Failure{missing_window(label)});
      return;
    }
    start(page->view(), new PendingText{answer});
  });
  // Blocks the calling thread, so it must not be the main one: the queued closure could not run
  // there and the wait would last until the timeout. Giving up does not cancel the closure or the
  // WebKit operation.
  auto result = receiver.wait_for(timeout);
  if (!result) return Failure{std::string(timed_out)};
  return *result;
}

}  // namespace

void post_to_main_thread(std::function<void()> work) {
  // The closure is boxed on the heap to fit GLib's pointer argument. G_SOURCE_REMOVE makes it run
  // once, and the destroy callback then frees it.
  auto* boxed = new std::function<void()>(std::move(work));
  // Always queued: invoking would run it right here on a worker whenever the main loop
  // is not iterating at that moment, and WebKit objects abort off the main thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// An empty navigation check falls back to is_public_http_url, so navigation_ can be called without
// a test for emptiness.
WebKitPageHost::WebKitPageHost(std::string proxy_url, ProxyCredential credential, NavigationCheck navigation,
                               std::chrono::steady_clock::duration bridge_timeout)
    : proxy_url_(std::move(proxy_url)),
      credential_(std::move(credential)),
      navigation_(navigation ? std::move(navigation)
                             : NavigationCheck([](const std::string& uri) { return is_public_http_url(uri); })),
      bridge_timeout_(bridge_timeout) {}

Outcome<bool> WebKitPageHost::open_page(const std::string& label, const std::string& url, LoadSignalSender loaded) {
  auto [sender, receiver] = make_one_shot<Outcome<bool>>();
  auto answer = std::make_shared<OneShotSender<Outcome<bool>>>(std::move(sender));
  auto signal = std::make_shared<LoadSignalSender>(std::move(loaded));
  post_to_main_thread([label, url, proxy = proxy_url_, credential = credential_, navigation = navigation_, answer, signal] {
    // A label in use is refused, since assigning to its map entry would destroy the window already
    // there.
    if (find_page(label) != nullptr) {
      answer->send(Failure{"la ventana " + label + " ya existe"});
      return;
    }
    page_windows()[label] = std::make_unique<PageWindow>(url, proxy, credential, navigation, std::move(*signal));
    // true means that the window exists and its load has begun; the end of the load arrives
    // through `signal`.
    answer->send(true);
  });
  // Waits for the longer of the two limits, so a short bridge timeout does not cut window creation
  // short. After a timeout the closure stays queued and can still create the window under this
  // label.
  auto created = receiver.wait_for(std::max<std::chrono::steady_clock::duration>(bridge_timeout_, kWindowOpenTimeout));
  if (!created) return Failure{"el hilo principal no respondió"};
  return *created;
}

void WebKitPageHost::show_page(const std::string& label) {
  post_to_main_thread([label] {
    if (PageWindow* page = find_page(label)) page->show();
  });
}

Outcome<std::string> WebKitPageHost::eval_in_page(const std::string& label, const std::string& script) {
  return ask_page_view(label, bridge_timeout_, kScriptTimedOut, [script](WebKitWebView* view, PendingText* pending) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, on_script_done, pending);
  });
}

Outcome<std::string> WebKitPageHost::capture_page(const std::string& label) {
  return ask_page_view(label, bridge_timeout_, kCaptureTimedOut, [](WebKitWebView* view, PendingText* pending) {
    // Captures the visible region, the view's kPageWidth by kPageHeight area, and not the full
    // length of a scrolling page.
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot_done, pending);
  });
}

void WebKitPageHost::destroy_page(const std::string& label) {
  // Returns before the window is gone; a label that is not in the map is ignored.
  post_to_main_thread([label] { page_windows().erase(label); });
}

Outcome<RendererInfo> start_renderer() {
  // The proxy starts first because the host is built from its url and credential.
  auto proxy = AddressFilterProxy::start();
  if (!proxy.ok()) return Failure{std::string(kStartFailurePrefix) + proxy.error()};
  // Both live as long as the process: the service has no stop operation.
  static AddressFilterProxy* const filter = proxy.value().release();
  // Static, so the render hook below can use it without a capture and request threads can rely on
  // it until the process ends.
  static WebKitPageHost host(filter->url(), filter->credential());
  auto service = RenderService::start(
      {app_ready, [](const RenderRequest& request) { return render_page(request, host); }});
  // Passed on without a prefix, since start() already puts one on its failures; the proxy's error
  // above needs it added.
  if (!service.ok()) return Failure{service.error()};
  // Copied while the unique_ptr still owns the service; after release() nothing here points to it
  // and its accept thread keeps running.
  RendererInfo info = service.value()->info();
  (void)service.value().release();
  return info;
}

}  // namespace shell::renderer
