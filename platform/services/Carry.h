#pragma once
// Carrying the player's progress between devices: a cloud copy of the save, and the
// transfer code that moves the account to another device. The rules here are pure; the
// shared boards' provider (NetLeaderboards) does the talking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ps {

// What the device does with the cloud copy of its save, from the version it last synced,
// whether its own save changed since, and the version the server holds (0: none stored).
enum class SyncStep {
  nothing,  // both sides as they were
  push,     // only this device changed: the cloud takes its save
  take,     // only the cloud changed: this device takes the cloud's
  choose,   // both changed: the player chooses
};
SyncStep DecideSync(std::int64_t syncedVersion, bool localChanged, std::int64_t cloudVersion);

// The two saves the player chooses between when both changed.
struct SaveConflict {
  std::int64_t localUpdated = 0;  // UNIX seconds of this device's last change
  std::int64_t cloudUpdated = 0;  // of the cloud copy
  // The newer is shown first.
  bool CloudFirst() const { return cloudUpdated > localUpdated; }
};

// A code as the server keeps it (8 characters of the transfer alphabet, upper case) from
// what a player typed: the dash, spaces and lower case are ignored. None when it cannot be
// one (a wrong length, a character outside the alphabet such as 0, 1, I, L, O).
std::optional<std::string> NormaliseTransferCode(const std::string& typed);
// "ABCD-EFGH" of a kept code.
std::string ShowTransferCode(const std::string& code);

// Answers of the transfer calls.
struct TransferCode {
  bool ok = false;
  std::string code;          // "ABCD-EFGH" when ok
  std::int64_t expires = 0;  // UNIX seconds
  std::string error;         // "unreachable", "rate_limited", ...
  std::string message;
};
struct Redeemed {
  bool ok = false;
  std::string name;   // the account's display name
  std::string error;  // "bad_code", "unreachable", "rate_limited", ...
  std::string message;
};

// Standard base64 with padding, and back (none for text that is not).
std::string Base64(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> FromBase64(const std::string& text);

}  // namespace ps
