// tavorel-gsm against the simulated modem on a virtual port: its commands, output and exit
// statuses in-process, and the executable itself for its signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "direct_driver/driver_fixture.h"
#include "gsm_tool.h"
#include "model_profile.h"
#include "sms_encoding/case_name.h"

namespace tavorel::gsm_tool {
namespace {

using namespace std::chrono_literals;
using direct_driver::PortLocker;
using direct_driver::ScopedEnv;
using direct_driver::ScriptedModem;

// An output stream that several threads may write whole lines to while the test waits for
// what it expects.
class SharedOutput : public std::streambuf {
 public:
  // Returns a copy taken under the lock, because writers on other threads may still be appending.
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Blocks until `part` appears anywhere in the text so far, for at most 20 s of real time. False
  // means it never came, and callers turn that into a failed assertion.
  bool WaitFor(const std::string& part) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return text_.find(part) != std::string::npos; });
  }

 protected:
  // Single characters are routed through xsputn so that they too take the lock and wake any
  // waiter.
  int overflow(int c) override {
    if (c != EOF) xsputn(reinterpret_cast<const char*>(&c), 1);
    return c;
  }
  // Every write appends and notifies under the same lock that WaitFor checks its predicate under,
  // so a waiter cannot miss text written between its check and its sleep. No put area is set, so
  // each insertion reaches here at once.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    changed_.notify_all();
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

// What one in-process run left: the value RunGsmTool returned, and its standard output and error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The members are built in declaration order, and the fixture relies on it. The port map comes
// first, then noDevices_ is handed TAVOREL_DEVICE_ROOT and that map's directory, then COM7 is
// registered in the map. clock_ runs pauses 50 times faster while its time-outs keep wall-clock
// length. modem_ stays empty until StartModem, so a test that skips it has a port nobody answers
// on.
class GsmTool : public ::testing::Test {
 protected:
  // The modem always gets the fixture's clock, whatever the options say, so the modem and the tool
  // run on the same clock.
  void StartModem(modemsim::ModemOptions options = {}) {
    options.clock = &clock_;
    modem_ = std::make_unique<modemsim::Modem>(*port_, std::move(options));
  }

