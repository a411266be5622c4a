#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "server_link/keep_alive.h"

namespace tavorel::server_link {

namespace {

// Linux takes 1 to 32767 s for both TCP_KEEPIDLE and TCP_KEEPINTVL (MAX_TCP_KEEPIDLE,
// MAX_TCP_KEEPINTVL); anything outside is refused with EINVAL.
constexpr int kMinKeepAliveSeconds = 1;
constexpr int kMaxKeepAliveSeconds = 32767;

// Whole seconds, rounded up so a probe never comes early, within what the system takes.
int ToSeconds(int ms) {
  const int seconds = ms / 1000 + (ms % 1000 > 0 ? 1 : 0);
  return std::clamp(seconds, kMinKeepAliveSeconds, kMaxKeepAliveSeconds);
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
