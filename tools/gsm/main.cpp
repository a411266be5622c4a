// tavorel-gsm: the console's modem drivers from the command line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "gsm_tool.h"
#include "platform/clock.h"

namespace {

// The self-pipe between OnSignal, which writes to index 1, and Stopped, which polls index 0. Both
// ends stay -1 until StopOnSignals creates the pipe.
int stopPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but write one byte. No code here reads that byte
// back, so after the first signal every later poll in Stopped finds the pipe readable.
void OnSignal(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end a watch (the handler only writes to a pipe).
bool StopOnSignals() {
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// Waits up to `timeout` for a signal and returns true once any byte is pending. A failing poll
// returns -1 and so counts as not stopped.
bool Stopped(std::chrono::milliseconds timeout) {
  pollfd p{stopPipe[0], POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

// The signals are hooked before the tool runs, so a `watch` can be ended; Stopped is handed over
// as ToolContext::stop.
int main(int argc, char** argv) {
  if (!StopOnSignals()) {
    std::cerr << "tavorel-gsm: cannot watch signals\n";
    return 2;
  }
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tavorel::gsm_tool::RunGsmTool(args, std::cout, std::cerr,
                                       {tavorel::platform::SystemClock(), Stopped});
}
