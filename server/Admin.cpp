/*
 * Turns one operator command line into calls on Storage and prints the result as text. Parse first
 * separates the reason from the plain words; RunAdmin then tries each command in turn, matching
 * its name together with its number of operands, so a known command with too many or too few falls
 * through to the usage text at the end. Commands that change something hand Storage the operator,
 * the reason and the current time along with the change.
 */
#include "server/Admin.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <map>
#include <optional>

#include "server/Names.h"

namespace srv {

const char* const kAdminUsage =
    "usage: pulsora-server admin [--db URL] [--operator NAME] COMMAND\n"
    "  entries BOARD [N]                 the board's best N lines (20) with players, runs and verdicts\n"
    "  player ID [N]                     a player's newest N runs (20), their replays and verdicts\n"
    "  review [N]                        the newest N runs (50) the checks flagged or refused\n"
    "  hide TICKET --reason TEXT         takes one run off the boards\n"
    "  ban ID --reason TEXT              bans a player: entries off every board, no sessions or tickets\n"
    "  unban ID --reason TEXT            lifts a ban: the player's best runs are back\n"
    "  rename ID NAME --reason TEXT      gives a player another name\n"
    "  log [N]                           the newest N operator actions (50)\n"
    "Every action is kept with its operator (--operator, else $USER) and reason.\n";

namespace {

std::int64_t Now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Formats in UTC, whatever the machine's time zone: 0 gives "1970-01-01 00:00:00". These 19
// characters and the terminator fit the 32-byte buffer.
std::string When(std::int64_t at) {
  std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// A whole number in [lo, hi], or none.
std::optional<std::int64_t> Whole(const std::string& s, std::int64_t lo, std::int64_t hi) {
  // Eighteen characters at most stay below the 64-bit limit, so strtoll cannot overflow and needs
  // no error check. The empty text has to be refused here, since strtoll would read it as a
  // complete 0.
  if (s.empty() || s.size() > 18) return std::nullopt;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // Anything left after the digits refuses the whole text: "20x" stops at the x and gives none,
  // not 20.
  if (*end || v < lo || v > hi) return std::nullopt;
  return v;
}

struct Command {
  std::vector<std::string> words;  // the command and its operands
  std::string reason;
};

// Splits off --reason TEXT; false on a stray option.
bool Parse(const std::vector<std::string>& args, Command& c, std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--reason") {
      if (i + 1 >= args.size()) return (err << "--reason needs a text\n", false);
      // The next argument is the text even if it starts with "--", and stepping over it keeps it
      // out of the words. If the option is repeated, the last text counts.
      c.reason = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      return (err << "unknown option " << args[i] << "\n", false);
    } else {
      c.words.push_back(args[i]);
    }
  }
  return true;
}

std::string Verdict(const std::string& v) { return v.empty() ? "unchecked" : v; }

}  // namespace

