// Big boards on SQLite: `me`, `around-me`, a report and the top 10 (no cache) on one board
// of each size, answered by the rank index and by the plain COUNTs of the storage below it,
// over the same file in the same run; also how long a start takes (the index filled from
// the file) and what the index weighs; "(tree)" is the index's own part of each. Calls go straight to the storage, one at a time, so
// the figures are what a request costs the database side.
//
//   pulsora_rank_bench [SIZE ...] (10000 1000000 10000000)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "server/IndexedStorage.h"
#include "server/MemoryRankIndex.h"
#include "server/Storage.h"
#include "server/testing/BoardFill.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kBoard = "NormalRank";

struct Figures {
  double p50 = 0, p99 = 0;  // milliseconds
};

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

Figures Time(int times, const std::function<void(int)>& op) {
  std::vector<double> lat;
  for (int i = 0; i < times; ++i) {
    auto t0 = Clock::now();
    op(i);
    lat.push_back(Ms(t0));
  }
  std::sort(lat.begin(), lat.end());
  return {lat[lat.size() / 2], lat[std::min(lat.size() - 1, lat.size() * 99 / 100)]};
}

std::size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct Row {
  Figures me, around, report, top;
};

// The four requests against one storage; `times` of each, players picked at random.
Row Measure(srv::Storage& s, std::int64_t n, int times, std::int64_t& ticket) {
  std::mt19937_64 rng(11);
  auto player = [&] { return static_cast<std::int64_t>(1 + rng() % static_cast<std::uint64_t>(n)); };
  Row r;
  r.me = Time(times, [&](int) { s.Own(kBoard, player()); });
  r.around = Time(times, [&](int) { s.Around(kBoard, player(), 5); });
  r.report = Time(times, [&](int) {
    s.SubmitReport({"bench-" + std::to_string(ticket++), player(), kBoard,
                    static_cast<std::int64_t>(rng() % 1'000'000), 60, 10, 1'800'100'000});
  });
  r.top = Time(times, [&](int) { s.Top(kBoard, 10); });
  return r;
}

// The same four on the index alone, without the database's part (the names, the write).
Row MeasureIndex(srv::RankIndex& index, std::int64_t n, int times) {
  std::mt19937_64 rng(13);
  auto player = [&] { return static_cast<std::int64_t>(1 + rng() % static_cast<std::uint64_t>(n)); };
  Row r;
  r.me = Time(times, [&](int) {
    if (auto key = index.Get(kBoard, player())) index.RankOfScore(kBoard, key->score);
  });
  r.around = Time(times, [&](int) {
    if (auto place = index.Position(kBoard, player())) index.Range(kBoard, std::max<std::int64_t>(0, *place - 5), 11);
  });
  r.report = Time(times, [&](int i) {
    index.Put(kBoard, {static_cast<std::int64_t>(rng() % 1'000'000), 1'800'200'000 + i, player()});
  });
  r.top = Time(times, [&](int) { index.Range(kBoard, 0, 10); });
  return r;
}

void PrintRow(const char* label, std::int64_t n, const Row& r) {
  std::printf("  %-7s %9lld   %8.4f %8.4f   %8.4f %8.4f   %8.4f %8.4f   %8.4f %8.4f\n", label,
              static_cast<long long>(n), r.me.p50, r.me.p99, r.around.p50, r.around.p99, r.report.p50, r.report.p99,
              r.top.p50, r.top.p99);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10'000, 1'000'000, 10'000'000};
  auto dir = std::filesystem::temp_directory_path() / ("pulsora-rank-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::printf("One board on SQLite, one call at a time, milliseconds (p50 p99):\n");
  std::printf("  %-7s %9s   %-17s   %-17s   %-17s   %-17s\n", "", "entries", "me", "around-me (5)", "report",
              "top 10 (no cache)");
  std::map<std::int64_t, Row> indexedRows;
  std::int64_t ticket = 0;
  for (std::int64_t n : sizes) {
    const std::string path = (dir / ("board-" + std::to_string(n) + ".db")).string();
    auto t0 = Clock::now();
    srvtest::FillBoard(path, kBoard, n);
    double fillSeconds = Ms(t0) / 1000;

    std::size_t before = ResidentBytes();
    t0 = Clock::now();
    auto indexed = srv::WithMemoryIndex(srv::OpenSqlite(path));
    double startSeconds = Ms(t0) / 1000;
    std::size_t resident = ResidentBytes() - std::min(before, ResidentBytes());
    auto indexHeld = static_cast<srv::IndexedStorage&>(*indexed).index();
    auto& index = dynamic_cast<srv::MemoryRankIndex&>(*indexHeld);
    const std::size_t bytes = index.Bytes();

    Row withIndex = Measure(*indexed, n, 1000, ticket);
    indexedRows[n] = withIndex;
    PrintRow("index", n, withIndex);
    PrintRow("(tree)", n, MeasureIndex(index, n, 1000));
    indexHeld.reset();
    indexed.reset();
    {
      // The plain storage counts rows: at a million entries and more a few dozen calls
      // are enough to show it.
      auto plain = srv::OpenSqlite(path);
      PrintRow("COUNT", n, Measure(*plain, n, n >= 1'000'000 ? 15 : 1000, ticket));
    }
    std::printf("          filled in %.1f s; a start (index from the file) %.2f s; index %.1f MB (%.1f bytes an entry),"
                " resident %.0f MB more\n",
                fillSeconds, startSeconds, bytes / 1e6, static_cast<double>(bytes) / static_cast<double>(n),
                resident / 1e6);
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  if (indexedRows.size() > 1) {
    const Row& small = indexedRows.begin()->second;
    const Row& big = indexedRows.rbegin()->second;
    std::printf("With the index, p99 at %lld entries against %lld: me %.2fx, around-me %.2fx, report %.2fx, top 10 %.2fx\n",
                static_cast<long long>(indexedRows.rbegin()->first), static_cast<long long>(indexedRows.begin()->first),
                big.me.p99 / small.me.p99, big.around.p99 / small.around.p99, big.report.p99 / small.report.p99,
                big.top.p99 / small.top.p99);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
