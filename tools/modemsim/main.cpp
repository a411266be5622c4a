// tavorel-modemsim: a simulated GSM modem on a virtual serial port.

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "at_command.h"
#include "control_commands.h"
#include "modem.h"
#include "platform/port_registry.h"
#include "platform/virtual_port.h"

namespace {

using namespace tavorel;
using namespace tavorel::modemsim;

// The word QUIRKS must stay in this text exactly once: PrintHelp replaces the first occurrence
// with the list of quirk names.
constexpr const char* kUsage =
    "Usage: tavorel-modemsim --port NAME [--model NAME] [--pin CODE] [--sms-storage FILE]\n"
    "                        [--speed BPS] [--quirk NAME]... [--no-quirks]\n"
    "       tavorel-modemsim --model list\n"
    "\n"
    "A simulated GSM modem. It creates a virtual serial port under NAME (e.g. COM9) in the\n"
    "port map (TAVOREL_PORT_MAP, default ~/.config/tavorel/ports), prints \"NAME DEVICE\" once\n"
    "it answers, speaks the AT dialogue of a GSM modem there until SIGINT or SIGTERM (or the\n"
    "control command quit), then removes its port entry.\n"
    "\n"
    "Options:\n"
    "  --port NAME         port name to register (required)\n"
    "  --model NAME        identity to wear (key or caption, see --model list); default generic\n"
    "  --pin CODE          the SIM asks for this PIN (AT+CPIN); PUK is 12345678\n"
    "  --sms-storage FILE  keep the stored messages in FILE across runs\n"
    "  --speed BPS         answer only when the terminal set the port to BPS bits/s (e.g.\n"
    "                      115200); at any other speed it hears noise and echoes noise\n"
    "  --quirk NAME        switch on a real modem's oddity (repeatable); names:\n"
    "                      QUIRKS\n"
    "  --no-quirks         switch off the quirks the model has by default\n"
    "  --help              this text\n"
    "\n";

// Options exactly as given, not yet checked: main rejects an empty port and resolves model through
// FindModelProfile. A speed of 0 means no speed was asked for, and every quirks entry Parse adds
// is switched on.
struct Arguments {
  std::string port;
  std::string model = "generic";
  std::string pin;
  std::filesystem::path storage;
  unsigned speed = 0;
  std::vector<std::pair<std::string, bool>> quirks;
  bool noQuirks = false;
  bool help = false;
};

void PrintHelp() {
  std::string usage = kUsage;
  std::string names;
  int onLine = 0;
  for (const auto& name : QuirkNames()) {
    // Three names per line: the separator before the 4th, 7th, ... name breaks the line and
    // indents to the option column, so names a to e print as "a, b, c," and then "d, e" on the
    // next line.
    if (!names.empty()) names += onLine % 3 == 0 ? ",\n                      " : ", ";
    names += name;
    ++onLine;
  }
  usage.replace(usage.find("QUIRKS"), 6, names);
  std::cout << usage << ControlCommandHelp();
}

// An option whose value is missing, and any unknown argument, fall through to the error branch and
// make Parse return nullopt. A repeated option keeps its last value, except --quirk, which
// accumulates.
std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i, so the outer loop skips the value it consumed; with no argument left it returns
    // nullopt and the option's condition fails.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--help" || arg == "-h") {
      args.help = true;
    } else if (arg == "--no-quirks") {
      args.noQuirks = true;
    } else if (arg == "--port" && (v = value())) {
      args.port = *v;
    } else if (arg == "--model" && (v = value())) {
      args.model = *v;
    } else if (arg == "--pin" && (v = value())) {
      args.pin = *v;
    } else if (arg == "--sms-storage" && (v = value())) {
      args.storage = *v;
    } else if (arg == "--speed" && (v = value()) && ParseInt(*v).value_or(0) > 0) {
      args.speed = static_cast<unsigned>(*ParseInt(*v));
    } else if (arg == "--quirk" && (v = value())) {
      args.quirks.emplace_back(*v, true);
    } else {
      std::cerr << "tavorel-modemsim: bad argument " << arg << " (see --help)\n";
      return std::nullopt;
    }
  }
  return args;
}

