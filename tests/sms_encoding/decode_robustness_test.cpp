// Mutated real PDUs: every decode ends in a result or a PduError, never a crash or a read out
// of range (the sanitizer builds check the latter).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sms_encoding/pdu_fields.h"
#include "sms_encoding/pdu_sms.h"

namespace tavorel::sms {
namespace {

// Mutations start from these whole layouts rather than random noise. The first three are the
// SUBMIT examples and the fourth the DELIVER example that the layout tests compose and read.
const std::vector<std::string> kSeeds = {
    "001100099121436587F90000AA05E8329BFD06",
    "005100099121436587F90000AA0C0500032A0201D06536FB0D",
    "001100099121436587F90008AA02042F",
    "069121436587F9040A91214365870900004230510103548005E8329BFD06",
    "069121436587F90605099121436587F9423051010354804230510103558000",
    "0051000C915391214365870000AA1A0B05040B8423F000034D0303C4E3F1783C1E8F6F509B14",
    "0011000DD0D4B0FD2D2FB3010000AA02E834",
};

// Makes one to four edits, each chosen at random: overwrite one character with a hex digit of
// either case, 'Z' or a space; cut the text at `at`; insert a copy of up to 7 characters found
// there; or erase up to 5. The loop stops once the text is empty, because `% pdu.size()` would
// then divide by zero.
std::string Mutate(std::string pdu, std::mt19937& random) {
  static constexpr std::string_view kChars = "0123456789ABCDEFabcdefZ F";
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !pdu.empty(); ++i) {
    const std::size_t at = random() % pdu.size();
    switch (random() % 4) {
      case 0:
        pdu[at] = kChars[random() % kChars.size()];
        break;
      case 1:
        pdu.resize(at);
        break;
      case 2:
        pdu.insert(at, pdu.substr(at, random() % 8));
        break;
      default:
        pdu.erase(at, random() % 6);
        break;
    }
  }
  return pdu;
}

// A strict walk of the layout with the shared readers, as a codec that refuses bad input would.
void StrictWalk(std::string_view pdu) {
  // A DELIVER has no TP-MR. A status report takes two 7-octet stamps and a status octet, then
  // stops. For other types, the first octet sets how long the validity period is.
  PduCursor cursor(pdu);
  ReadAddress(cursor, AddressRole::kServiceCentre, "SMSC");
  const std::uint8_t first = cursor.Octet("TP-MTI");
  const std::uint8_t type = first & kMtiMask;
  if (type != kMtiDeliver) cursor.Octet("TP-MR");
  ReadAddress(cursor, AddressRole::kTransfer, "TP-DA");
  if (type == kMtiStatusReport) {
    cursor.Take(14, "TP-SCTS and TP-DT");
    cursor.Octet("TP-ST");
    return;
  }
  cursor.Octet("TP-PID");
  const std::uint8_t dcs = cursor.Octet("TP-DCS");
  const Octets time = cursor.Take(type == kMtiDeliver ? 7 : ValidityPeriodOctets(first), "TP-VP");
  // Only a 7-octet field is decoded as a time stamp: a DELIVER's TP-SCTS, or a validity period of
  // that size.
  if (time.size() == 7) {
    TimeStampDateTime(ReadTimeStamp(std::span<const std::uint8_t, 7>(time.data(), 7)), 95);
  }
  const std::uint8_t length = cursor.Octet("TP-UDL");
  const Octets data = FromHex(cursor.Rest(), "TP-UD");
  std::size_t header = 0;
  if (first & kFoUdhi) header = ReadUserDataHeader(data, MissingOctets::kThrow).octets;
  // This check must come before subspan, which would read out of range if the header claimed more
  // octets than the data holds.
  if (header > data.size()) throw PduError("header past user data");
  const std::span<const std::uint8_t> text = std::span(data).subspan(header);
  if (ScriptDcsCoding(dcs) == UserDataCoding::kGsm7) {
    UnpackSeptets(text, FillBitsAfterHeader(header), length);
  } else {
    Ucs2Text(text);
  }
}

TEST(DecodeRobustness, MutatedPdusGiveAResultOrAClearError) {
  // The fixed seed makes every run mutate the same way, so a failing PDU can be reproduced.
  std::mt19937 random(20261212);
  int strict_refusals = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string pdu = Mutate(kSeeds[round % kSeeds.size()], random);
    TPduSms sms(true);
    // The lenient codec must never throw while reading; it reports bad input through Error().
    EXPECT_NO_THROW(sms.SetAsPDU(pdu)) << pdu;
    if (!sms.Error()) {
      try {
        // Re-encoding may refuse with a PduError, but any text it returns must be upper-case hex
        // only.
        const std::string again = sms.AsPDU();
        EXPECT_EQ(again.find_first_not_of("0123456789ABCDEF"), std::string::npos) << pdu;
      } catch (const PduError&) {
      }
    }
    try {
      StrictWalk(pdu);
    } catch (const PduError&) {
      ++strict_refusals;
    }
  }
  // This shows the mutations really reach malformed input; with no refusals the loop would pass
  // without testing anything.
  EXPECT_GT(strict_refusals, 0);
}

}  // namespace
}  // namespace tavorel::sms
