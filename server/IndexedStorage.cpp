/*
 * Answers board reads from a rank index and leaves the wrapped storage as the record of truth. A
 * write goes to the storage first; Refresh then reads the entry back and puts or removes it in the
 * index, so nothing is worked out from the write's arguments. Board reads call CatchUp, which
 * starts a background fill when the storage's count of outside writes has changed, and then use
 * whichever index is in place. Entries refreshed during a fill are noted and refreshed once more
 * after the swap.
 */
#include "server/IndexedStorage.h"

#include <algorithm>

namespace srv {

IndexedStorage::IndexedStorage(std::unique_ptr<Storage> inner, std::unique_ptr<RankIndex> index, Rebuild rebuild)
    : inner_(std::move(inner)), index_(std::move(index)), rebuild_(std::move(rebuild)) {
  inner_->LeaveRanksToIndex();
  seen_ = inner_->OutsideWrites();
}

// A fill under way uses this object's storage and locks, so destruction waits for it to end.
// Destroying a std::thread that is still joinable would also end the process.
IndexedStorage::~IndexedStorage() {
  std::lock_guard lock(rebuilderMutex_);
  if (rebuilder_.joinable()) rebuilder_.join();
}

// Hands out a shared owner, so a reader that keeps the pointer for its whole answer has one index
// throughout, even if a rebuild replaces it meanwhile.
std::shared_ptr<RankIndex> IndexedStorage::index() {
  std::lock_guard lock(indexMutex_);
  return index_;
}

// Does not wait for the fill it starts: the read that noticed the change is normally still
// answered from the old index.
void IndexedStorage::CatchUp() {
  if (!rebuild_) return;
  const std::uint64_t outside = inner_->OutsideWrites();
  // The flag is raised only when the counts differ, and the exchange lets a single caller through;
  // the others go on with the old index.
  if (outside == seen_.load() || rebuilding_.exchange(true)) return;
  // The last rebuild may have finished before its thread was even kept here.
  std::lock_guard rebuilderLock(rebuilderMutex_);
  // Assigning to a joinable std::thread ends the process, so the finished one is joined first. It
  // lowers rebuilding_ as its last step, which keeps this wait short.
  if (rebuilder_.joinable()) rebuilder_.join();
  // Holds the count read before the fill. If it is 7 and an outside write makes it 8 during the
  // fill, the next call sees 8 against 7 and fills again. Set before the thread starts, so it
  // cannot overwrite the mark of a failed fill.
  seen_ = outside;
  rebuilder_ = std::thread([this] {
    {
      // Taking the lock alone waits out refreshes under way. Their writes were committed before
      // the fill begins to read; later refreshes see recording_ and note their entries.
      std::unique_lock lock(swapMutex_);
      recording_ = true;
    }
    std::shared_ptr<RankIndex> fresh;
    try {
      fresh = rebuild_(*inner_);
    } catch (const std::exception&) {
      seen_ = ~std::uint64_t{0};  // tried again with the next call
    }
    std::set<std::pair<std::string, std::int64_t>> again;
    {
      // The swap and the end of recording are one step for refreshes: each runs wholly before it
      // and is noted, or wholly after it and writes to the new index. When the fill failed, the
      // old index stays.
      std::unique_lock lock(swapMutex_);
      if (fresh) {
        std::lock_guard indexLock(indexMutex_);
        index_ = fresh;
      }
      recording_ = false;
      std::lock_guard duringLock(duringMutex_);
      again.swap(during_);
    }
    // Runs after swapMutex_ is released, because Refresh takes it shared and would otherwise
    // deadlock.
    for (const auto& [board, player] : again) Refresh(board, player);
    rebuilding_ = false;
  });
}

void IndexedStorage::Refresh(const std::string& board, std::int64_t player) {
  std::vector<std::pair<std::string, std::int64_t>> todo{{board, player}};
  {
    // Takes over the earlier failures along with the requested entry. One that fails again goes
    // back into stale_ below.
    std::lock_guard lock(staleMutex_);
    todo.insert(todo.end(), stale_.begin(), stale_.end());
    stale_.clear();
  }
  for (const auto& [b, p] : todo) {
    // Entries may share one of the 64 locks, which only makes them wait for each other: on one
    // board, players 1 and 65 differ by 64 and get the same lock.
    std::lock_guard lock(entryLocks_[(std::hash<std::string>{}(b) ^ static_cast<std::size_t>(p)) % entryLocks_.size()]);
    std::shared_lock swapLock(swapMutex_);
    if (recording_) {
      std::lock_guard duringLock(duringMutex_);
      during_.emplace(b, p);
    }
    try {
      // Must be read under the entry's lock; read earlier, an older key could overwrite a newer
      // one.
      auto key = inner_->EntryKey(b, p);
      auto idx = index();
      if (key) {
        idx->Put(b, *key);
      } else {
        idx->Remove(b, p);
      }
    } catch (const std::exception&) {
      if (writeFailed_) writeFailed_();
      std::lock_guard staleLock(staleMutex_);
      stale_.emplace(b, p);
    }
  }
}

// Relies on Lines answering in the order of the players given, since line i takes its score from
// key i. Example: from is 3 and the scores are 80, 80, 70, with another 80 at place 2. The first
// line's rank is counted as 3, the second copies it, and the third gets 3 + 2 + 1 = 6.
std::vector<Entry> IndexedStorage::Shown(RankIndex& index, const std::string& board, const std::vector<RankKey>& keys,
                                         std::int64_t from) {
  std::vector<std::int64_t> players;
  for (const auto& k : keys) players.push_back(k.player);
  std::vector<Entry> out = inner_->Lines(board, players);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].score = keys[i].score;
    // Equal scores share a rank: the first line's is counted, the others follow from it.
    if (i == 0) {
      out[i].rank = index.RankOfScore(board, keys[i].score);
    } else {
      out[i].rank = keys[i].score == keys[i - 1].score ? out[i - 1].rank : from + static_cast<std::int64_t>(i) + 1;
    }
  }
  return out;
}

