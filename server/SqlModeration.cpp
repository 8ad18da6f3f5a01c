// What operators do to the boards, on both backends: every change and its record in the
// moderation log share one transaction, so an action is never done without being kept.
#include "server/SqlStorage.h"

namespace srv {

namespace {

// Writes on the caller's connection, so it has to be called inside the same Write as the change it
// records. An action without a run passes an empty ticket, which is stored as empty text and not
// as NULL.
void LogAction(Conn& c, const ModerationAction& a) {
  c.Query("INSERT INTO moderation (at, operator, action, player, ticket, reason, detail)"
          " VALUES ($1, $2, $3, $4, $5, $6, $7)",
          {a.at, a.operatorName, a.action, a.player, a.ticketId, a.reason, a.detail});
}

}  // namespace

// The left join keeps entries that match no run; their ticket and verdict come out empty. Grouping
// by the entry folds several runs with the same score and time into one line, so such a tie can't
// show a player twice.
std::vector<BoardLine> SqlStorage::BoardLines(const std::string& board, int n) {
  std::vector<BoardLine> out;
  Read([&](Conn& c) {
    // The run behind an entry is the one its score and time were copied from.
    auto rows = c.Query(
        "SELECT s.player, p.name, s.score, s.verified, COALESCE(MIN(r.ticket), ''), COALESCE(MIN(r.verdict), '')"
        " FROM scores s JOIN players p ON p.id = s.player"
        " LEFT JOIN runs r ON r.board = s.board AND r.player = s.player AND r.score = s.score AND r.at = s.at"
        " WHERE s.board = $1 GROUP BY s.player, p.name, s.score, s.verified, s.at"
        " ORDER BY s.score DESC, s.at, s.player LIMIT $2",
        {board, std::int64_t{n}});
    std::int64_t position = 0;
    for (auto& row : rows) {
      ++position;
      BoardLine l;
      l.player = AsInt(row[0]);
      l.name = row[1].value_or("");
      l.score = AsInt(row[2]);
      l.verified = AsInt(row[3]) != 0;
      l.ticketId = row[4].value_or("");
      l.verdict = row[5].value_or("");
      // Equal scores share the rank of the first of them, and the next lower score takes its own
      // position: 90, 80, 80, 70 rank 1, 2, 2, 4.
      l.rank = !out.empty() && out.back().score == l.score ? out.back().rank : position;
      out.push_back(std::move(l));
    }
  });
  return out;
}

bool SqlStorage::HideRun(const std::string& ticketId, const std::string& operatorName, const std::string& reason,
                         std::int64_t at) {
  bool found = false;
  Write([&](Conn& c) {
    // One statement both finds and hides the run, so no rows means an unknown ticket. Hiding a
    // hidden run again succeeds and is logged again.
    auto run = c.Query("UPDATE runs SET hidden = 1 WHERE ticket = $1 RETURNING board, player, COALESCE(issued, 0)",
                       {ticketId});
    if (run.empty()) return;
    found = true;
    const std::int64_t player = AsInt(run[0][1]);
    LockPlayer(c, player);
    // The hidden flag has to be set before this rebuild, which picks among runs that are not
    // hidden. The player's next best verified run takes the place, or the entry disappears.
    SetEntriesFromRun(c, run[0][0].value_or(""), AsInt(run[0][2]), player);
    LogAction(c, {at, operatorName, "hide", player, ticketId, reason, run[0][0].value_or("")});
  });
  return found;
}

bool SqlStorage::SetBanned(std::int64_t player, bool banned, const std::string& operatorName,
                           const std::string& reason, std::int64_t at) {
  bool found = false;
  Write([&](Conn& c) {
    // The update returns the id even when the flag already had this value, so false means just
    // that the player doesn't exist.
    found = !c.Query("UPDATE players SET banned = $2 WHERE id = $1 RETURNING id", {player, std::int64_t{banned}})
                 .empty();
    if (!found) return;
    LockPlayer(c, player);
    // With the flag set, the rebuild deletes a banned player's entries and inserts none. The runs
    // themselves stay, which is how lifting the ban brings the entries back.
    for (const std::string& board : PlayerBoards(c, player)) SetEntryFromRuns(c, board, player);
    LogAction(c, {at, operatorName, banned ? "ban" : "unban", player, "", reason, ""});
  });
  return found;
}

bool SqlStorage::ModeratorRename(std::int64_t player, const std::string& name, const std::string& operatorName,
                                 const std::string& reason, std::int64_t at) {
  bool found = false;
  Write([&](Conn& c) {
    // The old name is read before the update because the log's detail keeps both, as in "Old ->
    // New". Boards join the name from players, so no entry has to be rebuilt.
    auto old = c.Query("SELECT name FROM players WHERE id = $1", {player});
    if (old.empty()) return;
    found = true;
    c.Query("UPDATE players SET name = $1 WHERE id = $2", {name, player});
    LogAction(c, {at, operatorName, "rename", player, "", reason, old[0][0].value_or("") + " -> " + name});
  });
  return found;
}

std::vector<RunRecord> SqlStorage::PlayerRuns(std::int64_t player, int n) {
  std::vector<RunRecord> out;
  Read([&](Conn& c) {
    // Runs that never got a replay are listed too, with an empty status and detail.
    auto rows = c.Query(
        "SELECT u.ticket, u.board, u.score, u.seconds, u.hits, u.at, COALESCE(u.verdict, ''),"
        " COALESCE(r.status, ''), COALESCE(r.detail, ''), u.hidden"
        " FROM runs u LEFT JOIN replays r ON r.ticket = u.ticket WHERE u.player = $1"
        " ORDER BY u.at DESC, u.ticket LIMIT $2",
        {player, std::int64_t{n}});
    for (auto& row : rows)
      out.push_back({row[0].value_or(""), row[1].value_or(""), AsInt(row[2]), AsDouble(row[3]), AsInt(row[4]),
                     AsInt(row[5]), row[6].value_or(""), row[7].value_or(""), row[8].value_or(""),
                     AsInt(row[9]) != 0});
  });
  return out;
}

void SqlStorage::Flag(const std::string& ticketId, const std::string& kind, const std::string& detail,
                      std::int64_t at) {
  Write([&](Conn& c) {
    // A second flag of the same kind on a ticket is dropped, and the first detail and time stay.
    c.Query("INSERT INTO flags (ticket, kind, detail, at) VALUES ($1, $2, $3, $4) ON CONFLICT (ticket, kind) DO NOTHING",
            {ticketId, kind, detail, at});
  });
}

std::vector<ReviewItem> SqlStorage::Review(int n) {
  std::vector<ReviewItem> out;
  Read([&](Conn& c) {
    // What the checks noticed about runs they let through, and the runs they refused.
    auto rows = c.Query(
        "SELECT x.ticket, u.player, p.name, u.board, u.score, x.kind, x.detail, x.at FROM ("
        "  SELECT ticket, kind, detail, at FROM flags"
        "  UNION ALL SELECT ticket, status, COALESCE(detail, ''), COALESCE(checked, submitted) FROM replays"
        "  WHERE status NOT IN ('pending', 'verified')"
        ") x JOIN runs u ON u.ticket = x.ticket JOIN players p ON p.id = u.player"
        " ORDER BY x.at DESC, x.ticket LIMIT $1",
        {std::int64_t{n}});
    for (auto& row : rows)
      out.push_back({row[0].value_or(""), AsInt(row[1]), row[2].value_or(""), row[3].value_or(""), AsInt(row[4]),
                     row[5].value_or(""), row[6].value_or(""), AsInt(row[7])});
  });
  return out;
}

std::vector<ModerationAction> SqlStorage::Actions(int n) {
  std::vector<ModerationAction> out;
  Read([&](Conn& c) {
    // Sorted by id and not by time, so actions logged in the same second still come out newest
    // first.
    auto rows = c.Query(
        "SELECT at, operator, action, COALESCE(player, 0), COALESCE(ticket, ''), reason, detail FROM moderation"
        " ORDER BY id DESC LIMIT $1",
        {std::int64_t{n}});
    for (auto& row : rows)
      out.push_back({AsInt(row[0]), row[1].value_or(""), row[2].value_or(""), AsInt(row[3]), row[4].value_or(""),
                     row[5].value_or(""), row[6].value_or("")});
  });
  return out;
}

}  // namespace srv
