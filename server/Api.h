#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Names.h"
#include "server/Plausibility.h"
#include "server/RateLimiter.h"
#include "server/Storage.h"
#include "server/Tokens.h"
#include "server/Verifier.h"

namespace srv {

// A request as the HTTP layer hands it over.
struct ApiRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;
  std::string authorization;  // the Authorization header, as sent
  std::string body;
  std::string remote;  // the client's address
};

struct ApiResponse {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
  std::int64_t player = 0;  // who asked, when known (for the log)
  // Bytes that go out as they are (application/octet-stream, cacheable for good) instead
  // of the JSON body: a replay's file, which never changes once verified.
  std::optional<std::string> file;
};

// How often one address or one account may do something: `burst` at once, regained over
// `window` seconds.
struct Rate {
  double burst;
  double window;
};

struct RateLimits {
  Rate signUpsPerAddress{10, 3600};
  Rate signInsPerAddress{60, 60};
  // Wrong secrets cost the address they come from, never the account they name: nobody can
  // lock a player out by guessing at their id, and an address that guesses is stopped.
  Rate signInFailuresPerAddress{20, 60};
  Rate ticketsPerAddress{120, 60};
  Rate ticketsPerAccount{30, 60};
  Rate reportsPerAddress{120, 60};
  Rate reportsPerAccount{30, 60};
  Rate renamesPerAccount{10, 60};
  Rate replaysPerAddress{120, 60};
  Rate replaysPerAccount{30, 60};
  Rate savesPerAccount{30, 60};
  Rate transferCodesPerAccount{10, 3600};
  // A transfer code is short: an address gets few tries, so codes cannot be found by trying.
  Rate redeemsPerAddress{10, 3600};
  // Multiplies every burst; 0 turns rate limiting off (load tests).
  RateLimits Scaled(double factor) const;
};

struct ApiConfig {
  std::int64_t sessionSeconds = 24 * 3600;
  // A report may wait in a device's offline queue, so a ticket lives for a week.
  std::int64_t ticketSeconds = 7 * 24 * 3600;
  // Allowance for clocks of several servers and whole-second issue times.
  double clockSlack = 2;
  RulesBound rules;
  RateLimits limits;
  // Where the buckets of a limit (by its field name in RateLimits) are kept; empty keeps
  // them in this process. With several instances, a shared store makes one limit of N.
  std::function<std::unique_ptr<Limiter>(const std::string& name, const Rate& rate)> makeLimiter;
  // How long this instance may answer a board's top entries from memory. Its own writes
  // drop them at once; a score written through another instance on the same database shows
  // up here at most this late. 0 always asks the database.
  double topCacheSeconds = 1;
  // A reported score whose replay has not come within this time is not counted (expired).
  std::int64_t replaySeconds = 24 * 3600;
  // How often runs that wait too long for their replay are marked expired.
  double sweepSeconds = 600;
  // UNIX time in seconds; the system clock unless a test sets it.
  std::function<double()> now;
  // The operator's words no name may hold (--blocked-names), besides the reserved ones.
  std::vector<std::string> blockedNames;
  // The most the kept replays may weigh in the database; an upload past it is refused
  // (503 storage_full) before the disk fills.
  std::int64_t replayQuotaBytes = std::int64_t{1} << 30;
  // How long a verified replay whose run is nobody's entry any more is kept.
  double replayKeepSeconds = 30 * 24 * 3600;
  // How replays are checked; none: uploads are refused as unavailable.
  std::optional<VerifyConfig> verify;
};

// The largest replay an upload may carry, and so the largest body of that one call
// (base64 and the JSON around it); every other call takes at most kMaxBody.
inline constexpr std::size_t kMaxReplay = 256 * 1024;
inline constexpr std::size_t kMaxReplayBody = kMaxReplay / 3 * 4 + 4096;
inline constexpr std::size_t kMaxBody = 4096;
// The cloud save: its bytes at most, and the body of the call that stores it (base64 and JSON).
inline constexpr std::size_t kMaxSave = 4096;
inline constexpr std::size_t kMaxSaveBody = 8192;
// How long a transfer code works.
inline constexpr std::int64_t kTransferSeconds = 24 * 3600;

// The leaderboard API of docs/server.md, independent of any socket: every request gets a
// JSON answer, and nothing a client sends makes it throw.
class Api {
 public:
  Api(Storage& storage, Signer signer, ApiConfig config = {});
  ~Api();

  ApiResponse Handle(const ApiRequest& request);

  // Boards that take new tickets at `now`: the two and today's daily board.
  static bool OpenBoard(const std::string& board, double now);
  // Boards that can be read at `now`: those, yesterday's daily board, and this week's and
  // last week's boards (which take no tickets: classic games enter them).
  static bool ReadableBoard(const std::string& board, double now);

 private:
  struct Limiters;
  struct TopCache;
  // `player` is set as soon as the caller is known, so that even an answer the database
  // failed names them in the log.
  ApiResponse Route(const ApiRequest& request, std::int64_t& player);
  ApiResponse CreatePlayer(const ApiRequest& request);
  ApiResponse SignIn(const ApiRequest& request);
  ApiResponse Rename(const ApiRequest& request, std::int64_t player);
  ApiResponse NewRun(const ApiRequest& request, std::int64_t player);
  ApiResponse ReportScore(const ApiRequest& request, std::int64_t player);
  // The answer to a report sent again on its ticket, or none when the ticket carried another.
  std::optional<ApiResponse> ResentReport(const std::string& ticketId, std::int64_t player, std::int64_t score);
  ApiResponse UploadReplay(const ApiRequest& request, std::int64_t player);
  ApiResponse ReplayStatus(const std::string& ticket);
  ApiResponse Board(const ApiRequest& request, const std::string& board, const std::string& view);
  nlohmann::json TopEntries(const std::string& board, int n);
  ApiResponse Best(const std::string& board);
  ApiResponse ReplayFile(const std::string& id);
  ApiResponse LoadSave(std::int64_t player);
  ApiResponse StoreSave(const ApiRequest& request, std::int64_t player);
  ApiResponse NewTransferCode(std::int64_t player);
  ApiResponse Redeem(const ApiRequest& request);
  std::optional<Session> SessionOf(const ApiRequest& request);
  std::optional<std::int64_t> Authenticate(const ApiRequest& request);
  double Now() const;
  // Marks the runs whose replay is late as expired, at most once per sweepSeconds.
  void Sweep(double now);

  Storage& storage_;
  Signer signer_;
  ApiConfig config_;
  NamePolicy names_;
  std::unique_ptr<Limiters> limiters_;
  std::unique_ptr<TopCache> top_;
  std::atomic<double> nextSweep_{0};
  std::unique_ptr<VerifierPool> verifier_;  // last: its workers stop before the rest goes
};

// {"error": code, "message": message} with the status.
ApiResponse Error(int status, const std::string& code, const std::string& message);

}  // namespace srv
