#pragma once
// One bounded read from a socket into a frame cutter, shared by the link and the reference
// server: at most kReadPerPass bytes per pass of the event loop.

#include <QIODevice>

#include "server_link/frame.h"

namespace tavorel::server_link {

// Moves at most kReadPerPass of the bytes waiting in `device` into `cutter`. Returns whether
// bytes are still waiting: the device announces only new data, so the caller must come back.
bool ReadOnePass(QIODevice& device, FrameCutter& cutter);

}  // namespace tavorel::server_link
