// Driver script files: read as 8-bit text (or converted after a byte-order mark), refused
// clearly when they are not a small regular file, and named after the file by default.

#include "script_driver/script_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/comm_loop.h"
#include "support/temp_dir.h"
#include "test_processor.h"

namespace tavorel::script_driver {
namespace {

namespace fs = std::filesystem;

class ScriptFileTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  // The message of the refusal, or "" when the file was read.
  static std::string Refusal(const fs::path& path) {
    try {
      ReadScriptFile(path);
    } catch (const ScriptFileError& error) {
      return error.what();
    }
    return "";
  }

  test::TempDir temp_;
  const fs::path& dir_ = temp_.Path();
};

TEST_F(ScriptFileTest, ByteOrderMarksAreConvertedTo8BitText) {
  EXPECT_EQ(ReadScriptFile(Write("plain.inf", "HKR, x, \"\xE9\"\r\n")), "HKR, x, \"\xE9\"\r\n");
  EXPECT_EQ(
      ReadScriptFile(Write("utf8.inf", "\xEF\xBB\xBF\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"")),
      "\"\xE9\x80?\"");  // é, €, and a character Windows-1252 lacks
  EXPECT_EQ(ReadScriptFile(Write("utf16le.inf", std::string("\xFF\xFE"
                                                            "A\0\xE9\0",
                                                            6))),
            "A\xE9");
  EXPECT_EQ(ReadScriptFile(Write("utf16be.inf", std::string("\xFE\xFF\0A\0\xE9", 6))), "A\xE9");
}

TEST_F(ScriptFileTest, WhatIsNotASmallRegularFileIsRefusedWithItsReason) {
  const fs::path missing = dir_ / "missing.inf";
  EXPECT_EQ(Refusal(missing),
            "Cannot read driver script " + missing.string() + ": No such file or directory");
  EXPECT_NE(Refusal(dir_).find(": not a regular file"), std::string::npos);
  ASSERT_EQ(mkfifo((dir_ / "fifo.inf").c_str(), 0600), 0);
  EXPECT_NE(Refusal(dir_ / "fifo.inf").find(": not a regular file"), std::string::npos);
  const fs::path large = Write("large.inf", std::string(kMaxScriptFileBytes + 1, ';'));
  EXPECT_NE(Refusal(large).find(": too large (1048577 bytes, at most 1048576)"), std::string::npos);
  EXPECT_EQ(Refusal(Write("limit.inf", std::string(kMaxScriptFileBytes, ';'))), "");
  TCustomATDriver driver;
  EXPECT_FALSE(driver.LoadFromFile(missing));
}

TEST_F(ScriptFileTest, AFileDriverIsNamedAfterItsFileAndAFailedReadAddsNothing) {
  test::CommLoop loop;
  test::TestProcessor processor(loop.env);
  const fs::path path =
      Write("my.modem.inf", "Include = gsmdrv_GSM_PIN\nHKR, gsmInit, \"AT<cr>\", 1\n");
  TCustomATDriver& named = processor.AddDriverFromFile("", path);
  EXPECT_EQ(named.Caption(), "my.modem.inf");
  EXPECT_EQ(named.CommandCount(), 4);  // includes name built-in scripts, also from a file
  EXPECT_EQ(processor.AddDriverFromFile("Mine", path).Caption(), "Mine");
  EXPECT_THROW(processor.AddDriverFromFile("", dir_ / "missing.inf"), ScriptFileError);
  // A small file whose includes make it huge is refused as a whole.
  std::string includes;
  for (int i = 0; i < 1000; ++i) includes += "Include = gsmdrv_Simcom_SIM340\n";
  const fs::path heavy = Write("heavy.inf", includes);
  try {
    processor.AddDriverFromFile("", heavy);
    ADD_FAILURE() << "loaded";
  } catch (const ScriptFileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot load driver script " + heavy.string() +
                                             ": with its includes it is larger than 4194304 bytes");
  }
  EXPECT_EQ(processor.DriverCount(), 2);
}

}  // namespace
}  // namespace tavorel::script_driver
