// An FTP LIST reply on arbitrary bytes: every entry has a name that is neither empty nor "." or
// "..", ends within the name field, and is a folder or a file; "*" and "*.*" keep every entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDevice.h"
#include "WinInetParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::UseTemporaryDevice();  // the year of a recent Unix line comes from the device clock
  const std::string listing(reinterpret_cast<const char*>(data), size);
  const auto all = platform::net::ParseListing(listing, "*");
  if (platform::net::ParseListing(listing, "*.*").size() != all.size()) std::abort();
  for (const WIN32_FIND_DATAW& d : all) {
    size_t n = 0;
    while (n < MAX_PATH && d.cFileName[n]) ++n;
    if (n == 0 || n == MAX_PATH) std::abort();
    if (d.cFileName[0] == u'.' && (n == 1 || (n == 2 && d.cFileName[1] == u'.'))) std::abort();
    if (d.dwFileAttributes != FILE_ATTRIBUTE_DIRECTORY && d.dwFileAttributes != FILE_ATTRIBUTE_NORMAL) std::abort();
  }
  return 0;
}
