// RunGsmTool: the command line of tavorel-gsm, its output and its exit statuses.
#include "gsm_tool.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "tool_output.h"

namespace tavorel::gsm_tool {
namespace {

// This text is printed to out only for --help. Errors print their one-line message to err instead.
constexpr std::string_view kUsage =
    "usage: tavorel-gsm --driver direct|script [--port NAME] [--speed N] [--pin PIN]\n"
    "                   [--script FILE.inf]... [--model CAPTION] COMMAND\n"
    "\n"
    "The console's modem drivers without the window. NAME is a port of the port map or a\n"
    "serial device found on the machine (COM1 .. COM254, or a custom name); N is the line\n"
    "speed in bits per second (default 115200); PIN is entered when the SIM asks for one.\n"
    "\n"
    "Commands:\n"
    "  identify   one JSON object: manufacturer, model, revision, imei, imsi (text or null),\n"
    "             signal (0-31 or null) and capabilities {\"word\": N, \"accepted\": [...]},\n"
    "             the commands the modem accepted in the console's capability probe\n"
    "  detect     the driver's modem search: from --port upward (COMn), or over every port\n"
    "             without it; every speed, or only --speed. One line per try, then\n"
    "             \"found PORT SPEED\", or \"not found\" (exit status 1)\n"
    "  at TEXT    one AT command (e.g. at AT+CSQ): the reply's lines without the echo;\n"
    "             exit status 0 when it ends in OK, 1 otherwise\n"
    "  watch      every driver event as a time-stamped line, as the console's event list\n"
    "             shows it (\"HH:MM:SS  Connected to port COM7\"; line breaks inside an event\n"
    "             written as \\r and \\n), until SIGINT or SIGTERM\n"
    "\n"
    "With --driver script (the AT command processor and its driver scripts): at TEXT as\n"
    "above, and\n"
    "  drivers             one line per driver script: its index and caption, the 18\n"
    "                      built-in ones first, then each --script FILE.inf\n"
    "  script-run SECTION  runs one section (e.g. gsmGetSignalStatus) of the driver script\n"
    "                      named by --model (the first one without it) and prints each reply\n"
    "                      it recognised; exit status 1 when a line failed\n"
    "identify, detect and watch go with --driver direct for now.\n"
    "\n"
    "Exit status: 0 done, 1 the modem refused or did not answer, 2 bad use or a port that\n"
    "cannot be opened.\n";

// port and speed are optional so detect can tell whether they were given. For the other commands,
// ConnectOptionsOf fills in 115200.
struct Options {
  std::string driver;
  std::optional<std::string> port;
  std::optional<int> speed;
  std::string pin;
  std::string command;
  std::optional<std::string> text;  // of `at` and `script-run`
  BackendOptions backend;
  bool help = false;
};

int ParseSpeed(std::string_view text) {
  int speed = 0;
  // The whole string must parse as a positive int. "9600x" fails on the end check, "0" and "-1"
  // fail on the sign, and a value too large for int fails through the error code.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), speed);
  if (error != std::errc() || end != text.data() + text.size() || speed <= 0) {
    throw UsageError("--speed takes a positive number of bits per second");
  }
  return speed;
}

Options Parse(std::span<const std::string_view> args) {
  Options options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // value() advances i past the value, so the value is never read again as a positional.
    // "--port" given last fails with "--port needs a value".
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError(std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    // Options may stand anywhere, and a repeated one keeps its last value, except --script, which
    // accumulates. An unknown option still throws during this loop, so "--help --bogus" is an
    // error.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--driver") {
      options.driver = value();
    } else if (arg == "--port") {
      options.port = value();
    } else if (arg == "--speed") {
      options.speed = ParseSpeed(value());
    } else if (arg == "--pin") {
      options.pin = value();
    } else if (arg == "--script") {
      options.backend.scriptFiles.push_back(value());
    } else if (arg == "--model") {
      options.backend.model = value();
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option " + std::string(arg));
    } else {
      // Anything not starting with "--" is positional, including a single-dash word other than -h.
      // AT text that begins with "--" is therefore taken as an unknown option.
      positional.emplace_back(arg);
    }
  }
  // --help skips every check below, including the required --driver.
  if (options.help) return options;
  if (options.driver.empty()) throw UsageError("--driver is required (direct or script)");
  if (positional.empty()) {
    throw UsageError("a command is required (identify, detect, at, watch, drivers, script-run)");
  }
  options.command = positional[0];
  const bool takesText = options.command == "at" || options.command == "script-run";
  // "at" and "script-run" take exactly two positionals and the other commands one. For example,
  // "at AT+CSQ extra" fails with "unexpected argument extra", so an AT text with spaces must be
  // one shell argument.
  const std::size_t expected = takesText ? 2 : 1;
  if (takesText && positional.size() < 2) {
    throw UsageError(options.command + (options.command == "at" ? " needs the command text"
                                                                : " needs a section name"));
  }
  if (positional.size() > expected) throw UsageError("unexpected argument " + positional[expected]);
  if (takesText) options.text = positional[1];
  // This is refused here, before a backend is built or any port is touched.
  if (options.driver == "script" && (options.command == "identify" || options.command == "detect" ||
                                     options.command == "watch")) {
    throw UsageError(options.command + " goes with --driver direct for now");
  }
  // detect uses --port only as an optional start, and drivers opens no port.
  const bool needsPort = options.command != "detect" && options.command != "drivers";
  if (needsPort && !options.port) throw UsageError("--port is required");
  return options;
}

ConnectOptions ConnectOptionsOf(const Options& options) {
  // Parse already required --port for every command that reaches this function.
  return {*options.port, options.speed.value_or(115200), options.pin};
}

// A modem that does not answer at all would make every later command wait its time-out.
void RequireAnswer(GsmBackend& backend, const std::string& port) {
  // Only answered is checked, so a plain AT that ends in ERROR still passes.
  if (!backend.At("AT").answered) throw ModemRefusal("the modem on " + port + " does not answer");
}

int RunCommand(const Options& options, GsmBackend& backend, std::ostream& out,
               const ToolContext& context) {
  if (options.command == "identify") {
    backend.Connect(ConnectOptionsOf(options));
    RequireAnswer(backend, *options.port);
    out << IdentityJson(backend.Identify()) << '\n';
    return 0;
  }
  if (options.command == "at") {
    backend.Connect(ConnectOptionsOf(options));
    const AtReply reply = backend.At(*options.text);
    // The lines are printed before the answered check, so a partial reply still shows. ERROR gives
    // 1 through the return, and no final result gives 1 through ModemRefusal.
    for (const auto& line : reply.lines) out << line << '\n';
    if (!reply.answered) throw ModemRefusal("no final result from the modem within 15 s");
    return reply.ok ? 0 : 1;
  }
  if (options.command == "detect") {
    const DetectResult result = backend.Detect(
        {options.port, options.speed}, [&out](const std::string& line) { out << line << '\n'; });
    if (!result.port) {
      out << "not found\n";
      return 1;
    }
    out << "found " << *result.port << ' ' << result.speed << '\n';
    return 0;
  }
  if (options.command == "watch") {
    // The sink may be called on any thread, so the mutex keeps whole lines apart. The mutex lives
    // on this stack, and Watch returns only after stop.
    std::mutex mutex;
    backend.Watch(
        ConnectOptionsOf(options),
        [&](const std::string& text) {
          const auto line = EventLine(context.clock.Now(), text);
          // Events that EventLine turns into nothing are dropped without output.
          if (!line) return;
          std::lock_guard lock(mutex);
          // The flush after every line makes events appear as they happen.
          out << *line << '\n' << std::flush;
        },
        context.stop);
    return 0;
  }
  if (options.command == "drivers") {
    // drivers lists the scripts without connecting to any modem.
    for (const std::string& line : backend.Drivers()) out << line << '\n';
    return 0;
  }
  if (options.command == "script-run") {
    backend.Connect(ConnectOptionsOf(options));
    const SectionRun run = backend.RunScriptSection(*options.text);
    // The replies are printed even when the section failed.
    for (const std::string& reply : run.replies) out << reply << '\n';
    if (!run.ok) throw ModemRefusal(*options.text + " did not run to its end");
    return 0;
  }
  // This is reached with a driver MakeBackend accepted, so a misspelt command is reported only
  // after a valid --driver.
  throw UsageError("unknown command " + options.command +
                   " (identify, detect, at, watch, drivers, script-run)");
}

}  // namespace

int RunGsmTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
               const ToolContext& context) {
  try {
    const Options options = Parse(args);
    if (options.help) {
      out << kUsage;
      return 0;
    }
    // The backend is built only after the arguments have been parsed. MakeBackend itself may still
    // throw UsageError for a bad driver.
    const auto backend = MakeBackend(options.driver, context.clock, options.backend);
    return RunCommand(options, *backend, out, context);
  } catch (const UsageError& error) {
    err << "tavorel-gsm: " << error.what() << '\n';
    return 2;
  } catch (const std::exception& error) {
    // A refusal, or the driver's own failure (the port went away, ...).
    err << "tavorel-gsm: " << error.what() << '\n';
    // ModemRefusal and every other std::exception end here with status 1. Exceptions that are not
    // std::exception are not caught.
    return 1;
  }
}

}  // namespace tavorel::gsm_tool
