// tavorel-pdu never answers wrongly with status 0: PDUs that break TS 23.040 or that the direct
// codec would misread are refused, texts that would arrive changed are refused unless
// --allow-changes, and standard input is read line by line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdu_tool_run.h"
#include "sms_encoding/case_name.h"

namespace tavorel::sms {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// SMS-DELIVER from +1234567890 without a centre, up to and including TP-SCTS.
const std::string kDeliverHead =
    "00040A912143658709"
    "0000"
    "42305101035480";
// Identical to kDeliverHead except data coding scheme 08, UCS-2, so the TP-UDL that follows counts
// octets instead of septets.
const std::string kUcs2DeliverHead =
    "00040A912143658709"
    "0008"
    "42305101035480";

// The same with UDHI set, then TP-UDL, the header (UDHL first) and five octets of text.
std::string WithHeader(const char* udl, const char* header) {
  // TP-UDL counts header and text in septets: a header of n octets fills ceil(8n / 7) septets, so
  // the 6-octet headers take 7 + 5 = 12 (0C), the 7-octet one 8 + 5 = 13 (0D) and the 5-octet one
  // 6 + 5 = 11 (0B); lengths add up and only header contents are wrong.
  return "00440A912143658709000042305101035480" + std::string(udl) + header + "D06536FB0D";
}

// pdu is hex text; error is the message after the tool's name prefix, without the newline.
struct RefusedPdu {
  const char* name;
  std::string pdu;
  std::string error;
};

void PrintTo(const RefusedPdu& row, std::ostream* out) {
  *out << row.name;
}

class OutOfRangeFields : public testing::TestWithParam<RefusedPdu> {};

// Each row must fail the same way whichever codec decodes it: status 2, empty standard output and
// exactly one prefixed line on standard error.
TEST_P(OutOfRangeFields, AreRefusedByBothCodecs) {
  for (const char* codec : {"script", "direct"}) {
    const ToolRun run = Tool({"decode", "--codec", codec, GetParam().pdu});
    EXPECT_EQ(run.status, 2) << codec;
    EXPECT_EQ(run.out, "") << codec;
    EXPECT_EQ(run.err, "tavorel-pdu: " + GetParam().error + "\n") << codec;
  }
}

// The user data after each TP-UDL is as long as the field claims, so only the limit is broken: 161
// septets pack into ceil(161 × 7 / 8) = 141 octets and 255 septets into 224, while the UCS-2 row
// gives 255 whole octets. The concatenation headers carry reference 2A, then the total, then the
// part number last.
INSTANTIATE_TEST_SUITE_P(
    Pdus, OutOfRangeFields,
    testing::Values(
        RefusedPdu{"ReservedMti", "069121436587F9070A91214365870900004230510103548005E8329BFD06",
                   "PDU malformed: TP-MTI 11 is reserved (first octet 07)"},
        RefusedPdu{"Udl161Septets", kDeliverHead + "A1" + std::string(2 * 141, '4'),
                   "PDU malformed: TP-UDL 161 septets, a PDU holds at most 160 septets"},
        RefusedPdu{"Udl255Septets", kDeliverHead + "FF" + std::string(2 * 224, '4'),
                   "PDU malformed: TP-UDL 255 septets, a PDU holds at most 160 septets"},
        RefusedPdu{"Udl255Octets", kUcs2DeliverHead + "FF" + std::string(2 * 255, '4'),
                   "PDU malformed: TP-UDL 255 octets, a PDU holds at most 140 octets"},
        RefusedPdu{"ConcatenationPartZero", WithHeader("0C", "0500032A0200"),
                   "PDU malformed: TP-UDH concatenation part 0 of 2 (parts count from 1 to the "
                   "total)"},
        RefusedPdu{"ConcatenationPartThreeOfTwo", WithHeader("0C", "0500032A0203"),
                   "PDU malformed: TP-UDH concatenation part 3 of 2 (parts count from 1 to the "
                   "total)"},
        RefusedPdu{"ConcatenationOfNoParts", WithHeader("0C", "0500032A0001"),
                   "PDU malformed: TP-UDH concatenation part 1 of 0 (parts count from 1 to the "
                   "total)"},
        RefusedPdu{"SixteenBitConcatenationPartZero", WithHeader("0D", "060804002A0200"),
                   "PDU malformed: TP-UDH concatenation part 0 of 2 (parts count from 1 to the "
                   "total)"},
        RefusedPdu{"ConcatenationElementTooShort", WithHeader("0B", "0400022A02"),
                   "PDU malformed: TP-UDH concatenation element 00 holds 2 octets, not 3"}),
    test::CaseName());

// Both rows decode with the script codec, checked at the end of the loop, so the direct codec's
// refusal must name what it would misread and point to --codec script.
TEST(DirectCodec, RefusesWhatItWouldMisread) {
  const struct {
    const char* pdu;
    const char* error;
  } cases[] = {
      {"069121436587F90605099121436587F9423051010354804230510103558000",
       "the direct codec reads a status report as if it were an SMS-DELIVER"},
      // SMS-SUBMIT with an enhanced validity period (first octet 09) of seven octets.
      {"000900099121436587F900000000000000000005E8329BFD06",
       "the direct codec does not read an enhanced validity period (TP-VPF 01)"},
  };
  for (const auto& c : cases) {
    const ToolRun direct = Tool({"decode", "--codec", "direct", c.pdu});
    EXPECT_EQ(direct.status, 2) << c.pdu;
    EXPECT_EQ(direct.out, "") << c.pdu;
    EXPECT_THAT(direct.err, StartsWith(std::string("tavorel-pdu: ") + c.error)) << c.pdu;
    EXPECT_THAT(direct.err, HasSubstr("decode it with --codec script")) << c.pdu;
    const ToolRun script = Tool({"decode", "--codec", "script", c.pdu});
    EXPECT_EQ(script.status, 0) << c.pdu << ": " << script.err;
  }
}

// ---- Standard input ----

constexpr const char* kHello = "001100099121436587F90000AA05E8329BFD06";

TEST(StandardInput, OnePduPerLineBadLinesNamedAndSkipped) {
  const std::string input = std::string(kHello) + "\n\n  \r\n0691zz\n" + kHello + "\r\n00\n" +
                            kHello;  // no newline at the end
  // decode - and decode without arguments must both read standard input the same way.
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"decode", "-"}, std::vector<std::string_view>{"decode"}}) {
    const ToolRun run = Tool(args, input);
    EXPECT_EQ(run.status, 2);
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_THAT(line, HasSubstr(R"("text": "hello")"));
    EXPECT_EQ(run.err,
              "tavorel-pdu: line 4: PDU malformed: character 5 is not hex: \"zz\"\n"
              "tavorel-pdu: line 6: PDU too short: 1 octets, cannot read first octet\n");
  }
}

