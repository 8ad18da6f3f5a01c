#pragma once
// The leaderboard protocol between the game and pulsora-server: the routes, the names of the
// boards, the JSON keys and the error codes and states the answers carry. Both sides spell
// them from here, so a renamed key breaks the build of both instead of one side's traffic;
// docs/server.md describes what each route takes and answers.
//
// Header-only and dependency-free: the server links nothing of the game.
// Changing a value changes the wire: every installed game speaks the old one.
#include <string>
#include <string_view>

namespace pio::wire {

namespace path {
inline constexpr char kHealth[] = "/health";
inline constexpr char kPlayers[] = "/v1/players";           // POST: a new account
inline constexpr char kOwnName[] = "/v1/players/me/name";   // PUT: rename (session)
inline constexpr char kOwnSave[] = "/v1/players/me/save";   // GET, PUT: the cloud save (session)
inline constexpr char kOwnTransfer[] = "/v1/players/me/transfer";  // POST: a transfer code (session)
inline constexpr char kTransfer[] = "/v1/transfer";         // POST: redeem a transfer code
inline constexpr char kSessions[] = "/v1/sessions";         // POST: sign in
inline constexpr char kRuns[] = "/v1/runs";                 // POST: a game's ticket (session)
inline constexpr char kScores[] = "/v1/scores";             // POST: a game's score (session)
inline constexpr char kReplays[] = "/v1/replays";           // POST: a score's replay (session)
inline constexpr char kReplayPrefix[] = "/v1/replays/";     // GET + ticket: the replay's verdict
inline constexpr char kReplayFile[] = "/file";              // GET kReplayPrefix + id + this: an entry's replay
inline constexpr char kBoardPrefix[] = "/v1/boards/";       // GET + board + "/" + view
// The views of a board, the last segment of its path.
inline constexpr char kTop[] = "top";
inline constexpr char kMe[] = "me";
inline constexpr char kAroundMe[] = "around-me";
inline constexpr char kBest[] = "best";
// The query parameter of /top and /around-me: how many rows.
inline constexpr char kCount[] = "n";

// A board's view, with its row count when `rows` is not negative.
inline std::string Board(std::string_view board, std::string_view view, int rows = -1) {
  std::string p = kBoardPrefix;
  p.append(board).append("/").append(view);
  if (rows >= 0) p.append("?").append(kCount).append("=").append(std::to_string(rows));
  return p;
}
}  // namespace path

namespace board {
inline constexpr char kClassic[] = "NormalRank";
inline constexpr char kExpert[] = "CrazyRank";
// A day's board is this and the UTC date, "Daily-YYYY-MM-DD"; a week's, this and the ISO
// week, "Week-YYYY-Www" (Daily.h).
inline constexpr std::string_view kDailyPrefix = "Daily-";
inline constexpr std::string_view kWeeklyPrefix = "Week-";
}  // namespace board

namespace key {
inline constexpr char kSecret[] = "secret";
inline constexpr char kPlayer[] = "player";
inline constexpr char kName[] = "name";
inline constexpr char kToken[] = "token";
inline constexpr char kExpires[] = "expires";
inline constexpr char kBoard[] = "board";
inline constexpr char kTicket[] = "ticket";
inline constexpr char kIssued[] = "issued";
inline constexpr char kRun[] = "run";
inline constexpr char kSeed[] = "seed";
inline constexpr char kScore[] = "score";
inline constexpr char kSeconds[] = "seconds";
inline constexpr char kHits[] = "hits";
inline constexpr char kReplay[] = "replay";
inline constexpr char kStatus[] = "status";
inline constexpr char kDetail[] = "detail";
inline constexpr char kBest[] = "best";
inline constexpr char kRank[] = "rank";
inline constexpr char kVerified[] = "verified";
inline constexpr char kEntries[] = "entries";
inline constexpr char kSize[] = "size";
inline constexpr char kCurve[] = "curve";
inline constexpr char kSave[] = "save";
inline constexpr char kVersion[] = "version";
inline constexpr char kUpdated[] = "updated";
inline constexpr char kBase[] = "base";
inline constexpr char kCode[] = "code";
inline constexpr char kError[] = "error";
inline constexpr char kMessage[] = "message";
}  // namespace key

// The "error" of a refusal.
namespace code {
inline constexpr char kBadRequest[] = "bad_request";
inline constexpr char kUnauthorized[] = "unauthorized";
inline constexpr char kRateLimited[] = "rate_limited";
inline constexpr char kBanned[] = "banned";
inline constexpr char kMoved[] = "moved";
inline constexpr char kBadCode[] = "bad_code";
inline constexpr char kSaveConflict[] = "save_conflict";
inline constexpr char kNotFound[] = "not_found";
inline constexpr char kUnknownBoard[] = "unknown_board";
inline constexpr char kClosedBoard[] = "closed_board";
inline constexpr char kAlreadyPlayed[] = "already_played";
inline constexpr char kBadTicket[] = "bad_ticket";
inline constexpr char kExpiredTicket[] = "expired_ticket";
inline constexpr char kUsedTicket[] = "used_ticket";
inline constexpr char kUnreportedTicket[] = "unreported_ticket";
inline constexpr char kImplausible[] = "implausible";
inline constexpr char kLateReplay[] = "late_replay";
inline constexpr char kTooLarge[] = "too_large";
inline constexpr char kStorageFull[] = "storage_full";
inline constexpr char kUnavailable[] = "unavailable";
}  // namespace code

// The "status" of a score's replay.
namespace status {
inline constexpr char kOk[] = "ok";  // of /health
inline constexpr char kPending[] = "pending";
inline constexpr char kVerified[] = "verified";
inline constexpr char kExpired[] = "expired";
}  // namespace status

}  // namespace pio::wire
