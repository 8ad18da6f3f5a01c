#include "manager/Daily.h"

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
  if (DayNumber(world.fixedDate)) return world.fixedDate;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return DateOf(static_cast<long>(std::chrono::duration_cast<std::chrono::hours>(now).count() / 24));
}

std::string DayBefore(const std::string& date) {
  const auto day = DayNumber(date);
  return day ? DateOf(*day - 1) : date;
}

std::uint64_t Seed(const std::string& date) {
  // The server checks a daily replay against this very function.
  return pio::DailySeed(pio::CivilFromDays(DayNumber(date).value_or(0)));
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
