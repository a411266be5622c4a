// tavorel-pdu: decoding to JSON, building SMS-SUBMIT parts, and refusing bad input with
// status 2.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdu_tool_run.h"

namespace tavorel::sms {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// kDeliver is a complete SMS-DELIVER that both codecs decode; kReport, a status report, is read by
// the script codec and refused by the direct one.
constexpr const char* kDeliver = "069121436587F9040A91214365870900004230510103548005E8329BFD06";
constexpr const char* kReport = "069121436587F90605099121436587F9423051010354804230510103558000";

// json is the expected output line without its newline, which the test adds.
struct DecodeCase {
  const char* name;
  const char* codec;
  std::string pdu;
  std::string json;
};

// Rows print as their name (CTest lists the cases by it).
void PrintTo(const DecodeCase& row, std::ostream* out) {
  *out << row.name;
}

class DecodeCases : public testing::TestWithParam<DecodeCase> {};

// A successful decode prints exactly one line and leaves standard error empty.
TEST_P(DecodeCases, PrintsOneJsonObject) {
  const DecodeCase& c = GetParam();
  const ToolRun run = Tool({"decode", "--codec", c.codec, c.pdu});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, c.json + "\n");
  EXPECT_EQ(run.err, "");
}

// Rows show how the codecs differ. The direct codec puts + before international numbers and adds a
// skip field. For a lone concatenated part it prints empty text with skip true, where the script
// codec prints the part's own text. The script codec turns the -3:30 zone, -14 quarters, into
// -3:00, -12. JSON escapes the quotes and newline, and an alphanumeric sender has number_type 208.
INSTANTIATE_TEST_SUITE_P(
    Examples, DecodeCases,
    testing::Values(
        DecodeCase{"DeliverScript", "script", kDeliver,
                   R"({"type": "SMS-DELIVER", "smsc": "123456789", "number": "1234567890", )"
                   R"("number_type": 145, "pid": 0, "dcs": 0, "coding": "7bit", "text": "hello", )"
                   R"("timestamp": "2024-03-15T10:30:45", "tz_quarters": 8, "udh": [], )"
                   R"("concat": null, "reference": null})"},
        DecodeCase{"DeliverDirect", "direct", kDeliver,
                   R"({"type": "SMS-DELIVER", "smsc": "+123456789", "number": "+1234567890", )"
                   R"("number_type": 145, "pid": 0, "dcs": 0, "coding": "7bit", "text": "hello", )"
                   R"("timestamp": "2024-03-15T10:30:45", "tz_quarters": 8, "udh": [], )"
                   R"("concat": null, "reference": null, "skip": false})"},
        DecodeCase{
            "SubmitPartDirect", "direct", "005100099121436587F90000AA0C0500032A0201D06536FB0D",
            R"({"type": "SMS-SUBMIT", "smsc": "", "number": "+123456789", )"
            R"("number_type": 145, "pid": 0, "dcs": 0, "coding": "7bit", "text": "", )"
            R"("timestamp": null, "tz_quarters": null, )"
            R"("udh": [{"iei": 0, "data": "2A0201"}], )"
            R"("concat": {"ref": 42, "total": 2, "part": 1}, "reference": 0, "skip": true})"},
        DecodeCase{"SubmitPartScript", "script",
                   "005100099121436587F90000AA0C0500032A0201D06536FB0D",
                   R"({"type": "SMS-SUBMIT", "smsc": "", "number": "123456789", )"
                   R"("number_type": 145, "pid": 0, "dcs": 0, "coding": "7bit", "text": "hello", )"
                   R"("timestamp": null, "tz_quarters": null, )"
                   R"("udh": [{"iei": 0, "data": "2A0201"}], )"
                   R"("concat": {"ref": 42, "total": 2, "part": 1}, "reference": 0})"},
        DecodeCase{"StatusReportScript", "script", kReport,
                   R"({"type": "SMS-STATUS-REPORT", "smsc": "123456789", "number": "123456789", )"
                   R"("number_type": 145, "pid": null, "dcs": null, "coding": null, "text": "", )"
                   R"("timestamp": "2024-03-15T10:30:45", "tz_quarters": 8, "udh": [], )"
                   R"("concat": null, "reference": 5, "discharge": "2024-03-15T10:30:55", )"
                   R"("status": 0})"},
        // Zone -3:30 is -14 quarters: the script codec keeps whole hours only.
        DecodeCase{"HalfHourZoneScript", "script", "00040A9121436587090008423051010354490400410042",
                   R"({"type": "SMS-DELIVER", "smsc": "", "number": "1234567890", )"
                   R"("number_type": 145, "pid": 0, "dcs": 8, "coding": "ucs2", "text": "AB", )"
                   R"("timestamp": "2024-03-15T10:30:45", "tz_quarters": -12, "udh": [], )"
                   R"("concat": null, "reference": null})"},
        DecodeCase{"HalfHourZoneDirect", "direct", "00040A9121436587090008423051010354490400410042",
                   R"({"type": "SMS-DELIVER", "smsc": "", "number": "+1234567890", )"
                   R"("number_type": 145, "pid": 0, "dcs": 8, "coding": "ucs2", "text": "AB", )"
                   R"("timestamp": "2024-03-15T10:30:45", "tz_quarters": -14, "udh": [], )"
                   R"("concat": null, "reference": null, "skip": false})"},
        // Text that JSON must escape, from an alphanumeric sender.
        DecodeCase{"EscapedText", "script", "000408D049B7F90D0008423051010354800600220022000A",
                   R"({"type": "SMS-DELIVER", "smsc": "", "number": "Info", )"
                   R"("number_type": 208, "pid": 0, "dcs": 8, "coding": "ucs2", )"
                   R"("text": "\"\"\n", "timestamp": "2024-03-15T10:30:45", "tz_quarters": 8, )"
                   R"("udh": [], "concat": null, "reference": null})"}),
    [](const auto& row) { return std::string(row.param.name); });

