#pragma once
// What tavorel-gsm asks of a modem driver. Each driver the tool can use implements this
// interface; the command line, the output formats and the exit statuses are the tool's own
// (gsm_tool.cpp, tool_output.cpp), shared by every driver.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavorel::platform {
class Clock;
}

namespace tavorel::gsm_tool {

// Bad use or a port that cannot be opened: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The modem refused (or did not answer): exit status 1.
class ModemRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ConnectOptions {
  std::string port;  // "COM7" or a custom name of the port map
  int speed = 115200;
  std::string pin;  // entered when the SIM asks for one
};

// Every text a driver hands to the tool is UTF-8. Empty optionals are answers the modem
// refused or did not give.
struct Identity {
  std::optional<std::string> manufacturer;
  std::optional<std::string> model;
  std::optional<std::string> revision;
  std::optional<std::string> imei;
  std::optional<std::string> imsi;
  std::optional<int> signal;  // 0..31
  std::uint16_t capabilities = 0;
  std::vector<std::string> acceptedProbes;  // the commands behind the capability flags
};

struct AtReply {
  std::vector<std::string> lines;  // the reply without the command's echo
  bool answered = false;           // a final result came within the time-out
  bool ok = false;                 // it was OK
};

struct DetectRequest {
  std::optional<std::string> startPort;  // search from this COMn upward; none: every port
  std::optional<int> speed;              // only this line speed; none: all of them
};

struct DetectResult {
  std::optional<std::string> port;
  int speed = 0;
};

// What one section of a driver script brought back.
struct SectionRun {
  std::vector<std::string> replies;  // each reply recognised, without its final result
  bool ok = false;                   // every line of the section was answered without error
};

// Chosen when the tool starts, before any command.
struct BackendOptions {
  std::vector<std::string> scriptFiles;  // driver scripts added after the built-in ones
  std::string model;                     // the driver script to use, by caption; "" the first
};

// Ends a watch: waits up to `timeout` for the request to stop; true once it came.
using StopWait = std::function<bool(std::chrono::milliseconds timeout)>;
// Receives one output line (UTF-8); may be called on any thread.
using LineSink = std::function<void(const std::string& line)>;

class GsmBackend {
 public:
  virtual ~GsmBackend() = default;
  // Opens the port and, when the SIM asks for it and options.pin is set, enters the PIN; the
  // modem's settings are left as they are.
  virtual void Connect(const ConnectOptions& options) = 0;
  virtual Identity Identify() { throw UsageError("identify goes with --driver direct for now"); }
  virtual AtReply At(const std::string& command) = 0;
  // Connects, sets the modem up as the console does, and hands every driver event to `events`
  // as the console's event list words it, until `stop`.
  virtual void Watch(const ConnectOptions& options, const LineSink& events, const StopWait& stop);
  // One line per port and speed tried (and per port skipped).
  virtual DetectResult Detect(const DetectRequest& request, const LineSink& tries);
  // What a driver does not offer yet is bad use (UsageError), as are the next two with the
  // direct driver.
  // The driver scripts the tool knows: "index caption" per line. Script driver only.
  virtual std::vector<std::string> Drivers() {
    throw UsageError("drivers goes with --driver script");
  }
  // Runs one section (e.g. gsmGetSignalStatus) of the chosen driver script. Script driver only.
  virtual SectionRun RunScriptSection(const std::string& section) {
    throw UsageError("script-run " + section + " goes with --driver script");
  }
};

// The driver named on the command line ("direct", "script"); UsageError for one the tool does
// not know.
std::unique_ptr<GsmBackend> MakeBackend(std::string_view driver, platform::Clock& clock,
                                        const BackendOptions& options);
std::unique_ptr<GsmBackend> MakeDirectBackend(platform::Clock& clock);
std::unique_ptr<GsmBackend> MakeScriptBackend(platform::Clock& clock,
                                              const BackendOptions& options);

// A PIN is digits only: UsageError otherwise.
void CheckPin(const std::string& pin);
// The SIM waits for its PIN ("+CPIN: SIM PIN" to AT+CPIN?).
bool SimAsksForPin(GsmBackend& backend);

}  // namespace tavorel::gsm_tool
