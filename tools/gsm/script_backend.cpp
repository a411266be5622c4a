// tavorel-gsm over the script driver's AT command processor and the serial component.
#include <algorithm>
#include <charconv>

#include "gsm_backend.h"
#include "platform/text.h"
#include "script_driver/at_processor.h"
#include "script_driver/builtin_scripts.h"
#include "script_driver/script_file.h"
#include "script_driver/script_sections.h"
#include "serial_comm/poll_event_loop.h"
#include "serial_comm/serial_comm.h"

namespace tavorel::gsm_tool {
namespace {

using namespace script_driver;

// As long as the direct driver waits for a final result.
constexpr std::uint32_t kReplyTimeoutMs = 15000;

// The processor with what the tool runs: sections by name, commands as typed, and every reply
// it recognised on the way.
class ToolProcessor final : public TCustomATProcessor {
 public:
  using TCustomATProcessor::AddDriverFromString;
  using TCustomATProcessor::RunSection;
  using TCustomATProcessor::SendAndWait;
  using TCustomATProcessor::TCustomATProcessor;

  // Filled by HandleReplyOk and cleared by RunScriptSection before each run, so it holds only the
  // replies of one section.
  std::vector<std::string> recognised;  // sDataUseful of each reply that completed a line

 protected:
  // A script command is mapped to its section id through its name, the same mapping
  // RunScriptSection uses for the name the user typed.
  std::int32_t CommandIdOf(const TATCommand& command) override {
    return ScriptSectionIdOf(command.fName);
  }
  // The reply text is kept before the base class handles the reply, which may move on to the next
  // command.
  bool HandleReplyOk() override {
    recognised.push_back(fReply.sDataUseful);
    return TCustomATProcessor::HandleReplyOk();
  }
};

// "COM7" gives 7; the serial component knows its ports by number only.
std::uint16_t ComNumber(const std::string& port) {
  unsigned number = 0;
  // The cut uses min(3, size), so a name shorter than three characters gives empty digits instead
  // of throwing out_of_range. Example: "COM7" gives "7", while "COM" gives "" and from_chars then
  // fails.
  const std::string_view digits =
      std::string_view(port).substr(std::min<std::size_t>(3, port.size()));
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The digits must be consumed whole, so "COM7x" fails because `end` stops before the "x". "COM0"
  // and "COM255" fail the range check.
  if (!platform::SameTextAscii(port.substr(0, 3), "COM") || error != std::errc() ||
      end != digits.data() + digits.size() || number < 1 || number > 254) {
    throw UsageError("--driver script takes a port from COM1 to COM254");
  }
  return static_cast<std::uint16_t>(number);
}

// The reply's lines without empty ones and without the echo of `command`.
std::vector<std::string> ReplyLines(const std::string& raw, const std::string& command) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < raw.size()) {
    // The last line has no terminator, so npos is clamped to the size. A CRLF pair yields an empty
    // line between its two characters, and that line is skipped below.
    const std::size_t end = std::min(raw.find_first_of("\r\n", start), raw.size());
    const std::string line = raw.substr(start, end - start);
    start = end + 1;
    // Only the first non-empty line is compared with the command as its echo. For example,
    // "AT\r\r\nOK\r\n" with command "AT" gives ["OK"].
    if (line.empty() || (lines.empty() && line == command)) continue;
    // The modem's bytes are read as ANSI and converted through UTF-16, because the tool writes
    // UTF-8.
    lines.push_back(platform::Utf16ToUtf8(platform::AnsiToWide(line)));
  }
  return lines;
}

class ScriptBackend final : public GsmBackend {
 public:
  ScriptBackend(platform::Clock& clock, const BackendOptions& options)
      : loop_(clock), env_{loop_, loop_, clock}, comm_(env_), processor_(env_) {
    // The built-in drivers are added before any script file. An empty model therefore selects the
    // first built-in driver, which is index 0.
    for (const BuiltinDriver& driver : BuiltinDrivers()) {
      processor_.AddDriverFromString(std::string(driver.caption),
                                     FindBuiltinScript(driver.resource).value());
    }
    for (const std::string& file : options.scriptFiles) {
      try {
        processor_.AddDriverFromFile({}, file);
      } catch (const ScriptFileError& error) {
        // A script file that fails to load is reported as bad use rather than as a modem failure.
        throw UsageError(error.what());
      }
    }
    processor_.SetDriverIndex(DriverIndexOf(options.model));
    processor_.SetTimeOut(kReplyTimeoutMs);
  }