// PDUs captured from real modems (+CMGL / +CMGR replies): both codecs read them, except that the
// direct codec refuses the status report it would misread.
TEST(Decode, CapturedPdus) {
  const struct {
    const char* pdu;
    const char* type;
    // The direct codec adds + in front of this form.
    const char* number;  // as the script codec reads it
    const char* text;
  } captures[] = {
      {"07913366003051F5040B913366304381F900005180719120348004D4F29C0E", "SMS-DELIVER",
       "33660334189", "Test"},
      {"07917248014000F3240B917247587706F400003110824115248012C8329BFD06C9C373B8B82C97E741F034",
       "SMS-DELIVER", "27748577604", "Hello raspberry pi"},
      {"07916163838428F9040B916121021021F700005190514164220A23C4B0BCFD5E8740C4B0BCFD5E83C26E32"
       "48196687C9A0301D440DBBC3677918",
       "SMS-DELIVER", "16122001127", "Darmok! Darmok and Jalad at Tanagra"},
      {"0011000B817044763185F60000AD044D76F80C", "SMS-SUBMIT", "07446713586", "Mlag"},
      {"07913396050096F511000A8160077334220000FF0EC4721D9F2EB7CBA0F27C1E4E03", "SMS-SUBMIT",
       "0670374322", "Deuxieme essai"},
      {"079124703380160006A80C91247022779920513062908493405130629084544000", "SMS-STATUS-REPORT",
       "420722779902", ""},
  };
  for (const auto& c : captures) {
    for (const char* codec : {"script", "direct"}) {
      const ToolRun run = Tool({"decode", "--codec", codec, c.pdu});
      // Status reports are the one capture the direct codec must refuse, with the hint to use the
      // script codec.
      if (std::string_view(codec) == "direct" && std::string_view(c.type) == "SMS-STATUS-REPORT") {
        EXPECT_EQ(run.status, 2) << c.pdu;
        EXPECT_THAT(run.err, HasSubstr("decode it with --codec script")) << c.pdu;
        continue;
      }
      ASSERT_EQ(run.status, 0) << c.pdu << ": " << run.err;
      EXPECT_THAT(run.out, HasSubstr(std::string("\"type\": \"") + c.type + "\"")) << c.pdu;
      EXPECT_THAT(run.out, HasSubstr(std::string("\"text\": \"") + c.text + "\"")) << c.pdu;
      // Matching the number followed by quote, comma and space as a suffix accepts both codecs'
      // forms, since the direct +1234567890 ends with the script 1234567890.
      EXPECT_THAT(run.out, HasSubstr(std::string(c.number) + "\", ")) << c.pdu;
    }
  }
}