void ListModels() {
  for (const auto& profile : ModelProfiles()) {
    std::printf("%-20s %s\n", profile.key.c_str(), profile.caption.c_str());
  }
}

// Waits for SIGINT/SIGTERM while running control commands from stdin.
void Serve(Modem& modem) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // main has already blocked SIGINT and SIGTERM, so they stay pending and make this descriptor
  // readable instead of ending the process.
  int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  bool stdinOpen = true;
  std::string pending;
  for (;;) {
    // poll ignores an entry with a negative descriptor, so once stdin has ended only the signal
    // descriptor is watched.
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A signal ends serving; it is not read from the descriptor, only left pending while blocked,
    // so main can still destroy the modem and unregister the port.
    if ((fds[0].revents & POLLIN) != 0) break;
    // POLLHUP also leads to the read, which then returns 0 for a closed pipe and marks stdin as
    // ended.
    if ((fds[1].revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[1024];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      stdinOpen = false;  // detached: keep answering until a signal
      continue;
    }
    // Bytes collect in pending, so a command split across reads runs only once its newline
    // arrives; a last line without a newline never runs.
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      ControlResult result;
      // A throwing command is reported on stdout as "failed: ..." and serving goes on.
      try {
        result = RunControlCommand(modem, line);
      } catch (const std::exception& error) {
        result.output = std::string("failed: ") + error.what() + "\n";
      }
      std::cout << result.output << std::flush;
      // quit returns at once, dropping any further lines still waiting in pending.
      if (result.quit) {
        close(signalFd);
        return;
      }
    }
  }
  close(signalFd);
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 for a taken port or a runtime failure, 0 otherwise.
// --help wins over --model list, and both work without --port.
int main(int argc, char** argv) {
  auto args = Parse(argc, argv);
  if (!args) return 2;
  if (args->help) {
    PrintHelp();
    return 0;
  }
  if (args->model == "list") {
    ListModels();
    return 0;
  }
  if (args->port.empty()) {
    std::cerr << "tavorel-modemsim: --port NAME is required (see --help)\n";
    return 2;
  }
  auto profile = FindModelProfile(args->model);
  if (!profile) {
    std::cerr << "tavorel-modemsim: unknown model \"" << args->model << "\" (see --model list)\n";
    return 2;
  }
  // --no-quirks clears the model's defaults before any --quirk is applied, whatever their order on
  // the command line: "--quirk boot-noise --no-quirks" still ends with boot-noise on.
  if (args->noQuirks) profile->quirks = Quirks{};
  for (const auto& [name, on] : args->quirks) {
    if (!SetQuirk(profile->quirks, name, on)) {
      std::cerr << "tavorel-modemsim: unknown quirk \"" << name << "\" (see --help)\n";
      return 2;
    }
  }

  // Signals are taken through a signalfd; block them before any thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads started later inherit this mask, so only Serve's signalfd receives the two signals.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    std::filesystem::path mapDir = platform::PortMapDirectory();
    std::filesystem::create_directories(mapDir);
    std::filesystem::path link = mapDir / args->port;
    // symlink_status inspects the link itself, while exists follows it: a link whose target still
    // exists counts as a registered port and stops the start with exit code 1.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link))) {
      if (std::filesystem::exists(link)) {
        std::cerr << "tavorel-modemsim: port " << args->port << " is already in the port map ("
                  << std::filesystem::read_symlink(link).string() << ")\n";
        return 1;
      }
      std::filesystem::remove(link);  // a dangling link is an absent port
    }
    // The inner block destroys the Modem before Unregister runs, while the port still exists.
    platform::VirtualPort port(mapDir, args->port);
    {
      ModemOptions options;
      options.profile = *profile;
      options.pin = args->pin;
      options.storageFile = args->storage;
      options.lineSpeed = args->speed;
      Modem modem(port, options);
      // Printed only once the Modem is constructed; endl flushes it, so a process reading the pipe
      // sees the line at once.
      std::cout << port.Name() << ' ' << port.DevicePath() << std::endl;
      Serve(modem);
    }
    // Reached only when Serve returns normally; an exception thrown earlier goes straight to the
    // handler and skips it.
    port.Unregister();
  } catch (const std::exception& error) {
    std::cerr << "tavorel-modemsim: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
