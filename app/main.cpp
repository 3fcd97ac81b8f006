// velkaris: the terminal program on the simulated device.
//   velkaris [--root DIR] [ARG...]
// The layer itself takes --root (else VELK_ROOT): the program's globals are built before main and
// already read the device.
#include <cstdio>
#include <cstring>
#include <string>

#include "CVelkarisApp.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::u16string wide;
  bool first = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: velkaris [--root DIR] [ARG...]\n");
        return 2;
      }
      ++i;
      continue;
    }
    if (std::strncmp(argv[i], "--root=", 7) == 0) continue;
    // The device program gets its command line as one text; it reads none of it, so characters
    // outside ASCII are only marked.
    if (!first) wide += u' ';
    first = false;
    for (const char* p = argv[i]; *p; ++p) wide += static_cast<unsigned char>(*p) < 0x80 ? char16_t(*p) : u'?';
  }
  // theApp lives in a static library: naming it here keeps it (and the globals built with it).
  if (AfxGetApp() != &theApp) return 1;
  return AfxWinMain(NULL, NULL, wide.data(), SW_SHOW);
}
