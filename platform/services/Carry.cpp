/*
 * Holds the pure rules for moving a save between devices: which side of a sync wins, how a typed
 * transfer code is cleaned up and shown, and how bytes travel as base64 text. The functions share
 * only two constant alphabets and keep no state. Bad input gives an empty optional, not an
 * exception.
 */
#include "platform/services/Carry.h"

#include <cctype>
#include <cstring>

namespace ps {

namespace {

constexpr const char* kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

SyncStep DecideSync(std::int64_t syncedVersion, bool localChanged, std::int64_t cloudVersion) {
  // Any difference counts, not just a higher number, so a synced version of -1 with a cloud
  // version of 2 is a change.
  const bool cloudChanged = cloudVersion != syncedVersion;
  if (cloudChanged && cloudVersion == 0) {
    // The cloud lost its copy (a new server database): this device's save is all there is.
    return SyncStep::push;
  }
  if (cloudChanged) return localChanged ? SyncStep::choose : SyncStep::take;
  return localChanged ? SyncStep::push : SyncStep::nothing;
}

std::optional<std::string> NormaliseTransferCode(const std::string& typed) {
  std::string code;
  for (unsigned char c : typed) {
    if (c == '-' || c == ' ') continue;
    const char up = static_cast<char>(std::toupper(c));
    // strchr also finds the terminating zero, so a zero character in the input needs its own
    // check.
    if (!std::strchr(kCodeAlphabet, up) || up == '\0') return std::nullopt;
    code += up;
  }
  if (code.size() != 8) return std::nullopt;
  return code;
}

std::string ShowTransferCode(const std::string& code) {
  return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (n > 1) v |= std::uint32_t(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    // n bytes fill n + 1 characters and the rest is padding: one byte gives two characters and
    // "==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FromBase64(const std::string& text) {
  if (text.size() % 4) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t v = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding is accepted only in the last two places of the final group.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      // Once padding has begun no other character may follow, which refuses "TW=u".
      const char* at = pad ? nullptr : std::strchr(kBase64, c);
      if (!at || c == '\0') return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(at - kBase64);
    }
    if (pad == 1 && text[i + 2] == '=') return std::nullopt;
    // Each padding character drops one byte: "TQ==" gives just 'M'.
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace ps
