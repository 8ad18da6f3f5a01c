#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace srv {

// A signed session: who, and until when (UNIX seconds).
struct Session {
  std::int64_t player = 0;
  std::int64_t expires = 0;
};

// A signed run ticket: whose, for which board, issued when, and its own id.
struct Ticket {
  std::int64_t player = 0;
  std::string board;
  std::int64_t issued = 0;
  std::string id;  // 32 hex digits, unique per ticket
};

// Signs and checks session tokens and run tickets with HMAC-SHA256 under one key. Every
// instance that shares a database must share the key.
class Signer {
 public:
  explicit Signer(std::vector<std::uint8_t> key);

  std::string SignSession(const Session& session) const;
  // The session a token stands for when its signature holds (expiry is the caller's).
  std::optional<Session> CheckSession(const std::string& token) const;

  // Makes a ticket with a fresh id.
  Ticket NewTicket(std::int64_t player, const std::string& board, std::int64_t issued) const;
  std::string SignTicket(const Ticket& ticket) const;
  std::optional<Ticket> CheckTicket(const std::string& text) const;
  // The seed a ticket's game must be played from on NormalRank and CrazyRank: only this
  // server can tell it, so a replay cannot be recorded ahead of its ticket. Below 2^48, so
  // that it stays exact as a JSON number in JavaScript.
  std::uint64_t RunSeed(const std::string& ticketId) const;
  // What is kept of a transfer code: keyed, so that a copy of the database cannot try all
  // the short codes against it.
  std::string TransferCodeHash(const std::string& code) const;

 private:
  std::string Sign(const std::string& domain, const std::string& payload) const;
  std::optional<std::string> Check(const std::string& domain, const std::string& token) const;
  std::vector<std::uint8_t> key_;
};

// The signing key: PULSORA_SERVER_KEY (64 hex digits) when set, else the key file, which is
// made with 32 random bytes and mode 0600 when it does not exist. Throws with a message the
// operator can act on.
std::vector<std::uint8_t> LoadKey(const std::filesystem::path& keyFile);

}  // namespace srv
