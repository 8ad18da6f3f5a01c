// The rank index against plain answers: the tree against a sorted list, and the indexed
// storage against the COUNTs of the storage below it after random writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "server/IndexedStorage.h"

#include "platform/io/Daily.h"
#include "server/MemoryRankIndex.h"
#include "server/TestDatabase.h"

namespace {

using srv::RankKey;

// The board as a sorted list, the obvious way.
struct Reference {
  std::map<std::int64_t, RankKey> byPlayer;
  std::vector<RankKey> Sorted() const {
    std::vector<RankKey> v;
    for (auto& [p, k] : byPlayer) v.push_back(k);
    std::sort(v.begin(), v.end(), srv::Before);
    return v;
  }
};

void ExpectSame(srv::MemoryRankIndex& index, const std::string& board, const Reference& ref, std::mt19937& rng) {
  auto sorted = ref.Sorted();
  const auto size = static_cast<std::int64_t>(sorted.size());
  ASSERT_EQ(index.Size(board), size);
  ASSERT_EQ(index.Range(board, 0, size + 5), sorted);
  for (std::int64_t i = 0; i < size; ++i) {
    const auto& k = sorted[static_cast<std::size_t>(i)];
    ASSERT_EQ(index.Position(board, k.player), i);
    ASSERT_EQ(index.Get(board, k.player), k);
    auto above = std::count_if(sorted.begin(), sorted.end(), [&](const RankKey& o) { return o.score > k.score; });
    ASSERT_EQ(index.RankOfScore(board, k.score), 1 + above);
  }
  // Slices anywhere, also past either end, and ranks of scores nobody has.
  for (int i = 0; i < 10; ++i) {
    std::int64_t from = std::uniform_int_distribution<std::int64_t>(-2, size + 2)(rng);
    std::int64_t n = std::uniform_int_distribution<std::int64_t>(-1, 12)(rng);
    std::vector<RankKey> want;
    for (std::int64_t j = std::max<std::int64_t>(from, 0); from >= 0 && j < std::min(size, from + n); ++j)
      want.push_back(sorted[static_cast<std::size_t>(j)]);
    ASSERT_EQ(index.Range(board, from, n), want) << from << " " << n;
    std::int64_t score = std::uniform_int_distribution<std::int64_t>(-1, 41)(rng);
    auto above = std::count_if(sorted.begin(), sorted.end(), [&](const RankKey& o) { return o.score > score; });
    ASSERT_EQ(index.RankOfScore(board, score), 1 + above);
  }
}

// Puts that insert and move entries, removes (also of players without one) on two boards,
// from empty and from a loaded board, in board order and not: ties of score and of time
// on purpose, so that every part of the order counts.
TEST(MemoryRankIndex, MatchesASortedListAfterRandomPutsAndRemoves) {
  for (int start : {0, 1, 2}) {  // empty, loaded in board order, loaded shuffled
    SCOPED_TRACE(start);
    std::mt19937 rng(17 + start);
    srv::MemoryRankIndex index;
    std::map<std::string, Reference> refs;
    auto randomKey = [&](std::int64_t player) {
      return RankKey{std::uniform_int_distribution<std::int64_t>(0, 40)(rng),
                     std::uniform_int_distribution<std::int64_t>(0, 5)(rng), player};
    };
    if (start > 0) {
      Reference& ref = refs["A"];
      for (std::int64_t p = 1; p <= 3000; ++p) ref.byPlayer[p] = randomKey(p);
      auto keys = ref.Sorted();
      if (start == 2) std::shuffle(keys.begin(), keys.end(), rng);
      index.Load("A", keys);
      ExpectSame(index, "A", ref, rng);
    }
    for (int step = 0; step < 4000; ++step) {
      const std::string board = rng() % 4 ? "A" : "B";
      auto& ref = refs[board];
      std::int64_t player = std::uniform_int_distribution<std::int64_t>(1, 3500)(rng);
      if (rng() % 3) {
        auto key = randomKey(player);
        index.Put(board, key);
        ref.byPlayer[player] = key;
      } else {
        index.Remove(board, player);
        ref.byPlayer.erase(player);
      }
      if (step % 500 == 499)
        for (auto& [b, r] : refs) ExpectSame(index, b, r, rng);
    }
    for (auto& [b, r] : refs) ExpectSame(index, b, r, rng);
    EXPECT_EQ(index.Size("nobody's"), 0);
    EXPECT_EQ(index.Position("nobody's", 1), std::nullopt);
    EXPECT_EQ(index.RankOfScore("nobody's", 5), 1);
  }
}

// Many readers and a writer on one board: every slice a reader sees is in board order and
// as long as it should be (run under the thread sanitizer, a race shows here).
TEST(MemoryRankIndex, ReadersSeeWholeBoardsWhileAWriterMovesEntries) {
  srv::MemoryRankIndex index;
  for (std::int64_t p = 1; p <= 2000; ++p) index.Put("A", {p % 97, 0, p});
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        auto slice = index.Range("A", 0, 3000);
        if (slice.size() != 2000 || !std::is_sorted(slice.begin(), slice.end(), srv::Before)) ++bad;
      }
    });
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    std::int64_t p = 1 + rng() % 2000;
    index.Put("A", {static_cast<std::int64_t>(rng() % 500), i, p});
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

class IndexedStorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
    plain_ = OpenPlain();
  }

  // The storage alone, answering with COUNTs over the record.
  std::unique_ptr<srv::Storage> OpenPlain() const {
    const std::string& url = db_->url();
    return GetParam() == "sqlite" ? srv::OpenSqlite(url.substr(std::string("sqlite:").size()))
                                  : srv::OpenPostgres(url);
  }

  static void ExpectSameLines(const std::vector<srv::Entry>& got, const std::vector<srv::Entry>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rank, want[i].rank) << "line " << i;
      EXPECT_EQ(got[i].name, want[i].name) << "line " << i;
      EXPECT_EQ(got[i].score, want[i].score) << "line " << i;
      EXPECT_EQ(got[i].verified, want[i].verified) << "line " << i;
      EXPECT_EQ(got[i].replay, want[i].replay) << "line " << i;
    }
  }

  void ExpectSameBoards(srv::Storage& indexed, const std::vector<std::string>& boards,
                        const std::vector<std::int64_t>& players) {
    for (const auto& board : boards) {
      SCOPED_TRACE(board);
      EXPECT_EQ(indexed.BoardSize(board), plain_->BoardSize(board));
      ExpectSameLines(indexed.Top(board, 100), plain_->Top(board, 100));
      ExpectSameLines(indexed.Top(board, 3), plain_->Top(board, 3));
      for (std::int64_t p : players) {
        SCOPED_TRACE(p);
        auto own = indexed.Own(board, p), want = plain_->Own(board, p);
        ASSERT_EQ(own.has_value(), want.has_value());
        if (own) ExpectSameLines({*own}, {*want});
        for (int n : {0, 2, 25}) ExpectSameLines(indexed.Around(board, p, n), plain_->Around(board, p, n));
      }
    }
  }

  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> plain_;
};

