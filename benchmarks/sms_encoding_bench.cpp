// Encode and decode of a one-part message, of a 153-septet part and of a 70-character UCS-2
// message with the direct codec, the script codec (TPduSms) and, for comparison, libgammu
// (GSM_EncodeSMSFrame, GSM_DecodePDUFrame). Every side starts from or ends in PDU hex text, so
// hex conversion is counted on both.

#include <benchmark/benchmark.h>
#include <gammu.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "direct_driver/direct_gsm_codec.h"
#include "sms_encoding/gsm_alphabet.h"
#include "sms_encoding/pdu_fields.h"
#include "sms_encoding/pdu_sms.h"

namespace {

using tavorel::direct_driver::TDirectGsmCodec;
using tavorel::direct_driver::TUDH;
namespace sms = tavorel::sms;

constexpr char16_t kNumber[] = u"+4915112345678";
// Same number as kNumber, in the ASCII form gammu's EncodeUnicode takes; its length is passed as
// sizeof minus one so the terminating NUL is left out.
constexpr char kNumberAscii[] = "+4915112345678";
// 57 characters, all in the GSM default alphabet, so one 7-bit part with no concatenation header.
const std::u16string kOneText = u"Meeting moved to 10:30, room 4. Bring the slides, please!";
// 153 septets: what one part holds after a concatenation header.
const std::u16string kPartText = [] {
  // Appends whole copies of the sentence until there are at least 153 units, then cuts to exactly
  // 153.
  std::u16string text;
  while (text.size() < 153) text += u"Long texts travel in parts of 153 septets each. ";
  return text.substr(0, 153);
}();
// 70 UTF-16 units, none of them in the GSM 7-bit alphabet's reach: one UCS-2 message.
const std::u16string kUcs2Text = [] {
  std::u16string text;
  // The characters lie outside the GSM default alphabet, which forces UCS-2; 70 units are 140
  // octets, a single message's full user data.
  while (text.size() < 70)
    text += u"\u0412\u0441\u0442\u0440\u0435\u0447\u0430 \u4F1A\u8BAE 10:30 ";
  return text.substr(0, 70);
}();
// The 8-bit concatenation reference that all three encoders and the decode input share.
constexpr std::uint8_t kReference = 0x2A;

// The values index the array in DeliverPdu, so their order must match the order in which that
// array is built.
enum class Kind { kOnePart, kPart, kUcs2 };

const std::u16string& TextOf(Kind kind) {
  // The reference text that every codec encodes and that the direct and script decode checks
  // compare against.
  return kind == Kind::kOnePart ? kOneText : kind == Kind::kPart ? kPartText : kUcs2Text;
}

// ---- SMS-DELIVER texts to decode, built once ----

std::string Deliver(Kind kind) {
  const std::u16string& text = TextOf(kind);
  sms::Octets header;
  if (kind == Kind::kPart) {
    // Part 1 of 1: every codec decodes its 153 septets at once (the direct codec would hold
    // back part 1 of 2 until its partner arrives, without decoding it).
    const std::array elements = {sms::ConcatenationElement(kReference, 1, 1)};
    header = sms::WriteUserDataHeader(elements);
  }
  const bool ucs2 = kind == Kind::kUcs2;
  // The u16 text is narrowed unit by unit before the 7-bit mapping, which keeps the content only
  // because the two 7-bit texts are plain ASCII.
  const sms::EncodedUserData data =
      ucs2
          ? sms::WriteOctetUserData(header, sms::Ucs2Octets(text))
          : sms::WriteGsm7UserData(
                header, sms::StringToGSM7bitDefaultAlphabet(std::string(text.begin(), text.end())));
  std::string pdu = sms::WriteNumericAddress(sms::AddressRole::kServiceCentre,
                                             sms::kTypeInternational, "4917001234");
  // First octet: message type SMS-DELIVER with TP-MMS set; 0x40 more (TP-UDHI) tells the decoder
  // that the user data begins with the header.
  pdu += header.empty() ? "04" : "44";
  pdu += sms::WriteNumericAddress(sms::AddressRole::kTransfer, sms::kTypeInternational,
                                  "4915112345678");
  // A DCS of 00 is the 7-bit default alphabet and 08 is UCS-2, matching how the user data was
  // written above.
  pdu += ucs2 ? "0008" : "0000";  // TP-PID, TP-DCS
  pdu += "42305101035480";        // 2024-03-15 10:30:45 +02:00
  // TP-UDL as the user-data writer counted it, written as two hex digits, with the user-data
  // octets after it.
  sms::AppendHex(pdu, data.length);
  return pdu + sms::ToHex(data.octets);
}

const std::string& DeliverPdu(Kind kind) {
  // Built on the first call, all three together; every later call returns a reference into the
  // same array, so the timed loops do no PDU building.
  static const std::array pdus = {Deliver(Kind::kOnePart), Deliver(Kind::kPart),
                                  Deliver(Kind::kUcs2)};
  return pdus[static_cast<std::size_t>(kind)];
}

void Require(bool condition, const char* what) {
  // Aborting stops the whole run, so no timings are reported for a codec that produced the wrong
  // result.
  if (!condition) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
  }
}

