// What the operator is told when a port cannot be opened: the way out of the usual causes.
#include "platform/port_trouble.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/port_locker.h"
#include "support/temp_dir.h"
#include "support/temp_port_map.h"

namespace tavorel::platform {
namespace {

namespace fs = std::filesystem;

const std::string kDialoutAdvice =
    "Permission denied (add yourself to the dialout group: sudo usermod -aG dialout $USER, then "
    "log in again)";

// `target` (flock, sleep) under the name ModemManager, as the system shows a program's name.
fs::path ModemManagerNamed(const test::TempDir& dir, const std::string& target) {
  const fs::path link = dir.Path() / "ModemManager";
  fs::create_symlink(fs::path("/usr/bin") / target, link);
  return link;
}

class PortTrouble : public ::testing::Test {
 protected:
  test::TempPortMap map_;
  std::unique_ptr<VirtualPort> port_ = map_.AddVirtualPort("COM3");
  std::string device_ = port_->DevicePath();
};

TEST_F(PortTrouble, PermissionAndMissingDevice) {
  // A pseudo-terminal gives its group (tty) no read right: the serial ports' group is named.
  EXPECT_EQ(ExplainOpenFailure(device_, EACCES), kDialoutAdvice);
  EXPECT_EQ(ExplainOpenFailure("/nonexistent/ttyUSB9", EACCES), kDialoutAdvice);
  EXPECT_EQ(ExplainOpenFailure("/nonexistent/ttyUSB9", ENOENT), "No such file or directory");
  EXPECT_EQ(ExplainOpenFailure(device_, EIO), "Input/output error");
}

TEST_F(PortTrouble, PermissionNamesTheGroupThatMayUseTheDevice) {
  // Root gives the device to the dialout group; another user to a group of its own.
  const struct group* dialout = ::getgrnam("dialout");
  const gid_t gid = ::geteuid() == 0 && dialout != nullptr ? dialout->gr_gid : ::getegid();
  const struct group* entry = ::getgrgid(gid);
  if (gid == 0 || entry == nullptr) GTEST_SKIP() << "no group other than root to give it to";
  const std::string name = entry->gr_name;
  ASSERT_EQ(::chown(device_.c_str(), static_cast<uid_t>(-1), gid), 0);
  ASSERT_EQ(::chmod(device_.c_str(), 0660), 0);
  EXPECT_EQ(ExplainOpenFailure(device_, EACCES), "Permission denied (add yourself to the " + name +
                                                     " group: sudo usermod -aG " + name +
                                                     " $USER, then log in again)");
}

TEST_F(PortTrouble, BusyNamesTheHolder) {
  EXPECT_EQ(BusyNote(device_), "");
  test::PortLocker locker(device_);
  ASSERT_TRUE(locker.Locked());
  const std::string holder = "flock (pid " + std::to_string(locker.Pid()) + ")";
  EXPECT_EQ(BusyNote(device_), " (in use by " + holder + ")");
  EXPECT_EQ(ExplainOpenFailure(device_, EBUSY),
            "Device or resource busy (in use by " + holder + ")");
}

TEST_F(PortTrouble, ModemManagerHoldingThePortGetsTheUdevRule) {
  test::TempDir dir;
  test::PortLocker locker(device_, ModemManagerNamed(dir, "flock").string());
  ASSERT_TRUE(locker.Locked());
  const std::string text = ExplainOpenFailure(device_, EBUSY);
  const std::string holder = "ModemManager (pid " + std::to_string(locker.Pid()) + ")";
  EXPECT_EQ(text.rfind("Device or resource busy (in use by " + holder + "; ModemManager ", 0), 0u)
      << text;
  // A pseudo-terminal is on no USB bus: the rule matches it by its kernel name.
  const std::string kernelName = fs::canonical(device_).filename().string();
  EXPECT_NE(text.find("put the line KERNEL==\"" + kernelName +
                      "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" in /etc/udev/rules.d/"),
            std::string::npos)
      << text;
  EXPECT_EQ(BusyNote(device_), " (in use by " + holder + ")");
}

TEST_F(PortTrouble, ARunningModemManagerIsNamedWhenTheHolderIsHidden) {
  // ModemManager runs as root, its descriptors hidden from the operator: only its name is seen.
  test::TempDir dir;
  std::string program = ModemManagerNamed(dir, "sleep").string();
  char seconds[] = "60";
  char* argv[] = {program.data(), seconds, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const std::string text = ExplainOpenFailure(device_, EBUSY);
  EXPECT_EQ(text.rfind("Device or resource busy (ModemManager is running and may hold it: ", 0), 0u)
      << text;
  EXPECT_NE(text.find("ID_MM_DEVICE_IGNORE"), std::string::npos);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace tavorel::platform