  // Runs the tool in-process with string streams for its output. The environment's clock is clock_
  // unless a test passes another. Its callable always returns true here, while the watch test
  // passes one that stays false until told to stop.
  ToolRun Tool(std::vector<std::string_view> args, platform::Clock* clock = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    ToolRun run;
    run.status = RunGsmTool(args, out, err, {clock ? *clock : clock_, [](auto) { return true; }});
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  test::TempPortMap map_;
  ScopedEnv noDevices_{"TAVOREL_DEVICE_ROOT", map_.Dir().string()};
  std::unique_ptr<platform::VirtualPort> port_ = map_.AddVirtualPort("COM7");
  test::FastPauseClock clock_{50};
  std::unique_ptr<modemsim::Modem> modem_;
};

// A usage error case: the arguments, and the message expected after the tool-name prefix.
struct UsageCase {
  const char* name;
  std::vector<std::string_view> args;
  std::string error;
};

class BadUse : public GsmTool, public testing::WithParamInterface<UsageCase> {};

// Every usage error exits with 2, writes nothing to standard output and writes exactly one line to
// standard error.
TEST_P(BadUse, ExitsWithStatusTwoAndSaysWhy) {
  const ToolRun run = Tool(GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tavorel-gsm: " + GetParam().error + "\n");
}

// The unknown_section message shows that the script driver's default model is Nokia 6230i. COM9 is
// absent from the map, and CNCA0 lies outside COM1–COM254, which the script driver and detect
// refuse.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadUse,
    testing::Values(UsageCase{"no_driver",
                              {"--port", "COM7", "identify"},
                              "--driver is required (direct or script)"},
                    UsageCase{"no_command",
                              {"--driver", "direct", "--port", "COM7"},
                              "a command is required (identify, detect, at, watch, drivers, "
                              "script-run)"},
                    UsageCase{"no_port", {"--driver", "direct", "identify"}, "--port is required"},
                    UsageCase{"at_without_text",
                              {"--driver", "direct", "--port", "COM7", "at"},
                              "at needs the command text"},
                    UsageCase{"extra_argument",
                              {"--driver", "direct", "--port", "COM7", "identify", "x"},
                              "unexpected argument x"},
                    UsageCase{"unknown_command",
                              {"--driver", "direct", "--port", "COM7", "dance"},
                              "unknown command dance (identify, detect, at, watch, drivers, "
                              "script-run)"},
                    UsageCase{"unknown_option",
                              {"--driver", "direct", "--baud", "9600", "identify"},
                              "unknown option --baud"},
                    UsageCase{"bad_speed",
                              {"--driver", "direct", "--speed", "fast", "detect"},
                              "--speed takes a positive number of bits per second"},
                    UsageCase{"missing_value", {"--driver"}, "--driver needs a value"},
                    UsageCase{"unknown_driver",
                              {"--driver", "serial", "--port", "COM7", "identify"},
                              "unknown driver \"serial\" (direct or script)"},
                    UsageCase{"script_driver_identify",
                              {"--driver", "script", "--port", "COM7", "identify"},
                              "identify goes with --driver direct for now"},
                    UsageCase{"script_file_with_direct",
                              {"--driver", "direct", "--script", "x.inf", "drivers"},
                              "--script and --model go with --driver script"},
                    UsageCase{"drivers_with_direct",
                              {"--driver", "direct", "drivers"},
                              "drivers goes with --driver script"},
                    UsageCase{"unknown_model",
                              {"--driver", "script", "--model", "Nokia 9999", "drivers"},
                              "no driver named \"Nokia 9999\" (see the drivers command)"},
                    UsageCase{"script_run_without_section",
                              {"--driver", "script", "--port", "COM7", "script-run"},
                              "script-run needs a section name"},
                    UsageCase{"unknown_section",
                              {"--driver", "script", "--port", "COM7", "script-run", "gsmDance"},
                              "the driver Nokia 6230i has no section gsmDance"},
                    UsageCase{"script_driver_custom_port",
                              {"--driver", "script", "--port", "CNCA0", "at", "AT"},
                              "--driver script takes a port from COM1 to COM254"},
                    UsageCase{"absent_port",
                              {"--driver", "direct", "--port", "COM9", "at", "AT"},
                              "COM9 is not a port of this machine"},
                    UsageCase{"pin_not_digits",
                              {"--driver", "direct", "--port", "COM7", "--pin", "12a4", "at", "AT"},
                              "a PIN holds digits only"},
                    UsageCase{"detect_from_custom_name",
                              {"--driver", "direct", "--port", "CNCA0", "detect"},
                              "detect --port takes a name from COM1 to COM254"}),
    test::CaseName());

// Help goes to standard output with status 0, unlike the usage errors.
TEST_F(GsmTool, HelpDocumentsTheCommands) {
  const ToolRun run = Tool({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"identify", "detect", "at TEXT", "watch", "--driver direct|script",
                           "--pin PIN", "Exit status"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

// A held port still exits 2, and the message names the holding program and the process id taken
// from the locker.
TEST_F(GsmTool, APortAnotherProgramHoldsNamesItsHolder) {
  PortLocker locker(port_->DevicePath());
  ASSERT_TRUE(locker.Locked());
  const ToolRun run = Tool({"--driver", "direct", "--port", "COM7", "at", "AT"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "tavorel-gsm: Cannot connect to COM7 . Device or resource busy (in use by "
            "flock (pid " +
                std::to_string(locker.Pid()) + "))\n");
}

// The whole output is one line. The values are the simulated modem's defaults, and the capability
// word comes with the seven commands the modem accepted.
TEST_F(GsmTool, IdentifyPrintsOneJsonObject) {
  StartModem();
  const ToolRun run = Tool({"--driver", "direct", "--port", "COM7", "identify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"manufacturer\": \"TAVOREL\", \"model\": \"MODEMSIM\", \"revision\": \"1.0.0\", "
            "\"imei\": \"350000000000001\", \"imsi\": \"001010123456789\", \"signal\": 21, "
            "\"capabilities\": {\"word\": 254, \"accepted\": [\"AT+CLIP=1;+CRC=1\", "
            "\"AT+CSCS=\\\"GSM\\\"\", \"AT+CMGF=1\", \"AT+CMGF=0\", \"AT+CNMI=2,1,0,0,0\", "
            "\"AT+CMGR=?\", \"AT+CMGS=?\"]}}\n");
}

// With the identity prefix on, the manufacturer still reads TAVOREL, so the prefix is removed. A
// CME error on +CIMI and signal 99 both become null rather than failing the run. Refusing +CMGR
// clears one bit of the capability word: 254 − 190 = 64.
TEST_F(GsmTool, IdentifyGivesNullForWhatTheModemRefuses) {
  modemsim::ModemOptions options;
  options.profile = *modemsim::FindModelProfile("generic");
  options.profile.quirks.identityPrefix = true;  // "+CGMI: TAVOREL"
  StartModem(options);
  modem_->FailCommand("+CIMI", modemsim::Outcome::Cme(10));
  modem_->FailCommand("+CMGR", modemsim::Outcome::Error());
  modem_->SetSignal(99);
  const ToolRun run = Tool({"--driver", "direct", "--port", "COM7", "identify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"manufacturer\": \"TAVOREL\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"imsi\": null, \"signal\": null"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"word\": 190"), std::string::npos) << run.out;
}

// Status 1 marks a modem that failed to answer, as opposed to the 2 of usage and connection
// errors. identify and at report the silence in different words.
TEST_F(GsmTool, AModemThatDoesNotAnswerIsAFailure) {
  StartModem();
  modem_->SetSilent(true);
  platform::ScaledClock fast(50);  // the 15 s time-out in 0.3 s
  const ToolRun run = Tool({"--driver", "direct", "--port", "COM7", "identify"}, &fast);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tavorel-gsm: the modem on COM7 does not answer\n");
  const ToolRun at = Tool({"--driver", "direct", "--port", "COM7", "at", "AT"}, &fast);
  EXPECT_EQ(at.status, 1);
  EXPECT_EQ(at.err, "tavorel-gsm: no final result from the modem within 15 s\n");
}

// The exit status follows the final result: OK gives 0 and a +CME ERROR gives 1. AT+CMEE=1 in the
// same line makes the refused +CGMR report its numeric code. The reply goes to standard output,
// while standard error stays empty.
TEST_F(GsmTool, AtPrintsTheReplyAndExitsByItsFinalResult) {
  StartModem();
  modem_->FailCommand("+CGMR", modemsim::Outcome::Cme(20));
  ToolRun run = Tool({"--driver", "direct", "--port", "COM7", "at", "AT+CSQ"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "+CSQ: 21,99\nOK\n");
  run = Tool({"--driver", "direct", "--port", "COM7", "at", "AT+CMEE=1;+CGMR"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "+CME ERROR: 20\n");
  EXPECT_EQ(run.err, "");
}

// The same modem_ serves all three runs, so its SIM state carries over. A wrong PIN fails with
// status 1, the right one unlocks the SIM, and the third run finds it already unlocked.
TEST_F(GsmTool, PinIsEnteredWhenTheSimAsks) {
  modemsim::ModemOptions options;
  options.pin = "1234";
  StartModem(options);
  ToolRun run = Tool({"--driver", "direct", "--port", "COM7", "--pin", "4321", "at", "AT+CPIN?"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tavorel-gsm: the modem refused the PIN\n");
  run = Tool({"--driver", "direct", "--port", "COM7", "--pin", "1234", "at", "AT+CPIN?"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "+CPIN: READY\nOK\n");
  // A SIM that asks for nothing: the PIN is not sent.
  run = Tool({"--driver", "direct", "--port", "COM7", "--pin", "4321", "at", "AT+CPIN?"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// The script driver: the same `at` as the direct one, its driver list, and a section run.
// Its scripts know OK and ERROR as final results.
TEST_F(GsmTool, ScriptDriverAtPrintsTheReplyAndExitsByItsFinalResult) {
  // The script driver reports a refused command as ERROR on standard output, with status 1.
  StartModem();
  modem_->FailCommand("+CGMR", modemsim::Outcome::Error());
  ToolRun run = Tool({"--driver", "script", "--port", "COM7", "at", "AT+CSQ"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "+CSQ: 21,99\nOK\n");
  run = Tool({"--driver", "script", "--port", "COM7", "at", "AT+CGMR"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "ERROR\n");
}

// The built-in drivers take indexes 0 to 17. The file given with --script follows as 18, listed by
// its file name; its content is a single Include line.
TEST_F(GsmTool, DriversListsTheBuiltInScriptsThenTheFilesGiven) {
  const std::filesystem::path file = map_.Dir() / "my_modem.inf";
  std::ofstream(file) << "Include = gsmdrv_AT_responses\n";
  const ToolRun run = Tool({"--driver", "script", "--script", file.c_str(), "drivers"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines.front(), "0 Nokia 6230i");
  EXPECT_EQ(lines[9], "9 Wavecom Modem");
  EXPECT_EQ(lines.back(), "18 my_modem.inf");
}

// The section runs against a modem with the Siemens profile, under the matching model name. When
// +CGMM is refused, the section stops early and the tool exits 1.
TEST_F(GsmTool, ScriptRunPrintsTheRepliesOfOneSection) {
  modemsim::ModemOptions options;
  options.profile = modemsim::FindModelProfile("siemens-mc35i").value();
  StartModem(options);
  ToolRun run = Tool({"--driver", "script", "--port", "COM7", "--model", "Siemens M35i[t]",
                      "script-run", "gsmGetModel"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "MC35i\n");
  modem_->FailCommand("+CGMM", modemsim::Outcome::Error());
  run = Tool({"--driver", "script", "--port", "COM7", "--model", "Siemens M35i[t]", "script-run",
              "gsmGetModel"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tavorel-gsm: gsmGetModel did not run to its end\n");
}

// The scripted peer for detect answers OK only to the line AT+CRC=1 and stays silent for any other
// line. That is enough for COM8 to be reported found.
std::string AnswerProbe(const std::string& line) {
  return line == "AT+CRC=1" ? "\r\nOK\r\n" : "";
}

// Without --port, detect tries each port of the map. COM7, held by the locker, is skipped with its
// holder named, and COM8 is probed at the given speed. The scripted modem lives only in the inner
// block, so the second run, limited to COM8, gets no answer, prints not found and exits 1.
TEST_F(GsmTool, DetectPrintsEveryTryAndWhatItFound) {
  auto com8 = map_.AddVirtualPort("COM8");
  PortLocker locker(port_->DevicePath());
  ASSERT_TRUE(locker.Locked());
  {
    ScriptedModem modem(*com8, AnswerProbe);
    const ToolRun run = Tool({"--driver", "direct", "--speed", "115200", "detect"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Skipped - Port: COM7 (in use by flock (pid " +
                           std::to_string(locker.Pid()) +
                           "))\nDetecting - Port: COM8 BaudRate: 115200\nfound COM8 115200\n");
  }
  const ToolRun run = Tool({"--driver", "direct", "--port", "COM8", "--speed", "9600", "detect"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Detecting - Port: COM8 BaudRate: 9600\nnot found\n");
}

// watch runs on its own thread and writes into SharedOutput, so the test can wait for lines as
// they come. Carriage returns and line feeds appear escaped as backslash r and backslash n, which
// keeps each event on one output line.
TEST_F(GsmTool, WatchPrintsEveryEventUntilStopped) {
  StartModem();
  SharedOutput output;
  std::ostream out(&output);
  std::ostringstream err;
  std::atomic<bool> stop{false};
  const std::vector<std::string_view> args = {"--driver", "direct", "--port", "COM7", "watch"};
  auto watch = std::async(std::launch::async, [&] {
    return RunGsmTool(args, out, err, {clock_, [&](auto) { return stop.load(); }});
  });
  ASSERT_TRUE(output.WaitFor("Send: ATE0\\r\n"));
  ASSERT_TRUE(output.WaitFor("ATE0\\r\\r\\nOK\\r\\n\n"));
  // The unsolicited +CLIP line from the incoming call must show up as its own event.
  modem_->IncomingCall("+4479");
  ASSERT_TRUE(output.WaitFor("+CLIP: \"+4479\",145,,,,0\\r\\n\n"));
  // Setting stop makes the stop callable return true, and the run must then end with status 0.
  stop.store(true);
  EXPECT_EQ(watch.get(), 0) << err.str();
  const std::string text = output.Text();
  std::istringstream lines(text);
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);) {
    // Each line starts with an HH:MM:SS time and two spaces, ten characters in all, which
    // substr(10) removes.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d:\d\d  .+)"))) << line;
    events.push_back(line.substr(10));
  }
  // The first command sent is the init line AT+CLIP=1;+CRC=1. The last event is the disconnect,
  // which must still be written when the watch is stopped.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), "Connected to port COM7");
  EXPECT_EQ(events[1], "Send: AT+CLIP=1;+CRC=1\\r");
  EXPECT_EQ(events.back(), "Disconnected from COM7");
}

// The executable: exit statuses reach the shell, and SIGTERM ends a watch cleanly.
class Executable : public GsmTool {
 protected:
  // Starts tavorel-gsm with its standard output on a pipe.
  pid_t Start(std::vector<std::string> args, int& stdoutFd) {
    // The pipe is close-on-exec. The dup2 file action puts its write end on descriptor 1 in the
    // child without that flag, so the child keeps only that copy. Closing the parent's write end
    // after spawning lets ReadUntil see end of file once the child exits.
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Standard error is discarded, because these tests judge only standard output and the exit
    // status.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv[0] is the executable's path, and the environment is passed on unchanged.
    args.insert(args.begin(), TAVOREL_GSM_EXE);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, TAVOREL_GSM_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdoutFd = out[0];
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal maps to 100 plus the signal number, so it cannot be mistaken for the
    // tool's own 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }
  // Reads until `part` has come (or the pipe ends); returns all read.
  static std::string ReadUntil(int fd, const std::string& part) {
    std::string text;
    char buffer[512];
    // The loop stops at end of file or on a read error. A part that never comes therefore returns
    // whatever was read once the child has exited.
    while (text.find(part) == std::string::npos) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
};

TEST_F(Executable, AtAndItsExitStatus) {
  StartModem();
  int out = -1;
  pid_t pid = Start({"--driver", "direct", "--port", "COM7", "at", "AT+CGMI"}, out);
  // The output never holds a blank line, so this read ends at end of file when the tool exits, and
  // the comparison covers the whole output.
  EXPECT_EQ(ReadUntil(out, "\n\n"), "TAVOREL\nOK\n");
  EXPECT_EQ(Wait(pid), 0);
  ::close(out);
  // COM9 is not in the map, so the executable exits 2, as in the in-process usage case.
  pid = Start({"--driver", "direct", "--port", "COM9", "at", "AT"}, out);
  EXPECT_EQ(Wait(pid), 2);
  ::close(out);
}

TEST_F(Executable, SigtermEndsAWatch) {
  StartModem();
  int out = -1;
  const pid_t pid = Start({"--driver", "direct", "--port", "COM7", "watch"}, out);
  // Waiting for the ATE0 reply ensures the watch is connected and past its setup before the signal
  // is sent.
  EXPECT_NE(ReadUntil(out, "ATE0\\r\\r\\nOK\\r\\n\n").find("Connected to port COM7"),
            std::string::npos);
  ::kill(pid, SIGTERM);
  EXPECT_NE(ReadUntil(out, "Disconnected from COM7\n").find("Disconnected from COM7\n"),
            std::string::npos);
  // SIGTERM must be handled: the tool writes its disconnect line and exits 0 rather than dying by
  // the signal, which Wait would report as 115.
  EXPECT_EQ(Wait(pid), 0);
  ::close(out);
}

}  // namespace
}  // namespace tavorel::gsm_tool
