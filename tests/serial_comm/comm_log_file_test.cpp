// The log file: its line format, detail levels, the size limit with rotation, writing only
// inside its folder, and a folder that cannot be written.

#include "serial_comm/comm_log_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace tavorel::serial_comm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    log_.SetFolder(dir_);
    log_.OnLogEntry = [this](TCommLogFile&, std::string& entry) {
      std::lock_guard lock(entriesMutex_);  // entries may come from several threads
      entries_.push_back(entry);
    };
  }
  test::TempDir temp_;
  const fs::path& dir_ = temp_.Path();
  // 2024-03-15 10:30:45.123 UTC
  platform::ManualClock clock_{std::chrono::system_clock::time_point(1710498645123ms)};
  TCommLogFile log_{clock_};
  std::mutex entriesMutex_;
  std::vector<std::string> entries_;
};

TEST_F(CommLogFileTest, WritesOneStampedLinePerEntryWithControlBytesSpelledOut) {
  log_.Add(dlDetail, "AT: send:AT+CGMI\r");
  log_.Add(dlSimple, "AT: OK Returned !!! \r\nOK\r\n\x1A");
  EXPECT_EQ(ReadFile(dir_ / "serialcomm.log"),
            "2024-03-15 10:30:45.123  AT: send:AT+CGMI<cr>\n"
            "2024-03-15 10:30:45.123  AT: OK Returned !!! <cr><lf>OK<cr><lf><#26>\n");
  // The handler gets the entry as it was given.
  EXPECT_EQ(entries_,
            (std::vector<std::string>{"AT: send:AT+CGMI\r", "AT: OK Returned !!! \r\nOK\r\n\x1A"}));
}

TEST_F(CommLogFileTest, OptionsChooseTheStamp) {
  log_.SetOptions(loTime);
  log_.Add(dlSimple, "a");
  log_.SetOptions(0);
  log_.Add(dlSimple, "b");
  EXPECT_EQ(ReadFile(log_.FilePath()), "10:30:45.123  a\nb\n");
}

TEST_F(CommLogFileTest, EntriesAboveTheDetailLevelAreNeitherWrittenNorPassedOn) {
  log_.SetDetailLevel(dlDetail);
  log_.Add(dlDebug, "wire");
  log_.Add(dlDetail, "trace");
  EXPECT_EQ(entries_, (std::vector<std::string>{"trace"}));
  EXPECT_EQ(ReadFile(log_.FilePath()).find("wire"), std::string::npos);
}

TEST_F(CommLogFileTest, NeverPassesItsSizeLimitAndKeepsThePreviousFile) {
  EXPECT_EQ(log_.SizeLimit(), 204800u);
  log_.SetSizeLimit(1000);
  log_.SetOptions(0);
  const std::string entry(99, 'x');  // 100 bytes a line
  for (int i = 0; i < 25; ++i) {
    log_.Add(dlSimple, std::to_string(i % 10) + entry.substr(1));
    ASSERT_LE(fs::file_size(log_.FilePath()), 1000u) << i;
  }
  // 25 lines: lines 0-9 went to .1 and were replaced by 10-19; 20-24 are in the file.
  EXPECT_EQ(fs::file_size(log_.FilePath()), 500u);
  EXPECT_EQ(fs::file_size(dir_ / "serialcomm.log.1"), 1000u);
  EXPECT_EQ(ReadFile(log_.FilePath()).front(), '0');
  // An entry larger than the whole file keeps its start and its line end.
  log_.Add(dlSimple, std::string(5000, 'y'));
  const std::string big = ReadFile(log_.FilePath());
  EXPECT_EQ(big.size(), 1000u);
  EXPECT_EQ(big.back(), '\n');
}

TEST_F(CommLogFileTest, FileNameIsABareName) {
  for (const char* refused : {"../serialcomm.log", "sub/x.log", "/tmp/x.log", ".", "..", ""}) {
    EXPECT_FALSE(log_.SetFileName(refused)) << refused;
  }
  EXPECT_EQ(log_.FileName(), "serialcomm.log");
  EXPECT_TRUE(log_.SetFileName("other.log"));
  log_.Add(dlSimple, "x");
  EXPECT_TRUE(fs::exists(dir_ / "other.log"));
}

// A link in the file's place could point anywhere; a FIFO would block the writer.
TEST_F(CommLogFileTest, RefusesALinkOrAFifoInTheFilesPlace) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  fs::create_directory(dir_ / "logs");
  fs::create_symlink(outside / "target.log", dir_ / "logs" / "serialcomm.log");
  log_.SetFolder(dir_ / "logs");
  log_.Add(dlSimple, "first");
  log_.Add(dlSimple, "second");
  EXPECT_FALSE(fs::exists(outside / "target.log"));
  ASSERT_EQ(entries_.size(), 3u);  // one notice, then both entries
  EXPECT_EQ(entries_[0].rfind("Log file not written: ", 0), 0u) << entries_[0];
  EXPECT_NE(log_.LastError().find("serialcomm.log"), std::string::npos);

  fs::remove(dir_ / "logs" / "serialcomm.log");
  ASSERT_EQ(mkfifo((dir_ / "logs" / "serialcomm.log").c_str(), 0600), 0);
  log_.Add(dlSimple, "third");  // returns at once: a FIFO is never waited on
  EXPECT_FALSE(log_.LastError().empty());
}

TEST_F(CommLogFileTest, AMissingFolderIsOneNoticeAndTheEntriesStillGoOn) {
  log_.SetFolder(dir_ / "missing");
  log_.Add(dlSimple, "one");
  log_.Add(dlSimple, "two");
  EXPECT_EQ(entries_.size(), 3u);
  EXPECT_NE(entries_[0].find("cannot open the folder"), std::string::npos) << entries_[0];
  fs::create_directory(dir_ / "missing");
  log_.Add(dlSimple, "three");
  EXPECT_TRUE(log_.LastError().empty());
  EXPECT_NE(ReadFile(dir_ / "missing" / "serialcomm.log").find("three"), std::string::npos);
}

TEST_F(CommLogFileTest, EntriesFromSeveralThreadsStayWhole) {
  log_.SetOptions(0);
  const std::string a(60, 'a');
  const std::string b(60, 'b');
  auto writer = [this](const std::string& text) {
    for (int i = 0; i < 200; ++i) log_.Add(dlSimple, text);
  };
  std::thread other(writer, b);
  writer(a);
  other.join();
  std::istringstream lines(ReadFile(log_.FilePath()));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(line == a || line == b) << line;
  }
  EXPECT_EQ(count, 400);
  EXPECT_EQ(entries_.size(), 400u);
}

}  // namespace
}  // namespace tavorel::serial_comm
