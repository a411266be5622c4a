#pragma once
// Per-socket TCP keep-alive: first probe after `idleMs` of silence, then one every
// `probeIntervalMs`; the number of probes is the system's. Both times are rounded up to whole
// seconds and held within what the system takes (1 to 32767 s on Linux).

namespace tavorel::server_link {

inline constexpr int kKeepAliveProbeIntervalMs = 1000;

// False when the system refuses any of the settings.
bool EnableKeepAlive(long long socketDescriptor, int idleMs, int probeIntervalMs);

}  // namespace tavorel::server_link
