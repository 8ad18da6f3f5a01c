// Big boards: `me`, `around-me`, a report and the top 10 (no cache) on one board of each
// size. On SQLite, answered by the rank index and by the plain COUNTs of the storage below
// it, over the same file in the same run; also how long a start takes (the index filled
// from the file) and what the index weighs; "(tree)" is the index's own part of each. Beside
// them, Redis alone doing the same with ZREVRANK, ZREVRANGE and ZADD — without persistence
// (the speed limit) and with every write synced before its answer (the fair durable
// baseline) — and, when PULSORA_TEST_PG names a PostgreSQL, the record there with the rank
// index in Redis, as several machines run it. Calls go straight to the storage, one at a
// time, so the figures are what a request costs the database side.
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
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "server/IndexedStorage.h"
#include "server/MemoryRankIndex.h"
#include "server/Redis.h"
#include "server/RedisRankIndex.h"
#include "server/Storage.h"
#include "server/TestRedis.h"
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

// Redis by itself, one sorted set of n members: what the rank index in Redis can at best
// cost, and what a durable Redis costs a write.
std::optional<Row> MeasureRedis(std::int64_t n, int times, srv::testing::RedisServer::Persistence persistence) {
  srv::testing::RedisServer server(persistence);
  if (!server.available()) return std::nullopt;
  srv::Redis redis(srv::RedisAddress{"127.0.0.1", server.port()}, 60);
  const bool durable = persistence == srv::testing::RedisServer::Persistence::EveryWrite;
  if (durable) redis.Command({"CONFIG", "SET", "appendfsync", "no"});  // the fill is not what is measured
  const std::string key = "bench:rank";
  std::mt19937_64 rng(7);
  std::vector<std::vector<std::string>> batch;
  for (std::int64_t id = 1; id <= n;) {
    std::vector<std::string> zadd{"ZADD", key};
    for (int k = 0; k < 1000 && id <= n; ++k, ++id) {
      zadd.push_back(std::to_string(rng() % 1'000'000));
      zadd.push_back(std::to_string(id));
    }
    batch.push_back(std::move(zadd));
    if (batch.size() == 20 || id > n) {
      redis.Pipeline(batch);
      batch.clear();
    }
  }
  if (durable) redis.Command({"CONFIG", "SET", "appendfsync", "always"});
  auto member = [&] { return std::to_string(1 + rng() % static_cast<std::uint64_t>(n)); };
  Row r;
  r.me = Time(times, [&](int) {
    auto m = member();
    redis.Pipeline({{"ZREVRANK", key, m}, {"ZSCORE", key, m}});
  });
  r.around = Time(times, [&](int) {
    auto rank = redis.Command({"ZREVRANK", key, member()}).integer;
    redis.Command({"ZREVRANGE", key, std::to_string(std::max<std::int64_t>(0, rank - 5)), std::to_string(rank + 5),
                   "WITHSCORES"});
  });
  r.report = Time(times, [&](int) { redis.Command({"ZADD", key, std::to_string(rng() % 1'000'000), member()}); });
  r.top = Time(times, [&](int) { redis.Command({"ZREVRANGE", key, "0", "9", "WITHSCORES"}); });
  return r;
}

void Sql(PGconn* db, const std::string& sql) {
  PGresult* res = PQexec(db, sql.c_str());
  if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "bench: %s: %s\n", sql.c_str(), PQerrorMessage(db));
    std::exit(1);
  }
  PQclear(res);
}

