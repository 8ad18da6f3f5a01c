/*
 * Plays reported replays again in a confined child process and gives them verdicts. A worker
 * thread of VerifierPool claims a replay from storage; RunPlaybackUntil writes it to a folder of
 * its own and starts the game twice through Spawn, first to print the recording as JSON and then
 * to play it; Judge compares the outcome with the report. The JSON run comes first because the
 * length it gives sets the CPU limit of the playback, and because its content can make the
 * playback needless. The workers share the storage and the stop flags, and sleep on one condition
 * variable when nothing is queued.
 */
#include "server/Verifier.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/io/Daily.h"
#include "server/Crypto.h"
#include "server/ReplayStore.h"
#include "server/Sandbox.h"
#include "server/WriterWatch.h"

namespace srv {

namespace {

constexpr std::size_t kMaxOutput = 64u << 20;  // the JSON of a large replay stays far below
constexpr std::size_t kMaxErrors = 4096;
constexpr rlim_t kMaxFileBytes = 64u << 20;
constexpr std::size_t kMaxInflatedReplay = 1u << 20;  // uploads are at most a quarter of it

struct ProcessResult {
  bool started = false;
  bool isolated = false;
  bool killed = false;  // past the wall clock, or its output ran over
  bool unconfined = false;  // the child could not confine itself, so the game never ran
  int status = 0;       // as waitpid tells it
  std::string out, err;
};

void CloseAll(int a, int b = -1, int c = -1) {
  for (int fd : {a, b, c})
    if (fd >= 0) close(fd);
}

// Runs the game with an argument array (never a shell) in `dir`, isolated, limited and
// confined by `box`. Everything the child does between fork and exec is a plain system call.
ProcessResult Spawn(const VerifyConfig& config, const Sandbox& box, const std::vector<std::string>& args,
                    const std::string& dir, const std::atomic<bool>* stop) {
  ProcessResult result;
  // A game built with a sanitizer checks for leaks at its end by tracing itself from a
  // process of its own, which the confinement refuses; a leak is no verdict on a replay.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + dir, "TMPDIR=" + dir, "LANG=C.UTF-8",
                                  "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
  // Built before the fork: another thread may hold the heap's lock at that moment, so the child
  // must not allocate. The pointers refer into `args` and `env`, which must stay unchanged until
  // execve.
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int out[2], err[2], report[2];
  // Close-on-exec is set as the pipe is made, because other workers may fork at the same time. A
  // write end inherited by another game would hold back the end of file the loop below waits for.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    CloseAll(out[0], out[1]);
    return result;
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    CloseAll(out[0], out[1], err[0]);
    CloseAll(err[1]);
    return result;
  }
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  rlim_t cpu = static_cast<rlim_t>(config.cpuSeconds < 1 ? 1 : config.cpuSeconds);
  // The soft limit brings SIGXCPU and the hard one, a second later, SIGKILL; Why reads both as CPU
  // time.
  const rlimit cpuLimit{cpu, cpu + 1};
  const rlimit memLimit{static_cast<rlim_t>(config.memoryBytes), static_cast<rlim_t>(config.memoryBytes)};
  const rlimit fileLimit{kMaxFileBytes, kMaxFileBytes};
  const rlimit noCore{0, 0};
  const rlimit files{256, 256};

  pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own lets the parent reach what the game starts with one kill(-pid).
    setpgid(0, 0);
    // A network namespace of its own has nothing but a loopback that is down.
    char isolated = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 'N' : 'n';
    setrlimit(RLIMIT_CPU, &cpuLimit);
    if (config.memoryBytes > 0) setrlimit(RLIMIT_AS, &memLimit);
    setrlimit(RLIMIT_FSIZE, &fileLimit);
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_NOFILE, &files);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    dup2(report[1], 3);
    // dup2 clears close-on-exec on the copy. That is wanted for 0 to 2, but the report must close
    // when execve succeeds, so that the game cannot write to it.
    fcntl(3, F_SETFD, FD_CLOEXEC);
    if (!box.Enter(4)) {
      char unconfined = 'C';
      if (write(3, &unconfined, 1) != 1) _exit(126);
      _exit(126);
    }
    // Sent before execve, which closes this descriptor when it succeeds. A report of "N" or "n"
    // alone therefore means the game was started, "NE" that execve failed, and "C" that the
    // confinement did.
    if (write(3, &isolated, 1) != 1) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    char failed = 'E';
    if (write(3, &failed, 1) != 1) _exit(127);
    _exit(127);
  }
  if (devnull >= 0) close(devnull);
  // The parent must drop its own write ends, or the reads below would not reach the end of file.
  CloseAll(out[1], err[1], report[1]);
  if (pid < 0) {
    CloseAll(out[0], err[0], report[0]);
    return result;
  }

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(config.wallSeconds);
  std::string reported;
  int fds[3] = {out[0], err[0], report[0]};
  bool open[3] = {true, true, true};
  char buf[65536];
  while (open[0] || open[1] || open[2]) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Killing does not leave the loop: it goes on reading until the pipes close, and `killed`
    // keeps the signal from being sent again.
    if (!result.killed && (left <= 0 || (stop && *stop) || result.out.size() > kMaxOutput)) {
      kill(-pid, SIGKILL);
      // The child may not have reached setpgid yet, and then there is no group to signal.
      kill(pid, SIGKILL);
      result.killed = true;
    }
    pollfd p[3];
    int n = 0, which[3];
    for (int i = 0; i < 3; ++i)
      if (open[i]) {
        p[n] = {fds[i], POLLIN, 0};
        which[n++] = i;
      }
    // At most 100 ms a wait, so that a stop request is noticed soon; poll itself knows nothing of
    // the flag.
    int wait = result.killed ? 1000 : static_cast<int>(std::min<long long>(left, 100));
    int ready = poll(p, static_cast<nfds_t>(n), wait < 0 ? 0 : wait);
    if (ready < 0 && errno != EINTR) break;
    for (int k = 0; k < n; ++k) {
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = which[k];
      ssize_t got = read(fds[i], buf, sizeof buf);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        open[i] = false;
        continue;
      }
      std::string& into = i == 0 ? result.out : i == 1 ? result.err : reported;
      // Output is kept to one byte past its limit, which is what trips the size test above. What
      // comes after the cap is still read and dropped, so that the child does not block on a full
      // pipe.
      std::size_t cap = i == 0 ? kMaxOutput + 1 : kMaxErrors;
      if (into.size() < cap) into.append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), cap - into.size()));
    }
  }
  CloseAll(out[0], err[0], report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  kill(-pid, SIGKILL);  // whatever it may have left behind in its group
  result.status = status;
  result.isolated = !reported.empty() && reported[0] == 'N';
  result.unconfined = reported.find('C') != std::string::npos;
  result.started = !reported.empty() && reported.find_first_of("EC") == std::string::npos;
  return result;
}

// A folder for one game, removed with everything in it.
class GameFolder {
 public:
  // When mkdtemp fails, the path stays empty; the caller tests for that, and the destructor then
  // removes nothing.
  explicit GameFolder(const std::string& root) {
    std::string base = root;
    if (base.empty()) {
      const char* t = std::getenv("TMPDIR");
      base = t && *t ? t : "/tmp";
    }
    std::string pattern = base + "/pulsora-verify-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~GameFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Why(const ProcessResult& r, const VerifyConfig& config) {
  // Asked first, because the SIGKILL sent for the wall clock would otherwise be reported as CPU
  // time.
  if (r.killed) return "the game ran past " + std::to_string(static_cast<int>(config.wallSeconds)) + " s or wrote too much";
  if (WIFSIGNALED(r.status)) {
    int sig = WTERMSIG(r.status);
    if (sig == SIGXCPU || sig == SIGKILL) return "the game ran out of CPU time";
    return "the game stopped on signal " + std::to_string(sig);
  }
  std::string err = r.err.substr(0, r.err.find('\n'));
  return "the game refused the replay (exit " + std::to_string(WEXITSTATUS(r.status)) + (err.empty() ? "" : ": " + err) +
         ")";
}

std::atomic<bool> noStop{false};

}  // namespace

Playback RunPlayback(const VerifyConfig& config, const std::string& replayBytes) {
  return RunPlaybackUntil(config, replayBytes, noStop);
}

