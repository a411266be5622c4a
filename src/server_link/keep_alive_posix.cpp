#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "server_link/keep_alive.h"

namespace tavorel::server_link {

namespace {

// The POSIX options count whole seconds; round up so a probe never comes early.
int ToSeconds(int ms) {
  return ms <= 0 ? 0 : (ms + 999) / 1000;
}

bool SetIntOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

}  // namespace

bool EnableKeepAlive(long long socketDescriptor, int idleMs, int probeIntervalMs) {
  const int fd = static_cast<int>(socketDescriptor);
  return fd >= 0 && SetIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1) &&
         SetIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, ToSeconds(idleMs)) &&
         SetIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, ToSeconds(probeIntervalMs));
}

}  // namespace tavorel::server_link