// The record on PostgreSQL with n entries on one board (made in the database, fast), and
// the rank index in a Redis of its own filled from it. Also the plain COUNTs there.
struct PostgresRows {
  Row withRedis, counted;
  double fillSeconds = 0, rebuildSeconds = 0;
};
std::optional<PostgresRows> MeasurePostgres(const std::string& url, std::int64_t n, int times, std::int64_t& ticket) {
  srv::testing::RedisServer server;
  if (!server.available()) return std::nullopt;
  PGconn* db = PQconnectdb(url.c_str());
  if (PQstatus(db) != CONNECTION_OK) {
    std::fprintf(stderr, "bench: PostgreSQL: %s\n", PQerrorMessage(db));
    PQfinish(db);
    return std::nullopt;
  }
  Sql(db, "SET client_min_messages = warning; DROP SCHEMA public CASCADE; CREATE SCHEMA public");
  srv::OpenPostgres(url);  // the schema
  PostgresRows out;
  auto t0 = Clock::now();
  const std::string count = std::to_string(n);
  Sql(db, "DROP INDEX scores_order");
  Sql(db, "INSERT INTO players (id, secret_hash, name, created) SELECT g, 'x', 'P' || g, 0 FROM generate_series(1, " +
              count + ") g");
  Sql(db, "INSERT INTO scores (board, player, score, at, verified) SELECT '" + kBoard +
              "', g, (random() * 999999)::bigint, 1800000000 + (random() * 86399)::bigint, 1 FROM generate_series(1, " +
              count + ") g");
  Sql(db, "CREATE INDEX scores_order ON scores (board, score DESC, at, player)");
  Sql(db, "SELECT setval('players_id_seq', " + count + ")");
  Sql(db, "VACUUM ANALYZE");
  PQfinish(db);
  out.fillSeconds = Ms(t0) / 1000;

  auto redis = std::make_shared<srv::Redis>(srv::RedisAddress{"127.0.0.1", server.port()}, 60);
  auto index = std::make_unique<srv::RedisRankIndex>(redis, "bench:");
  auto record = srv::OpenPostgres(url);
  t0 = Clock::now();
  index->Rebuild([&](const auto& each) { record->ForEachEntry(each); });
  out.rebuildSeconds = Ms(t0) / 1000;
  srv::IndexedStorage indexed(std::move(record), std::move(index));
  out.withRedis = Measure(indexed, n, times, ticket);
  auto plain = srv::OpenPostgres(url);
  out.counted = Measure(*plain, n, n >= 1'000'000 ? 15 : times, ticket);
  return out;
}

void PrintRow(const char* label, std::int64_t n, const Row& r) {
  std::printf("  %-8s %9lld   %8.4f %8.4f   %8.4f %8.4f   %8.4f %8.4f   %8.4f %8.4f\n", label,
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
  std::printf("  %-8s %9s   %-17s   %-17s   %-17s   %-17s\n", "", "entries", "me", "around-me (5)", "report",
              "top 10 (no cache)");
  std::map<std::int64_t, Row> indexedRows, redisRows, durableRows, postgresRows;
  const char* pg = std::getenv("PULSORA_TEST_PG");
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

    using Persistence = srv::testing::RedisServer::Persistence;
    if (auto r = MeasureRedis(n, 1000, Persistence::None)) {
      redisRows[n] = *r;
      PrintRow("redis", n, *r);
    }
    if (auto r = MeasureRedis(n, 1000, Persistence::EveryWrite)) {
      durableRows[n] = *r;
      PrintRow("redis-fs", n, *r);
    }
    if (pg && *pg) {
      if (auto r = MeasurePostgres(pg, n, 1000, ticket)) {
        postgresRows[n] = r->withRedis;
        PrintRow("pg+redis", n, r->withRedis);
        PrintRow("pg COUNT", n, r->counted);
        std::printf("          PostgreSQL filled in %.1f s; the Redis index rebuilt from it in %.2f s\n", r->fillSeconds,
                    r->rebuildSeconds);
      }
    }
    std::fflush(stdout);
  }
  std::printf("  (redis: no persistence; redis-fs: appendonly, appendfsync always)\n");
  auto growth = [&](const char* what, const std::map<std::int64_t, Row>& rows) {
    if (rows.size() < 2) return;
    const Row& small = rows.begin()->second;
    const Row& big = rows.rbegin()->second;
    std::printf("%s, p99 at %lld entries against %lld: me %.2fx, around-me %.2fx, report %.2fx, top 10 %.2fx\n", what,
                static_cast<long long>(rows.rbegin()->first), static_cast<long long>(rows.begin()->first),
                big.me.p99 / small.me.p99, big.around.p99 / small.around.p99, big.report.p99 / small.report.p99,
                big.top.p99 / small.top.p99);
  };
  growth("SQLite with the index", indexedRows);
  growth("PostgreSQL with Redis", postgresRows);
  // Against Redis alone at the largest board: above 1 is faster than Redis.
  auto against = [&](const char* what, const std::map<std::int64_t, Row>& rows) {
    if (rows.empty() || durableRows.empty() || redisRows.empty()) return;
    const Row& ours = rows.rbegin()->second;
    std::printf("%s at %lld entries, speed against Redis (p50): reports %.2fx durable ZADD, top 10 %.2fx ZREVRANGE,"
                " me %.2fx ZREVRANK, around-me %.2fx\n",
                what, static_cast<long long>(rows.rbegin()->first), durableRows.rbegin()->second.report.p50 / ours.report.p50,
                redisRows.rbegin()->second.top.p50 / ours.top.p50, redisRows.rbegin()->second.me.p50 / ours.me.p50,
                redisRows.rbegin()->second.around.p50 / ours.around.p50);
  };
  against("SQLite with the index", indexedRows);
  against("PostgreSQL with Redis", postgresRows);
  std::filesystem::remove_all(dir);
  return 0;
}