  void Connect(const ConnectOptions& options) override {
    // The port, its speed and the data processor are all set before SetActive opens the port.
    comm_.Update();
    comm_.SetComPortNo(ComNumber(options.port));
    serial_comm::TCommSettings settings = comm_.Settings();
    settings.baudRate = static_cast<std::uint32_t>(options.speed);
    comm_.SetSettings(settings);
    comm_.SetDataProcessor(&processor_);
    // The serial component's own words: the system's text and what to do about it.
    std::string failure = options.port + " cannot be opened";
    // The handler captures the local `failure` by reference, so it is cleared right after
    // SetActive, before Connect returns and `failure` goes away.
    comm_.OnCommError = [&failure](serial_comm::TSerialComm&, serial_comm::TCommError, int,
                                   const std::string& message) { failure = message; };
    comm_.SetActive(true);
    comm_.OnCommError = nullptr;
    // The error is the component's last message if it reported one, and otherwise "NAME cannot be
    // opened".
    if (!comm_.Active()) throw UsageError(failure);
    processor_.SetActive(true);
    // The PIN step sends AT commands, so it runs only after the processor is active.
    if (!options.pin.empty()) EnterPinIfAsked(options.pin);
  }

  AtReply At(const std::string& command) override {
    AtReply reply;
    // The command counts as answered if the wait succeeds or the last reply is ready anyway. It is
    // ok only if that reply is no error and its last line is "OK". A final "ERROR" is answered but
    // not ok.
    reply.answered = processor_.SendAndWait(command + "\r") || processor_.ReplyLast().flReady;
    const TATReply& last = processor_.ReplyLast();
    reply.lines = ReplyLines(last.sData, command);
    reply.ok = reply.answered && !last.IsError() && !reply.lines.empty() &&
               platform::SameTextAscii(reply.lines.back(), "OK");
    return reply;
  }

  std::vector<std::string> Drivers() override {
    std::vector<std::string> lines;
    for (int i = 0; i < processor_.DriverCount(); ++i) {
      // Each line holds an index and a caption, for example "0 " followed by the first driver's
      // caption.
      lines.push_back(std::to_string(i) + ' ' + processor_.GetDriver(i).Caption());
    }
    return lines;
  }

  SectionRun RunScriptSection(const std::string& section) override {
    const std::int32_t id = ScriptSectionIdOf(section);
    // Two separate usage errors are possible: the name is not a section at all, or the selected
    // driver's script does not define that section.
    if (id < 0) throw UsageError("unknown section " + section);
    if (processor_.Driver().FindCommand(id, 1) < 0) {
      throw UsageError("the driver " + processor_.Driver().Caption() + " has no section " +
                       section);
    }
    processor_.recognised.clear();
    SectionRun run;
    run.ok = processor_.RunSection(id);
    for (const std::string& reply : processor_.recognised) {
      // The echo of the section's command, when the modem echoes, is no part of the reply.
      std::vector<std::string> lines = ReplyLines(reply, "");
      // The first line is dropped when its first two characters match "AT", so the echo is removed
      // without knowing which command the section sent.
      if (!lines.empty() && platform::SameTextAscii(lines.front().substr(0, 2), "AT")) {
        lines.erase(lines.begin());
      }
      std::string text;
      // The lines are joined with "\n". For example, ["+CSQ: 20,99", "OK"] becomes "+CSQ:
      // 20,99\nOK".
      for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
      run.replies.push_back(text);
    }
    return run;
  }

 private:
  // The first caption that matches wins. An unknown model is a usage error, raised while the
  // backend is being built.
  int DriverIndexOf(const std::string& model) {
    if (model.empty()) return 0;
    for (int i = 0; i < processor_.DriverCount(); ++i) {
      if (platform::SameTextAscii(processor_.GetDriver(i).Caption(), model)) return i;
    }
    throw UsageError("no driver named \"" + model + "\" (see the drivers command)");
  }

  // CheckPin runs before anything is sent. AT+CPIN is sent only when the SIM asks for a PIN, so an
  // unlocked SIM never receives one.
  void EnterPinIfAsked(const std::string& pin) {
    CheckPin(pin);
    if (SimAsksForPin(*this) && !At("AT+CPIN=" + pin).ok) {
      throw ModemRefusal("the modem refused the PIN");
    }
  }

  serial_comm::PollEventLoop loop_;
  serial_comm::CommEnvironment env_;
  serial_comm::TSerialComm comm_;
  ToolProcessor processor_;
};

}  // namespace

std::unique_ptr<GsmBackend> MakeScriptBackend(platform::Clock& clock,
                                              const BackendOptions& options) {
  return std::make_unique<ScriptBackend>(clock, options);
}

}  // namespace tavorel::gsm_tool