int RunAdmin(Storage& storage, const std::vector<std::string>& args, const std::string& operatorName,
             std::ostream& out, std::ostream& err) {
  Command c;
  // Checking for no words here is what makes words[0] and the subtraction below valid; with an
  // empty list the unsigned operand count would wrap round.
  if (!Parse(args, c, err) || c.words.empty()) return (err << kAdminUsage, 2);
  const std::string& what = c.words[0];
  const std::size_t operands = c.words.size() - 1;
  // `at` is the position in words, where 0 is the command. A missing count gives the fallback and
  // a bad one gives none, so callers can tell them apart: "entries NormalRank" lists 20 lines,
  // "entries NormalRank 0" is an error.
  auto count = [&](std::size_t at, int fallback) -> std::optional<int> {
    if (c.words.size() <= at) return fallback;
    auto n = Whole(c.words[at], 1, 10000);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
  };
  auto player = [&]() { return operands >= 1 ? Whole(c.words[1], 1, INT64_MAX) : std::nullopt; };
  const bool acts = what == "hide" || what == "ban" || what == "unban" || what == "rename";
  // Tested before the operands, so "ban" on its own complains about the reason first. An empty
  // text counts as no reason.
  if (acts && c.reason.empty()) return (err << what << " needs --reason TEXT: every action is kept with its reason\n", 2);

  if (what == "entries" && (operands == 1 || operands == 2)) {
    auto n = count(2, 20);
    if (!n) return (err << "N must be a whole number from 1 to 10000\n", 2);
    for (const BoardLine& l : storage.BoardLines(c.words[1], *n))
      out << std::setw(6) << l.rank << "  player " << l.player << "  " << l.name << "  " << l.score << "  "
          << (l.verified ? "verified" : "not verified") << "  run " << (l.ticketId.empty() ? "-" : l.ticketId)
          << "  " << Verdict(l.verdict) << "\n";
    return 0;
  }
  if (what == "player" && (operands == 1 || operands == 2)) {
    auto id = player();
    auto n = count(2, 20);
    if (!id || !n) return (err << "player takes an id and a count (whole numbers)\n", 2);
    // Looked up before the runs so that an unknown id is reported as such and not shown as a
    // player without runs.
    auto p = storage.FindPlayer(*id);
    if (!p) return (err << "no player " << *id << "\n", 1);
    out << "player " << p->id << "  " << p->name << (p->banned ? "  BANNED" : "") << "\n";
    for (const RunRecord& r : storage.PlayerRuns(*id, *n))
      out << When(r.at) << "  " << r.board << "  run " << r.ticketId << "  score " << r.score << "  " << r.seconds
          << " s  " << r.hits << " hits  " << Verdict(r.verdict) << "  replay "
          << (r.replayStatus.empty() ? "none" : r.replayStatus) << (r.hidden ? "  HIDDEN" : "")
          << (r.detail.empty() ? "" : "  (" + r.detail + ")") << "\n";
    return 0;
  }
  if (what == "review" && operands <= 1) {
    // No operand comes before the count here, so it is word 1, not word 2 as for entries and
    // player.
    auto n = count(1, 50);
    if (!n) return (err << "N must be a whole number from 1 to 10000\n", 2);
    for (const ReviewItem& r : storage.Review(*n))
      out << When(r.at) << "  " << r.kind << "  " << r.board << "  run " << r.ticketId << "  player " << r.player
          << " " << r.name << "  score " << r.score << (r.detail.empty() ? "" : "  (" + r.detail + ")") << "\n";
    return 0;
  }
  if (what == "log" && operands <= 1) {
    auto n = count(1, 50);
    if (!n) return (err << "N must be a whole number from 1 to 10000\n", 2);
    for (const ModerationAction& a : storage.Actions(*n))
      out << When(a.at) << "  " << a.operatorName << "  " << a.action << "  player " << a.player
          << (a.ticketId.empty() ? "" : "  run " + a.ticketId) << "  reason: " << a.reason
          << (a.detail.empty() ? "" : "  (" + a.detail + ")") << "\n";
    return 0;
  }
  if (what == "hide" && operands == 1) {
    if (!storage.HideRun(c.words[1], operatorName, c.reason, Now())) return (err << "no run " << c.words[1] << "\n", 1);
    out << "run " << c.words[1] << " hidden\n";
    return 0;
  }
  if ((what == "ban" || what == "unban") && operands == 1) {
    auto id = player();
    if (!id) return (err << what << " takes a player id\n", 2);
    // One call serves both commands; the flag is true for "ban" and false for "unban".
    if (!storage.SetBanned(*id, what == "ban", operatorName, c.reason, Now()))
      return (err << "no player " << *id << "\n", 1);
    out << "player " << *id << (what == "ban" ? " banned\n" : " no longer banned\n");
    return 0;
  }
  if (what == "rename" && operands == 2) {
    auto id = player();
    if (!id) return (err << "rename takes a player id and a name\n", 2);
    std::string why;
    // What is stored and printed is CleanName's result, not the word as typed. A name with spaces
    // must arrive as one argument: "rename 12 New Name" has three operands and ends at the usage
    // text.
    auto name = CleanName(c.words[2], &why);
    if (!name) return (err << why << "\n", 2);
    if (!storage.ModeratorRename(*id, *name, operatorName, c.reason, Now()))
      return (err << "no player " << *id << "\n", 1);
    out << "player " << *id << " is now " << *name << "\n";
    return 0;
  }
  // Reached by an unknown command and by a known one with the wrong number of operands.
  err << kAdminUsage;
  return 2;
}

}  // namespace srv