// Encodes the two parts with the direct codec itself and passes part 2 before part 1, using the
// --codec=value form. The line for part 2 has empty text and skip true; the line for part 1, which
// completes the set, carries the joined text with skip false.
TEST(Decode, DirectCodecJoinsThePartsGivenInOneCall) {
  const direct_driver::TDirectGsmCodec codec;
  const std::string part1 =
      codec.StringToPDUSMS(u"+1", u"", u"hello", direct_driver::me7bit, false, {{42, 1, 2}}).Data;
  const std::string part2 =
      codec.StringToPDUSMS(u"+1", u"", u" world", direct_driver::me7bit, false, {{42, 2, 2}}).Data;
  const ToolRun run = Tool({"decode", "--codec=direct", part2, part1});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr(R"("text": "", )"));
  EXPECT_THAT(lines[0], HasSubstr(R"("skip": true)"));
  EXPECT_THAT(lines[1], HasSubstr(R"("text": "hello world", )"));
  EXPECT_THAT(lines[1], HasSubstr(R"("skip": false)"));
}

// Malformed PDUs: a clear message, status 2, nothing on standard output.
class MalformedPdus : public testing::TestWithParam<std::pair<const char*, const char*>> {};

// Every malformed input must give the same message start from both codecs, status 2 and nothing on
// standard output.
TEST_P(MalformedPdus, AreRefused) {
  for (const char* codec : {"script", "direct"}) {
    const ToolRun run = Tool({"decode", "--codec", codec, GetParam().first});
    EXPECT_EQ(run.status, 2) << codec;
    EXPECT_EQ(run.out, "") << codec;
    EXPECT_THAT(run.err, StartsWith(std::string("tavorel-pdu: ") + GetParam().second)) << codec;
  }
}

// Hex positions count characters from 1 and quote the pair that starts there: in "0011 000"
// character 5 is the space. Whitespace-only arguments count as no PDU.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedPdus,
    testing::Values(
        std::pair{"", "no PDU given"}, std::pair{"  \t", "no PDU given"},
        std::pair{"0", "PDU malformed: odd number of hex digits (1)"},
        std::pair{"0011 000", "PDU malformed: character 5 is not hex: \" 0\""},
        std::pair{"0691", "PDU too short: 2 octets, cannot read SMSC address"},
        std::pair{"00", "PDU too short: 1 octets, cannot read first octet"},
        std::pair{"0011000991214365", "PDU too short: 8 octets, cannot read TP-DA"},
        std::pair{"001100099121436587F90000AA05E8329B",
                  "PDU too short: 17 octets, cannot read TP-UD"},
        std::pair{"0004", "PDU too short: 2 octets, cannot read TP-OA length"},
        // UDHL 05 claims more than the 3 octets of user data.
        std::pair{"00440A91214365870900044230510103548003050000", "PDU too short: user data holds"},
        // A header element running past the header.
        std::pair{"00440A9121436587090004423051010354800403000300",
                  "PDU malformed: TP-UDH element"},
        std::pair{"069121436587F90605099121436587F942305101035480423051", "PDU too short"}));

// out is the full standard output: the octet length, a space, the hex PDU and a newline.
struct EncodeCase {
  const char* name;
  std::vector<std::string_view> args;
  std::string out;
};

// Rows print as their name (CTest lists the cases by it).
void PrintTo(const EncodeCase& row, std::ostream* out) {
  *out << row.name;
}

