// Another process of the device for the share-mode tests. Runs its commands in order and prints
// one line for each: "ok", or "error <last error>".
//   open <path> <access> <share>   CreateFileW, OPEN_EXISTING; access and share are letters of
//                                  "rwd" (read, write, delete) or "-" for none; the handle stays
//   fopen <path> <mode>            _wfopen; the stream stays
//   delete <path> | move <from> <to>
//   count <path> <n>               n times: an exclusive open of a 4-byte little-endian counter
//                                  (retried while refused), one added, closed
//   gate                           takes the device-wide lock of opens and keeps it
//   hold                           prints "holding", then waits for the end of standard input
// Exit 0 when every command ran, 2 for bad usage, 3 when counting took over 60 s.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FilesShare.h"
#include "platform/files.h"
#include "platform/handles.h"

namespace {

std::u16string Wide(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

DWORD Bits(const char* letters, DWORD r, DWORD w, DWORD d) {
  DWORD bits = 0;
  if (std::strchr(letters, 'r')) bits |= r;
  if (std::strchr(letters, 'w')) bits |= w;
  if (std::strchr(letters, 'd')) bits |= d;
  return bits;
}

void Report(bool ok) {
  if (ok)
    std::printf("ok\n");
  else
    std::printf("error %u\n", static_cast<unsigned>(GetLastError()));
  std::fflush(stdout);
}

bool AddOne(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return false;
  unsigned char b[4] = {};
  DWORD n = 0;
  ReadFile(h, b, 4, &n, NULL);
  uint32_t v = (b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24) + 1;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  SetFilePointer(h, 0, NULL, FILE_BEGIN);
  WriteFile(h, b, 4, &n, NULL);
  CloseHandle(h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string cmd = argv[i];
    auto arg = [&](int k) { return i + k < argc ? argv[i + k] : nullptr; };
    if (cmd == "open" && arg(3)) {
      DWORD access = Bits(arg(2), GENERIC_READ, GENERIC_WRITE, DELETE);
      DWORD share = Bits(arg(3), FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE);
      Report(CreateFileW(Wide(arg(1)).c_str(), access, share, NULL, OPEN_EXISTING, 0, NULL) != INVALID_HANDLE_VALUE);
      i += 3;
    } else if (cmd == "fopen" && arg(2)) {
      Report(_wfopen(Wide(arg(1)).c_str(), Wide(arg(2)).c_str()) != nullptr);
      i += 2;
    } else if (cmd == "delete" && arg(1)) {
      Report(DeleteFileW(Wide(arg(1)).c_str()));
      i += 1;
    } else if (cmd == "move" && arg(2)) {
      Report(MoveFileW(Wide(arg(1)).c_str(), Wide(arg(2)).c_str()));
      i += 2;
    } else if (cmd == "count" && arg(2)) {
      std::u16string path = Wide(arg(1));
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (int done = 0, n = std::atoi(arg(2)); done < n;) {
        if (AddOne(path))
          ++done;
        else if (GetLastError() != ERROR_SHARING_VIOLATION || std::chrono::steady_clock::now() > until)
          return 3;
      }
      Report(true);
      i += 2;
    } else if (cmd == "gate") {
      static platform::detail::ShareLock gate = platform::detail::ShareRegistry::Lock();
      Report(true);
    } else if (cmd == "hold") {
      std::printf("holding\n");
      std::fflush(stdout);
      char c;
      while (::read(0, &c, 1) > 0) {
      }
    } else {
      return 2;
    }
  }
  return 0;
}
