// Sending against the simulated modem: the bytes of each form and their pauses, the parts of a
// long message, refusals before anything is sent, and answers that do not confirm the send.
#include <gtest/gtest.h>

#include "message_fixture.h"
#include "sms_encoding/case_name.h"

namespace tavorel::direct_driver {
namespace {

using modemsim::Outcome;
using platform::Utf16ToUtf8;

class Sending : public MessageTest {};

TEST_F(Sending, TextModeBytesAndPauses) {
  StartModem();
  UseClock(recording_);
  WatchMessages(*gsm_);
  OpenDriver();
  recording_.Watch();
  EXPECT_TRUE(gsm_->SendSMSAsText("+491701234567", "+447785016005", "Hello there"));
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{"\x1B", "AT\r", "AT+CMGF=1\r", "AT+CSCA=\"+447785016005\"\r",
                                      "AT+CMGS=\"+491701234567\"\r", "Hello there\x1A"}));
  EXPECT_EQ(recording_.Slept(), (std::vector<long>{500, 500, 500, 500, 50, 500, 800}));
  const auto sent = modem_->Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].textMode);
  EXPECT_EQ(sent[0].text, "Hello there");
  EXPECT_EQ(gsm_->LastMessageReferences(), std::vector<int>{sent[0].reference});
}

TEST_F(Sending, SinglePduBytesAndPauses) {
  StartModem();
  UseClock(recording_);
  WatchMessages(*gsm_);
  OpenDriver();
  recording_.Watch();
  EXPECT_TRUE(gsm_->SendSMSAsPDU("+491701234567", "", u"Hi", meAuto, false));
  const auto pdu = gsm_->StringToPDUSMS(u"+491701234567", u"", u"Hi", meAuto, false);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"\x1B", "AT\r", "AT+CMGF=0\r",
                                              "AT+CMGS=" + pdu.Length + "\r", pdu.Data + "\x1A"}));
  EXPECT_EQ(recording_.Slept(), (std::vector<long>{500, 500, 600, 50, 600, 800}));
  ASSERT_EQ(modem_->Sent().size(), 1u);
  EXPECT_EQ(modem_->Sent()[0].pdu, pdu.Data);
}

// With AT+CSCS="GSM" told at start, the text goes in GSM codes: "@" as 00, "_" as 11, "$" as 02.
TEST_F(Sending, TextModeSpeaksTheCharacterSetTheModemWasTold) {
  StartModem();
  OpenDriver(false);
  ASSERT_TRUE(events_.WaitFor("send ATE0\r"));
  ASSERT_TRUE(WaitForCount("receive ", 1));
  // The initialisation has finished once a transaction of ours gets its turn.
  ASSERT_TRUE(gsm_->ExecuteATCommand("AT"));
  ASSERT_EQ(modem_->CurrentSettings().charset, "GSM");
  EXPECT_TRUE(gsm_->SendSMSAsText("+491701234567", "", "a@b_c$d\xE9"));  // é in Windows-1252
  ASSERT_EQ(modem_->Sent().size(), 1u);
  EXPECT_EQ(modem_->Sent()[0].text, "a@b_c$d\xC3\xA9");
  // Extension characters need ESC, which would cancel the send; ò is the backspace code.
  for (const std::string text : {"a{b", "x\xE2\x82\xAC", "\xF2"}) {
    EXPECT_THROW(gsm_->SendSMSAsText("+491701234567", "", text), EDirectGsmException) << text;
  }
  EXPECT_EQ(modem_->Sent().size(), 1u);
}

struct RefusalCase {
  const char* name;
  std::string number;
  std::string centre;
  std::string text;
  bool pdu;
};

class Refusals : public MessageTest, public testing::WithParamInterface<RefusalCase> {};

