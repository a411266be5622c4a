// Cutting terminal bytes into lines and bodies, and command lines into commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "at_command.h"
#include "at_framer.h"

namespace tavorel::modemsim {
namespace {

using Kind = FramedInput::Kind;

// Each input is shown as a kind letter and its text in brackets: L for a command line, B for a
// body, R for a line break inside a body, and X for any other kind, such as a cancelled body or an
// overlong line. For example, a command line "AT" followed by a body "00" gives "L[AT]B[00]".
std::string Show(const std::vector<FramedInput>& inputs) {
  std::string out;
  for (const auto& input : inputs) {
    out += input.kind == Kind::CommandLine     ? "L["
           : input.kind == Kind::Body          ? "B["
           : input.kind == Kind::BodyLineBreak ? "R["
                                               : "X[";
    out += input.text + "]";
  }
  return out;
}

// One framing case: its chunks go to a single new framer in order, and everything the framer
// yields, rendered by Show, must equal expected.
struct FramerCase {
  const char* name;
  std::vector<std::string> chunks;  // fed one after the other
  bool bodyAfterFirstLine;          // the modem printed "> " after the first line
  const char* expected;
};

TEST(AtFramer, CutsLinesAndBodies) {
  const FramerCase cases[] = {
      {"plain line", {"AT\r"}, false, "L[AT]"},
      {"LF after CR is not part of the next line", {"AT\r\nATI\r"}, false, "L[AT]L[ATI]"},
      {"line split over reads", {"AT+C", "GMI", "\r"}, false, "L[AT+CGMI]"},
      {"backspace edits the line", {"ATX\bI\r"}, false, "L[ATI]"},
      {"incomplete line waits", {"AT+CSQ"}, false, ""},
      {"empty line", {"\r"}, false, "L[]"},
      {"ESC outside a body is dropped",
       {"\x1b"
        "AT\r"},
       false,
       "L[AT]"},
      {"body ends with Ctrl-Z", {"AT+CMGS=5\r", "0011\x1a"}, true, "L[AT+CMGS=5]B[0011]"},
      {"body cancelled with ESC", {"AT+CMGS=5\r", "00\x1b"}, true, "L[AT+CMGS=5]X[00]"},
      {"CR inside a text body stays",
       {"AT+CMGS=\"1\"\r", "a\rb\x1a"},
       true,
       "L[AT+CMGS=\"1\"]R[a\r]B[a\rb]"},
      {"line after a body",
       {"AT+CMGS=5\r",
        "00\x1a"
        "AT\r"},
       true,
       "L[AT+CMGS=5]B[00]L[AT]"},
  };
  for (const auto& c : cases) {
    // A new framer for each case, so a half-read line or an open body from one case cannot reach
    // the next.
    AtFramer framer;
    std::vector<FramedInput> all;
    bool first = true;
    for (const auto& chunk : c.chunks) {
      // A body follows only once the modem saw the line and answered with the prompt.
      for (char byte : chunk) {
        // The bytes are fed one at a time, so every case depends on the framer keeping partial
        // input between calls. The chunk split only records where real reads might end.
        for (auto& input : framer.Feed(std::string(1, byte))) {
          all.push_back(input);
          // ExpectBody is called as soon as the first command line comes out, before the next byte
          // is fed. This is what makes the following bytes count as a body rather than a new line.
          // In "line after a body", the expected output shows the framer going back to lines after
          // the Ctrl-Z.
          if (first && c.bodyAfterFirstLine && input.kind == Kind::CommandLine) framer.ExpectBody();
          // Cleared after the first input of any kind, so only the first framed input can turn on
          // body mode.
          first = false;
        }
      }
    }
    EXPECT_EQ(Show(all), c.expected) << c.name;
  }
}

TEST(AtFramer, DropsAnOverlongLineWholeAndTheNextOneIsFine) {
  AtFramer framer;
  // The 5000 spaces push the line past the framer's length limit. The expected result is one
  // OverlongLine with empty text for the whole line up to its CR, followed by a normal "AT".
  auto out = framer.Feed("AT+CMGD=1,4" + std::string(5000, ' ') + "X\rAT\r");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, Kind::OverlongLine);
  EXPECT_EQ(out[0].text, "");
  EXPECT_EQ(out[1].kind, Kind::CommandLine);
  EXPECT_EQ(out[1].text, "AT");
}

// Each command is rendered as "{name form args}". For example, "S0=2" parses to name S0, Set form
// and args "2", giving "{S0=2}". A null result from ParseCommandLine becomes "syntax error".
std::string ShowCommands(std::string_view afterAt) {
  auto commands = ParseCommandLine(afterAt);
  if (!commands) return "syntax error";
  std::string out;
  for (const auto& c : *commands) {
    // The final branch covers every form other than Action, Set and Read, which here is the test
    // form "=?".
    const char* form = c.form == AtCommand::Form::Action ? ""
                       : c.form == AtCommand::Form::Set  ? "="
                       : c.form == AtCommand::Form::Read ? "?"
                                                         : "=?";
    out += "{" + c.name + form + c.args + "}";
  }
  return out;
}

TEST(ParseCommandLine, SplitsBasicAndExtendedCommands) {
  // These cases show several rules. Names are upper-cased ("e1" gives "{E1}"). Basic commands
  // split with no separator ("E0V1"). Extended commands split at ";" only outside quotes. A dial
  // command keeps its trailing ";" in its args. A line that begins with "=" or "?" has no command
  // name, so it is a syntax error.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"+CLIP=1;+CRC=1", "{+CLIP=1}{+CRC=1}"},
      {"E0V1", "{E0}{V1}"},
      {"e1", "{E1}"},
      {"I3", "{I3}"},
      {"S0=2", "{S0=2}"},
      {"S0?", "{S0?}"},
      {"D+491701234567;", "{D+491701234567;}"},
      {"DT123", "{DT123}"},
      {"+CMGF=?", "{+CMGF=?}"},
      {"+cpms?", "{+CPMS?}"},
      {"+CPMS=\"SM\",\"ME\"", "{+CPMS=\"SM\",\"ME\"}"},
      {"+CPBW=,\"123\",129,\"A;B\"", "{+CPBW=,\"123\",129,\"A;B\"}"},  // ";" inside quotes
      {"+CPMS=\"SR\";+CMGR=50;+CMGD=50", "{+CPMS=\"SR\"}{+CMGR=50}{+CMGD=50}"},
      {"Z", "{Z}"},
      {"&F", "{&F}"},
      {"^SQWE?", "{^SQWE?}"},
      {"=1", "syntax error"},
      {"?", "syntax error"},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(ShowCommands(line), expected) << line;
  }
}

TEST(SplitArgs, KeepsQuotedCommasAndEmptyFields) {
  // Empty input gives no fields at all, not one empty field. Each missing value between commas
  // gives an empty field, and quotes stay in the field.
  EXPECT_EQ(SplitArgs(""), std::vector<std::string>{});
  EXPECT_EQ(SplitArgs(",,5"), (std::vector<std::string>{"", "", "5"}));
  EXPECT_EQ(SplitArgs("\"a,b\",129"), (std::vector<std::string>{"\"a,b\"", "129"}));
  // Unquote and ParseInt both trim surrounding spaces first. ParseInt rejects trailing junk and
  // empty text with nullopt.
  EXPECT_EQ(Unquote(" \"SM\" "), "SM");
  EXPECT_EQ(ParseInt(" 12 "), 12);
  EXPECT_EQ(ParseInt("1x"), std::nullopt);
  EXPECT_EQ(ParseInt(""), std::nullopt);
}

}  // namespace
}  // namespace tavorel::modemsim
