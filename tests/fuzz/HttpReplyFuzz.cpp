// The HTTP reply head on arbitrary bytes, line by line as curl hands it over: the head kept is
// the last reply's, starts with its status line and holds no line ends, and every header it holds
// is found by name with the value of its first line of that name.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "WinInetParse.h"

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> head;
  long status = 0;
  bool done = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? bytes.size() : nl + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    platform::net::TakeReplyLine(line, &head, &status, &done);
  }
  if (done && status < 200) std::abort();
  if (!head.empty() && head[0].compare(0, 5, "HTTP/") != 0) std::abort();
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i].find('\n') != std::string::npos || (i > 0 && head[i].empty())) std::abort();
    size_t colon = head[i].find(':');
    if (i == 0 || colon == std::string::npos) continue;
    const std::string name = Trim(head[i].substr(0, colon));
    if (name.find('\0') != std::string::npos) continue;  // the lookup compares C strings
    size_t first = 1;
    while (first < i) {
      size_t c = head[first].find(':');
      if (c != std::string::npos && strcasecmp(Trim(head[first].substr(0, c)).c_str(), name.c_str()) == 0) break;
      ++first;
    }
    std::string value;
    if (!platform::net::FindHeader(head, 1, name, 0, &value)) std::abort();
    if (value != Trim(head[first].substr(head[first].find(':') + 1))) std::abort();
  }
  return 0;
}
