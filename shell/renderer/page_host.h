#pragma once
// What rendering needs from the web views: hidden page windows that are opened, shown to
// their renderer, asked to run scripts and capture themselves, and destroyed. The real
// host drives WebKitGTK on the main thread; tests drive a scripted one.
#include <chrono>
#include <string>

#include "renderer/one_shot.h"
#include "renderer/outcome.h"

namespace shell::renderer {

// Fires once, on the first finished load of the page window.
using LoadSignalSender = OneShotSender<bool>;

class PageHost {
 public:
  virtual ~PageHost() = default;

  // Creates the hidden window labelled `label`, starts loading `url` and keeps `loaded`
  // to fire on the first finished load. Failure: the framework's error text.
  virtual Outcome<bool> open_page(const std::string& label, const std::string& url, LoadSignalSender loaded) = 0;
  // Lets the page lay out and run its timers; not awaited, failures ignored.
  virtual void show_page(const std::string& label) = 0;
  // The script's string value, or one of the bridge's error texts.
  virtual Outcome<std::string> eval_in_page(const std::string& label, const std::string& script) = 0;
  // PNG bytes of the visible page, or one of the bridge's error texts.
  virtual Outcome<std::string> capture_page(const std::string& label) = 0;
  // Destroys the window at once; a window that is already gone is ignored.
  virtual void destroy_page(const std::string& label) = 0;

  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  virtual void sleep_for(std::chrono::steady_clock::duration pause);
};

}  // namespace shell::renderer
