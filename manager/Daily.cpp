/*
 * Converts between UTC dates and day numbers, and keeps the player's daily games in a small JSON
 * file. Dates pass through DayNumber, which validates text, and DateOf, its inverse; the streak,
 * calendar and trimming work on plain day numbers. A game is noted by loading the record, changing
 * it in memory and saving it whole, and nothing is cached between calls. A load that reports
 * unreachable must stop the save that would follow, or a record that merely could not be read
 * would be lost.
 */
#include "manager/Daily.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/engine/Json.h"
#include "platform/io/Daily.h"
#include "platform/io/Files.h"

namespace daily {

namespace {

constexpr const char* kFile = "daily.json";
constexpr const char* kBoardPrefix = "Daily-";

}  // namespace

std::optional<long> DayNumber(const std::string& date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  long parts[3] = {0, 0, 0};
  // Start and length of year, month and day: "2025-06-01" gives 2025, 6 and 1.
  const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < len[i]; ++k) {
      const char c = date[static_cast<size_t>(from[i] + k)];
      // Digits only, so a sign such as in "-025-06-01" is refused although its length and dashes
      // fit.
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  const long y = parts[0];
  const unsigned m = static_cast<unsigned>(parts[1]), d = static_cast<unsigned>(parts[2]);
  // The day's upper limit depends on the month, so it is left to the round trip below. Years from
  // 1970 on keep accepted day numbers at 0 or more.
  if (y < 1970 || m < 1 || m > 12 || d < 1) return std::nullopt;
  const long day = static_cast<long>(pio::DaysFromCivil({static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)}));
  // A day past the month's end comes back as another date.
  if (DateOf(day) != date) return std::nullopt;
  return day;
}

