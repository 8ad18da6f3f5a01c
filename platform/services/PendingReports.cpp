#include "platform/services/PendingReports.h"

#include <charconv>
#include <span>
#include <system_error>

#include "platform/io/Files.h"

namespace ps {

namespace {
// One report a line: the board name, a tab, the score in decimal.
constexpr const char* kHeader = "pulsora pending reports 1\n";
constexpr std::size_t kMaxFileBytes = 64 * 1024;
}  // namespace

PendingReports::PendingReports(std::filesystem::path file) : file_(std::move(file)) {
  if (!pio::Exists(file_)) return;
  auto bytes = pio::ReadAll(file_, nullptr, nullptr, kMaxFileBytes);
  if (!bytes) return;
  const std::string text(bytes->begin(), bytes->end());
  if (text.rfind(kHeader, 0) != 0) return;
  std::size_t at = std::char_traits<char>::length(kHeader);
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line without its end was never finished
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    Report r{line.substr(0, tab), 0};
    const char* first = line.data() + tab + 1;
    const char* last = line.data() + line.size();
    auto [ptr, ec] = std::from_chars(first, last, r.score);
    if (ec != std::errc() || ptr != last || first == last) continue;
    if (reports_.size() < kMaxReports) reports_.push_back(std::move(r));
  }
}

std::optional<std::int64_t> PendingReports::Best(const std::string& board) const {
  std::optional<std::int64_t> best;
  for (const Report& r : reports_)
    if (r.board == board && (!best || r.score > *best)) best = r.score;
  return best;
}

bool PendingReports::Add(Report report, std::string* error) {
  if (report.board.empty() || report.board.find_first_of("\t\n") != std::string::npos) {
    if (error) *error = "a board name cannot hold a tab or a line break";
    return false;
  }
  reports_.push_back(std::move(report));
  if (reports_.size() > kMaxReports) reports_.erase(reports_.begin());
  return Store(error);
}

bool PendingReports::DropFirst(std::size_t count, std::string* error) {
  if (count == 0) return true;
  reports_.erase(reports_.begin(), reports_.begin() + static_cast<std::ptrdiff_t>(std::min(count, reports_.size())));
  return Store(error);
}

bool PendingReports::Store(std::string* error) {
  if (reports_.empty()) {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    if (ec && error) *error = "cannot remove " + file_.string() + ": " + ec.message();
    return !ec;
  }
  std::string text = kHeader;
  for (const Report& r : reports_) text += r.board + "\t" + std::to_string(r.score) + "\n";
  return pio::WriteAtomic(file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

}  // namespace ps
