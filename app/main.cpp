// velkaris: the terminal program on the simulated device.
//   velkaris [--root DIR] [ARG...]
// The program's globals are built before main and already read the device, so a root given on
// the command line is put into VELK_ROOT and the program starts afresh with it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CVelkarisApp.h"
#include "platform/platform.h"

namespace {

// Starts this program again with VELK_ROOT = dir and without the --root option.
int RestartWithRoot(const char* pszDir, int argc, char** argv, int nSkipFrom, int nSkipCount) {
  char szAbs[PATH_MAX];
  const char* pszRoot = realpath(pszDir, szAbs) ? szAbs : pszDir;
  if (setenv("VELK_ROOT", pszRoot, 1) != 0) {
    std::perror("velkaris: setenv VELK_ROOT");
    return 1;
  }
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (i < nSkipFrom || i >= nSkipFrom + nSkipCount) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv("/proc/self/exe", args.data());
  std::fprintf(stderr, "velkaris: cannot start again: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: velkaris [--root DIR] [ARG...]\n");
        return 2;
      }
      return RestartWithRoot(argv[i + 1], argc, argv, i, 2);
    }
    if (std::strncmp(argv[i], "--root=", 7) == 0) return RestartWithRoot(argv[i] + 7, argc, argv, i, 1);
  }

  // The device program gets its command line as one text; it reads none of it, so characters
  // outside ASCII are only marked.
  std::u16string wide;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) wide += u' ';
    for (const char* p = argv[i]; *p; ++p) wide += static_cast<unsigned char>(*p) < 0x80 ? char16_t(*p) : u'?';
  }
  // theApp lives in a static library: naming it here keeps it (and the globals built with it).
  if (AfxGetApp() != &theApp) return 1;
  return AfxWinMain(NULL, NULL, wide.data(), SW_SHOW);
}
