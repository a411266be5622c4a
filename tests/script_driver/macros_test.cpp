// Filling in command lines: macros, placeholders in one pass, and values that are refused.

#include "script_driver/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavorel::script_driver {
namespace {

// Macro names match in any case (<Cr>), and <#26> gives byte 26. A stray "<" or an unknown name
// stays as written, so "<<q>>" becomes "<\">".
TEST(Macros, ReplacedInAnyCaseAndEscapedBack) {
  EXPECT_EQ(ExpandCommandText("ATDT123<SEM><Cr>", {}), "ATDT123;\r");
  EXPECT_EQ(ExpandCommandText("AT+CPMS=<q>SM<q><cr><lf>", {}), "AT+CPMS=\"SM\"\r\n");
  EXPECT_EQ(ExpandCommandText("0011<#26>", {}), "0011\x1A");
  EXPECT_EQ(ExpandCommandText("<<q>><unknown><", {}),
            "<\">"
            "<unknown><");
  // EscapeMacros turns quotes, semicolons, CR, LF and byte 26 back into macros, so expanding its
  // output gives back the original reply bytes.
  EXPECT_EQ(EscapeMacros("AT+X=\"a;b\"\r\n\x1A"), "AT+X=<q>a<sem>b<q><cr><lf><#26>");
  EXPECT_EQ(ExpandCommandText(EscapeMacros("\r\n+CPBR: 1,\"x;y\"\r\n"), {}),
            "\r\n+CPBR: 1,\"x;y\"\r\n");
}

// Each OK or ERROR line is removed, together with the CR LF framing around the rest.
TEST(Macros, StripFinalResultRemovesEveryOkAndErrorLine) {
  EXPECT_EQ(StripFinalResult("\r\n+CSQ: 17,99\r\n\r\nOK\r\n"), "+CSQ: 17,99");
  EXPECT_EQ(StripFinalResult("\r\nERROR\r\n\r\nOK\r\n"), "");
  EXPECT_EQ(StripFinalResult("\r\nok\r\n"), "ok");  // case matters
}

// Names match without regard to case, and inserted values are never scanned again. So "<PIN> <cr>"
// inside PhBkName stays literal, while a placeholder used twice is filled both times.
TEST(Placeholders, FilledInOnePassWithoutRegardToCase) {
  const std::vector<PlaceholderValue> values = {
      {"PhBkRecNo", "7"}, {"PhBkPhone", "+123"}, {"PhBkName", "<PIN> <cr>"}, {"PIN", "1234"}};
  EXPECT_EQ(
      ExpandCommandText("AT+CPBW=<phbkrecno>,<q><PhBkPhone><q>,,<q><PhBkName><q><cr>", values),
      "AT+CPBW=7,\"+123\",,\"<PIN> <cr>\"\r");  // a value is never searched again
  EXPECT_EQ(ExpandCommandText("AT+CPIN=<PIN><cr><PIN>", values), "AT+CPIN=1234\r1234");
  EXPECT_EQ(ExpandCommandText("<SMSPdu>", values), "<SMSPdu>");  // no value: left as written
}

// Each value holds a quote, CR, LF, semicolon, NUL, byte 26 or ESC. Expansion fails, and the
// reason starts with the placeholder's name followed by ": ".
TEST(Placeholders, AValueThatCouldEndOrAddACommandIsRefused) {
  const std::string bad[] = {"a\"b",    "1\r", "1\n", "12;ATD", std::string("1\0", 2),
                             "PDU\x1A", "\x1B"};
  for (const std::string& value : bad) {
    std::string why;
    const std::vector<PlaceholderValue> values = {{"CallPhoneNumber", value}};
    EXPECT_FALSE(ExpandCommandText("ATDT<CallPhoneNumber><sem><cr>", values, &why)) << value;
    // rfind from position 0 returning 0 checks that the reason begins with this prefix.
    EXPECT_EQ(why.rfind("<CallPhoneNumber>: ", 0), 0u) << why;
    EXPECT_FALSE(IsSafePlaceholderValue(value));
  }
  // A refused value that the text does not use refuses nothing.
  const std::vector<PlaceholderValue> unused = {{"PIN", "\r"}};
  // Values are checked only when their placeholder is used, so an unused value containing "\r"
  // does not stop the expansion.
  EXPECT_EQ(ExpandCommandText("ATA<cr>", unused), "ATA\r");
  EXPECT_TRUE(IsSafePlaceholderValue("*100#"));
  EXPECT_TRUE(IsSafePlaceholderValue("Anna/M"));
}

}  // namespace
}  // namespace tavorel::script_driver
