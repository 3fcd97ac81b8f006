// The window-message stream from another process, on arbitrary bytes: frames are read one after
// another as the channel's reader does; each frame read encodes back to the bytes it took, is
// never found in fewer bytes, and its text and integers read within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IpcFrame.h"

using platform::detail::DecodeFrame;
using platform::detail::EncodeFrame;
using platform::detail::IpcFrame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  size_t at = 0;
  while (at < size) {
    IpcFrame f;
    long used = DecodeFrame(p + at, size - at, &f);
    if (used <= 0) break;
    if (static_cast<size_t>(used) > size - at) std::abort();
    std::string again = EncodeFrame(f);
    if (again.size() != static_cast<size_t>(used) || std::memcmp(again.data(), p + at, again.size()) != 0) std::abort();
    // One byte short of a frame is an incomplete frame, never another one.
    std::vector<char> shorter(p + at, p + at + used - 1);
    IpcFrame g;
    if (DecodeFrame(shorter.data(), shorter.size(), &g) != 0) std::abort();
    std::u16string text;
    if (f.Text(&text) && text.size() * 2 != f.data.size()) std::abort();
    for (size_t i = 0; i < 8; ++i) (void)f.Int(i);
    at += static_cast<size_t>(used);
  }
  return 0;
}
