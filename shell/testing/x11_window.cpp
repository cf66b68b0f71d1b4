// Test helper for the shell's process tests: finds a top-level window by its title on the
// X display and prints its size, or asks it to close as a window manager would.
// Usage: x11_window size|close <title> [timeout seconds]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Other windows (menus, drag images) may vanish while the tree is walked; the default
// handler would end the program on their BadWindow errors.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

Window find_by_title(Display* display, Window root, const std::string& title) {
  Window parent_unused;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent_unused, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
    if (found == 0) found = find_by_title(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s size|close <title> [timeout seconds]\n", argv[0]);
    return 2;
  }
  const std::string action = argv[1];
  const std::string title = argv[2];
  const int timeout = argc > 3 ? std::atoi(argv[3]) : 20;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_window: no display\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_errors);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  Window window = 0;
  while ((window = find_by_title(display, DefaultRootWindow(display), title)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "x11_window: no window titled %s\n", title.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (action == "size") {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(display, window, &hints, &supplied);
    std::printf("%d %d min %d %d\n", attributes.width, attributes.height,
                (hints.flags & PMinSize) != 0 ? hints.min_width : 0, (hints.flags & PMinSize) != 0 ? hints.min_height : 0);
  } else if (action == "close") {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  } else {
    std::fprintf(stderr, "x11_window: unknown action %s\n", action.c_str());
    return 2;
  }
  XCloseDisplay(display);
  return 0;
}