std::string DateOf(long day) {
  const pio::CivilDate c = pio::CivilFromDays(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}

std::string Today(const pe::World& world) {
  // An empty or malformed fixed date falls through to the clock.
  if (DayNumber(world.fixedDate)) return world.fixedDate;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Integer division drops the hours of the day under way: 485760 hours give day 20240, which is
  // 2025-06-01.
  return DateOf(static_cast<long>(std::chrono::duration_cast<std::chrono::hours>(now).count() / 24));
}

std::string DayBefore(const std::string& date) {
  const auto day = DayNumber(date);
  return day ? DateOf(*day - 1) : date;
}

// Text that is no date gets the seed of day 0, so a caller that must tell the two apart checks the
// date first.
std::uint64_t Seed(const std::string& date) {
  // The server checks a daily replay against this very function.
  return pio::DailySeed(pio::CivilFromDays(DayNumber(date).value_or(0)));
}

std::string Board(const std::string& date) { return kBoardPrefix + date; }

std::optional<std::string> BoardDate(const std::string& board) {
  const std::string prefix = kBoardPrefix;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  if (board.rfind(prefix, 0) != 0) return std::nullopt;
  std::string date = board.substr(prefix.size());
  if (!DayNumber(date)) return std::nullopt;
  return date;
}

namespace {

constexpr int kKeptDamaged = 5;

// FNV-1a of the record's text without its checksum: it catches a file cut short, bytes gone
// bad on the way to the disk or a hand edit, not someone bent on cheating a streak.
std::string Checksum(const pe::Json& body) {
  // The start value and the multiplier are part of the file format: with either changed, records
  // already saved fail their check and count as damaged.
  std::uint64_t h = 1469598103934665603ULL;
  // The hash covers the compact dump, not the file's own bytes, so whitespace between values does
  // not matter, but a parsed record must dump to the same text again.
  for (unsigned char c : body.dump()) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Ranked days go to the file as runs of days in a row, [first, last], so that a long
// streak stays a short file.
pe::Json Body(const Record& r) {
  // An explicit array, since a default Json value is null and Parse refuses a record whose
  // "ranked" is not an array.
  pe::Json days = pe::Json::array();
  // Days 5, 6, 7 and 9 become the runs [5, 7] and [9, 9]. This relies on the days being ascending
  // and distinct.
  for (std::size_t i = 0; i < r.ranked.size();) {
    std::size_t k = i;
    while (k + 1 < r.ranked.size() && r.ranked[k + 1] == r.ranked[k] + 1) ++k;
    days.push_back({DateOf(r.ranked[i]), DateOf(r.ranked[k])});
    i = k + 1;
  }
  return {{"spent", r.spent}, {"ranked", days}, {"best", r.best}, {"games", r.games}};
}

// The record in `j`, or none when it is not one.
std::optional<Record> Parse(const pe::Json& j) {
  if (!j.is_object() || !j.contains("spent") || !j["spent"].is_string()) return std::nullopt;
  Record r;
  r.spent = j["spent"].get<std::string>();
  if (!r.spent.empty() && !DayNumber(r.spent)) return std::nullopt;
  if (!j.contains("check")) {
    // An older file held the spent day alone; anything more needs its checksum.
    if (j.size() != 1) return std::nullopt;
    return r;
  }
  // The checksum was taken before "check" was added, so that key has to go before the text is
  // hashed again.
  pe::Json body = j;
  body.erase("check");
  if (!j["check"].is_string() || j["check"].get<std::string>() != Checksum(body)) return std::nullopt;
  // Types are tested before the values are taken, because get throws on a wrong type while Parse
  // answers with none.
  if (!j.contains("ranked") || !j["ranked"].is_array() || !j.contains("best") || !j["best"].is_number_integer() ||
      !j.contains("games") || !j["games"].is_number_integer())
    return std::nullopt;
  for (const pe::Json& run : j["ranked"]) {
    if (!run.is_array() || run.size() != 2 || !run[0].is_string() || !run[1].is_string()) return std::nullopt;
    const auto first = DayNumber(run[0].get<std::string>()), last = DayNumber(run[1].get<std::string>());
    // Each run must begin after the last day already read. That leaves the list ascending without
    // duplicates, as the binary searches below need.
    if (!first || !last || *last < *first || (!r.ranked.empty() && *first <= r.ranked.back())) return std::nullopt;
    for (long d = *first; d <= *last; ++d) r.ranked.push_back(d);
  }
  r.best = j["best"].get<int>();
  r.games = j["games"].get<int>();
  if (r.best < 0 || r.games < 0) return std::nullopt;
  return r;
}

}  // namespace

Record LoadRecord(const std::string& dataDir, RecordRead* how, std::string* error) {
  const std::string path = dataDir + "/" + kFile;
  auto set = [&](RecordRead h) {
    if (how) *how = h;
  };
  set(RecordRead::fresh);
  if (!pio::Present(path)) return {};
  std::string readError;
  pio::ReadFailure why{};
  auto bytes = pio::ReadAll(path, &readError, &why, 1 << 16);
  // A file above the 65536 byte limit is not out of reach: it goes on to be set aside as damaged.
  if (!bytes && why != pio::ReadFailure::tooLarge) {
    // Out of reach for now: nothing is moved and nothing may be written over it.
    set(RecordRead::unreachable);
    if (error) *error = readError;
    return {};
  }
  if (bytes) {
    // With exceptions off, bad text yields a discarded value, which Parse refuses as not being an
    // object.
    const pe::Json j = pe::Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (auto r = Parse(j)) {
      set(RecordRead::read);
      return *r;
    }
  }
  set(RecordRead::damaged);
  std::string keepError;
  auto kept = pio::KeepAside(path, "damaged", kKeptDamaged, &keepError);
  if (error) *error = kept ? "the daily record " + path + " was damaged; it is kept as " + kept->string()
                           : "the daily record " + path + " is damaged and cannot be moved aside (" + keepError + ")";
  return {};
}

bool SaveRecord(const std::string& dataDir, const Record& record, std::string* error) {
  pe::Json j = Body(record);
  j["check"] = Checksum(j);
  const std::string text = j.dump() + "\n";
  return pio::WriteAtomic(dataDir + "/" + kFile,
                          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          error);
}

void NoteGame(Record& record, long day, bool ranked) {
  ++record.games;
  if (!ranked) return;
  record.spent = DateOf(day);
  // Finds the first day not before this one, so inserting there keeps the order, and a second
  // ranked game on the same day adds nothing.
  auto at = std::lower_bound(record.ranked.begin(), record.ranked.end(), day);
  if (at == record.ranked.end() || *at != day) record.ranked.insert(at, day);
  // Taken after the insertion so that this day counts, and before the trimming, which may drop the
  // day itself when it is an old one.
  record.best = std::max(record.best, Streak(record, day));
  // Older days go, but never those of the latest streak, which would shorten it.
  std::size_t latestRun = record.ranked.size() - 1;
  while (latestRun > 0 && record.ranked[latestRun - 1] == record.ranked[latestRun] - 1) --latestRun;
  // With 405 days and the latest run starting at index 3, the excess is 5 but only 3 days go,
  // leaving 402.
  if (record.ranked.size() > kKeptDays)
    record.ranked.erase(record.ranked.begin(),
                        record.ranked.begin() + static_cast<long>(std::min(record.ranked.size() - kKeptDays, latestRun)));
}

int Streak(const Record& record, long today) {
  // Days after today (a clock set back) do not count.
  auto end = std::upper_bound(record.ranked.begin(), record.ranked.end(), today);
  if (end == record.ranked.begin()) return 0;
  long expected = *(end - 1);
  // With today 20240, a latest day of 20239 still counts and 20238 gives 0.
  if (expected < today - 1) return 0;
  int streak = 0;
  for (auto it = end; it != record.ranked.begin() && *(it - 1) == expected; --it, --expected) ++streak;
  return streak;
}

long SecondsToNextDay(long long unixSeconds) {
  // The remainder of a negative number is negative in C++, hence the second step: -1 becomes
  // 86399, leaving 1 second.
  const long long into = ((unixSeconds % 86400) + 86400) % 86400;
  return static_cast<long>(86400 - into);
}

std::string Clock(long seconds) {
  char text[64];
  // Hours do not wrap, so a full day shows as 24:00:00.
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::vector<PastDay> PastDays(const Record& record, long today, int count) {
  std::vector<PastDay> out;
  for (long d = today - count; d < today; ++d)
    out.push_back({d, std::binary_search(record.ranked.begin(), record.ranked.end(), d)});
  return out;
}

// Loading has its usual side effect here too: a damaged file is moved aside even though the caller
// only asks a question.
std::string SpentAttempt(const std::string& dataDir) { return LoadRecord(dataDir).spent; }

bool NoteGame(const std::string& dataDir, const std::string& date, bool ranked, std::string* error) {
  const auto day = DayNumber(date);
  if (!day) {
    if (error) *error = "not a date: " + date;
    return false;
  }
  std::string loadError;
  RecordRead how{};
  Record r = LoadRecord(dataDir, &how, &loadError);
  if (how == RecordRead::unreachable) {
    if (error) *error = loadError;
    return false;
  }
  // A damaged file does not stop the game from being noted: counting starts from an empty record,
  // and the loss is printed because `error` is left to the save.
  if (how == RecordRead::damaged) std::fprintf(stderr, "pulsora: %s\n", loadError.c_str());
  NoteGame(r, *day, ranked);
  return SaveRecord(dataDir, r, error);
}

}  // namespace daily