// ---- Direct codec ----

void DirectEncode(benchmark::State& state, Kind kind) {
  const TDirectGsmCodec codec;
  const std::u16string& text = TextOf(kind);
  const std::optional<TUDH> header =
      kind == Kind::kPart ? std::optional(TUDH(kReference, 1, 2)) : std::optional<TUDH>();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        codec.StringToPDUSMS(kNumber, u"", text, tavorel::direct_driver::meAuto, false, header));
  }
  // One message per iteration, so the rate reads as messages per second.
  state.SetItemsProcessed(state.iterations());
}

void DirectDecode(benchmark::State& state, Kind kind) {
  TDirectGsmCodec codec;
  std::string phone, centre;
  tavorel::platform::TDateTime stamp = 0;
  int zone = 0;
  bool skip = false;
  for (auto _ : state) {
    auto text = codec.PDUSMSToString(DeliverPdu(kind), phone, centre, stamp, zone, skip);
    benchmark::DoNotOptimize(text);
  }
  // Decoded once more outside the timed loop; part 1 of 1 must not be held back (skip false) and
  // must give back the original text.
  const std::u16string back =
      codec.PDUSMSToString(DeliverPdu(kind), phone, centre, stamp, zone, skip);
  Require(!skip && back == TextOf(kind), "direct codec decode");
  state.SetItemsProcessed(state.iterations());
}

// ---- Script codec ----

void ScriptEncode(benchmark::State& state, Kind kind) {
  const std::u16string& text = TextOf(kind);
  const bool part = kind == Kind::kPart;
  sms::TPduSms message(false);
  message.SetPhone(kNumber);
  // With automatic cutting the script codec splits the text itself, and the part id becomes the
  // concatenation reference.
  message.SetAutoCutText(true);
  message.SetPartId(kReference);
  // Twice the part text is two parts of 153 septets; AsPDU writes part 1.
  const std::u16string whole = part ? text + text : text;
  for (auto _ : state) {
    // SetText runs on every iteration, so the alphabet mapping and part split are timed along with
    // writing the PDU.
    message.SetText(whole);  // alphabet mapping and part sizes
    benchmark::DoNotOptimize(message.AsPDU());
  }
  // Checks that the doubled part text really became two parts and the single texts one.
  Require(message.PartCount() == (part ? 2 : 1), "script codec part count");
  state.SetItemsProcessed(state.iterations());
}

void ScriptDecode(benchmark::State& state, Kind kind) {
  sms::TPduSms message(true);
  for (auto _ : state) {
    // SetAsPDU starts from hex text, so hex decoding is timed, as in the other two decoders.
    message.SetAsPDU(DeliverPdu(kind));
    benchmark::DoNotOptimize(message.Text());
  }
  Require(message.Text() == TextOf(kind), "script codec decode");
  state.SetItemsProcessed(state.iterations());
}

// ---- libgammu ----

// gammu's text form: UCS-2, high octet first, ended by two zero octets.
void SetGammuText(unsigned char* out, const std::u16string& text) {
  // Two octets per unit, high first: u'A' (0x0041) becomes 0x00, 0x41. The buffer needs 2 × size +
  // 2 octets, the last two being the zero end mark.
  for (char16_t unit : text) {
    *out++ = static_cast<unsigned char>(unit >> 8);
    *out++ = static_cast<unsigned char>(unit & 0xFF);
  }
  out[0] = out[1] = 0;
}

