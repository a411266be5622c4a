#pragma once
// The serial component's services for a test: a poll() loop on a virtual clock. Pumping waits
// for real I/O (bounded) and moves the virtual clock on only as the test says, so the reply
// timers and the synchronous waits of the drivers cost no real time.

#include <chrono>
#include <functional>

#include "platform/clock.h"
#include "serial_comm/event_source.h"
#include "serial_comm/poll_event_loop.h"

namespace tavorel::test {

struct CommLoop {
  CommLoop() { loop.SetIdleWait(kIoWait); }

  // Runs the loop until `done` holds or `rounds` rounds ran; each round waits up to `wait`
  // for I/O and then lets `step` of virtual time pass. Returns done().
  bool PumpUntil(const std::function<bool()>& done, int rounds = 50,
                 std::chrono::milliseconds step = std::chrono::milliseconds(0),
                 std::chrono::milliseconds wait = kIoWait) {
    for (int i = 0; i < rounds && !done(); ++i) {
      loop.ProcessEvents(wait);
      clock.Advance(step);
    }
    return done();
  }

  // Nothing more will arrive (a silent peer): synchronous waits stop waiting for I/O, so
  // their time-outs pass on the virtual clock alone.
  void ExpectSilence() { loop.SetIdleWait(std::chrono::milliseconds(0)); }

  // Bound on one wait for I/O: the peer's bytes are normally there in well under a
  // millisecond; this only stops a broken test from hanging.
  static constexpr std::chrono::milliseconds kIoWait{2000};

  platform::ManualClock clock;
  serial_comm::PollEventLoop loop{clock};
  serial_comm::CommEnvironment env{loop, loop, clock};
};

}  // namespace tavorel::test
