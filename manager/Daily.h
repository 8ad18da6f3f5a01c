#pragma once
#include <cstdint>
#include <optional>
#include <string>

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

// The day whose ranked attempt the player has spent, kept in "daily.json" in the data
// folder (written like the save: temporary file, rename). Empty when none was kept or the
// file cannot be read.
std::string SpentAttempt(const std::string& dataDir);
// Notes that the ranked attempt of `date` is spent; false (and said once on stderr by the
// caller) when it cannot be kept.
bool SpendAttempt(const std::string& dataDir, const std::string& date, std::string* error);

}  // namespace daily
