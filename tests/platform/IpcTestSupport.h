// Helpers of the tests that speak to a window-message socket directly: the listening Unix
// sockets of a process (found as any local program finds them, through /proc), and frames of
// the channel written from its layout (IpcFrame.h), not by the layer's encoder.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velk::test {

inline std::string HexOf(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

// The sun_path bytes of every listening Unix socket process `pid` holds (abstract names with
// their leading 0), in hex as ipc_stranger takes them.
inline std::vector<std::string> ListeningSocketsOf(pid_t pid) {
  std::set<std::string> inodes;
  std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = ::opendir(fdDir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      char target[128];
      ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      std::string t(target, static_cast<size_t>(n));
      if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
    }
    ::closedir(d);
  }
  std::vector<std::string> out;
  std::ifstream in("/proc/net/unix");
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string num, refs, proto, flags, type, state, inode, path;
    f >> num >> refs >> proto >> flags >> type >> state >> inode >> path;
    if (flags != "00010000" || path.empty() || !inodes.count(inode)) continue;  // listening only
    if (path[0] == '@') path[0] = '\0';
    out.push_back(HexOf(path));
  }
  return out;
}

struct RawFrame {
  uint8_t type = 1;  // 1 send, 2 notify, 3 post, 4 reply, 5 window operation
  uint8_t flags = 0;
  uint8_t payload = 0;
  uint8_t status = 0;
  uint64_t seq = 0;
  uint32_t pid = 0;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  uint64_t dwData = 0;
  std::string data;

  // Little-endian: u32 length of what follows, u8 type, flags, payload, status, u64 seq,
  // u32 pid, hwnd, msg, u64 wParam, lParam, dwData, u32 data length, the data.
  std::string Bytes() const {
    std::string s;
    auto put = [&s](uint64_t v, int n) {
      for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(52 + data.size(), 4);
    put(type, 1);
    put(flags, 1);
    put(payload, 1);
    put(status, 1);
    put(seq, 8);
    put(pid, 4);
    put(hwnd, 4);
    put(msg, 4);
    put(wParam, 8);
    put(lParam, 8);
    put(dwData, 8);
    put(data.size(), 4);
    return s + data;
  }
};

}  // namespace velk::test