ReportResult IndexedStorage::SubmitReport(const Report& report) {
  return Moving({report.board}, report.player, [&] { return inner_->SubmitReport(report); });
}

std::string IndexedStorage::FinishReplay(const std::string& ticketId, const std::string& status,
                                         const std::string& detail, std::int64_t at, const std::string& taps) {
  {
    // Marked before the verdict can be committed, as ReplayStatus depends on that order.
    std::lock_guard lock(settlingMutex_);
    settling_.insert(ticketId);
  }
  struct Settled {
    IndexedStorage* self;
    const std::string& ticket;
    ~Settled() {
      {
        std::lock_guard lock(self->settlingMutex_);
        // Erases one mark, not all equal ones, so a second call finishing the same ticket keeps
        // its own.
        self->settling_.erase(self->settling_.find(ticket));
      }
      self->settled_.notify_all();
    }
  } settled{this, ticketId};
  // Looked up after `settled` exists, so the mark goes even if this throws. Moving's refresh ends
  // before `settled` is destroyed, so waiters wake to an updated index.
  auto run = inner_->FindRun(ticketId);
  if (!run) return inner_->FinishReplay(ticketId, status, detail, at, taps);
  return Moving(EntryBoards(run->board, run->issued), run->player,
                [&] { return inner_->FinishReplay(ticketId, status, detail, at, taps); });
}

bool IndexedStorage::HideRun(const std::string& ticketId, const std::string& operatorName, const std::string& reason,
                             std::int64_t at) {
  auto run = inner_->FindRun(ticketId);
  if (!run) return inner_->HideRun(ticketId, operatorName, reason, at);
  return Moving(EntryBoards(run->board, run->issued), run->player,
                [&] { return inner_->HideRun(ticketId, operatorName, reason, at); });
}

bool IndexedStorage::SetBanned(std::int64_t player, bool banned, const std::string& operatorName,
                               const std::string& reason, std::int64_t at) {
  const bool found = inner_->SetBanned(player, banned, operatorName, reason, at);
  // The arguments name no board, so the storage lists the player's. Refresh follows the record, so
  // banning and lifting a ban share this loop.
  for (const std::string& board : inner_->RunBoards(player)) Refresh(board, player);
  return found;
}

