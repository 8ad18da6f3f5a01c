#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ps {

// Score reports that a board could not take yet, kept in a small file so that neither a
// crash nor a restart loses them. Every change is on disk (written whole, then renamed
// into place) before the call that made it returns.
class PendingReports {
 public:
  struct Report {
    std::string board;  // the game's board name
    std::int64_t score = 0;
    bool operator==(const Report&) const = default;
  };

  // Reads what an earlier run left in `file`; lines that are not reports are dropped.
  explicit PendingReports(std::filesystem::path file);

  // Oldest first.
  const std::vector<Report>& reports() const { return reports_; }
  bool empty() const { return reports_.empty(); }
  // The best pending score of a board, or none.
  std::optional<std::int64_t> Best(const std::string& board) const;

  // Adds a report; past kMaxReports the oldest goes. False (with `error`) when the file
  // could not be written: the report is then only kept for this run.
  bool Add(Report report, std::string* error);
  // Drops the first `count` reports (those delivered since). Removes the file once empty.
  bool DropFirst(std::size_t count, std::string* error);

  static constexpr std::size_t kMaxReports = 1000;

 private:
  bool Store(std::string* error);

  std::filesystem::path file_;
  std::vector<Report> reports_;
};

}  // namespace ps