class EncodeCases : public testing::TestWithParam<EncodeCase> {};

// The printed length counts the PDU without its SMSC field. HelloScript has 38 hex digits, 19
// octets, less the one octet 00, giving 18; SmscDirect has 17 octets, of which the field
// 04912143F5 takes 5, giving 12.
TEST_P(EncodeCases, PrintsLengthAndPdu) {
  const ToolRun run = Tool(GetParam().args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, GetParam().out);
}

// Rows differ from HelloScript in single fields. --report turns first octet 11 into 31, the
// status-report-request bit 0x20. --validity 720 gives relative TP-VP 8F, 143, since (143 + 1) × 5
// = 720 minutes. --flash gives DCS 10 with the script codec and F0 with the direct one, both class
// 0. A number without + has type 81, not 91. The Cyrillic letter selects UCS-2, DCS 08, and
// --coding 8bit DCS 04. After -- the text --x is taken as TEXT.
INSTANTIATE_TEST_SUITE_P(
    Examples, EncodeCases,
    testing::Values(
        EncodeCase{"HelloScript",
                   {"encode", "--to", "+123456789", "hello"},
                   "18 001100099121436587F90000AA05E8329BFD06\n"},
        EncodeCase{"HelloDirect",
                   {"encode", "--codec", "direct", "--to", "+123456789", "hello"},
                   "18 001100099121436587F90000AA05E8329BFD06\n"},
        EncodeCase{"Ucs2",
                   {"encode", "--to", "+123456789", "\xD0\xAF"},
                   "15 001100099121436587F90008AA02042F\n"},
        EncodeCase{"ReportScript",
                   {"encode", "--report", "--to", "+123456789", "hello"},
                   "18 003100099121436587F90000AA05E8329BFD06\n"},
        EncodeCase{"ValidityTwelveHours",
                   {"encode", "--validity", "720", "--to", "+1", "A"},
                   "10 0011000191F100008F0141\n"},
        EncodeCase{
            "FlashScript", {"encode", "--flash", "--to", "+1", "A"}, "10 0011000191F10010AA0141\n"},
        EncodeCase{"FlashDirect",
                   {"encode", "--flash", "--codec", "direct", "--to", "+1", "A"},
                   "10 0011000191F100F0AA0141\n"},
        EncodeCase{"SmscDirect",
                   {"encode", "--codec", "direct", "--smsc", "+12345", "--to", "12345", "A"},
                   "12 04912143F5110005812143F50000AA0141\n"},
        EncodeCase{"EightBitScript",
                   {"encode", "--coding", "8bit", "--to", "+1", "\xC3\xA9"},
                   "10 0011000191F10004AA01E9\n"},
        EncodeCase{"TextAfterDoubleDash",
                   {"encode", "--to", "+1", "--", "--x"},
                   "12 0011000191F10000AA03AD161E\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// Long texts come out as parts that share one reference and decode back to the text.
TEST(Encode, LongTextsBecomePartsThatJoinAgain) {
  // Direct: 7-bit, 316 septets. Script: 8-bit (the u-umlaut), 314 octets.
  const std::string text = std::string(150, 'a') + "{}" + std::string(160, 'b') + " \xC3\xBC";
  // Direct packs 316 septets at 153 per part, 153 + 153 + 10; script sends 314 octets at under 140
  // per part once the header is taken. Either way that makes three parts.
  for (const char* codec : {"direct", "script"}) {
    const ToolRun run = Tool({"encode", "--codec", codec, "--to", "+4917", text});
    ASSERT_EQ(run.status, 0) << codec << ": " << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << codec;
    // Decodes all parts with the direct codec so they are joined: the third line, for the part
    // that completes the set, carries the whole text.
    std::vector<std::string_view> decodeArgs = {"decode", "--codec", "direct"};
    std::vector<std::string> pdus;
    for (const std::string& line : lines) {
      const auto space = line.find(' ');
      ASSERT_NE(space, std::string::npos);
      const std::string pdu = line.substr(space + 1);
      // The length each line prints is the PDU less one octet, the empty SMSC field 00 written
      // when --smsc is absent.
      EXPECT_EQ(std::stoul(line.substr(0, space)), pdu.size() / 2 - 1) << line;
      EXPECT_LE(pdu.size() / 2, 1u + 12u + 140u) << "never more than 140 octets of user data";
      pdus.push_back(pdu);
    }
    for (const std::string& pdu : pdus) decodeArgs.push_back(pdu);
    const auto decoded = Lines(Tool(decodeArgs).out);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_THAT(decoded[2], HasSubstr("\"text\": \"" + text + "\"")) << codec;
  }
}

// --validity takes minutes from 5, TP-VP 0 as (0 + 1) × 5, to 635040, TP-VP 255 as (255 − 192) =
// 63 weeks of 10080 minutes. --to allows 1 to 20 digits, so the 21-digit row fails. The direct
// codec takes no alphanumeric --to, no --report and no --validity.
TEST(Encode, RefusesWhatItCannotBuild) {
  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"send"}, "unknown command \"send\""},
      {{"decode", "00", "-"}, "decode reads standard input (-) or HEX arguments, not both"},
      {{"decode", "--codec", "gammu", "00"}, "--codec must be direct or script"},
      {{"encode", "hello"}, "encode needs --to NUMBER"},
      {{"encode", "--to", "+1"}, "encode needs exactly one TEXT"},
      {{"encode", "--to", "+1", "a", "b"}, "encode needs exactly one TEXT"},
      {{"encode", "--to"}, "--to needs a value"},
      {{"encode", "--to", "+1", "--colour", "x", "a"}, "unknown option --colour"},
      {{"encode", "--to", "+1", "--flash=yes", "a"}, "--flash takes no value"},
      {{"encode", "--to", "+1", "--coding", "utf8", "a"}, "--coding must be auto, 7bit"},
      {{"encode", "--to", "+1", "--validity", "1h", "a"}, "--validity must be a whole number"},
      {{"encode", "--to", "+1", "--validity", "4", "a"}, "--validity must be 5 to 635040"},
      {{"encode", "--to", "+12a", "a"}, "--to must be a number of 1 to 20 digits"},
      {{"encode", "--codec", "direct", "--to", "Info", "a"}, "--to must be a number"},
      {{"encode", "--to", "+123456789012345678901", "a"}, "--to must be a number"},
      {{"encode", "--smsc", "12 34", "--to", "+1", "a"}, "--smsc must be a number"},
      {{"encode", "--codec", "direct", "--report", "--to", "+1", "a"},
       "--report is not supported by the direct codec"},
      {{"encode", "--codec", "direct", "--validity", "60", "--to", "+1", "a"},
       "--validity is not supported by the direct codec"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.out, "") << c.error;
    EXPECT_THAT(run.err, StartsWith(std::string("tavorel-pdu: ") + c.error));
  }
}

// The script codec packs Info as 7-bit address digits: 4 characters × 7 = 28 bits in 4 octets, so
// the length field says 08 semi-octets with type D0. The 13 is the 14 octets less the SMSC octet.
TEST(Encode, AlphanumericDestinationWithTheScriptCodec) {
  const ToolRun run = Tool({"encode", "--to", "Info", "A"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "13 00110008D049B7F90D0000AA0141\n");
}

// --help is not an error: usage goes to standard output with status 0.
TEST(Help, GoesToStandardOutput) {
  const ToolRun run = Tool({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, StartsWith("usage: tavorel-pdu decode"));
}

// The program itself: exit status and streams.
TEST(Program, MalformedInputExitsWithStatusTwo) {
  // Runs the real binary with one bad hex argument. 2>&1 folds standard error into the pipe, so
  // the whole output must be that single error line. pclose returns a wait status read with
  // WEXITSTATUS.
  const std::string command = std::string(TAVOREL_PDU_BINARY) + " decode 0691zz 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(output, "tavorel-pdu: PDU malformed: character 5 is not hex: \"zz\"\n");
}

}  // namespace
}  // namespace tavorel::sms