Playback RunPlaybackUntil(const VerifyConfig& given, const std::string& replayBytes, const std::atomic<bool>& stop) {
  Playback p;
  // The game starts in its own folder, so a relative path is taken from here.
  VerifyConfig config = given;
  std::error_code ec;
  if (auto path = std::filesystem::absolute(config.executable, ec); !ec) config.executable = path.string();
  GameFolder folder(config.tempRoot);
  if (folder.path().empty()) {
    p.problem = "cannot make a temporary folder";
    return p;
  }
  const std::string file = folder.path() + "/game.replay";
  {
    std::ofstream f(file, std::ios::binary);
    f.write(replayBytes.data(), static_cast<std::streamsize>(replayBytes.size()));
    if (!f) {
      p.problem = "cannot write the replay to a temporary folder";
      return p;
    }
  }
  std::filesystem::create_directory(folder.path() + "/data");
  std::string why;
  auto box = Sandbox::Prepare(config.executable, folder.path(), config.user, &why);
  if (!box || !box->HandOver(folder.path()) || !box->HandOver(file) || !box->HandOver(folder.path() + "/data")) {
    p.problem = "cannot confine the game: " + (why.empty() ? "cannot hand its folder over" : why);
    return p;
  }
  auto cannotRun = [&](const ProcessResult& r) {
    return r.unconfined ? "cannot confine " + config.executable : "cannot run " + config.executable;
  };

  // Its header, as the game reads it.
  auto header = Spawn(config, *box, {config.executable, "--replay-to-json", file}, folder.path(), &stop);
  if (!header.started) {
    p.problem = cannotRun(header);
    return p;
  }
  p.started = true;
  p.isolated = header.isolated;
  if (header.killed || !WIFEXITED(header.status)) {
    p.exhausted = true;
    p.problem = Why(header, config);
    return p;
  }
  // The same reader as for the playback, so that exit code 4 marks the replay outdated at this
  // stage too.
  if (WEXITSTATUS(header.status) != 0) {
    ReadPlayedGame(header.out, header.err, WEXITSTATUS(header.status), p);
    return p;
  }
  if (!ReadReplayHeader(header.out, p)) {
    p.problem = "the game printed no header for the replay";
    return p;
  }
  // A game longer than its ticket lived is no game of that ticket: it is not played.
  if (const double lasts = static_cast<double>(p.length) * p.dt; config.longestGame > 0 && lasts > config.longestGame) {
    char why[160];
    std::snprintf(why, sizeof why, "the replay lasts %.1f s, longer than its ticket had until its report (%.1f s)",
                  lasts, config.longestGame);
    // Returning with `started` set but `asRecorded` not set makes Judge answer mismatch with this
    // text. The missing header above and the check of the events below end the same way.
    p.problem = why;
    return p;
  }
  // What no hand makes is refused before it costs a playback.
  const auto events = nlohmann::json::parse(header.out, nullptr, false);
  if (auto why = BeyondHands(events)) {
    p.problem = *why;
    return p;
  }
  p.flags = ReviewFlags(events);

  // The playback's CPU follows the game's length, not the number of its events.
  VerifyConfig game = config;
  // A recording of 3600 frames at 1/60 s lasts 60 s, so its playback gets 1 + 60 *
  // kCpuPerGameSecond seconds of CPU, or the configured limit if that is lower. A length that is
  // negative or not finite leaves the configured limit alone.
  const double gameSeconds = static_cast<double>(p.length) * p.dt;
  if (std::isfinite(gameSeconds) && gameSeconds >= 0)
    game.cpuSeconds = std::min(config.cpuSeconds, 1 + kCpuPerGameSecond * gameSeconds);

  // The game itself.
  auto played = Spawn(game, *box,
                      {config.executable, "--headless", "--replay", file, "--data-dir", folder.path() + "/data"},
                      folder.path(), &stop);
  p.isolated = p.isolated && played.isolated;
  if (!played.started) {
    p.started = false;
    p.problem = cannotRun(played);
    return p;
  }
  if (played.killed || !WIFEXITED(played.status)) {
    p.exhausted = true;
    p.problem = Why(played, game);
  } else {
    ReadPlayedGame(played.out, played.err, WEXITSTATUS(played.status), p);
  }
  return p;
}

