#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.

#include <chrono>
#include <optional>

namespace tavorel::platform {

using TDateTime = double;

struct CalendarFields {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const CalendarFields&) const = default;
};

// Nullopt when a field is out of range (month 13, 30 February, hour 24, ...).
std::optional<TDateTime> TryEncodeDateTime(const CalendarFields& fields);
// Encodes a date and time whose fields are known to be valid; throws std::invalid_argument if not.
TDateTime EncodeDateTime(const CalendarFields& fields);
// Rounds to the nearest millisecond, as the Delphi DecodeDateTime does.
CalendarFields DecodeDateTime(TDateTime value);

TDateTime FromSystemTime(std::chrono::system_clock::time_point tp);  // UTC fields
std::chrono::system_clock::time_point ToSystemTime(TDateTime value);
// Local wall-clock time of tp as a TDateTime (what Delphi's Now gives).
TDateTime LocalDateTime(std::chrono::system_clock::time_point tp);

}  // namespace tavorel::platform
