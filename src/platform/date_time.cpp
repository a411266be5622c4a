/*
 * Converts between calendar fields, system time points and TDateTime, a double counting days from
 * 1899-12-30 with the time of day as its fraction. Day numbers come from civil-date arithmetic
 * relative to 1970-01-01 and are shifted by kUnixEpochOffsetDays. TryEncodeDateTime validates and
 * builds a value, and EncodeDateTime throws where it would give nullopt. DecodeDateTime reverses
 * the encoding. The system-time conversions pass through these fields.
 */
#include "platform/date_time.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace tavorel::platform {
namespace {

constexpr double kMsPerDay = 86400000.0;
// Days from 1970-01-01 to 1899-12-30.
constexpr long long kUnixEpochOffsetDays = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the last months of the previous year, so that a leap day falls
  // at the end of a year that begins in March.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years; each era holds 400 years, or
  // 146097 days.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day of the year counted from 1 March: m=3, d=1 gives 0, and m=4, d=1 gives (153+2)/5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 traces to y=1969, era 4, doe 135080, which gives 584388+135080 = 719468; the
  // subtraction therefore makes that date day 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  // The inverse of DaysFromCivil: z=0 becomes 719468, which comes back as 1970-01-01.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The index needs m from 1 to 12. TryEncodeDateTime checks the month before it calls this, since
  // || stops at the first failing test.
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<TDateTime> TryEncodeDateTime(const CalendarFields& f) {
  // Seconds stop at 59, so a leap second is refused; years run from 1 to 9999.
  if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59 || f.millisecond < 0 || f.millisecond > 999) {
    return std::nullopt;
  }
  // 1970-01-01 gives 0 + 25569 = 25569 days.
  const auto days = static_cast<double>(
      DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) +
      kUnixEpochOffsetDays);
  const double time = ((f.hour * 60.0 + f.minute) * 60.0 + f.second) * 1000.0 / kMsPerDay +
                      f.millisecond / kMsPerDay;
  // Before the epoch the fraction still counts forward from midnight: -1.25 is 29 Dec, 06:00.
  return days < 0 ? days - time : days + time;
}

TDateTime EncodeDateTime(const CalendarFields& fields) {
  const auto value = TryEncodeDateTime(fields);
  if (!value) throw std::invalid_argument("Invalid argument to date encode");
  return *value;
}

CalendarFields DecodeDateTime(TDateTime value) {
  const double days = std::trunc(value);
  // trunc and fabs read the fraction as time after midnight on either side of the epoch. -1.25
  // gives day -1 and 21600000 ms, which is 1899-12-29 at 06:00.
  long long ms = std::llround(std::fabs(value - days) * kMsPerDay);
  long long dayCount = static_cast<long long>(days);
  // Rounding to milliseconds can reach a whole day; that day carries into the count, away from
  // zero, matching the sign of value.
  if (ms >= static_cast<long long>(kMsPerDay)) {
    ms -= static_cast<long long>(kMsPerDay);
    dayCount += value < 0 ? -1 : 1;
  }
  CalendarFields f;
  CivilFromDays(dayCount - kUnixEpochOffsetDays, f.year, f.month, f.day);
  f.hour = static_cast<int>(ms / 3600000);
  f.minute = static_cast<int>(ms / 60000 % 60);
  f.second = static_cast<int>(ms / 1000 % 60);
  f.millisecond = static_cast<int>(ms % 1000);
  return f;
}

TDateTime FromSystemTime(std::chrono::system_clock::time_point tp) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch());
  const long long total = ms.count();
  // Division truncates toward zero, so a time before 1970 leaves a negative rest. -1 ms becomes
  // day -1 with rest 86399999, which is 1969-12-31 23:59:59.999.
  long long days = total / 86400000;
  long long rest = total % 86400000;
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  return EncodeDateTime({y, m, d, static_cast<int>(rest / 3600000),
                         static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60),
                         static_cast<int>(rest % 1000)});
}

std::chrono::system_clock::time_point ToSystemTime(TDateTime value) {
  const CalendarFields f = DecodeDateTime(value);
  // Passes through the decoded fields, so the result carries DecodeDateTime's rounding to
  // milliseconds; no time zone is applied.
  const long long days =
      DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
  const long long ms =
      days * 86400000 + ((f.hour * 60LL + f.minute) * 60 + f.second) * 1000 + f.millisecond;
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

TDateTime LocalDateTime(std::chrono::system_clock::time_point tp) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(tp);
  std::tm local{};
  localtime_r(&seconds, &local);
  // time_t holds whole seconds, so the milliseconds are taken apart. % keeps the sign of a time
  // before 1970, hence the +1000 below.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()) %
                  std::chrono::seconds(1);
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec,
                         static_cast<int>(ms.count() < 0 ? ms.count() + 1000 : ms.count())});
}

}  // namespace tavorel::platform
