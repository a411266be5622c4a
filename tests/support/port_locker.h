#pragma once
// Another program holding a port: `flock -o DEVICE sleep 60`, which locks the device as every
// exclusive opener of it does. Stopped with the object.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace tavorel::test {

class PortLocker {
 public:
  // `program`: flock, or a link to it under another name (the name the holder is seen by).
  explicit PortLocker(const std::string& device, const std::string& program = "flock") {
    std::string name = program;
    char close[] = "-o";
    char sleep[] = "sleep";
    char seconds[] = "60";
    std::string path = device;
    char* argv[] = {name.data(), close, path.data(), sleep, seconds, nullptr};
    // A group of its own, so the stop also ends the sleep, which holds the test's output open.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawnp(&pid_, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      pid_ = 0;
      return;
    }
    // Locked once a lock of our own is refused.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    for (int i = 0; i < 2000 && fd >= 0; ++i) {
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        locked_ = true;
        break;
      }
      ::flock(fd, LOCK_UN);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd >= 0) ::close(fd);
    if (locked_) WaitForTheSleep();
  }
  ~PortLocker() {
    if (pid_ == 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  PortLocker(const PortLocker&) = delete;
  PortLocker& operator=(const PortLocker&) = delete;

  bool Locked() const { return locked_; }
  int Pid() const { return static_cast<int>(pid_); }

 private:
  // flock's child holds the device too until it has become `sleep` (-o closes it there): wait
  // for that, so the holder is flock alone.
  void WaitForTheSleep() const {
    const std::string children =
        "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
    for (int i = 0; i < 2000; ++i) {
      std::string child;
      std::ifstream(children) >> child;
      std::string command;
      if (!child.empty()) std::ifstream("/proc/" + child + "/comm") >> command;
      if (command == "sleep") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  pid_t pid_ = 0;
  bool locked_ = false;
};

}  // namespace tavorel::test
