// tavorel-modemsim: a simulated GSM modem on a virtual serial port.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "at_command.h"
#include "control_commands.h"
#include "modem.h"
#include "platform/port_registry.h"
#include "platform/virtual_port.h"
#include "port_claim.h"
#include "storage_file.h"

namespace {

using namespace tavorel;
using namespace tavorel::modemsim;

constexpr const char* kUsage =
    "Usage: tavorel-modemsim --port NAME [--model NAME] [--pin CODE] [--sms-storage FILE]\n"
    "                        [--speed BPS] [--quirk NAME]... [--no-quirks]\n"
    "       tavorel-modemsim --model list\n"
    "\n"
    "A simulated GSM modem. It creates a virtual serial port under NAME (e.g. COM9) in the\n"
    "port map (TAVOREL_PORT_MAP, default ~/.config/tavorel/ports), prints \"NAME DEVICE\" once\n"
    "it answers, speaks the AT dialogue of a GSM modem there until SIGINT or SIGTERM (or the\n"
    "control command quit), then removes its port entry. An entry a killed simulator left\n"
    "behind is replaced; a name a running simulator holds is refused.\n"
    "\n"
    "The storage file is locked while the simulator runs, and each change is written whole\n"
    "before it is acknowledged (a failed save answers +CMS ERROR: 322 or 320 and changes\n"
    "nothing). Lines it cannot use are kept in FILE.rejected.\n"
    "\n"
    "Exit status: 0 after a stop signal or quit; 1 when the port name or the storage file is\n"
    "in use; 2 for bad arguments or a storage file it cannot use (left untouched).\n"
    "\n"
    "Options:\n"
    "  --port NAME         port name to register (required): a plain file name, no \"/\" or "
    "\"..\"\n"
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
    if (!names.empty()) names += onLine % 3 == 0 ? ",\n                      " : ", ";
    names += name;
    ++onLine;
  }
  usage.replace(usage.find("QUIRKS"), 6, names);
  std::cout << usage << ControlCommandHelp();
}

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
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

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Takes SIGINT / SIGTERM (blocked in every thread) on a thread of its own, so a stop reaches the
// modem even while the main thread waits for it: the modem drops whatever it is doing, and the
// main loop is told through Fd().
class StopSignalWatch {
 public:
  explicit StopSignalWatch(Modem& modem) : modem_(modem) {
    sigset_t signals = StopSignals();
    signals_ = signalfd(-1, &signals, SFD_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    quit_ = eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || stop_ < 0 || quit_ < 0) {
      throw std::system_error(errno, std::generic_category(), "stop signals");
    }
    thread_ = std::thread([this] { Watch(); });
  }
  ~StopSignalWatch() {
    Post(quit_);
    thread_.join();
    for (int fd : {signals_, stop_, quit_}) close(fd);
  }
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  int Fd() const { return stop_; }  // readable once a stop signal came
  bool Stopped() const { return stopped_; }

 private:
  static void Post(int fd) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(fd, &one, sizeof one);
  }
  void Watch() {
    pollfd fds[2] = {{signals_, POLLIN, 0}, {quit_, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if ((fds[0].revents & POLLIN) == 0) return;
    stopped_ = true;
    modem_.Interrupt();
    Post(stop_);
  }

  Modem& modem_;
  int signals_ = -1;
  int stop_ = -1;
  int quit_ = -1;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// Runs control commands from stdin until a stop signal or "quit".
void Serve(Modem& modem, const StopSignalWatch& stop) {
  bool stdinOpen = true;
  std::string pending;
  while (!stop.Stopped()) {
    pollfd fds[2] = {{stop.Fd(), POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // EINTR
    if ((fds[0].revents & POLLIN) != 0) return;
    if ((fds[1].revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[1024];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      stdinOpen = false;  // detached: keep answering until a signal
      continue;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      ControlResult result;
      try {
        result = RunControlCommand(modem, line);
      } catch (const std::exception& error) {
        result.output = std::string("failed: ") + error.what() + "\n";
      }
      if (stop.Stopped()) return;
      std::cout << result.output << std::flush;
      if (result.quit) return;
    }
  }
}

// Claims the port name, opens the virtual port and answers there until stopped.
int Run(const Arguments& args, ModemOptions options) {
  std::filesystem::path mapDir = platform::PortMapDirectory();
  PortClaim claim(mapDir, args.port);
  if (claim.Replaced()) {
    std::cerr << "tavorel-modemsim: replaced the stale port entry " << *claim.Replaced() << '\n';
  }
  platform::VirtualPort port(mapDir, args.port);
  claim.Record(port.DevicePath());
  {
    Modem modem(port, std::move(options));
    StopSignalWatch stop(modem);
    std::cout << port.Name() << ' ' << port.DevicePath() << std::endl;
    Serve(modem, stop);
  }
  port.Unregister();
  return 0;
}

}  // namespace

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
  if (!platform::IsPlainPortName(args->port)) {
    std::cerr << "tavorel-modemsim: \"" << args->port
              << "\" is not a port name: a port name is a plain file name such as COM9 (no \"/\","
                 " no \"..\")\n";
    return 2;
  }
  auto profile = FindModelProfile(args->model);
  if (!profile) {
    std::cerr << "tavorel-modemsim: unknown model \"" << args->model << "\" (see --model list)\n";
    return 2;
  }
  if (args->noQuirks) profile->quirks = Quirks{};
  for (const auto& [name, on] : args->quirks) {
    if (!SetQuirk(profile->quirks, name, on)) {
      std::cerr << "tavorel-modemsim: unknown quirk \"" << name << "\" (see --help)\n";
      return 2;
    }
  }

  // Stop signals are taken through a signalfd; block them before any thread starts.
  sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A save past a file size limit fails with EFBIG, answered as a full storage.
  signal(SIGXFSZ, SIG_IGN);

  ModemOptions options;
  options.profile = *profile;
  options.pin = args->pin;
  options.storageFile = args->storage;
  options.lineSpeed = args->speed;
  try {
    return Run(*args, std::move(options));
  } catch (const PortBusy& error) {
    std::cerr << "tavorel-modemsim: " << error.what() << '\n';
    return 1;
  } catch (const StorageFileBusy& error) {
    std::cerr << "tavorel-modemsim: " << error.what() << '\n';
    return 1;
  } catch (const StorageFileError& error) {
    std::cerr << "tavorel-modemsim: " << error.what() << "; nothing was changed\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tavorel-modemsim: " << error.what() << '\n';
    return 1;
  }
}