// Seed and mode are required, while run, length, dt and frames may be missing. A false return can
// leave `p` partly filled, so the header's values count only after true.
bool ReadReplayHeader(const std::string& text, Playback& p) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto seed = j.find("seed"), mode = j.find("mode");
  if (seed == j.end() || !seed->is_number_unsigned() || mode == j.end() || !mode->is_string()) return false;
  p.seed = seed->get<std::uint64_t>();
  p.mode = mode->get<std::string>();
  // A file of the first format names no ticket.
  auto run = j.find("run");
  p.run = run != j.end() && run->is_string() ? run->get<std::string>() : std::string();
  if (auto length = j.find("length"); length != j.end() && length->is_number_integer()) p.length = length->get<long>();
  if (auto dt = j.find("dt"); dt != j.end() && dt->is_number()) p.dt = dt->get<double>();
  p.taps.clear();
  if (auto frames = j.find("frames"); frames != j.end() && frames->is_array()) {
    for (const auto& f : *frames) {
      if (!f.is_object() || !f.contains("frame") || !f["frame"].is_number_integer() || !f.contains("events") ||
          !f["events"].is_array())
        return false;
      const long frame = f["frame"].get<long>();
      for (const auto& e : f["events"]) {
        if (!e.is_object() || e.value("kind", "") != "begin") continue;
        auto point = e.find("point");
        if (point == e.end() || !point->is_array() || point->size() != 2 || !(*point)[0].is_number() ||
            !(*point)[1].is_number())
          return false;
        p.taps.push_back({frame, (*point)[0].get<float>(), (*point)[1].get<float>()});
      }
    }
  }
  return true;
}

// Exit code 4 means outdated, 0 and 3 go on to the printed score, and anything else is a refusal.
// An absent code equals no number, so it ends among the refusals and is shown as "?".
void ReadPlayedGame(const std::string& out, const std::string& err, std::optional<int> exitCode, Playback& p) {
  const std::string first = out.substr(0, out.find('\n'));
  if (exitCode == 4) {
    p.outdated = true;
    p.problem = first.rfind("outdated:", 0) == 0 ? first : "recorded with another content version";
    return;
  }
  if (exitCode != 0 && exitCode != 3) {
    std::string why = err.substr(0, err.find('\n'));
    p.problem = "the game refused the replay (exit " + (exitCode ? std::to_string(*exitCode) : std::string("?")) +
                (why.empty() ? "" : ": " + why) + ")";
    return;
  }
  char hash[64] = {0};
  double wall = 0;
  long long hits = 0;
  // Expects a first line such as "score 1200 hash ab12 frames 3600 seconds 2.5 played 60 hits 40".
  // Six conversions must succeed, and %63s leaves the last byte of `hash` for the terminating
  // zero.
  bool read = std::sscanf(first.c_str(), "score %lf hash %63s frames %ld seconds %lf played %lf hits %lld", &p.score,
                          hash, &p.frames, &wall, &p.played, &hits) == 6;
  p.hash = hash;
  p.hits = hits;
  // After the score, the curve (when the game prints one), then the verdict.
  auto second = out.find('\n');
  // Takes the position of the newline before the wanted line. On a last line without a newline of
  // its own the count comes out huge, and substr cuts it to what is there.
  auto line = [&](std::size_t at) {
    return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  };
  std::string verdictLine = line(second);
  const std::string curvePrefix = "curve ";
  p.curve.clear();
  if (verdictLine.rfind(curvePrefix, 0) == 0) {
    p.curve = DecodeCurve(verdictLine.substr(curvePrefix.size())).value_or(std::vector<std::int64_t>{});
    verdictLine = line(out.find('\n', second + 1));
  }
  if (!read) {
    p.problem = "the game printed no score for the replay";
  } else if (exitCode == 0 && verdictLine == "as recorded") {
    p.asRecorded = true;
  } else {
    p.problem = "the game played to another end: " + verdictLine;
  }
}

std::string EncodeCurve(const std::vector<std::int64_t>& curve) {
  std::string text;
  for (std::int64_t s : curve) {
    if (!text.empty()) text += ' ';
    text += std::to_string(s);
  }
  return text;
}

