/*
 * Turns sessions and run tickets into text tokens and back, and derives run seeds and
 * transfer-code hashes, with HMAC-SHA256 under one key. Signing joins the fields with colons and
 * hands them to Sign together with a domain word. Checking runs the other way: Check compares the
 * MAC first, and then the payload is split and its numbers are parsed. A Signer's sole state is
 * that key, which LoadKey can supply from the environment or from a file that it makes on first
 * use.
 */
#include "server/Tokens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "server/Crypto.h"

namespace srv {

namespace {

// Empty parts are kept, so "a::b" gives three parts and an empty text gives one; the callers'
// field counts rely on it.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::optional<std::int64_t> ParseInt(const std::string& s) {
  // Eighteen digits stay below 10^18, which an int64 holds, so the loop needs no overflow test. A
  // sign is refused like any other non-digit.
  if (s.empty() || s.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

Signer::Signer(std::vector<std::uint8_t> key) : key_(std::move(key)) {}

std::string Signer::Sign(const std::string& domain, const std::string& payload) const {
  // The domain goes into the MAC but not into the token, so a session token fails CheckTicket.
  // URL-safe base64 has no dot, which leaves the first one as the separator.
  return Base64Url(payload) + "." + Base64Url(HmacSha256(key_, domain + "|" + payload));
}

std::optional<std::string> Signer::Check(const std::string& domain, const std::string& token) const {
  if (token.size() > 512) return std::nullopt;
  auto dot = token.find('.');
  if (dot == std::string::npos) return std::nullopt;
  auto payload = FromBase64Url(std::string_view(token).substr(0, dot));
  auto mac = FromBase64Url(std::string_view(token).substr(dot + 1));
  if (!payload || !mac) return std::nullopt;
  if (!EqualConstantTime(*mac, HmacSha256(key_, domain + "|" + *payload))) return std::nullopt;
  return payload;
}

std::string Signer::SignSession(const Session& s) const {
  return Sign("session", std::to_string(s.player) + ":" + std::to_string(s.expires));
}

std::optional<Session> Signer::CheckSession(const std::string& token) const {
  auto payload = Check("session", token);
  if (!payload) return std::nullopt;
  auto parts = Split(*payload, ':');
  if (parts.size() != 2) return std::nullopt;
  auto player = ParseInt(parts[0]), expires = ParseInt(parts[1]);
  if (!player || !expires) return std::nullopt;
  return Session{*player, *expires};
}

Ticket Signer::NewTicket(std::int64_t player, const std::string& board, std::int64_t issued) const {
  return Ticket{player, board, issued, Hex(RandomBytes(16))};
}

std::string Signer::SignTicket(const Ticket& t) const {
  return Sign("ticket", std::to_string(t.player) + ":" + t.board + ":" + std::to_string(t.issued) + ":" + t.id);
}

std::optional<Ticket> Signer::CheckTicket(const std::string& text) const {
  auto payload = Check("ticket", text);
  if (!payload) return std::nullopt;
  auto parts = Split(*payload, ':');
  // A board name with a colon in it would make five parts here, so no such ticket is accepted.
  if (parts.size() != 4) return std::nullopt;
  auto player = ParseInt(parts[0]), issued = ParseInt(parts[2]);
  if (!player || !issued || parts[3].size() != 32) return std::nullopt;
  return Ticket{*player, parts[1], *issued, parts[3]};
}

std::uint64_t Signer::RunSeed(const std::string& ticketId) const {
  const std::string mac = HmacSha256(key_, "seed:" + ticketId);
  std::uint64_t seed = 0;
  // Takes the first 48 bits of the MAC, highest byte first: bytes 01 02 00 00 00 00 give
  // 0x010200000000. The cast to an unsigned byte keeps 0x80 and above from spreading sign bits
  // over the seed.
  for (int i = 0; i < 6; ++i) seed = seed << 8 | static_cast<std::uint8_t>(mac[static_cast<std::size_t>(i)]);
  return seed;
}

std::string Signer::TransferCodeHash(const std::string& code) const {
  return Hex(HmacSha256(key_, "transfer:" + code));
}

std::vector<std::uint8_t> LoadKey(const std::filesystem::path& keyFile) {
  auto decode = [](std::string text, const std::string& where) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    auto key = FromHex(text);
    if (!key || key->size() < 32) throw std::runtime_error(where + " must hold at least 64 hexadecimal digits");
    return *key;
  };
  if (const char* env = std::getenv("PULSORA_SERVER_KEY"); env && *env) return decode(env, "PULSORA_SERVER_KEY");

  std::ifstream in(keyFile);
  if (!in) {
    // Written under a temporary name and linked into place, so that two instances starting
    // together end up with the same key and nobody reads a half-written file.
    std::string text = Hex(RandomBytes(32)) + "\n";
    std::string tmp = keyFile.string() + ".tmp" + std::to_string(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the key file " + keyFile.string() + ": " + std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike a rename, link fails when the name exists. EEXIST then means another instance was
    // first, and its key is the one read below while this one is dropped.
    if (ok && ::link(tmp.c_str(), keyFile.c_str()) != 0 && errno != EEXIST) ok = false;
    ::unlink(tmp.c_str());
    if (!ok) throw std::runtime_error("cannot write the key file " + keyFile.string());
    in.open(keyFile);
    if (!in) throw std::runtime_error("cannot read the key file " + keyFile.string());
  }
  struct stat st {};
  // The mask covers the group and others: mode 0640 leaves 040 and is refused, 0600 leaves 0.
  if (::stat(keyFile.c_str(), &st) == 0 && (st.st_mode & 077))
    throw std::runtime_error("the key file " + keyFile.string() + " must not be readable by others (chmod 600)");
  std::stringstream text;
  text << in.rdbuf();
  return decode(text.str(), "the key file " + keyFile.string());
}

}  // namespace srv