TEST(StandardInput, AllGoodLinesExitZero) {
  EXPECT_EQ(Tool({"decode", "-"}, std::string(kHello) + "\n" + kHello + "\n").status, 0);
  // Lines holding nothing give no output and no error, so the status stays 0.
  const ToolRun empty = Tool({"decode", "--codec", "direct", "-"}, "\n\n");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

// Part 2 comes first: its line is printed with skip true, and the line for part 1, which completes
// the set, carries the joined text.
TEST(StandardInput, DirectCodecJoinsPartsAcrossLines) {
  const ToolRun run = Tool({"decode", "--codec", "direct", "-"},
                           "005100099121436587F90000AA0C0500032A0202D06536FB0D\n"
                           "005100099121436587F90000AA0C0500032A0201D06536FB0D\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr(R"("skip": true)"));
  EXPECT_THAT(lines[1], HasSubstr(R"("text": "hellohello")"));
}

// ---- Encode: the text as it would arrive ----

struct ChangedText {
  const char* name;
  std::vector<std::string_view> args;
  std::string error;  // the whole message, or its start
};

void PrintTo(const ChangedText& row, std::ostream* out) {
  *out << row.name;
}

class ChangedTexts : public testing::TestWithParam<ChangedText> {};

// StartsWith lets a row give the whole message or just its first lines.
TEST_P(ChangedTexts, AreRefusedWithTheCharactersAndWhere) {
  const ToolRun run = Tool(GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, StartsWith("tavorel-pdu: " + GetParam().error));
}

// Characters count from 1 in code points, byte offsets from 0: in a\tb`c\a the tab is character 2,
// the backtick 4 and the bell 6, while the 0xFF byte after ab sits at offset 2. The CJK row has
// six three-byte characters, eighteen bytes. The too-long address has 11 characters, but { takes
// an escape pair, making 12 GSM characters. The address rows offer only --allow-changes.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChangedTexts,
    testing::Values(
        ChangedText{"InvalidUtf8",
                    {"encode", "--to", "+1",
                     "ab\xFF\xFE"
                     "cd"},
                    "TEXT is not valid UTF-8: byte 0xFF at offset 2 starts no character\n"},
        ChangedText{"InvalidUtf8Address",
                    {"encode", "--to", "Zo\xC3", "a"},
                    "--to is not valid UTF-8: byte 0xC3 at offset 2 starts no character\n"},
        ChangedText{"ScriptAutomaticControls",
                    {"encode", "--to", "+1", "a\tb`c\a"},
                    "TEXT would arrive changed in 7-bit with the script codec, 3 characters:\n"
                    "  character 2, U+0009: arrives as \"\xC3\x87\" (U+00C7)\n"
                    "  character 4, \"`\" (U+0060): arrives as \"\xC2\xBF\" (U+00BF)\n"
                    "  character 6, U+0007: arrives as \"\xC3\xAC\" (U+00EC)\n"
                    "--coding ucs2 sends it unchanged; --allow-changes sends it as it would "
                    "arrive\n"},
        ChangedText{"ScriptCjkIn7bit",
                    {"encode", "--coding", "7bit", "--to", "+1",
                     "\xE4\xB8\xAD\xE6\x96\x87\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88"},
                    "TEXT would arrive changed in 7-bit with the script codec, 6 characters:\n"
                    "  character 1, \"\xE4\xB8\xAD\" (U+4E2D): arrives as \"-\" (U+002D)\n"},
        ChangedText{"DirectCjkIn7bit",
                    {"encode", "--codec", "direct", "--coding", "7bit", "--to", "+1",
                     "\xE4\xB8\xAD\xE6\x96\x87"},
                    "TEXT would arrive changed in 7-bit with the direct codec, 2 characters:\n"
                    "  character 1, \"\xE4\xB8\xAD\" (U+4E2D): arrives as \"?\" (U+003F)\n"},
        ChangedText{"DirectAutomaticGreek",
                    {"encode", "--codec", "direct", "--to", "+1", "a\xCE\x94"},
                    "TEXT would arrive changed in 7-bit with the direct codec, 1 character:\n"
                    "  character 2, \"\xCE\x94\" (U+0394): arrives as \"?\" (U+003F)\n"},
        ChangedText{"DirectDropsTab",
                    {"encode", "--codec", "direct", "--coding", "7bit", "--to", "+1", "a\tb"},
                    "TEXT would arrive changed in 7-bit with the direct codec, 1 character:\n"
                    "  character 2, U+0009: dropped\n"},
        ChangedText{"AlphanumericAddress",
                    {"encode", "--to", "Zo\xC3\xAB", "a"},
                    "--to would arrive changed in 7-bit with the script codec, 1 character:\n"
                    "  character 3, \"\xC3\xAB\" (U+00EB): arrives as \"k\" (U+006B)\n"
                    "--allow-changes sends it as it would arrive\n"},
        ChangedText{"AlphanumericAddressTooLong",
                    {"encode", "--to", "ABCDEFGHIJ{", "a"},
                    "--to: an alphanumeric address holds at most 11 GSM characters"}),
    test::CaseName());

// Twelve two-byte characters in 8-bit coding all change; the error lists characters 1 to 10 and
// sums up the other 12 − 10 = 2.
TEST(Encode, ListsTenChangesThenCountsTheRest) {
  const ToolRun run = Tool({"encode", "--coding", "8bit", "--to", "+1",
                            "\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF"
                            "\xD0\xAF\xD0\xAF\xD0\xAF\xD0\xAF"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("  character 10, "));
  EXPECT_THAT(run.err, Not(HasSubstr("  character 11, ")));
  EXPECT_THAT(run.err, HasSubstr("  ... and 2 more\n"));
}

TEST(Encode, AllowChangesSendsTheTextAndShowsHowItArrives) {
  // The leading 16 is the PDU length without its one-octet SMSC field: 34 hex digits are 17
  // octets, less 1. UDL 03 holds three characters: a, the tab's replacement and b. Status stays 0
  // while standard error shows the text as it arrives.
  const ToolRun run = Tool({"encode", "--allow-changes", "--to", "+123456789", "a\tb"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "16 001100099121436587F90000AA03E18418\n");
  EXPECT_EQ(run.err,
            "tavorel-pdu: TEXT arrives changed (1 character): \"a\xC3\x87"
            "b\"\n");
  const ToolRun address = Tool({"encode", "--allow-changes", "--to", "Zo\xC3\xAB", "a"});
  EXPECT_EQ(address.status, 0) << address.err;
  EXPECT_EQ(address.err, "tavorel-pdu: --to arrives changed (1 character): \"Zok\"\n");
}

// Each text arrives unchanged: extension-table characters in 7-bit, automatic UCS-2 with the
// direct codec, and forced UCS-2 for a tab. Nothing goes to standard error.
TEST(Encode, TextsThatArriveAsWrittenSayNothing) {
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"encode", "--to", "+1", "hello {\xE2\x82\xAC}"},
        std::vector<std::string_view>{"encode", "--codec", "direct", "--to", "+1",
                                      "na\xC3\xAFve \xCE\x94"},  // UCS-2 keeps the Greek
        std::vector<std::string_view>{"encode", "--coding", "ucs2", "--to", "+1", "a\tb"},
        std::vector<std::string_view>{"encode", "--to", "+1", "\xEF\xBF\xBD"}}) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// Runs the built binary through a shell, so a real pipe feeds standard input; 2>&1 merges the
// error into the captured text, and pclose gives a wait status for WEXITSTATUS.
TEST(Program, ReadsStandardInput) {
  const std::string command =
      "printf '" + std::string(kHello) + "\\n00\\n' | " + TAVOREL_PDU_BINARY + " decode 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_THAT(output, HasSubstr(R"("text": "hello")"));
  EXPECT_THAT(output, HasSubstr("tavorel-pdu: line 2: PDU too short"));
}

}  // namespace
}  // namespace tavorel::sms
