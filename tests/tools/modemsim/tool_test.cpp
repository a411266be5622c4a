// The tavorel-modemsim executable: registers its port, prints "NAME DEVICE", answers, takes
// control commands on stdin, keeps its storage file, and removes its port entry on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_port_map.h"
#include "terminal.h"

// posix_spawn takes the environment explicitly; passing environ hands the child the test process's
// own environment.
extern char** environ;

namespace tavorel::modemsim {
namespace {

namespace fs = std::filesystem;

// Runs the tavorel-modemsim executable as a child process with its stdin and stdout on pipes, and
// reaps it through Stop or Wait; the destructor kills a child still running, so a failed assertion
// leaves no process behind.
class Tool {
 public:
  explicit Tool(std::vector<std::string> args) {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the read end of in as stdin and the write end of out as stdout, and closes
    // the test's ends, so its stdin reaches end of file once the test closes stdin_.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv[0] is the executable path; the char pointers stay valid because args outlives the spawn
    // call.
    args.insert(args.begin(), TAVOREL_MODEMSIM_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, TAVOREL_MODEMSIM_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test drops the child's ends; otherwise its own copy of out[1] would keep the pipe open
    // and ReadAll would never see end of file.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Tool() {
    if (pid_ > 0) Stop(SIGKILL);
    close(stdin_);
    close(stdout_);
  }

  // Reads one byte at a time so nothing after the newline is taken from the pipe; returns what it
  // has, without the newline, at end of file.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(stdout_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  // Reads until the child closes stdout, normally by exiting.
  std::string ReadAll() {
    std::string all;
    char buffer[1024];
    for (ssize_t n; (n = read(stdout_, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }
  void Control(const std::string& line) {
    EXPECT_EQ(write(stdin_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // Returns the raw wait status and resets pid_ so the destructor sends no SIGKILL; Wait does the
  // same without a signal, so a 0 from it means a normal exit with code 0.
  int Stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

TEST(ModemsimTool, RunsOnItsPortUntilSigterm) {
  test::TempPortMap map;
  auto storage = map.Dir() / "sms.txt";
  Tool tool({"--port", "COM9", "--model", "zte", "--sms-storage", storage.string()});
  std::string ready = tool.ReadLine();
  ASSERT_TRUE(ready.starts_with("COM9 /dev/pts/")) << ready;
  // Skips "COM9 ", five characters, leaving the pseudo-terminal path.
  std::string device = ready.substr(5);
  EXPECT_EQ(fs::read_symlink(map.Dir() / "COM9"), device);

  test::Terminal terminal(device);
  // The echo of this line still comes back, since E0 only applies after the line is echoed,
  // followed by the manufacturer and OK.
  terminal.Send("ATE0;+CGMI\r");
  EXPECT_EQ(terminal.ReadUntil("OK\r\n"), "ATE0;+CGMI\r\r\nZTE CORPORATION\r\n\r\nOK\r\n");
  // AT+CNMI=2,1 asks for +CMTI notices when a message is stored, which the sms control command
  // below then triggers for index 1.
  terminal.Send("AT+CNMI=2,1\r");
  terminal.ReadUntil("OK\r\n");
  tool.Control("sms +491701234567 Hello\n");
  EXPECT_EQ(tool.ReadLine(), "delivered in 1 part(s), stored at 1");
  EXPECT_EQ(terminal.ReadUntil("\r\n+CMTI: \"SM\",1\r\n"), "\r\n+CMTI: \"SM\",1\r\n");

  int status = tool.Stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // symlink_status looks at the link itself, so even a dangling entry would still count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM9")));
  std::ifstream kept(storage);
  std::string header, line;
  std::getline(kept, header);
  std::getline(kept, line);
  // The storage file outlives the process: its second line starts with the store SM and index 1,
  // as the notice reported.
  EXPECT_TRUE(line.starts_with("SM 1 0 0791")) << line;

  // A second run finds the message again.
  Tool again({"--port", "COM9", "--sms-storage", storage.string()});
  // Same port name and storage file as the first run, which can start only because the first run
  // removed its entry.
  test::Terminal second(again.ReadLine().substr(5));
  second.Send("ATE0;+CMGL=4\r");
  // +CMGL=4 lists every message; the entry for index 1 shows status 0, received unread.
  EXPECT_NE(second.ReadUntil("OK\r\n").find("+CMGL: 1,0,,"), std::string::npos);
  again.Control("quit\n");
  EXPECT_EQ(again.Wait(), 0);
}

TEST(ModemsimTool, SigintAndSigtermBothRemoveThePortEntry) {
  test::TempPortMap map;
  // Both runs use COM8 in the same map, so the SIGTERM run can start only if the SIGINT run
  // removed its entry.
  for (int signal : {SIGINT, SIGTERM}) {
    Tool tool({"--port", "COM8"});
    ASSERT_TRUE(tool.ReadLine().starts_with("COM8 /dev/pts/"));
    EXPECT_TRUE(fs::is_symlink(map.Dir() / "COM8"));
    int status = tool.Stop(signal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal;
    EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM8"))) << signal;
  }
}

TEST(ModemsimTool, RefusesAPortInUseAndBadArguments) {
  test::TempPortMap map;
  // COM3 is taken beforehand, so the first case finds its port in use.
  auto busy = map.AddVirtualPort("COM3");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Exit code 1 is for a port already in use, 2 for bad arguments, a missing --port included.
  const Case cases[] = {
      {{"--port", "COM3"}, 1},
      {{"--port", "COM4", "--model", "nokia-9999"}, 2},
      {{"--port", "COM4", "--quirk", "odd"}, 2},
      {{"--port", "COM4", "--speed", "fast"}, 2},
      {{"--model", "zte"}, 2},
      {{"--frob"}, 2},
  };
  for (const auto& c : cases) {
    Tool tool(c.args);
    int status = tool.Wait();
    EXPECT_TRUE(WIFEXITED(status)) << c.args[0];
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args.back();
  }
  EXPECT_EQ(fs::read_symlink(map.Dir() / "COM3"), busy->DevicePath());  // left alone
}

TEST(ModemsimTool, HelpAndModelList) {
  Tool help({"--help"});
  // Reads all output before waiting: the child may need the pipe drained to finish writing, and
  // ReadAll ends when the child exits.
  std::string text = help.ReadAll();
  EXPECT_EQ(help.Wait(), 0);
  for (const char* needle : {"--port NAME", "--model NAME", "--pin CODE", "--sms-storage FILE",
                             "--speed BPS", "cpin-ready-without-ok", "sms [--store|--direct]",
                             "goaway", "timing bytes MS", "fail COMMAND", "speed BPS|any"}) {
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
  }
  Tool list({"--model", "list"});
  text = list.ReadAll();
  EXPECT_EQ(list.Wait(), 0);
  EXPECT_NE(text.find("siemens-mc35i        Siemens M35i[t]"), std::string::npos) << text;
  EXPECT_NE(text.find("generic"), std::string::npos);
}

}  // namespace
}  // namespace tavorel::modemsim