std::vector<Entry> IndexedStorage::Top(const std::string& board, int n) {
  if (!IndexReady()) return inner_->Top(board, n);
  CatchUp();
  auto idx = index();
  return Shown(*idx, board, idx->Range(board, 0, n), 0);
}

std::optional<Entry> IndexedStorage::Own(const std::string& board, std::int64_t player) {
  if (!IndexReady()) return inner_->Own(board, player);
  CatchUp();
  auto idx = index();
  auto key = idx->Get(board, player);
  if (!key) return std::nullopt;
  auto lines = inner_->Lines(board, {player});
  lines[0].score = key->score;
  lines[0].rank = idx->RankOfScore(board, key->score);
  return lines[0];
}

std::vector<Entry> IndexedStorage::Around(const std::string& board, std::int64_t player, int n) {
  if (!IndexReady()) return inner_->Around(board, player, n);
  CatchUp();
  auto idx = index();
  auto place = idx->Position(board, player);
  if (!place) return {};
  // Places count from 0. With place 2 and n 5, from is 0 and 2 - 0 + 1 + 5 = 8 keys are asked for:
  // two above, the player, five below.
  std::int64_t from = std::max<std::int64_t>(0, *place - n);
  return Shown(*idx, board, idx->Range(board, from, *place - from + 1 + n), from);
}

// Writes that move no entry, and reads of the record: passed through.
std::int64_t IndexedStorage::CreatePlayer(const std::string& secretHash, const std::string& name) {
  return inner_->CreatePlayer(secretHash, name);
}
std::optional<Player> IndexedStorage::FindPlayer(std::int64_t id) { return inner_->FindPlayer(id); }
bool IndexedStorage::RenamePlayer(std::int64_t id, const std::string& name) { return inner_->RenamePlayer(id, name); }
bool IndexedStorage::TicketUsed(const std::string& ticketId) { return inner_->TicketUsed(ticketId); }
std::optional<Run> IndexedStorage::FindRun(const std::string& ticketId) { return inner_->FindRun(ticketId); }
bool IndexedStorage::AddReplay(const std::string& ticketId, const std::string& replay, std::int64_t at) {
  return inner_->AddReplay(ticketId, replay, at);
}
std::optional<CheckState> IndexedStorage::ReplayStatus(const std::string& ticketId) {
  // Read first: a verdict seen here was committed after its ticket was marked settling, so
  // waiting for the mark to go is waiting for the index to take the verdict in.
  auto state = inner_->ReplayStatus(ticketId);
  std::unique_lock lock(settlingMutex_);
  // Returns at once for a ticket without a mark. The state returned is the one read before the
  // wait, so a verdict committed since then shows only in the next call.
  settled_.wait(lock, [&] { return !settling_.count(ticketId); });
  return state;
}
std::int64_t IndexedStorage::ExpireRuns(std::int64_t before) { return inner_->ExpireRuns(before); }
std::int64_t IndexedStorage::KeptReplayBytes() { return inner_->KeptReplayBytes(); }
std::int64_t IndexedStorage::ForgetReplays(std::int64_t checkedBefore) { return inner_->ForgetReplays(checkedBefore); }
std::vector<BoardLine> IndexedStorage::BoardLines(const std::string& board, int n) {
  return inner_->BoardLines(board, n);
}
bool IndexedStorage::ModeratorRename(std::int64_t player, const std::string& name, const std::string& operatorName,
                                     const std::string& reason, std::int64_t at) {
  // Needs no refresh: the index supplies order and score, while names are read through Lines for
  // each answer.
  return inner_->ModeratorRename(player, name, operatorName, reason, at);
}
std::vector<RunRecord> IndexedStorage::PlayerRuns(std::int64_t player, int n) { return inner_->PlayerRuns(player, n); }
void IndexedStorage::Flag(const std::string& ticketId, const std::string& kind, const std::string& detail,
                          std::int64_t at) {
  inner_->Flag(ticketId, kind, detail, at);
}
std::vector<ReviewItem> IndexedStorage::Review(int n) { return inner_->Review(n); }
std::vector<ModerationAction> IndexedStorage::Actions(int n) { return inner_->Actions(n); }
std::vector<PendingReplay> IndexedStorage::PendingReplays(int n) { return inner_->PendingReplays(n); }
bool IndexedStorage::ClaimAttempt(const std::string& board, std::int64_t player, const std::string& ticketId,
                                  std::int64_t at) {
  return inner_->ClaimAttempt(board, player, ticketId, at);
}
std::int64_t IndexedStorage::CountReports() { return inner_->CountReports(); }
int IndexedStorage::SchemaVersion() { return inner_->SchemaVersion(); }
std::optional<RankKey> IndexedStorage::EntryKey(const std::string& board, std::int64_t player) {
  return inner_->EntryKey(board, player);
}
void IndexedStorage::ForEachEntry(const std::function<void(const std::string& board, const RankKey&)>& fn) {
  inner_->ForEachEntry(fn);
}
std::vector<std::string> IndexedStorage::RunBoards(std::int64_t player) { return inner_->RunBoards(player); }
std::vector<Entry> IndexedStorage::Lines(const std::string& board, const std::vector<std::int64_t>& players) {
  return inner_->Lines(board, players);
}