// Operator input that would end the command or the message early is refused before any byte.
TEST_P(Refusals, NothingIsSent) {
  const RefusalCase& c = GetParam();
  StartModem();
  OpenDriver();
  if (c.pdu) {
    EXPECT_THROW(
        gsm_->SendSMSAsPDU(c.number, c.centre, platform::AnsiToWide(c.text), meAuto, false),
        EDirectGsmException);
  } else {
    EXPECT_THROW(gsm_->SendSMSAsText(c.number, c.centre, c.text), EDirectGsmException);
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(modem_->Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusals,
    testing::Values(RefusalCase{"quote_in_number", "123\"\rAT+CMGD=1,4", "", "x", false},
                    RefusalCase{"semicolon_in_number", "123;+CFUN=0", "", "x", false},
                    RefusalCase{"cr_in_centre", "123", "+44\r", "x", false},
                    RefusalCase{"ctrl_z_in_text", "123", "",
                                "one\x1A"
                                "AT+CMGD=1,4\r",
                                false},
                    RefusalCase{"esc_in_text", "123", "", "cancel\x1Bme", false},
                    RefusalCase{"nul_in_text", "123", "", std::string("a\0b", 3), false},
                    RefusalCase{"quote_in_pdu_centre", "123", "+44\"", "x", true},
                    RefusalCase{"pdu_number_too_long", std::string(256, '1'), "", "x", true}),
    test::CaseName());

TEST_F(Sending, BlankNumberSendsNothing) {
  StartModem();
  OpenDriver();
  EXPECT_FALSE(gsm_->SendSMSAsText("  ", "", "x"));
  EXPECT_FALSE(gsm_->SendSMSAsPDU("", "", u"x", meAuto, false));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Sending, NoFinalAnswerIsAFailure) {
  StartModem();
  UseFastTimeouts();
  OpenDriver();
  modem_->SetSilent(true);
  EXPECT_FALSE(gsm_->SendSMSAsText("+491701234567", "", "Anyone?"));
  EXPECT_FALSE(gsm_->SendSMSAsPDU("+491701234567", "", u"Anyone?", meAuto, false));
}

TEST_F(Sending, RefusedSendIsAFailure) {
  StartModem();
  OpenDriver();
  modem_->FailCommand("+CMGS", Outcome::Cms(500));
  EXPECT_FALSE(gsm_->SendSMSAsText("+491701234567", "", "x"));
  EXPECT_FALSE(gsm_->SendSMSAsPDU("+491701234567", "", u"x", meAuto, false));
  EXPECT_TRUE(modem_->Sent().empty());
}

TEST_F(Sending, RefusedPartStopsTheRest) {
  StartModem();
  OpenDriver();
  int escapes = 0;
  gsm_->OnSend = [&](TDirectGsm&, const std::string& bytes) {
    events_.Add("send " + bytes);
    // The second part begins: the first one's answer has been read.
    if (bytes == "\x1B" && ++escapes == 2) modem_->FailCommand("+CMGS", Outcome::Cms(500));
  };
  EXPECT_FALSE(gsm_->SendSMSAsPDU("+491701234567", "", std::u16string(400, u'a'), meAuto, false));
  EXPECT_EQ(modem_->Sent().size(), 1u);
  int commands = 0;
  for (const auto& s : Sent()) commands += s.starts_with("AT+CMGS=") ? 1 : 0;
  EXPECT_EQ(commands, 2);
}

struct SplitCase {
  const char* name;
  std::u16string text;
  TMessageEncoding encoding;
  std::vector<std::size_t> partLengths;  // UTF-16 units of each part
  bool flash = false;
};

// The simulator's record of a part's text: UTF-8, or for 8-bit data its octets in hex.
std::string AsSent(std::u16string_view text, TMessageEncoding encoding) {
  if (encoding != me8bit) return Utf16ToUtf8(text);
  std::string hex;
  for (const char c : platform::WideToAnsi(text)) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

class Splits : public MessageTest, public testing::WithParamInterface<SplitCase> {};

// Each part as the network got it, decoded and joined, is the text; one reference, parts 1..n.
TEST_P(Splits, PartsJoinToTheText) {
  const SplitCase& c = GetParam();
  StartModem();
  OpenDriver();
  ASSERT_TRUE(gsm_->SendSMSAsPDU("+491701234567", "", c.text, c.encoding, c.flash));
  const auto sent = modem_->Sent();
  ASSERT_EQ(sent.size(), c.partLengths.size());
  std::string joined;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(sent[i].error.empty()) << sent[i].error;
    EXPECT_EQ(sent[i].text, AsSent(c.text.substr(offset, c.partLengths[i]), c.encoding));
    offset += c.partLengths[i];
    joined += sent[i].text;
    // A flash message has message class 0 in its coding group; parts are never flash.
    EXPECT_EQ((sent[i].dcs & 0x13) == 0x10, c.flash && sent.size() == 1);
    if (sent.size() == 1) {
      EXPECT_FALSE(sent[i].part);
      continue;
    }
    ASSERT_TRUE(sent[i].part);
    EXPECT_EQ(sent[i].part->reference, sent[0].part->reference);
    EXPECT_EQ(sent[i].part->part, static_cast<int>(i + 1));
    EXPECT_EQ(sent[i].part->total, static_cast<int>(sent.size()));
  }
  EXPECT_EQ(joined, AsSent(c.text, c.encoding));
  EXPECT_EQ(gsm_->LastMessageReferences().size(), sent.size());
}

std::u16string Repeat(std::u16string_view piece, std::size_t times) {
  std::u16string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Splits,
    testing::Values(
        SplitCase{"gsm_160_one", Repeat(u"a", 160), meAuto, {160}},
        SplitCase{"gsm_161_two", Repeat(u"a", 161), meAuto, {153, 8}},
        SplitCase{"gsm_306_two", Repeat(u"b", 306), meAuto, {153, 153}},
        SplitCase{"gsm_307_three", Repeat(u"c", 307), meAuto, {153, 153, 1}},
        SplitCase{"ucs2_70_one", Repeat(u"\u0436", 70), meAuto, {70}},
        SplitCase{"ucs2_71_two", Repeat(u"\u0436", 71), meAuto, {67, 4}},
        // Extension characters take two septets: 80 braces fill one message exactly...
        SplitCase{"extension_160_septets_one", Repeat(u"{", 80), meAuto, {80}},
        // ...81 do not, and a part holds 76 (152 septets): an escape pair is never cut.
        SplitCase{"extension_162_septets_two", Repeat(u"{", 81), meAuto, {76, 5}},
        SplitCase{"mixed_extension_two", Repeat(u"a\u20AC", 60), meAuto, {102, 18}},
        // 66 units and a surrogate pair would be 68: the pair goes whole to the next part.
        SplitCase{"surrogate_pair_kept_whole",
                  Repeat(u"\u0436", 66) + u"\U0001F600" + u"xyz",
                  meAuto,
                  {66, 5}},
        SplitCase{"eight_bit_141_two", Repeat(u"e", 141), me8bit, {134, 7}},
        SplitCase{"flash_single", u"Flash!", meAuto, {6}, true},
        SplitCase{"flash_never_on_parts", Repeat(u"f", 200), meAuto, {153, 47}, true}),
    test::CaseName());

}  // namespace
}  // namespace tavorel::direct_driver
