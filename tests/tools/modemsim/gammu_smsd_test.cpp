// Debian's gammu-smsd, a long-running client, against the simulator through its files back end:
// messages arrive in the modem's storage while it sends what is put in its outbox; every message
// comes out once, none is lost or doubled.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "modem_fixture.h"

// Passed to posix_spawnp so the daemon inherits this process's environment, including the TZ that
// the fixed-zone test environment set.
extern char** environ;

namespace tavorel::modemsim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Incoming messages are cheap; each send costs gammu half a second of its own pauses.
constexpr int kIncoming = 300;
// At about half a second each, the 50 sends use some 25 seconds of the shared 120-second deadline.
constexpr int kOutgoing = 50;

// Returns a file's whole content; a file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the entries directly in dir, subdirectories included; dir must exist.
std::size_t FilesIn(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

class GammuSmsd : public ModemFixture {
 protected:
  // The spool directories are created before the daemon starts, so the configured paths exist and
  // can be counted while they are still empty.
  void SetUp() override {
    if (std::system("command -v gammu-smsd >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "gammu-smsd is not installed (scripts/deps.sh installs it)";
    }
    for (const char* dir : {"inbox", "outbox", "sent", "error"}) {
      fs::create_directories(map_.Dir() / dir);
    }
  }

  // daemon_ stays -1 when the test was skipped or nothing was spawned; otherwise the child is
  // stopped and reaped before the fixture's modem goes away.
  void TearDown() override {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      int status = 0;
      waitpid(daemon_, &status, 0);
    }
  }

  // Writes the configuration, pointing the AT connection at the simulated port and each spool path
  // at its directory, then starts the daemon.
  void StartDaemon() {
    auto config = map_.Dir() / "smsdrc";
    std::ofstream(config) << "[gammu]\ndevice = " << port_->DevicePath()
                          << "\nconnection = at\n[smsd]\nservice = files\n"
                          << "inboxpath = " << (map_.Dir() / "inbox").string() << "/\n"
                          << "outboxpath = " << (map_.Dir() / "outbox").string() << "/\n"
                          << "sentsmspath = " << (map_.Dir() / "sent").string() << "/\n"
                          << "errorsmspath = " << (map_.Dir() / "error").string() << "/\n"
                          << "inboxformat = standard\noutboxformat = standard\n"
                          << "logfile = " << (map_.Dir() / "smsd.log").string() << "\n"
                          << "commtimeout = 0\nreceivefrequency = 0\nloopsleep = 0\n"
                          << "statusfrequency = 0\ncheckbattery = 0\ncheckSignal = 0\n"
                          << "checksecurity = 0\nchecknetwork = 0\n";
    std::string program = "gammu-smsd";
    std::string flag = "-c";
    std::string path = config.string();
    char* argv[] = {program.data(), flag.data(), path.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&daemon_, "gammu-smsd", nullptr, nullptr, argv, environ), 0);
  }

  pid_t daemon_ = -1;
};

// The destination number is carried only in each outbox file name, and the later check of every
// sent destination relies on it.
TEST_F(GammuSmsd, EveryMessageComesThroughOnceEachWay) {
  ModemOptions options;
  Start(options, false);
  for (int i = 0; i < kOutgoing; ++i) {
    std::ofstream(map_.Dir() / "outbox" / ("OUTA_+491701234567_" + std::to_string(i) + ".txt"))
        << "out " << i;
  }
  StartDaemon();

  // Messages arrive a second apart (by the modem's clock), as fast as the storage has room.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // i advances only after a successful delivery, which also moves the modem's clock one second; a
  // full storage means waiting 20 ms for the daemon to read and delete.
  for (int i = 0; i < kIncoming && std::chrono::steady_clock::now() < deadline;) {
    IncomingSms sms;
    sms.text = "in " + std::to_string(i);
    DeliveryResult result = modem_->DeliverSms(sms, Route::Store);
    if (result.error.empty()) {
      clock_.Advance(1s);
      ++i;
    } else {
      // Full storage is the only refusal accepted; any other error ends the test.
      ASSERT_EQ(result.error, "storage SM full");
      std::this_thread::sleep_for(20ms);
    }
  }
  const fs::path inbox = map_.Dir() / "inbox";
  // Polls until both counts are reached or the shared deadline passes; the checks below then
  // report what is missing.
  while ((FilesIn(inbox) < kIncoming || FilesIn(map_.Dir() / "sent") < kOutgoing) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }

  std::map<std::string, int> received;
  // Keyed by content, so a doubled message shows as a count of 2 and a lost one as 0.
  for (const auto& file : fs::directory_iterator(inbox)) ++received[Slurp(file.path())];
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kIncoming));
  for (int i = 0; i < kIncoming; ++i) {
    EXPECT_EQ(received["in " + std::to_string(i)], 1) << i;
  }
  std::map<std::string, int> sent;
  for (const auto& message : modem_->Sent()) {
    EXPECT_EQ(message.destination, "+491701234567");
    ++sent[message.text];
  }
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(kOutgoing));
  for (int i = 0; i < kOutgoing; ++i) EXPECT_EQ(sent["out " + std::to_string(i)], 1) << i;
  EXPECT_EQ(FilesIn(map_.Dir() / "outbox"), 0u);
  EXPECT_EQ(FilesIn(map_.Dir() / "error"), 0u);
  EXPECT_EQ(FilesIn(map_.Dir() / "sent"), static_cast<std::size_t>(kOutgoing));
  // -1 marks a lambda that never ran; 0 means the daemon deleted every message after reading it.
  int stored = -1;
  modem_->WithWorld([&](World& world) { stored = world.messageStores.at("SM").Used(); });
  EXPECT_EQ(stored, 0);  // read and deleted
}

}  // namespace
}  // namespace tavorel::modemsim
