#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/World.h"

// The daily challenge: one game a day on the UTC calendar, the same for every player,
// because its seed comes from the date alone (no server is asked, so it works offline).
namespace daily {

// Days since 1970-01-01 of a "YYYY-MM-DD" date, or none for anything that is not a real
// date of years 1970 to 9999.
std::optional<long> DayNumber(const std::string& date);
// The "YYYY-MM-DD" date of a day number.
std::string DateOf(long day);
// Today's UTC date: the world's fixed date, else the system clock's.
std::string Today(const pe::World& world);
// The day before `date` (a valid date).
std::string DayBefore(const std::string& date);

// The game's seed for a date: a fixed mix of its day number, never to be changed (every
// player and every replay of that day depends on it).
std::uint64_t Seed(const std::string& date);

// The board of a day's ranked games: "Daily-YYYY-MM-DD".
std::string Board(const std::string& date);
// The date of a day's board name, or none for another board.
std::optional<std::string> BoardDate(const std::string& board);

// What the daily challenge keeps between runs, in "daily.json" in the data folder: the day
// whose ranked attempt is spent, the days that had a ranked game, the best streak and the
// daily games played. Written like the save (temporary file, rename) with a checksum; a
// file whose checksum does not hold is moved aside and the record starts afresh. A file of
// older versions (only "spent", no checksum) still reads.
struct Record {
  std::string spent;         // "YYYY-MM-DD", empty for none
  std::vector<long> ranked;  // day numbers with a ranked game, ascending: the latest
                             // kKeptDays and every day of the latest streak
  int best = 0;              // the longest streak ever
  int games = 0;             // daily games played, ranked and practice
};
constexpr std::size_t kKeptDays = 400;

// How a record was read.
enum class RecordRead { fresh, read, damaged, unreachable };
// The record of the data folder, empty unless `how` says read: a damaged file goes aside
// first (`error` says where to); one out of reach (`unreachable`) is left alone and must
// not be written over.
Record LoadRecord(const std::string& dataDir, RecordRead* how = nullptr, std::string* error = nullptr);
bool SaveRecord(const std::string& dataDir, const Record& record, std::string* error);

// A daily game of `day` began: ranked ones spend the attempt and count for the streak.
void NoteGame(Record& record, long day, bool ranked);
// Days in a row with a ranked game, ending today or yesterday (a streak lives until a whole
// day passes without one).
int Streak(const Record& record, long today);
// Seconds left of the UTC day of `unixSeconds` (1 to 86400).
long SecondsToNextDay(long long unixSeconds);
// "HH:MM:SS" of a number of seconds.
std::string Clock(long seconds);
// The `count` days before `today`, oldest first, each with whether it had a ranked game:
// the calendar whose days can be played again as practice.
struct PastDay {
  long day;
  bool ranked;
};
std::vector<PastDay> PastDays(const Record& record, long today, int count);

// The day whose ranked attempt the player has spent, empty when none was kept or the file
// cannot be read.
std::string SpentAttempt(const std::string& dataDir);
// Notes a daily game of `date` that began: the ranked attempt of that day is spent when
// `ranked`. False (and said once on stderr by the caller) when it cannot be kept.
bool NoteGame(const std::string& dataDir, const std::string& date, bool ranked, std::string* error);
inline bool SpendAttempt(const std::string& dataDir, const std::string& date, std::string* error) {
  return NoteGame(dataDir, date, true, error);
}

}  // namespace daily