// Reads numbers of up to 15 digits with one space between them, such as "10 250". A sign, a double
// space, a sixteenth digit or more than kMaxCurve numbers makes the whole text invalid; an empty
// text is an empty curve.
std::optional<std::vector<std::int64_t>> DecodeCurve(const std::string& text) {
  std::vector<std::int64_t> curve;
  std::size_t at = 0;
  while (at < text.size()) {
    if (curve.size() == kMaxCurve) return std::nullopt;
    std::int64_t v = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 15; ++at, ++digits)
      v = v * 10 + (text[at] - '0');
    if (digits == 0 || (at < text.size() && text[at] != ' ')) return std::nullopt;
    curve.push_back(v);
    if (at < text.size()) ++at;
  }
  return curve;
}

std::uint64_t ExpectedSeed(const Signer& signer, const std::string& board, const std::string& ticketId) {
  // A daily board has one seed for its day, whatever the ticket; on other boards the seed comes
  // from the ticket's id.
  if (auto day = pio::ParseDailyBoard(board)) return pio::DailySeed(*day);
  return signer.RunSeed(ticketId);
}

namespace {

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

}  // namespace

std::optional<Verdict> Judge(const PendingReplay& r, const Playback& p, std::uint64_t expectedSeed,
                             const JudgeRules& rules) {
  // No verdict at all when the game could not be run: that says nothing about the replay, which
  // stays pending.
  if (!p.started) return std::nullopt;
  // Outdated and exhausted games lack `asRecorded` too, so they must be told apart before it is
  // tested.
  if (p.outdated) return Verdict{"outdated", p.problem};
  if (p.exhausted) return Verdict{"unchecked", p.problem};
  if (!p.asRecorded) return Verdict{"mismatch", p.problem};
  auto mismatch = [](std::string why) { return Verdict{"mismatch", std::move(why)}; };
  if (p.run.empty()) return mismatch("the replay names no ticket");
  if (p.run != r.ticketId) return mismatch("the replay is of another ticket");
  const bool daily = pio::ParseDailyBoard(r.board).has_value();
  if (p.seed != expectedSeed)
    return mismatch(daily ? "not played from the seed of " + r.board : "not played from its ticket's seed");
  const bool expert = daily ? pio::kDailyExpert : r.board == "CrazyRank";
  const std::string mode = expert ? "expert" : "classic";
  if (p.mode != mode) return mismatch("a " + p.mode + " game reported on " + r.board);
  if (p.score != static_cast<double>(r.score)) {
    char why[128];
    std::snprintf(why, sizeof why, "the replay scores %.0f, the report said %lld", p.score, static_cast<long long>(r.score));
    return mismatch(why);
  }
  // Written as a negated <= so that a played time that is not a number is refused, where a plain >
  // would let it through.
  if (!(std::fabs(p.played - r.seconds) <= rules.secondsTolerance))
    return mismatch("the replay plays " + Seconds(p.played) + ", the report said " + Seconds(r.seconds));
  if (p.hits != r.hits)
    return mismatch("the replay has " + std::to_string(p.hits) + " hits, the report said " + std::to_string(r.hits));
  // Fast-forwarded and slowed games: the recording, pauses included, against the time that
  // passed between the ticket and the report.
  const double length = static_cast<double>(p.length) * p.dt;
  const double window = static_cast<double>(r.reported - r.issued);
  if (length > window + rules.clockSlack)
    return mismatch("the replay lasts " + Seconds(length) + ", but only " + Seconds(window) +
                    " passed between its ticket and its report");
  // With a lateSeconds of 60 and a lateShare of 0.5, for instance, a 100 s recording may be
  // reported up to 210 s after its ticket.
  if (window > length + rules.lateSeconds + rules.lateShare * length)
    return mismatch(Seconds(window) + " passed between its ticket and its report, but the replay lasts only " +
                    Seconds(length));
  return Verdict{"verified", "as recorded"};
}

VerifierPool::VerifierPool(Storage& storage, VerifyConfig config, Signer signer, std::function<void()> changed)
    : storage_(storage), config_(std::move(config)), signer_(std::move(signer)), changed_(std::move(changed)) {
  name_ = ProcessName();
  for (int i = 0; i < config_.workers; ++i) threads_.emplace_back([this, i] { Work(i); });
}