// Reports (ties of score and of time included), renames, verdicts, hidden runs and bans in
// random order, on an open board, a day's board and the week's board the open board's runs
// enter: after every few writes the indexed
// answers equal the counted ones, and an index rebuilt from the record at a new start says
// the same.
TEST_P(IndexedStorageTest, RanksEqualTheCountsOfTheRecordAfterRandomWrites) {
  auto indexed = srv::WithMemoryIndex(OpenPlain());
  const std::vector<std::string> boards = {"NormalRank", "Daily-2027-01-03", pio::IsoWeekBoard(1'800'000'000)};
  std::vector<std::int64_t> players;
  for (int i = 0; i < 10; ++i) players.push_back(indexed->CreatePlayer(std::string(64, 'a'), "P" + std::to_string(i)));
  std::map<std::int64_t, std::set<std::string>> reportedOn;
  std::vector<std::string> tickets;
  std::mt19937 rng(GetParam() == "sqlite" ? 1 : 2);
  auto pick = [&](auto& v) -> auto& { return v[rng() % v.size()]; };
  for (int step = 0; step < 240; ++step) {
    int what = static_cast<int>(rng() % 10);
    if (what < 5 || tickets.empty()) {
      std::string ticket = "t" + std::to_string(step);
      srv::Report r{ticket, pick(players), pick(boards), static_cast<std::int64_t>(rng() % 12), 30, 1,
                    1'800'000'000 + static_cast<std::int64_t>(rng() % 3)};
      EXPECT_FALSE(indexed->SubmitReport(r).ticketUsed);
      tickets.push_back(ticket);
      for (const auto& b : srv::EntryBoards(r.board, r.issued)) reportedOn[r.player].insert(b);
      EXPECT_TRUE(indexed->SubmitReport(r).ticketUsed);
    } else if (what < 8) {
      indexed->FinishReplay(pick(tickets), rng() % 3 != 0 ? "verified" : "mismatch", "", 1'800'000'100, "");
    } else if (what == 8) {
      indexed->RenamePlayer(pick(players), "R" + std::to_string(step));
    } else if (rng() % 2) {
      indexed->HideRun(pick(tickets), "ops", "test", 1'800'000'200);
    } else {
      indexed->SetBanned(pick(players), rng() % 2 == 0, "ops", "test", 1'800'000'200);
    }
    if (step % 20 == 19) ExpectSameBoards(*indexed, boards, players);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(indexed->OutsideWrites(), 0u) << "its own writes taken for another process's";
  ExpectSameBoards(*srv::WithMemoryIndex(OpenPlain()), boards, players);
  for (std::int64_t p : players) {
    auto got = indexed->RunBoards(p);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), reportedOn[p]);
  }
}

// An operator's command writes to the SQLite file from a process of its own: the server's
// index catches up with it (refilled from the record), and keeps the server's own writes
// made while it refills.
TEST(IndexedSqlite, CatchesUpWithAnotherProcesssWrites) {
  srvtest::TestDatabase db("sqlite");
  const std::string path = db.url().substr(std::string("sqlite:").size());
  auto indexed = srv::WithMemoryIndex(srv::OpenSqlite(path));
  auto other = srv::OpenSqlite(path);
  std::vector<std::int64_t> players;
  for (int i = 0; i < 6; ++i) players.push_back(indexed->CreatePlayer(std::string(64, 'a'), "P" + std::to_string(i)));
  // A report whose replay was verified: what puts a score on a board.
  auto report = [&](srv::Storage& s, const std::string& ticket, std::int64_t player, std::int64_t score) {
    s.SubmitReport({ticket, player, "NormalRank", score, 30, 1, 1'800'000'000});
    s.FinishReplay(ticket, "verified", "", 1'800'000'050, "");
  };
  for (int i = 0; i < 6; ++i) report(*indexed, "mine" + std::to_string(i), players[i], 10 + i);
  report(*other, "theirs0", players[0], 99);  // to the top
  other->FinishReplay("mine5", "mismatch", "", 1'800'000'100, "");  // off the board
  auto sameTop = [&] {
    auto got = indexed->Top("NormalRank", 10), want = other->Top("NormalRank", 10);
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i].name != want[i].name || got[i].rank != want[i].rank) return false;
    return true;
  };
  int writes = 0;
  for (int tries = 0; tries < 400 && !sameTop(); ++tries) {
    // The server goes on taking reports while it refills.
    report(*indexed, "more" + std::to_string(writes), players[1 + writes % 4], 20 + writes);
    ++writes;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(sameTop());
  EXPECT_EQ(indexed->Top("NormalRank", 1).at(0).name, "P0");
  // Nothing of the server's own writes is lost by the swap.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (std::int64_t p : players) {
    auto got = indexed->Own("NormalRank", p), want = other->Own("NormalRank", p);
    ASSERT_EQ(got.has_value(), want.has_value()) << p;
    if (got) {
      EXPECT_EQ(got->rank, want->rank) << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, IndexedStorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
