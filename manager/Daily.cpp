#include "manager/Daily.h"

#include <chrono>
#include <cstdio>

#include "platform/engine/Json.h"
#include "platform/io/Files.h"

namespace daily {

namespace {

constexpr const char* kFile = "daily.json";
constexpr const char* kBoardPrefix = "Daily-";

// Days from 1970-01-01 to a civil date (proleptic Gregorian), and back.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

std::optional<long> DayNumber(const std::string& date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  long parts[3] = {0, 0, 0};
  const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < len[i]; ++k) {
      const char c = date[static_cast<size_t>(from[i] + k)];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  const long y = parts[0];
  const unsigned m = static_cast<unsigned>(parts[1]), d = static_cast<unsigned>(parts[2]);
  if (y < 1970 || m < 1 || m > 12 || d < 1) return std::nullopt;
  const long day = DaysFromCivil(y, m, d);
  // A day past the month's end comes back as another date.
  if (DateOf(day) != date) return std::nullopt;
  return day;
}

std::string DateOf(long day) {
  long y;
  unsigned m, d;
  CivilFromDays(day, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04ld-%02u-%02u", y, m, d);
  return text;
}

std::string Today(const pe::World& world) {
  if (DayNumber(world.fixedDate)) return world.fixedDate;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return DateOf(static_cast<long>(std::chrono::duration_cast<std::chrono::hours>(now).count() / 24));
}

std::string DayBefore(const std::string& date) {
  const auto day = DayNumber(date);
  return day ? DateOf(*day - 1) : date;
}

std::uint64_t Seed(const std::string& date) {
  // splitmix64 of the day number, salted with the game's name.
  std::uint64_t z = static_cast<std::uint64_t>(DayNumber(date).value_or(0)) + 0x50756c736f7261ULL;
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string Board(const std::string& date) { return kBoardPrefix + date; }

std::optional<std::string> BoardDate(const std::string& board) {
  const std::string prefix = kBoardPrefix;
  if (board.rfind(prefix, 0) != 0) return std::nullopt;
  std::string date = board.substr(prefix.size());
  if (!DayNumber(date)) return std::nullopt;
  return date;
}

std::string SpentAttempt(const std::string& dataDir) {
  std::string error;
  auto bytes = pio::ReadAll(dataDir + "/" + kFile, &error);
  if (!bytes) return {};
  const pe::Json j = pe::Json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!j.is_object() || !j.contains("spent") || !j["spent"].is_string()) return {};
  const std::string date = j["spent"].get<std::string>();
  return DayNumber(date) ? date : std::string();
}

bool SpendAttempt(const std::string& dataDir, const std::string& date, std::string* error) {
  const std::string text = pe::Json{{"spent", date}}.dump() + "\n";
  return pio::WriteAtomic(dataDir + "/" + kFile,
                          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          error);
}

}  // namespace daily
