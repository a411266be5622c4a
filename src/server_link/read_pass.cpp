/*
 * Moves waiting device bytes straight into the frame cutter's prepared space, at most kReadPerPass
 * per call.
 */
#include "server_link/read_pass.h"

#include <algorithm>

namespace tavorel::server_link {

bool ReadOnePass(QIODevice& device, FrameCutter& cutter) {
  const qint64 wanted = std::min(device.bytesAvailable(), static_cast<qint64>(kReadPerPass));
  if (wanted > 0) {
    char* at = cutter.PrepareAppend(static_cast<std::size_t>(wanted));
    const qint64 got = device.read(at, wanted);
    // Only bytes actually read are committed, so a read that returns zero or fails commits
    // nothing.
    if (got > 0) cutter.CommitAppend(static_cast<std::size_t>(got));
  }
  return device.bytesAvailable() > 0;
}

}  // namespace tavorel::server_link
