// platform.ini's reader on arbitrary bytes: keys come out lower case and trimmed, values trimmed,
// and the same file with Windows line ends (as an editor on a PC saves it) reads the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "DeviceSettings.h"

namespace {

bool Trimmed(const std::string& s) {
  return s.empty() || (!std::isspace(static_cast<unsigned char>(s.front())) &&
                       !std::isspace(static_cast<unsigned char>(s.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const auto settings = platform::detail::ParseSettings(in);
  for (const auto& [key, value] : settings) {
    if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
    for (char c : key)
      if (std::isupper(static_cast<unsigned char>(c))) std::abort();
    if (!Trimmed(key) || !Trimmed(value)) std::abort();
  }
  std::string crlf;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') crlf += '\r';
    crlf += static_cast<char>(data[i]);
  }
  std::istringstream windows(crlf);
  if (platform::detail::ParseSettings(windows) != settings) std::abort();
  return 0;
}
