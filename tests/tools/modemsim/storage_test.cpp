// A simulated modem keeping its messages in a storage file acknowledges a change only once the
// change is in the file: when the file cannot take it, the client gets the storage error a real
// modem gives (+CMS ERROR: 322 memory full, 320 memory failure) and nothing changed.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "modem_fixture.h"

namespace tavorel::modemsim {
namespace {

namespace fs = std::filesystem;

// Captured from a Huawei E1752 (AT+CMGL=4, gammu hex dump): "Test" from +33660334189.
const std::string kDeliverPdu = "07913366003051F5040B913366304381F900005180719120348004D4F29C0E";
// SMS-SUBMIT of "hello" to +491701234567, 19 TPDU octets.
const std::string kHelloSubmit = "0011000C919471103254760000AA05E8329BFD06";

std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes past `bytes` fail with EFBIG, as writes to a full disk fail with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    previous_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

class ModemStorage : public ModemFixture {
 protected:
  void StartWithThreeMessages() {
    modem_.reset();
    terminal_.reset();
    std::ofstream(file_) << "SM 1 0 " << kDeliverPdu << "\nSM 2 0 " << kDeliverPdu << "\nSM 3 0 "
                         << kDeliverPdu << "\n";
    ModemOptions options;
    options.storageFile = file_;
    Start(options);
    Command("ATE0\r");
  }

  // Every stored message with its storage, index and status, read without changing anything.
  std::string Stored() {
    std::string all;
    modem_->WithWorld([&](World& world) {
      for (const auto& [name, store] : world.messageStores) {
        for (const auto& [index, message] : store.Slots()) {
          all += name + " " + std::to_string(index) + " " +
                 std::to_string(static_cast<int>(message.status)) + "\n";
        }
      }
    });
    return all;
  }

  fs::path file_ = map_.Dir() / "sms.txt";
};

struct SaveFault {
  const char* name;
  int cmsError;
  // Makes every later save fail while the returned object lives.
  std::function<std::shared_ptr<void>(const fs::path& file)> start;
};

const SaveFault kSaveFaults[] = {
    {"disk full", 322, [](const fs::path&) { return std::make_shared<FileSizeLimit>(10); }},
    {"no new file can be made beside the storage", 320,
     [](const fs::path& file) {
       fs::create_directory(fs::path(file) += ".tmp");
       return std::shared_ptr<void>();
     }},
};

TEST_F(ModemStorage, AChangeTheFileCannotTakeIsRefusedAndUndone) {
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"AT+CMGD=1\r", ""}, {"AT+CMGD=1,4\r", ""},
      {"AT+CMGR=2\r", ""},  // marking it read is a change too
      {"AT+CMGL=0\r", ""}, {"AT+CMGW=19\r", kHelloSubmit + "\x1a"},
  };
  for (const auto& fault : kSaveFaults) {
    for (const auto& [line, body] : changes) {
      SCOPED_TRACE(std::string(fault.name) + ": " + line);
      fs::remove(fs::path(file_) += ".tmp");
      StartWithThreeMessages();
      const std::string before = Stored();
      const std::string saved = Slurp(file_);
      {
        auto active = fault.start(file_);
        std::string answer;
        if (body.empty()) {
          answer = Command(line, "\r\n");
          if (answer == "\r\n") answer += terminal_->ReadUntil("\r\n");
        } else {
          Command(line, "> ");
          answer = Command(body, "\r\n");
          if (answer == "\r\n") answer += terminal_->ReadUntil("\r\n");
        }
        EXPECT_EQ(answer, "\r\n+CMS ERROR: " + std::to_string(fault.cmsError) + "\r\n");
        EXPECT_EQ(Stored(), before);  // the statuses too: still unread
      }
      EXPECT_EQ(Slurp(file_), saved);
    }
  }
}

TEST_F(ModemStorage, AnIncomingMessageTheFileCannotTakeIsNotDelivered) {
  for (const auto& fault : kSaveFaults) {
    SCOPED_TRACE(fault.name);
    fs::remove(fs::path(file_) += ".tmp");
    StartWithThreeMessages();
    Command("AT+CNMI=2,1\r");
    const std::string saved = Slurp(file_);
    IncomingSms sms;
    sms.text = "lost?";
    DeliveryResult result;
    {
      auto active = fault.start(file_);
      result = modem_->DeliverSms(sms);
    }
    EXPECT_NE(result.error, "");
    EXPECT_TRUE(result.indexes.empty());
    EXPECT_EQ(Command("AT+CPMS?\r"),
              "\r\n+CPMS: \"SM\",3,30,\"SM\",3,30,\"SM\",3,30\r\n\r\nOK\r\n");  // and no +CMTI
    EXPECT_EQ(Slurp(file_), saved);
  }
}

TEST_F(ModemStorage, NoTemporaryFileIsLeftBehind) {
  StartWithThreeMessages();
  {
    FileSizeLimit full(10);
    Command("AT+CMGD=1\r", "\r\n+CMS ERROR: 322\r\n");
  }
  EXPECT_FALSE(fs::exists(fs::path(file_) += ".tmp"));
  EXPECT_EQ(Command("AT+CMGD=1\r"), "\r\nOK\r\n");  // room again: the change is kept
  EXPECT_EQ(Slurp(file_).find("SM 1 "), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(file_) += ".tmp"));
}

}  // namespace
}  // namespace tavorel::modemsim
