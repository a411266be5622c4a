// Other programs holding a port, found through /proc.
#include "platform/port_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "support/temp_port_map.h"

extern char** environ;

namespace tavorel::platform {
namespace {

// `sleep` started with the device open on its standard input; stopped with the object.
class SleepingHolder {
 public:
  explicit SleepingHolder(const std::string& device) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDONLY | O_NOCTTY, 0);
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    // posix_spawnp returns once the program runs: its name and descriptors are in /proc.
    ok_ = posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SleepingHolder() {
    if (!ok_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Ok() const { return ok_; }
  int Pid() const { return static_cast<int>(pid_); }

 private:
  pid_t pid_ = 0;
  bool ok_ = false;
};

TEST(FindPortHolders, NamesAnotherProgramThatHoldsThePort) {
  test::TempPortMap map;
  auto port = map.AddVirtualPort("COM3");
  // This process holds the line too (the virtual port keeps it alive): never reported.
  EXPECT_TRUE(FindPortHolders(port->DevicePath()).empty());

  SleepingHolder holder(port->DevicePath());
  ASSERT_TRUE(holder.Ok());
  const auto holders = FindPortHolders(port->DevicePath());
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, holder.Pid());
  EXPECT_EQ(holders[0].name, "sleep");
  EXPECT_EQ(DescribeHolders(holders), "sleep (pid " + std::to_string(holder.Pid()) + ")");
}

TEST(FindPortHolders, NothingForAPathThatIsNoDevice) {
  EXPECT_TRUE(FindPortHolders("/nonexistent/ttyUSB9").empty());
  EXPECT_TRUE(FindPortHolders("/proc/self/status").empty());
  EXPECT_EQ(DescribeHolders({{10, "a"}, {12, "b c"}}), "a (pid 10), b c (pid 12)");
}

}  // namespace
}  // namespace tavorel::platform
