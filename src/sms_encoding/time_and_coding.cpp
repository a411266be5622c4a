/*
 * Converts semi-octet time stamps to and from calendar fields, relative validity octets to and
 * from days, and data coding scheme octets to and from the user data coding. ReadTimeStamp keeps
 * the raw digits plus a decimal flag. TimeStampDateTime builds a date only while that flag holds,
 * widening the two-digit year against a caller-given pivot.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sms_encoding/pdu_fields.h"

namespace tavorel::sms {
namespace {

// Puts units in the high nibble and tens in the low one: 42 becomes 0x24. Hundreds are dropped.
std::uint8_t DecimalSemiOctet(int value) {
  return static_cast<std::uint8_t>(((value % 10) << 4) | ((value / 10) % 10));
}

}  // namespace

RawTimeStamp ReadTimeStamp(std::span<const std::uint8_t, 7> octets) {
  RawTimeStamp raw;
  // The pointer table lets one loop fill year through second from the first six octets in order.
  int* const fields[6] = {&raw.year, &raw.month, &raw.day, &raw.hour, &raw.minute, &raw.second};
  for (std::size_t i = 0; i < 6; ++i) {
    const int low = octets[i] & 0x0F;
    const int high = octets[i] >> 4;
    *fields[i] = low * 10 + high;
    // Any nibble above 9 clears raw.decimal, which TimeStampDateTime then refuses.
    raw.decimal = raw.decimal && low <= 9 && high <= 9;
  }
  // "80" is +8 quarters, "29" is -12: units in the high nibble, tens and sign in the low one.
  const int zone_low = octets[6] & 0x0F;
  const int zone_units = octets[6] >> 4;
  raw.decimal = raw.decimal && zone_units <= 9;
  // Only the low three bits of the tens nibble are tens, so the tens digit can be 0 to 7 and is
  // never out of range. Bit 3 is the sign, which is why only the units nibble is checked for
  // decimal.
  const int quarters = (zone_low & 0x07) * 10 + zone_units;
  raw.tz_quarters = (zone_low & 0x08) != 0 ? -quarters : quarters;
  return raw;
}

// With a pivot of 49, year 49 becomes 2049 and year 50 becomes 1950.
int WidenYear(int two_digit_year, int last_2000s_year) {
  return two_digit_year <= last_2000s_year ? 2000 + two_digit_year : 1900 + two_digit_year;
}

std::optional<platform::TDateTime> TimeStampDateTime(const RawTimeStamp& raw, int last_2000s_year) {
  if (!raw.decimal) return std::nullopt;
  return platform::TryEncodeDateTime({.year = WidenYear(raw.year, last_2000s_year),
                                      .month = raw.month,
                                      .day = raw.day,
                                      .hour = raw.hour,
                                      .minute = raw.minute,
                                      .second = raw.second,
                                      .millisecond = 0});
}

std::array<std::uint8_t, 7> WriteTimeStamp(const platform::CalendarFields& when, int tz_quarters) {
  const int magnitude = std::abs(tz_quarters);
  // The tens digit has three bits, so 79 quarter hours is the largest magnitude. Example: -12
  // encodes as 0x21 with the sign bit, giving 0x29.
  if (magnitude > 79) {
    throw PduError("time zone out of range: " + std::to_string(tz_quarters) +
                   " quarter hours, a time stamp holds at most 79");
  }
  std::uint8_t zone = DecimalSemiOctet(magnitude);
  if (tz_quarters < 0) zone = static_cast<std::uint8_t>(zone | 0x08);
  // Adding 100 before the second modulo keeps negative years in 0 to 99.
  return {DecimalSemiOctet(((when.year % 100) + 100) % 100),
          DecimalSemiOctet(when.month),
          DecimalSemiOctet(when.day),
          DecimalSemiOctet(when.hour),
          DecimalSemiOctet(when.minute),
          DecimalSemiOctet(when.second),
          zone};
}

// Four ranges as in the reading code. Examples: 1 hour is 12 steps, giving 11; half a day gives
// 143; 1 day gives 167; 2 days give 168. Under 5 minutes gives -1, which the clamp lifts to 0.
std::uint8_t RelativeValidityOctet(double days) {
  // The epsilon keeps exact steps (10 minutes = 2/288 day) from flooring one step short.
  const auto steps = [](double x) { return std::floor(x + 1e-9); };
  double value = 0;
  if (days < 0.5) {
    value = steps(288 * days) - 1;
  } else if (days < 1) {
    value = 143 + steps(48 * (days - 0.5));
  } else if (days < 31) {
    value = 166 + steps(days);
  } else {
    value = 192 + steps(days / 7);
  }
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Inverse ranges: 0 gives 5 minutes, 143 gives half a day, 167 gives one day, 196 gives 30 days,
// and 197 gives 5 weeks.
double RelativeValidityDays(std::uint8_t octet) {
  if (octet <= 143) return (octet + 1) / 288.0;
  if (octet <= 167) return (octet - 143) / 48.0 + 0.5;
  if (octet <= 196) return octet - 166.0;
  return (octet - 192) * 7.0;
}

// Alphabet bits 2 and 3 select the coding. A flash message sets class 0 either through the general
// group (0x10) or through group 0xF0. The 0xF0 group only distinguishes 7-bit from 8-bit through
// bit 2, so UCS-2 always uses the general group.
std::uint8_t WriteDcs(UserDataCoding coding, bool flash, DcsFlashForm form) {
  std::uint8_t alphabet = 0x00;
  if (coding == UserDataCoding::kEightBit) alphabet = 0x04;
  if (coding == UserDataCoding::kUcs2) alphabet = 0x08;
  if (!flash) return alphabet;
  if (coding == UserDataCoding::kUcs2 || form == DcsFlashForm::kGeneralGroup) {
    return static_cast<std::uint8_t>(0x10 | alphabet);
  }
  return static_cast<std::uint8_t>(0xF0 | alphabet);
}

// Below 0x80, bits 2 and 3 pick the alphabet, and the reserved value 0x0C gives nullopt. 0x80 to
// 0xCF give nullopt. 0xD0 to 0xDF are GSM 7-bit, 0xE0 to 0xEF are UCS-2, and from 0xF0 bit 2
// decides.
std::optional<UserDataCoding> DirectDcsCoding(std::uint8_t dcs) {
  if (dcs < 0x80) {
    switch (dcs & 0x0C) {
      case 0x00:
        return UserDataCoding::kGsm7;
      case 0x04:
        return UserDataCoding::kEightBit;
      case 0x08:
        return UserDataCoding::kUcs2;
      default:
        return std::nullopt;
    }
  }
  if (dcs < 0xD0) return std::nullopt;
  if (dcs < 0xE0) return UserDataCoding::kGsm7;
  if (dcs < 0xF0) return UserDataCoding::kUcs2;
  return (dcs & 0x04) != 0 ? UserDataCoding::kEightBit : UserDataCoding::kGsm7;
}

// Reads bits 2 and 3 whatever the group; the reserved value 3 falls back to GSM 7-bit, so this
// never fails.
UserDataCoding ScriptDcsCoding(std::uint8_t dcs) {
  switch ((dcs >> 2) & 0x03) {
    case 1:
      return UserDataCoding::kEightBit;
    case 2:
      return UserDataCoding::kUcs2;
    default:
      return UserDataCoding::kGsm7;
  }
}

}  // namespace tavorel::sms