void GammuEncode(benchmark::State& state, Kind kind) {
  const std::u16string& text = TextOf(kind);
  const bool part = kind == Kind::kPart;
  GSM_Debug_Info* debug = GSM_GetGlobalDebug();
  GSM_SMSMessage message;
  GSM_SetDefaultSMSData(&message);
  message.PDU = SMS_Submit;
  message.Coding =
      kind == Kind::kUcs2 ? SMS_Coding_Unicode_No_Compression : SMS_Coding_Default_No_Compression;
  message.Class = -1;
  // Two zero octets are an empty number in gammu's UCS-2 text form.
  message.SMSC.Number[0] = message.SMSC.Number[1] = 0;
  message.SMSC.Validity.Format = SMS_Validity_RelativeFormat;
  // Relative format keeps TP-VP at one octet, which the assembly below copies from layout.TPVP.
  message.SMSC.Validity.Relative = static_cast<GSM_ValidityPeriod>(0xAA);
  EncodeUnicode(message.Number, kNumberAscii, sizeof kNumberAscii - 1);
  SetGammuText(message.Text, text);
  if (part) {
    message.UDH.Type = UDH_ConcatenatedMessages;
    message.UDH.ID8bit = kReference;
    message.UDH.AllParts = 2;
    message.UDH.PartNumber = 1;
  } else {
    message.UDH.Type = UDH_NoUDH;
  }
  // The SMS-SUBMIT layout maps each PDU field to its offset in gammu's frame; the loop reads the
  // fields back in PDU order.
  const GSM_SMSMessageLayout& layout = PHONE_SMSSubmit;
  unsigned char frame[1000];
  unsigned char pdu[400];
  char hex[801];
  for (auto _ : state) {
    int length = 0;
    Require(GSM_EncodeSMSFrame(debug, &message, frame, layout, &length, TRUE) == ERR_NONE,
            "GSM_EncodeSMSFrame");
    // The PDU as gammu's AT driver assembles it from the frame.
    std::size_t at = 0;
    // The SMSC length octet plus the octets it counts.
    for (int i = 0; i < frame[layout.SMSCNumber] + 1; ++i) pdu[at++] = frame[layout.SMSCNumber + i];
    pdu[at++] = frame[layout.firstbyte];
    pdu[at++] = frame[layout.TPMR];
    // The address length counts digits, so the octets are (digits + 1) / 2 plus the length and
    // type octets: 13 digits give 7 + 2 = 9.
    for (int i = 0; i < (frame[layout.Number] + 1) / 2 + 2; ++i)
      pdu[at++] = frame[layout.Number + i];
    pdu[at++] = frame[layout.TPPID];
    pdu[at++] = frame[layout.TPDCS];
    pdu[at++] = frame[layout.TPVP];
    pdu[at++] = frame[layout.TPUDL];
    // Everything from the user-data offset to the frame length the encoder reported.
    for (int i = 0; i < length - layout.Text; ++i) pdu[at++] = frame[layout.Text + i];
    // Two hex digits per octet; hex holds 800 digits and a NUL, the most that the 400-octet pdu
    // can yield.
    EncodeHexBin(hex, pdu, at);
    benchmark::DoNotOptimize(hex);
  }
  state.SetItemsProcessed(state.iterations());
}

void GammuDecode(benchmark::State& state, Kind kind) {
  GSM_Debug_Info* debug = GSM_GetGlobalDebug();
  const std::string& hex = DeliverPdu(kind);
  unsigned char pdu[400];
  GSM_SMSMessage message;
  for (auto _ : state) {
    // hex.size() / 2 octets land in pdu, so every PDU handled here stays within 400 octets.
    Require(DecodeHexBin(pdu, reinterpret_cast<const unsigned char*>(hex.data()), hex.size()),
            "DecodeHexBin");
    Require(GSM_DecodePDUFrame(debug, &message, pdu, hex.size() / 2, nullptr, TRUE) == ERR_NONE,
            "GSM_DecodePDUFrame");
    benchmark::DoNotOptimize(message.Text);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Each case is registered for all three codecs in turn, so their results sit side by side; the
// capture name is appended to the function name.
BENCHMARK_CAPTURE(DirectEncode, one_part, Kind::kOnePart);
BENCHMARK_CAPTURE(ScriptEncode, one_part, Kind::kOnePart);
BENCHMARK_CAPTURE(GammuEncode, one_part, Kind::kOnePart);
BENCHMARK_CAPTURE(DirectEncode, part_153_septets, Kind::kPart);
BENCHMARK_CAPTURE(ScriptEncode, part_153_septets, Kind::kPart);
BENCHMARK_CAPTURE(GammuEncode, part_153_septets, Kind::kPart);
BENCHMARK_CAPTURE(DirectEncode, ucs2_70, Kind::kUcs2);
BENCHMARK_CAPTURE(ScriptEncode, ucs2_70, Kind::kUcs2);
BENCHMARK_CAPTURE(GammuEncode, ucs2_70, Kind::kUcs2);
BENCHMARK_CAPTURE(DirectDecode, one_part, Kind::kOnePart);
BENCHMARK_CAPTURE(ScriptDecode, one_part, Kind::kOnePart);
BENCHMARK_CAPTURE(GammuDecode, one_part, Kind::kOnePart);
BENCHMARK_CAPTURE(DirectDecode, part_153_septets, Kind::kPart);
BENCHMARK_CAPTURE(ScriptDecode, part_153_septets, Kind::kPart);
BENCHMARK_CAPTURE(GammuDecode, part_153_septets, Kind::kPart);
BENCHMARK_CAPTURE(DirectDecode, ucs2_70, Kind::kUcs2);
BENCHMARK_CAPTURE(ScriptDecode, ucs2_70, Kind::kUcs2);
BENCHMARK_CAPTURE(GammuDecode, ucs2_70, Kind::kUcs2);

// Supplies main, which parses the benchmark flags and runs every registered case.
BENCHMARK_MAIN();
