// Apart from the other helpers: Xlib's macros (None, Bool, Status ...) must not meet the layer's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "DemoTestSupport.h"

namespace velk::test {

bool GrabXWindow(const std::string& display, const std::string& title, Picture* out, std::string* why) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return *why = "cannot open X display " + display, false;
  ::Window rootOut = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  ::Window found = 0;
  XWindowAttributes attr{};
  if (XQueryTree(d, DefaultRootWindow(d), &rootOut, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(d, children[i], &name) && name) {
        if (title == name && XGetWindowAttributes(d, children[i], &attr) && attr.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  bool ok = false;
  if (!found) {
    *why = "no viewable window \"" + title + "\" on " + display;
  } else if (XImage* img = XGetImage(d, found, 0, 0, static_cast<unsigned>(attr.width),
                                     static_cast<unsigned>(attr.height), AllPlanes, ZPixmap)) {
    out->width = attr.width;
    out->height = attr.height;
    out->rgb.assign(static_cast<size_t>(attr.width) * attr.height * 3, 0);
    for (int y = 0; y < attr.height; ++y)
      for (int x = 0; x < attr.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);  // 24-bit TrueColor: 0x00RRGGBB
        uint8_t* dst = &out->rgb[(static_cast<size_t>(y) * attr.width + x) * 3];
        dst[0] = static_cast<uint8_t>(p >> 16);
        dst[1] = static_cast<uint8_t>(p >> 8);
        dst[2] = static_cast<uint8_t>(p);
      }
    XDestroyImage(img);
    ok = true;
  } else {
    *why = "XGetImage failed";
  }
  XCloseDisplay(d);
  return ok;
}

}  // namespace velk::test