VerifierPool::~VerifierPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that a worker about to wait cannot test the flag, miss the
    // notification and then sleep on.
    stop_ = true;
  }
  // This one is read without the lock, by Work and by the loop in Spawn, so a game in progress is
  // killed and the joins below need not wait for its end.
  stopping_ = true;
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::int64_t VerifierPool::LeaseSeconds() const {
  // Both runs of the game may use up the whole wall clock, hence twice, with 30 s for the rest: a
  // wallSeconds of 20 gives 70. A shorter lease could end while this worker is still busy, and the
  // replay could be claimed twice.
  return static_cast<std::int64_t>(std::ceil(2 * config_.wallSeconds)) + 30;
}

Storage::Queued VerifierPool::Queue(const std::string& ticketId, const std::string& replay, std::int64_t at) {
  auto queued = storage_.QueueReplay(ticketId, replay, at, config_.capacity, config_.perPlayer);
  // Only an added replay raises the count, and it does so under the lock Work waits with, so the
  // wake-up is not lost.
  if (queued == Storage::Queued::added) {
    {
      std::lock_guard lock(mutex_);
      ++queued_;
    }
    wake_.notify_one();
  }
  return queued;
}

void VerifierPool::Work(int number) {
  const std::string worker = name_ + ":" + std::to_string(number);
  std::uint64_t seen = 0;
  while (!stopping_) {
    std::optional<PendingReplay> job;
    try {
      using namespace std::chrono;
      const auto now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
      job = storage_.ClaimReplay(worker, now, now + LeaseSeconds());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pulsora-server: replays cannot be taken now: %s\n", e.what());
    }
    if (job) {
      Check(*job, worker);
      continue;
    }
    std::unique_lock lock(mutex_);
    // The timeout matters too: replays queued by another process, and those whose lease has run
    // out, do not change this pool's count.
    wake_.wait_for(lock, std::chrono::duration<double>(config_.pollSeconds), [&] { return stop_ || queued_ != seen; });
    if (stop_) return;
    // Noted before the next claim: a replay queued while that claim runs makes the count differ
    // from `seen`, and the next wait returns at once.
    seen = queued_;
  }
}

void VerifierPool::Check(const PendingReplay& job, const std::string& worker) {
  auto bytes = UnpackReplay(job.replay, kMaxInflatedReplay);
  std::optional<Verdict> verdict;
  std::vector<ReviewFlag> flags;
  std::string taps;
  std::string curve;
  if (!bytes) {
    verdict = Verdict{"mismatch", "not a kept replay"};
  } else {
    VerifyConfig config = config_;
    // The same sum that Judge tests later, so a recording it would refuse as too long is not
    // played. With a missing or reversed time the configured value stays.
    if (job.issued > 0 && job.reported >= job.issued)
      config.longestGame = static_cast<double>(job.reported - job.issued) + JudgeRules{}.clockSlack;
    Playback p = RunPlaybackUntil(config, *bytes, stopping_);
    flags = p.flags;
    // A game killed because of the stop looks exhausted, and Judge would call it unchecked;
    // without a verdict it is handed back below.
    if (!stopping_) verdict = Judge(job, p, ExpectedSeed(signer_, job.board, job.ticketId));
    taps = EncodeTaps(p.taps);
    curve = EncodeCurve(p.curve);
    // A game that could not be run keeps its lease: the replay is tried again once it ends,
    // not at once and over again.
    if (p.started == false && !stopping_)
      std::fprintf(stderr, "pulsora-server: replay left pending: %s\n", p.problem.c_str());
  }
  try {
    if (verdict) {
      using namespace std::chrono;
      const auto now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
      // Beside the replay before its verdict, so that the entry never stands without it.
      if (verdict->verified() && !curve.empty()) storage_.KeepCurve(job.ticketId, curve);
      // Flags follow the verdict, and `changed_` comes last, so that whoever it tells finds the
      // entry complete.
      storage_.FinishReplay(job.ticketId, verdict->status, verdict->detail, now, taps);
      for (const ReviewFlag& f : flags) storage_.Flag(job.ticketId, f.kind, f.detail, now);
      if (changed_) changed_();
    } else if (stopping_) {
      storage_.ReturnReplay(job.ticketId, worker);  // the next start, or another process, plays it
    }
  } catch (const std::exception& e) {
    // Its lease ends and another taker tries again.
    std::fprintf(stderr, "pulsora-server: replay left pending: %s\n", e.what());
  }
}

}  // namespace srv
