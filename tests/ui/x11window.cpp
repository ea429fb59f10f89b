/*
 * Finds another process's window through Xlib and asks it to close, or reads a window's text
 * property. Both public functions open their own connection to the display, closed on every return
 * path by the unique_ptr, and install an error handler that is process-wide and stays set after
 * they return. CloseWindowOfProcess polls FindWindow, which filters the root's children by map
 * state, then by ProcessOf and TakesDeleteWindow, until one matches or time runs out.
 */
#include "x11window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace tovanel::ui::test {

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// A window may go away between listing and asking about it; Xlib's default handler would
// end this process for that.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Yields -1 when the property is absent or isn't a single 32-bit cardinal, so such a window
// matches no real pid.
long ProcessOf(Display* display, Window window, Atom net_wm_pid) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &remaining, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit properties over as longs.
    if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return pid;
}

bool TakesDeleteWindow(Display* display, Window window, Atom delete_window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
  const bool takes = std::find(protocols, protocols + count, delete_window) != protocols + count;
  XFree(protocols);
  return takes;
}

// Looks only at direct children of the root, where top-level windows sit when no window manager
// reparents them. XQueryTree lists them bottom to top, so the lowest match in the stack wins; 0
// means none.
Window FindWindow(Display* display, long pid, Atom net_wm_pid, Atom delete_window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && ProcessOf(display, children[i], net_wm_pid) == pid &&
        TakesDeleteWindow(display, children[i], delete_window))
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool CloseWindowOfProcess(std::int64_t pid, int timeout_ms) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return false;
  XSetErrorHandler(IgnoreError);
  const Atom net_wm_pid = XInternAtom(display.get(), "_NET_WM_PID", False);
  const Atom protocols = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Window window = 0;
  // The search comes before the deadline check, so even a timeout of 0 gets one full try.
  while ((window = FindWindow(display.get(), static_cast<long>(pid), net_wm_pid, delete_window)) ==
         0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XFlush(display.get());
  // True means the request was sent, not that the window has closed.
  return true;
}

std::optional<std::string> TextProperty(std::uint64_t window, const char* name) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return std::nullopt;
  XSetErrorHandler(IgnoreError);
  const Atom property = XInternAtom(display.get(), name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 bytes are read.
  if (XGetWindowProperty(display.get(), static_cast<Window>(window), property, 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &remaining, &data) != Success ||
      data == nullptr)
    return std::nullopt;
  std::optional<std::string> text;
  // For format 8 the count is in bytes, so embedded NULs survive and an empty property gives an
  // empty string, not nullopt.
  if (type != None && format == 8) text.emplace(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return text;
}

}  // namespace tovanel::ui::test
