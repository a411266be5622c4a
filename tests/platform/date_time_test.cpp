/*
 * Tests conversion between calendar fields and TDateTime, a count of days from 30 December 1899
 * with the time of day as its fraction, along with refusal of bad fields, millisecond rounding and
 * round trips through system_clock.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

namespace tavorel::platform {
namespace {

struct DateCase {
  CalendarFields fields;
  TDateTime value;
};

class DateTimeValues : public testing::TestWithParam<DateCase> {};

TEST_P(DateTimeValues, EncodeAndDecodeAgree) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(GetParam().fields), GetParam().value);
  EXPECT_EQ(DecodeDateTime(GetParam().value), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(KnownDays, DateTimeValues,
                         testing::Values(DateCase{{1899, 12, 30, 0, 0, 0, 0}, 0.0},
                                         DateCase{{1900, 1, 1, 0, 0, 0, 0}, 2.0},
                                         DateCase{{1899, 12, 29, 6, 0, 0, 0},
                                                  -1.25},  // before the epoch
                                         DateCase{{2000, 2, 29, 12, 0, 0, 0}, 36585.5},
                                         DateCase{{2024, 3, 15, 10, 30, 45, 0},
                                                  45366.0 + (10 * 3600 + 30 * 60 + 45) / 86400.0},
                                         DateCase{{1970, 1, 1, 0, 0, 0, 0}, 25569.0}));

TEST(DateTime, InvalidFieldsAreRefused) {
  // Each case breaks one rule: 29 February outside a leap year, month 13, 31 April, hour 24,
  // minute 60, year 0.
  for (const CalendarFields& bad : {CalendarFields{2023, 2, 29}, CalendarFields{2024, 13, 1},
                                    CalendarFields{2024, 4, 31}, CalendarFields{2024, 1, 1, 24},
                                    CalendarFields{2024, 1, 1, 0, 60}, CalendarFields{0, 1, 1}}) {
    EXPECT_FALSE(TryEncodeDateTime(bad).has_value()) << bad.year << "-" << bad.month;
    EXPECT_THROW(EncodeDateTime(bad), std::invalid_argument);
  }
}

TEST(DateTime, MillisecondsRoundToTheNearest) {
  const TDateTime value = EncodeDateTime({2024, 12, 31, 23, 59, 59, 999});
  // 999 ms comes back intact, so the rounding does not push it into the next second.
  EXPECT_EQ(DecodeDateTime(value), (CalendarFields{2024, 12, 31, 23, 59, 59, 999}));
  // Half a millisecond before midnight rounds into the next day.
  EXPECT_EQ(DecodeDateTime(EncodeDateTime({2024, 12, 31}) + 1.0 - 0.4 / 86400000.0),
            (CalendarFields{2025, 1, 1, 0, 0, 0, 0}));
}

TEST(DateTime, SystemTimeRoundTrips) {
  using namespace std::chrono;
  const system_clock::time_point tp =
      sys_days{year{2024} / 3 / 15} + hours{10} + minutes{30} + seconds{45} + milliseconds{250};
  const TDateTime value = FromSystemTime(tp);
  EXPECT_EQ(DecodeDateTime(value), (CalendarFields{2024, 3, 15, 10, 30, 45, 250}));
  EXPECT_EQ(ToSystemTime(value), tp);
}

}  // namespace
}  // namespace tavorel::platform
