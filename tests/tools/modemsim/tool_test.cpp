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
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_port_map.h"
#include "terminal.h"

extern char** environ;

namespace tavorel::modemsim {
namespace {

namespace fs = std::filesystem;

class Tool {
 public:
  explicit Tool(std::vector<std::string> args) {
    int in[2];
    int out[2];
    int err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {in[1], out[0], err[0]}) posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), TAVOREL_MODEMSIM_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, TAVOREL_MODEMSIM_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) close(fd);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~Tool() {
    if (pid_ > 0) Stop(SIGKILL);
    close(stdin_);
    close(stdout_);
    close(stderr_);
  }

  pid_t Pid() const { return pid_; }
  std::string ReadLine() { return ReadLineFrom(stdout_); }
  std::string ReadErrorLine() { return ReadLineFrom(stderr_); }
  std::string ReadAll() { return ReadAllFrom(stdout_); }
  // What the tool wrote on stderr; call once it has ended.
  std::string Errors() { return ReadAllFrom(stderr_); }
  void Control(const std::string& line) {
    EXPECT_EQ(write(stdin_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  int Stop(int signal) {
    kill(pid_, signal);
    return Wait();
  }
  // The exit status; a tool still running after 10 s is killed (and the status says so).
  int Wait() {
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      ADD_FAILURE() << "the tool did not end";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return status;
  }

 private:
  static std::string ReadLineFrom(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  static std::string ReadAllFrom(int fd) {
    std::string all;
    char buffer[1024];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
};

bool ExitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TEST(ModemsimTool, RunsOnItsPortUntilSigterm) {
  test::TempPortMap map;
  auto storage = map.Dir() / "sms.txt";
  Tool tool({"--port", "COM9", "--model", "zte", "--sms-storage", storage.string()});
  std::string ready = tool.ReadLine();
  ASSERT_TRUE(ready.starts_with("COM9 /dev/pts/")) << ready;
  std::string device = ready.substr(5);
  EXPECT_EQ(fs::read_symlink(map.Dir() / "COM9"), device);

  test::Terminal terminal(device);
  terminal.Send("ATE0;+CGMI\r");
  EXPECT_EQ(terminal.ReadUntil("OK\r\n"), "ATE0;+CGMI\r\r\nZTE CORPORATION\r\n\r\nOK\r\n");
  terminal.Send("AT+CNMI=2,1\r");
  terminal.ReadUntil("OK\r\n");
  tool.Control("sms +491701234567 Hello\n");
  EXPECT_EQ(tool.ReadLine(), "delivered in 1 part(s), stored at 1");
  EXPECT_EQ(terminal.ReadUntil("\r\n+CMTI: \"SM\",1\r\n"), "\r\n+CMTI: \"SM\",1\r\n");

  EXPECT_TRUE(ExitedWith(tool.Stop(SIGTERM), 0));
  EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM9")));
  std::ifstream kept(storage);
  std::string header, line;
  std::getline(kept, header);
  std::getline(kept, line);
  EXPECT_TRUE(line.starts_with("SM 1 0 0791")) << line;

  // A second run finds the message again.
  Tool again({"--port", "COM9", "--sms-storage", storage.string()});
  test::Terminal second(again.ReadLine().substr(5));
  second.Send("ATE0;+CMGL=4\r");
  EXPECT_NE(second.ReadUntil("OK\r\n").find("+CMGL: 1,0,,"), std::string::npos);
  again.Control("quit\n");
  EXPECT_TRUE(ExitedWith(again.Wait(), 0));
}

TEST(ModemsimTool, AStorageFileItCannotUseStopsTheStartUntouched) {
  test::TempPortMap map;
  struct Case {
    const char* name;
    std::string content;  // empty: a directory
    const char* says;
  };
  const Case cases[] = {
      {"letter.txt", "Dear diary,\nthe modem must not eat this.\n",
       "not a tavorel-modemsim storage"},
      {"folder", "", "cannot open"},
  };
  for (const auto& c : cases) {
    fs::path path = map.Dir() / c.name;
    if (c.content.empty()) {
      fs::create_directory(path);
    } else {
      std::ofstream(path) << c.content;
    }
    Tool tool({"--port", "COM9", "--sms-storage", path.string()});
    EXPECT_TRUE(ExitedWith(tool.Wait(), 2)) << c.name;
    EXPECT_NE(tool.Errors().find(c.says), std::string::npos) << c.name;
    if (!c.content.empty()) {
      std::ifstream in(path);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM9")));
  }
}

TEST(ModemsimTool, ASecondSimulatorOnTheSameStorageRefusesToStart) {
  test::TempPortMap map;
  auto storage = (map.Dir() / "sms.txt").string();
  Tool first({"--port", "COM9", "--sms-storage", storage});
  ASSERT_TRUE(first.ReadLine().starts_with("COM9 "));
  Tool second({"--port", "COM10", "--sms-storage", storage});
  EXPECT_TRUE(ExitedWith(second.Wait(), 1));
  EXPECT_NE(second.Errors().find("in use by another simulator"), std::string::npos);
  EXPECT_TRUE(ExitedWith(first.Stop(SIGTERM), 0));
}

TEST(ModemsimTool, LinesOfTheStorageItCannotReadAreKeptAside) {
  test::TempPortMap map;
  auto storage = map.Dir() / "sms.txt";
  const std::string pdu = "07913366003051F5040B913366304381F900005180719120348004D4F29C0E";
  const std::vector<std::string> bad = {"SM 1 9 " + pdu, "SM 2 0 07ZZ", "SM 1 1 " + pdu};
  std::ofstream(storage) << "SM 1 0 " << pdu << "\n"
                         << bad[0] << "\n"
                         << bad[1] << "\n"
                         << "ME 5 1 " << pdu << "\n"
                         << bad[2] << "\n";
  Tool tool({"--port", "COM9", "--sms-storage", storage.string()});
  ASSERT_TRUE(tool.ReadLine().starts_with("COM9 "));
  tool.Control("sms +491701234567 Hello\n");
  EXPECT_EQ(tool.ReadLine(), "delivered in 1 part(s), stored at 2");
  EXPECT_TRUE(ExitedWith(tool.Stop(SIGTERM), 0));
  EXPECT_NE(
      tool.Errors().find("3 line(s) of " + storage.string() +
                         " that could not be used are kept in " + storage.string() + ".rejected"),
      std::string::npos);
  std::ifstream kept(storage);
  std::string all(std::istreambuf_iterator<char>(kept), {});
  EXPECT_NE(all.find("SM 1 0 " + pdu), std::string::npos) << all;
  EXPECT_NE(all.find("ME 5 1 " + pdu), std::string::npos) << all;
  EXPECT_NE(all.find("SM 2 0 "), std::string::npos) << all;  // the new one
  std::ifstream asideFile(storage.string() + ".rejected");
  std::string aside(std::istreambuf_iterator<char>(asideFile), {});
  for (const auto& line : bad) EXPECT_NE(aside.find("\n" + line + "\n"), std::string::npos) << line;
}

TEST(ModemsimTool, SigintAndSigtermBothRemoveThePortEntry) {
  test::TempPortMap map;
  for (int signal : {SIGINT, SIGTERM}) {
    Tool tool({"--port", "COM8"});
    ASSERT_TRUE(tool.ReadLine().starts_with("COM8 /dev/pts/"));
    EXPECT_TRUE(fs::is_symlink(map.Dir() / "COM8"));
    EXPECT_TRUE(ExitedWith(tool.Stop(signal), 0)) << signal;
    EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM8"))) << signal;
  }
}

TEST(ModemsimTool, StopSignalsEndItEvenInTheMiddleOfALongAnswer) {
  test::TempPortMap map;
  for (int signal : {SIGTERM, SIGINT}) {
    Tool tool({"--port", "COM8"});
    std::string device = tool.ReadLine().substr(5);
    test::Terminal terminal(device);
    tool.Control("timing slow 600000\n");
    EXPECT_EQ(tool.ReadLine(), "timing slow");
    terminal.Send("AT\r");       // answered in ten minutes
    tool.Control("signal 5\n");  // waits for the modem
    usleep(100000);
    EXPECT_TRUE(ExitedWith(tool.Stop(signal), 0)) << signal;
    EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM8"))) << signal;
  }
}

TEST(ModemsimTool, ControlCommandsAnswerWhileNobodyReadsThePort) {
  test::TempPortMap map;
  Tool tool({"--port", "COM8"});
  test::Terminal terminal(tool.ReadLine().substr(5));
  terminal.Send("ATE0;+CNMI=2,2\r");
  EXPECT_EQ(terminal.ReadUntil("OK\r\n"), "ATE0;+CNMI=2,2\r\r\nOK\r\n");
  // About 30 KB of +CMT lines the terminal never reads.
  for (int i = 0; i < 500; ++i) {
    tool.Control("sms +491701234567 Hello number " + std::to_string(i) + "\n");
    ASSERT_EQ(tool.ReadLine(), "delivered in 1 part(s)") << i;
  }
  tool.Control("line\n");
  std::string line = tool.ReadLine();
  EXPECT_TRUE(line.starts_with("line open, 38400 bit/s, ")) << line;
  EXPECT_EQ(line.find(", 0 byte(s) dropped"), std::string::npos) << line;
  EXPECT_TRUE(ExitedWith(tool.Stop(SIGTERM), 0));
}

TEST(ModemsimTool, AKilledSimulatorsPortEntryIsReplacedAtTheNextStart) {
  test::TempPortMap map;
  Tool killed({"--port", "COM9"});
  ASSERT_TRUE(killed.ReadLine().starts_with("COM9 /dev/pts/"));
  killed.Stop(SIGKILL);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(map.Dir() / "COM9")));  // left behind

  Tool next({"--port", "COM9"});
  std::string ready = next.ReadLine();
  ASSERT_TRUE(ready.starts_with("COM9 /dev/pts/")) << ready;
  EXPECT_EQ(fs::read_symlink(map.Dir() / "COM9"), ready.substr(5));
  EXPECT_TRUE(next.ReadErrorLine().starts_with(
      "tavorel-modemsim: replaced the stale port entry COM9 -> /dev/pts/"));

  Tool third({"--port", "COM9"});  // the name is taken by a running simulator
  EXPECT_TRUE(ExitedWith(third.Wait(), 1));
  EXPECT_NE(third.Errors().find("port COM9 is in use by a running simulator (pid " +
                                std::to_string(next.Pid()) + ")"),
            std::string::npos);
  EXPECT_TRUE(ExitedWith(next.Stop(SIGTERM), 0));
  EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir() / "COM9")));
}

TEST(ModemsimTool, RefusesAPortInUseAndBadArguments) {
  test::TempPortMap map;
  auto busy = map.AddVirtualPort("COM3");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"--port", "COM3"}, 1},
      {{"--port", "COM4", "--model", "nokia-9999"}, 2},
      {{"--port", "COM4", "--quirk", "odd"}, 2},
      {{"--port", "COM4", "--speed", "fast"}, 2},
      {{"--port", "../escaped"}, 2},
      {{"--port", "a/COM4"}, 2},
      {{"--port", ".."}, 2},
      {{"--model", "zte"}, 2},
      {{"--frob"}, 2},
  };
  for (const auto& c : cases) {
    Tool tool(c.args);
    EXPECT_TRUE(ExitedWith(tool.Wait(), c.exitCode)) << c.args.back();
  }
  EXPECT_EQ(fs::read_symlink(map.Dir() / "COM3"), busy->DevicePath());  // left alone
  EXPECT_FALSE(fs::exists(fs::symlink_status(map.Dir().parent_path() / "escaped")));
}

TEST(ModemsimTool, HelpAndModelList) {
  Tool help({"--help"});
  std::string text = help.ReadAll();
  EXPECT_EQ(help.Wait(), 0);
  for (const char* needle : {"--port NAME", "--model NAME", "--pin CODE", "--sms-storage FILE",
                             "--speed BPS", "cpin-without-ok", "sms [--store|--direct]", "goaway",
                             "timing bytes MS", "fail COMMAND", "speed BPS|any"}) {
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
