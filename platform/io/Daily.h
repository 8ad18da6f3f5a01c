#pragma once
// The daily challenge's calendar: one game per UTC day, the same for every player, its seed
// derived from the date alone so that it works offline. The game and pulsora-server both
// read this header (the server checks that a daily replay was played on that day's seed),
// so it stays header-only and depends on nothing but Protocol.h (the board names).
//
// Changing DailySeed changes every player's daily game and makes the server refuse the
// replays of games already played: do not.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io/Protocol.h"

namespace pio {

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  bool operator==(const CivilDate&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
constexpr std::int64_t DaysFromCivil(CivilDate d) {
  const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (d.month + 9) % 12;  // March is 0
  const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// The UTC date of a moment given in UNIX seconds.
constexpr CivilDate UtcDate(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / 86400;
  if (unixSeconds % 86400 < 0) --days;
  return CivilFromDays(days);
}

// The seed of that day's game: a fixed mix of the day's number, within what --seed takes.
constexpr std::uint64_t DailySeed(CivilDate d) {
  std::uint64_t z = static_cast<std::uint64_t>(DaysFromCivil(d)) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z & ((1ull << 62) - 1);
}

// The daily game is a classic game (not expert).
inline constexpr bool kDailyExpert = false;

// "Daily-YYYY-MM-DD", the name of that day's board.
inline std::string DailyBoard(CivilDate d) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return std::string(wire::board::kDailyPrefix) + std::string(buf, static_cast<std::size_t>(n));
}

// The date of a board named "Daily-YYYY-MM-DD" with a real date, or none.
inline std::optional<CivilDate> ParseDailyBoard(std::string_view name) {
  constexpr std::string_view prefix = wire::board::kDailyPrefix;
  if (name.size() != prefix.size() + 10 || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view s = name.substr(prefix.size());
  auto digits = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  if (s[4] != '-' || s[7] != '-') return std::nullopt;
  CivilDate d{digits(0, 4), digits(5, 2), digits(8, 2)};
  if (d.year < 0 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
  if (CivilFromDays(DaysFromCivil(d)) != d) return std::nullopt;  // 2025-02-30 and the like
  return d;
}

// ISO 8601 weeks (Monday to Sunday, the first holds the year's first Thursday), in UTC:
// the weekly board of classic scores is named after the week its games' tickets came in.
// Days since 1970 of the Monday of the week that holds `days`.
constexpr std::int64_t IsoWeekMonday(std::int64_t days) {
  std::int64_t weekday = (days + 3) % 7;  // 1970-01-01 was a Thursday; Monday is 0
  if (weekday < 0) weekday += 7;
  return days - weekday;
}

struct IsoWeek {
  int year = 1970;
  int week = 1;  // 1..53
  bool operator==(const IsoWeek&) const = default;
};

constexpr IsoWeek IsoWeekOfDays(std::int64_t days) {
  const std::int64_t thursday = IsoWeekMonday(days) + 3;  // its year is the week's year
  const int year = CivilFromDays(thursday).year;
  return {year, static_cast<int>((thursday - DaysFromCivil({year, 1, 1})) / 7 + 1)};
}

// "Week-YYYY-Www", the weekly board of the moment given in UNIX seconds.
inline std::string IsoWeekBoard(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / 86400;
  if (unixSeconds % 86400 < 0) --days;
  const IsoWeek w = IsoWeekOfDays(days);
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%04d-W%02d", w.year, w.week);
  return std::string(wire::board::kWeeklyPrefix) + std::string(buf, static_cast<std::size_t>(n));
}

// Days since 1970 of the Monday that starts a board named "Week-YYYY-Www" of a week that
// exists (W53 only in the years that have it), or none.
inline std::optional<std::int64_t> ParseIsoWeekBoard(std::string_view name) {
  constexpr std::string_view prefix = wire::board::kWeeklyPrefix;
  if (name.size() != prefix.size() + 8 || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view s = name.substr(prefix.size());
  if (s[4] != '-' || s[5] != 'W') return std::nullopt;
  int year = 0, week = 0;
  for (std::size_t i : {0u, 1u, 2u, 3u, 6u, 7u}) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    (i < 4 ? year : week) = (i < 4 ? year : week) * 10 + (s[i] - '0');
  }
  if (week < 1 || week > 53) return std::nullopt;
  // The 4th of January is always in week 1.
  const std::int64_t monday = IsoWeekMonday(DaysFromCivil({year, 1, 4})) + (week - 1) * 7;
  if (IsoWeekOfDays(monday) != IsoWeek{year, week}) return std::nullopt;
  return monday;
}

}  // namespace pio
