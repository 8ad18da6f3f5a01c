#include "server/IndexedStorage.h"

#include <algorithm>

namespace srv {

IndexedStorage::IndexedStorage(std::unique_ptr<Storage> inner, std::unique_ptr<RankIndex> index)
    : inner_(std::move(inner)), index_(std::move(index)) {
  inner_->LeaveRanksToIndex();
}

void IndexedStorage::Refresh(const std::string& board, std::int64_t player) {
  std::vector<std::pair<std::string, std::int64_t>> todo{{board, player}};
  {
    std::lock_guard lock(staleMutex_);
    todo.insert(todo.end(), stale_.begin(), stale_.end());
    stale_.clear();
  }
  for (const auto& [b, p] : todo) {
    std::lock_guard lock(entryLocks_[(std::hash<std::string>{}(b) ^ static_cast<std::size_t>(p)) % entryLocks_.size()]);
    try {
      if (auto key = inner_->EntryKey(b, p)) {
        index_->Put(b, *key);
      } else {
        index_->Remove(b, p);
      }
    } catch (const std::exception&) {
      std::lock_guard staleLock(staleMutex_);
      stale_.emplace(b, p);
    }
  }
}

std::vector<Entry> IndexedStorage::Shown(const std::string& board, const std::vector<RankKey>& keys,
                                         std::int64_t from) {
  std::vector<std::int64_t> players;
  for (const auto& k : keys) players.push_back(k.player);
  std::vector<Entry> out = inner_->Lines(board, players);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].score = keys[i].score;
    // Equal scores share a rank: the first line's is counted, the others follow from it.
    if (i == 0) {
      out[i].rank = index_->RankOfScore(board, keys[i].score);
    } else {
      out[i].rank = keys[i].score == keys[i - 1].score ? out[i - 1].rank : from + static_cast<std::int64_t>(i) + 1;
    }
  }
  return out;
}

ReportResult IndexedStorage::SubmitReport(const Report& report) {
  ReportResult result = Moving(report.board, report.player, [&] { return inner_->SubmitReport(report); });
  if (!result.ticketUsed && index_->Get(report.board, report.player))
    result.rank = index_->RankOfScore(report.board, result.best);
  return result;
}

void IndexedStorage::FinishReplay(const std::string& ticketId, bool verified, const std::string& detail,
                                  std::int64_t at) {
  auto run = inner_->FindRun(ticketId);
  if (!run) return inner_->FinishReplay(ticketId, verified, detail, at);
  Moving(run->board, run->player, [&] { inner_->FinishReplay(ticketId, verified, detail, at); });
}

std::vector<Entry> IndexedStorage::Top(const std::string& board, int n) {
  return Shown(board, index_->Range(board, 0, n), 0);
}

std::optional<Entry> IndexedStorage::Own(const std::string& board, std::int64_t player) {
  auto key = index_->Get(board, player);
  if (!key) return std::nullopt;
  auto lines = inner_->Lines(board, {player});
  lines[0].score = key->score;
  lines[0].rank = index_->RankOfScore(board, key->score);
  return lines[0];
}

std::vector<Entry> IndexedStorage::Around(const std::string& board, std::int64_t player, int n) {
  auto place = index_->Position(board, player);
  if (!place) return {};
  std::int64_t from = std::max<std::int64_t>(0, *place - n);
  return Shown(board, index_->Range(board, from, *place - from + 1 + n), from);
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
std::optional<std::string> IndexedStorage::ReplayStatus(const std::string& ticketId) {
  return inner_->ReplayStatus(ticketId);
}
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

std::unique_ptr<Storage> WithMemoryIndex(std::unique_ptr<Storage> inner) {
  auto index = std::make_unique<MemoryRankIndex>();
  std::string board;
  std::vector<RankKey> keys;
  inner->ForEachEntry([&](const std::string& b, const RankKey& key) {
    if (b != board) {
      if (!keys.empty()) index->Load(board, std::move(keys));
      keys.clear();
      board = b;
    }
    keys.push_back(key);
  });
  if (!keys.empty()) index->Load(board, std::move(keys));
  return std::make_unique<IndexedStorage>(std::move(inner), std::move(index));
}

}  // namespace srv
