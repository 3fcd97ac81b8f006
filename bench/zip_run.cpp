// The project's extraction and zipping as a whole process, so that the benchmark times it exactly
// as it times unzip and zip: start-up, the work and exit.
//   bench_zip_run x ROOT ARCHIVE FOLDER   extracts the archive into the folder
//   bench_zip_run z ROOT FOLDER ARCHIVE   zips the folder into a new archive
// ARCHIVE and FOLDER are device paths below the device root ROOT.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CZipper.h"
#include "ExtractZip.h"

namespace {

std::u16string Widen(const char* s) {
  std::u16string w;
  for (; *s; ++s) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "x") != 0 && std::strcmp(argv[1], "z") != 0)) {
    std::fprintf(stderr, "usage: %s x|z ROOT FROM TO\n", argv[0]);
    return 2;
  }
  ::setenv("VELK_ROOT", argv[2], 1);
  if (argv[1][0] == 'x') return ExtractZip(argv[3], argv[4]) ? 0 : 1;
  return CZipper::ZipFolder(Widen(argv[3]).c_str(), Widen(argv[4]).c_str(), 0) ? 0 : 1;
}