std::int64_t IndexedStorage::BoardSize(const std::string& board) {
  if (!IndexReady()) return inner_->BoardSize(board);
  CatchUp();
  return index()->Size(board);
}
std::optional<std::string> IndexedStorage::EntryReplay(const std::string& ticketId) {
  return inner_->EntryReplay(ticketId);
}
void IndexedStorage::KeepCurve(const std::string& ticketId, const std::string& curve) {
  inner_->KeepCurve(ticketId, curve);
}
std::string IndexedStorage::Curve(const std::string& ticketId) { return inner_->Curve(ticketId); }
std::optional<CloudSave> IndexedStorage::LoadSave(std::int64_t player) { return inner_->LoadSave(player); }
SaveWrite IndexedStorage::StoreSave(std::int64_t player, std::int64_t base, const std::string& save, std::int64_t at) {
  return inner_->StoreSave(player, base, save, at);
}
void IndexedStorage::SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires) {
  inner_->SetTransferCode(player, codeHash, expires);
}
std::optional<Player> IndexedStorage::RedeemTransfer(const std::string& codeHash, const std::string& secretHash,
                                                     std::int64_t now) {
  return inner_->RedeemTransfer(codeHash, secretHash, now);
}
bool IndexedStorage::MovedSecret(std::int64_t player, const std::string& secretHash) {
  return inner_->MovedSecret(player, secretHash);
}

// Needs ForEachEntry to give each board's entries in one unbroken run, as a change of board loads
// what was collected. For A, A, B, the arrival of B loads A with two keys.
std::unique_ptr<RankIndex> FillMemoryIndex(Storage& storage) {
  auto index = std::make_unique<MemoryRankIndex>();
  std::string board;
  std::vector<RankKey> keys;
  storage.ForEachEntry([&](const std::string& b, const RankKey& key) {
    if (b != board) {
      if (!keys.empty()) index->Load(board, std::move(keys));
      // A moved-from vector has unspecified contents; clearing it makes it usable again.
      keys.clear();
      board = b;
    }
    keys.push_back(key);
  });
  // The last board has no successor to trigger its load. An empty storage loads nothing.
  if (!keys.empty()) index->Load(board, std::move(keys));
  return index;
}

std::unique_ptr<Storage> WithMemoryIndex(std::unique_ptr<Storage> inner) {
  // Filled before `inner` is moved into the new object. The same function is handed over as the
  // rebuild, so later fills work exactly like this one.
  auto index = FillMemoryIndex(*inner);
  return std::make_unique<IndexedStorage>(std::move(inner), std::move(index), FillMemoryIndex);
}

}  // namespace srv
