// The script grammar: comments, includes, the three kinds of lines and their column defaults,
// and scripts of any content.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "script_driver/at_driver.h"

namespace tavorel::script_driver {
namespace {

// Loads the text into a new driver and records a test failure when LoadFromString returns false.
// It still returns the driver, so callers can inspect what was loaded. With no include source
// given, include lines resolve only to the scripts the driver knows by itself.
std::unique_ptr<TCustomATDriver> Loaded(std::string_view text, const IncludeSource& includes = {}) {
  auto driver = std::make_unique<TCustomATDriver>();
  EXPECT_TRUE(driver->LoadFromString(text, includes));
  return driver;
}

TEST(ScriptParser, CommentsAreCutAnywhereInTheLine) {
  TCustomATDriver driver;
  driver.LoadFromString(
      "HKR, gsmSetSMSMem, \"AT+CPMS=<q>SM<q><cr>\", 1 ; set storage\n"
      "HKR, gsmCallVoice, \"ATDT<CallPhoneNumber><sem><cr>\", 1\n"
      "// loop line HKR, gsmX, \"AT\", 1\n"
      "HKR, gsmPhoneBookRead, \"AT+CPBR=<PhBkRecNo><cr>\", 2, 0, 1 // read Phone Book record\n"
      "  ; HKR, gsmY, \"AT\", 1\n"
      "HKR, gsmZ, \"AT+X=\\\"a;b\\\"\", 1\n");
  // Of the six lines, the one starting with "//" and the indented one starting with ";" load
  // nothing, so four commands remain.
  ASSERT_EQ(driver.CommandCount(), 4);
  EXPECT_EQ(driver.GetCommands(0).fCommand, "AT+CPMS=<q>SM<q><cr>");
  EXPECT_EQ(driver.GetCommands(0).idOrder, 1);
  EXPECT_EQ(driver.GetCommands(1).fCommand, "ATDT<CallPhoneNumber><sem><cr>");  // stored raw
  EXPECT_EQ(driver.GetCommands(2).fName, "gsmPhoneBookRead");
  // The columns after the command text are the order, the expected reply and then the Data bytes,
  // so "2, 0, 1" gives idOrder 2, idExpectedReply 0 and Data[0] 1.
  EXPECT_EQ(driver.GetCommands(2).Data[0], 1);
  EXPECT_EQ(driver.GetCommands(3).fCommand, "AT+X=\\a");  // ";" inside quotes cuts too
}

TEST(ScriptParser, ColumnsAndTheirDefaults) {
  TCustomATDriver driver;
  driver.LoadFromString(
      "HKR, gsmDetect, \"AT+CGMI<cr>\", 1,109\n"
      "HKR, gsmGetSignalStatus, \"AT+CSQ<cr>\", 1,0,1,31\n"
      "HKR, gsmRequestUSSD, \"AT+CUSD=1,<q><RequestUSSD><q>,0<cr>\", 1,0,0,\n"
      "HKR, gsmData, \"AT\", x, y, 256, -1, 104, 300, 1, 2, 3, 4, 5\n"
      "HKR, gsmBare\n"
      "HKR, Settings, gsmPhoneBookMem, 0,\"SM\",1,2,104\n"
      "HKR, Settings, gsmSMSMemWrite, 1, \"SM\"\n"
      "HKR, Responses, \"<cr><lf>+CPIN: READY<cr><lf>\", 1\n"
      "HKR, Responses, \"<cr><lf>X<cr><lf>\", , 109, 7\n"
      "HKR, Responses, \"<CR><LF>Y\", two, three, four\n"
      "hkr, RESPONSES, \"Z\"\n"
      "HKX, gsmIgnored, \"AT\", 1\n"
      "gsmIgnored, \"AT\", 1\n");
  // Only lines starting with "HKR" (in any case) load. The HKX line and the line without a prefix
  // are dropped, and the Settings and Responses lines go to their own lists, leaving five
  // commands.
  ASSERT_EQ(driver.CommandCount(), 5);
  const TATCommand& detect = driver.GetCommands(0);
  EXPECT_EQ(detect.fName, "gsmDetect");
  EXPECT_EQ(detect.idOrder, 1);
  EXPECT_EQ(detect.idExpectedReply, 109);
  EXPECT_EQ(driver.GetCommands(1).Data[1], 31);
  const TATCommand& ussd = driver.GetCommands(2);  // trailing comma
  EXPECT_EQ(ussd.idOrder, 1);
  EXPECT_EQ(ussd.idExpectedReply, 0);
  EXPECT_EQ(ussd.Data[0], 0);
  const TATCommand& data = driver.GetCommands(3);
  EXPECT_EQ(data.idOrder, 0);  // not a number: the default
  EXPECT_EQ(data.idExpectedReply, 0);
  // "x" and "y" are not numbers, so order and reply take the default 0. The Data bytes keep the
  // low eight bits of each number: 256 gives 0, -1 gives 255, 300 gives 44. Only eight bytes are
  // kept, so the trailing 5 is dropped.
  EXPECT_EQ(data.Data, (std::array<std::uint8_t, 8>{0, 255, 104, 44, 1, 2, 3, 4}));
  EXPECT_EQ(driver.GetCommands(4).fName, "gsmBare");
  EXPECT_EQ(driver.GetCommands(4).fCommand, "");
  // The stored line is the text after "HKR, ", kept exactly as written.
  EXPECT_EQ(driver.CommandLine(0), "gsmDetect, \"AT+CGMI<cr>\", 1,109");

  ASSERT_EQ(driver.SettingCount(), 2);
  // A Settings line has the order before the text: "0,\"SM\",1,2,104" gives idOrder 0, fCommand
  // "SM" and Data 1, 2, 104, with the unused bytes left 0.
  const TATCommand& book = driver.GetSettings(0);
  EXPECT_EQ(book.fName, "gsmPhoneBookMem");
  EXPECT_EQ(book.idOrder, 0);
  EXPECT_EQ(book.fCommand, "SM");
  EXPECT_EQ(book.Data, (std::array<std::uint8_t, 8>{1, 2, 104, 0, 0, 0, 0, 0}));
  EXPECT_EQ(driver.SettingLine(0), "gsmPhoneBookMem, 0,\"SM\",1,2,104");

  // Response text has its <cr> and <lf> macros expanded in Str(), in any case. A missing or
  // non-numeric order gives 1 here, while a command's non-numeric order gives 0. A non-numeric id
  // gives Tag 0.
  ASSERT_EQ(driver.ResponseCount(), 4);
  EXPECT_EQ(driver.GetResponse(0).Str(), "\r\n+CPIN: READY\r\n");
  EXPECT_EQ(driver.GetResponse(0).Tag, 0);  // no id column: an OK-class reply
  EXPECT_EQ(driver.GetResponse(0).iOrder, 1);
  EXPECT_EQ(driver.GetResponse(1).iOrder, 1);  // empty order: 1
  EXPECT_EQ(driver.GetResponse(1).Tag, 109);
  EXPECT_EQ(driver.GetResponse(1).Data, 7);
  EXPECT_EQ(driver.GetResponse(2).Str(), "\r\nY");
  EXPECT_EQ(driver.GetResponse(2).iOrder, 1);
  EXPECT_EQ(driver.GetResponse(2).Tag, 0);
  EXPECT_EQ(driver.GetResponse(3).Str(), "Z");
  EXPECT_EQ(driver.ResponseLine(1), "\"<cr><lf>X<cr><lf>\", , 109, 7");
}

// The keyword and the script name match in any case, with or without spaces around "=". The name
// resolves to a script of three commands and seven responses even without an include source.
TEST(ScriptParser, IncludeLinesInEitherSpellingLoadTheSameScript) {
  const auto spaced = Loaded("Include = gsmdrv_GSM_PIN\n");
  const auto tight = Loaded("INCLUDE=GSMDRV_GSM_PIN");
  ASSERT_EQ(spaced->CommandCount(), 3);
  ASSERT_EQ(spaced->ResponseCount(), 7);
  EXPECT_EQ(tight->CommandCount(), spaced->CommandCount());
  EXPECT_EQ(tight->ResponseCount(), spaced->ResponseCount());
  // An include naming no known script is skipped and the load still succeeds with the lines around
  // it.
  EXPECT_EQ(Loaded("include = no_such_script\nHKR, gsmInit, \"AT<cr>\", 1")->CommandCount(), 1);
}

// The included command lands between the two commands that surround the include, so it is command
// 1 of 3.
TEST(ScriptParser, IncludedLinesTakeEffectWhereTheIncludeStands) {
  const std::map<std::string, std::string, std::less<>> scripts = {
      {"middle", "HKR, gsmInit, \"ATZ<cr>\", 2"}};
  const IncludeSource source = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto it = scripts.find(name);
    if (it == scripts.end()) return std::nullopt;
    return it->second;
  };
  const auto driver = Loaded(
      "HKR, gsmInit, \"AT<cr>\", 1\ninclude = middle\nHKR, gsmInit, \"ATE0<cr>\", 3", source);
  ASSERT_EQ(driver->CommandCount(), 3);
  EXPECT_EQ(driver->GetCommands(1).fCommand, "ATZ<cr>");
}

// "self" includes itself, and ping and pong include each other, with "PING" resolved to ping by
// the source. In each case a script already being read loads once, so the lines are not repeated.
TEST(ScriptParser, IncludeCyclesAreReadOnce) {
  const std::map<std::string, std::string, std::less<>> scripts = {
      {"self", "include = self\nHKR, gsmA, \"A\", 1"},
      {"ping", "HKR, gsmP, \"P\", 1\ninclude = pong"},
      {"pong", "HKR, gsmQ, \"Q\", 1\nInclude = PING"},
  };
  const IncludeSource source = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto it = scripts.find(std::string(name) == "PING" ? "ping" : std::string(name));
    if (it == scripts.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(Loaded("include = self", source)->CommandCount(), 1);
  const auto pingPong = Loaded("include = ping", source);
  ASSERT_EQ(pingPong->CommandCount(), 2);
  EXPECT_EQ(pingPong->GetCommands(1).fName, "gsmQ");
}

// Thirty levels that each include the next one twice would reach 2^30 lines. The load must fail
// and stop well below 2^20 commands.
TEST(ScriptParser, IncludesCannotMultiplyTheWorkWithoutBound) {
  // Each level includes the next one twice: 2^30 lines if nothing stopped it.
  std::map<std::string, std::string, std::less<>> scripts;
  for (int level = 0; level < 30; ++level) {
    const std::string next = "level" + std::to_string(level + 1);
    scripts["level" + std::to_string(level)] =
        "include = " + next + "\n" + "include = " + next + "\nHKR, gsmInit, \"AT<cr>\", 1\n";
  }
  const IncludeSource source = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto it = scripts.find(name);
    if (it == scripts.end()) return std::nullopt;
    return it->second;
  };
  TCustomATDriver driver;
  EXPECT_FALSE(driver.LoadFromString("include = level0", source));
  EXPECT_LT(driver.CommandCount(), 1 << 20);
}

TEST(ScriptParser, TextOfAnyContentLoads) {
  std::string binary;
  // Cycles through all byte values. The test only requires the load to succeed and return.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  EXPECT_TRUE(Loaded(binary)->CommandCount() >= 0);
  const std::string noLineEnds(1 << 20, 'x');
  // A megabyte without a line end and without "HKR" is one line that loads nothing.
  EXPECT_EQ(Loaded(noLineEnds)->CommandCount(), 0);
  const std::string hugeLine = "HKR, gsmInit, \"" + std::string(1 << 20, 'A') + "\", 1";
  const auto huge = Loaded(hugeLine);
  ASSERT_EQ(huge->CommandCount(), 1);
  EXPECT_EQ(huge->GetCommands(0).fCommand.size(), std::size_t{1} << 20);
  // The NUL inside the quotes stays in the command text. Each lone CR ends a line, and "HKR,,,,"
  // still counts as a command, giving two.
  static constexpr char kWithNul[] = "HKR, gsmInit, \"A\0T\", 1\r\rHKR,,,,\n\n";
  const auto nul = Loaded(std::string_view(kWithNul, sizeof kWithNul - 1));
  EXPECT_EQ(nul->CommandCount(), 2);
  EXPECT_EQ(nul->GetCommands(0).fCommand, std::string("A\0T", 3));
  // The section header and the Signature line load nothing. The HKR line counts even though its
  // second column is empty.
  EXPECT_EQ(Loaded("[Version]\nSignature=\"$Windows NT$\"\nHKR,,Mystery,1")->CommandCount(), 1);
}

TEST(ScriptParser, LineEndsOfEveryKind) {
  // CR, LF, CRLF and the end of the text each end a line.
  EXPECT_EQ(Loaded("HKR,a,\"1\"\rHKR,b,\"2\"\nHKR,c,\"3\"\r\nHKR,d,\"4\"")->CommandCount(), 4);
}

}  // namespace
}  // namespace tavorel::script_driver
