// A process that reaches for another process's window-message socket directly, as any local
// program could:
//   ipc_stranger <uid | -> <address> <frames>
// With a uid it first becomes that user (so it runs as root then). It connects to the Unix
// socket address (the bytes of sun_path in hex; an abstract name starts with 00), writes the
// frames (hex) and waits up to 5 s for the first frame that comes back, then prints one line:
//   refused                    the connection was refused, or closed without an answer
//   answered <status> <result> a frame came back: its status byte and its lParam
//   silent                     the connection stayed open and nothing came
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Unhex(const char* s) {
  std::string out;
  for (size_t i = 0; s[i] && s[i + 1]; i += 2) out += static_cast<char>(std::stoi(std::string(s + i, 2), nullptr, 16));
  return out;
}

uint64_t Le(const std::string& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (std::strcmp(argv[1], "-") != 0) {
    auto id = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) {
      std::perror("ipc_stranger: cannot change user");
      return 2;
    }
  }
  std::string path = Unhex(argv[2]), frames = Unhex(argv[3]);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() > sizeof a.sun_path) return 2;
  std::memcpy(a.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    std::printf("refused\n");
    return 0;
  }
  ::send(fd, frames.data(), frames.size(), MSG_NOSIGNAL);
  std::string in;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) {
      std::printf("silent\n");
      return 0;
    }
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      std::printf("refused\n");
      return 0;
    }
    in.append(buf, static_cast<size_t>(n));
    if (in.size() >= 56) {  // the head of a frame: status at 7, lParam at 36
      std::printf("answered %u %lld\n", static_cast<unsigned>(static_cast<unsigned char>(in[7])),
                  static_cast<long long>(Le(in, 36, 8)));
      return 0;
    }
  }
}
