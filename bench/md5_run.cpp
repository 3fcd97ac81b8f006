// The update's file digest as a whole small process, so that the benchmark times it as it times
// md5sum: start-up, the work and exit.
//   bench_md5_run ROOT PATH   prints the digest of the device file PATH below the device root ROOT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CMD5.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROOT PATH\n", argv[0]);
    return 2;
  }
  ::setenv("VELK_ROOT", argv[1], 1);
  CMD5 md5;
  try {
    CString digest = md5.DigestFile(CString(argv[2]));
    std::string text;
    for (int i = 0; i < digest.GetLength(); i++) text.push_back(static_cast<char>(digest[i]));
    std::printf("%s\n", text.c_str());
    return 0;
  } catch (CFileException* e) {
    e->Delete();
    return 1;
  }
}
