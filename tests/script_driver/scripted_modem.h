#pragma once
// A peer on the master side of a virtual port that answers each command it reads (a line up
// to CR, or a message body up to Ctrl-Z) with the reply given for it, byte for byte, or with
// silence. It runs on its own thread; what it received is kept for the test.

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual_port.h"

namespace tavorel::test {

class ScriptedModem {
 public:
  explicit ScriptedModem(platform::VirtualPort& port)
      : port_(port), stop_(::eventfd(0, EFD_CLOEXEC)), thread_([this] { Run(); }) {}
  ~ScriptedModem() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
  }

  // The reply to `command` (as received, "AT+CGMI\r"); later calls replace it.
  void Answer(const std::string& command, const std::string& reply) {
    std::lock_guard lock(mutex_);
    replies_[command] = reply;
  }
  std::vector<std::string> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void Run() {
    std::string pending;
    for (;;) {
      pollfd fds[2] = {{stop_, POLLIN, 0}, {port_.MasterFd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents != 0) return;
      if (fds[1].revents == 0) continue;
      pending += port_.ReadAvailable();
      for (std::size_t end; (end = pending.find_first_of("\r\x1A")) != std::string::npos;) {
        const std::string command = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        std::string reply;
        {
          std::lock_guard lock(mutex_);
          received_.push_back(command);
          const auto it = replies_.find(command);
          if (it != replies_.end()) reply = it->second;
        }
        if (!reply.empty()) port_.Write(reply);
      }
    }
  }

  platform::VirtualPort& port_;
  int stop_;
  std::mutex mutex_;
  std::map<std::string, std::string> replies_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace tavorel::test
