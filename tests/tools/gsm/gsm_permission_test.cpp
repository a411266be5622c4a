// tavorel-gsm on a port its user may not open: the operator is told how to get the right.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

#include "support/no_machine_devices.h"
#include "support/temp_port_map.h"

namespace tavorel::gsm_tool {
namespace {

constexpr uid_t kNobody = 65534;

// Runs tavorel-gsm with `port` and returns its exit status and standard error. As root it runs
// as nobody, for whom the pseudo-terminal (root's, mode 0620) is closed; another user closes
// the device to itself.
std::pair<int, std::string> RunWithoutPermission(const std::string& port,
                                                 const std::string& device) {
  if (::geteuid() != 0 && ::chmod(device.c_str(), 0) != 0) return {-1, "chmod failed"};
  std::string name = "tavorel-gsm", driver = "--driver", direct = "direct", portOption = "--port",
              portName = port, at = "at", command = "AT";
  char* argv[] = {name.data(),     driver.data(), direct.data(),  portOption.data(),
                  portName.data(), at.data(),     command.data(), nullptr};
  // nobody may not read the sanitizer's suppression file in the build tree: that option goes,
  // the other sanitizer options stay.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (std::string& entry : entries) {
    if (!entry.starts_with("TSAN_OPTIONS=")) continue;
    const std::size_t start = entry.find("suppressions=");
    if (start == std::string::npos) continue;
    const std::size_t end = entry.find(':', start);
    entry.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
  }
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe[1], STDERR_FILENO);
    // Opened before the privileges go: the build folder may be closed to nobody.
    const int program = ::open(TAVOREL_GSM_EXE, O_RDONLY | O_CLOEXEC);
    if (program < 0 || (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 ||
                                             ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))) {
      ::_exit(127);
    }
    ::fexecve(program, argv, environment.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::string err;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, got);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(GsmToolPermission, APortTheUserMayNotOpenGetsTheDialoutAdvice) {
  test::NoMachineDevices noDevices;
  test::TempPortMap map;
  auto port = map.AddVirtualPort("COM7");
  // The port map must be readable by the user the tool runs as.
  ASSERT_EQ(::chmod(map.Dir().c_str(), 0755), 0);
  const auto [status, err] = RunWithoutPermission("COM7", port->DevicePath());
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err,
            "tavorel-gsm: Cannot connect to COM7 . Permission denied (add yourself to the dialout "
            "group: sudo usermod -aG dialout $USER, then log in again)\n");
}

}  // namespace
}  // namespace tavorel::gsm_tool
