// What the storages promise whatever the API above them does: a private file, a write that
// fails part-way keeps nothing, and a reader never sees a write half done.
#include "server/Storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "server/TestDatabase.h"

namespace {

class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres" && !srvtest::PostgresAdmin()) GTEST_SKIP() << "PULSORA_TEST_PG is not set";
    db_ = std::make_unique<srvtest::TestDatabase>(GetParam());
    storage_ = db_->Open();
  }

  srv::Report Run(const std::string& ticket, std::int64_t player, std::int64_t score) {
    return {ticket, player, "NormalRank", score, 50, score / 10, 1'800'000'000};
  }

  std::unique_ptr<srvtest::TestDatabase> db_;
  std::unique_ptr<srv::Storage> storage_;
};

TEST(SqliteStorage, TheDatabaseIsTheOwnersAlone) {
  srvtest::TestDatabase db("sqlite");
  auto storage = db.Open();
  storage->CreatePlayer(std::string(64, '0'), "Ana");
  const std::string path = db.url().substr(std::string("sqlite:").size());
  for (const std::string& file : {path, path + "-wal"}) {
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

// A report for a player the database does not know fails at its board entry, after its
// run was written: nothing of it stays, its ticket can still carry a score, and the
// reports written beside it (in the same batch, on SQLite) are all kept.
TEST_P(StorageTest, AReportThatFailsPartWayKeepsNothing) {
  const auto ana = storage_->CreatePlayer(std::string(64, '0'), "Ana");
  EXPECT_THROW(storage_->SubmitReport(Run("lost", ana + 100, 70)), std::exception);
  EXPECT_FALSE(storage_->TicketUsed("lost"));
  EXPECT_FALSE(storage_->FindRun("lost"));
  EXPECT_EQ(storage_->CountReports(), 0);
  auto kept = storage_->SubmitReport(Run("lost", ana, 70));
  EXPECT_FALSE(kept.ticketUsed);
  EXPECT_EQ(kept.best, 70);

  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 24; ++i)
    writers.emplace_back([&, i] {
      try {
        storage_->SubmitReport(Run("t" + std::to_string(i), i % 3 ? ana : ana + 100, 10 + i));
      } catch (const std::exception&) {
        ++failed;
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(failed, 8);
  EXPECT_EQ(storage_->CountReports(), 1 + 16);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(storage_->TicketUsed("t" + std::to_string(i)), i % 3 != 0) << i;
}

// A verdict sets the player's entry again from their runs (it is deleted and written
// anew); readers meanwhile see the entry before or after, never none.
TEST_P(StorageTest, ReadersNeverMissAnEntryWhileAVerdictReranksIt) {
  const auto ana = storage_->CreatePlayer(std::string(64, '0'), "Ana");
  storage_->SubmitReport(Run("high", ana, 100));
  storage_->SubmitReport(Run("low", ana, 50));
  ASSERT_TRUE(storage_->AddReplay("high", "replay", 1'800'000'000));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, missing{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&, r] {
      while (!done) {
        bool seen = r % 2 ? storage_->Own("NormalRank", ana).has_value() : !storage_->Top("NormalRank", 5).empty();
        ++reads;
        if (!seen) ++missing;
      }
    });
  // A mismatch drops the entry to the lower run, a verified check lifts it again.
  for (int i = 0; i < 150; ++i) storage_->FinishReplay("high", i % 2 == 1, "", 1'800'000'000 + i);
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(missing, 0) << "of " << reads << " reads";
  auto own = storage_->Own("NormalRank", ana);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->score, 100);
  EXPECT_TRUE(own->verified);
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
