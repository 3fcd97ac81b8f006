#include "common/ServedConnection.h"

#include <sys/socket.h>

namespace velk::sim {

void ShutdownBothWays(int fd) { ::shutdown(fd, SHUT_RDWR); }

}  // namespace velk::sim
