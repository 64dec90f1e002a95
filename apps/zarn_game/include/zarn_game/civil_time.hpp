// Async-signal-safe text helpers: a UTC time as RFC 3339 text and numbers as text, written into
// fixed buffers without allocating, for the log and the fatal-signal report.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn_solvane::civil_time {

inline constexpr std::size_t kRfc3339Bytes = 20;  // "YYYY-MM-DDTHH:MM:SSZ"

// Writes the UTC time of `seconds` since 1970 into `out` (kRfc3339Bytes bytes, no terminator).
inline void format_rfc3339(std::int64_t seconds, char* out) noexcept {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to the civil date (proleptic Gregorian calendar).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  auto put = [](char* at, std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(out, year, 4);
  out[4] = '-';
  put(out + 5, month, 2);
  out[7] = '-';
  put(out + 8, day, 2);
  out[10] = 'T';
  put(out + 11, rest / 3600, 2);
  out[13] = ':';
  put(out + 14, rest / 60 % 60, 2);
  out[16] = ':';
  put(out + 17, rest % 60, 2);
  out[19] = 'Z';
}

// Writes `value` in decimal into `out` (at least 20 bytes); returns the number of bytes written.
inline std::size_t format_decimal(std::uint64_t value, char* out) noexcept {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = digits[count - 1 - i];
  }
  return count;
}

}  // namespace zarn_solvane::civil_time
