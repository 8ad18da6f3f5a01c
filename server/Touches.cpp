/*
 * Packs taps into short text and back, and measures how far two games' taps coincide. EncodeTaps
 * sorts by frame and writes three varints a tap, the frame as a gap from the one before and the
 * two coordinates zigzagged; DecodeTaps adds the gaps up again. MatchedShare pairs taps within a
 * window of frames and distance, and Copies sets the result against the rule's share.
 */
#include "server/Touches.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "server/Crypto.h"

namespace srv {

namespace {

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

std::optional<std::uint64_t> GetVarint(std::string_view s, std::size_t& at) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64 && at < s.size(); shift += 7) {
    auto b = static_cast<std::uint8_t>(s[at++]);
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  return std::nullopt;
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative coordinates stay short as varints too.
std::uint64_t ZigZag(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
std::int64_t UnZigZag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

std::int64_t Point(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::lround(std::clamp(v, -1e6f, 1e6f)));
}

}  // namespace

std::string EncodeTaps(const std::vector<Tap>& taps) {
  std::vector<Tap> sorted = taps;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Tap& a, const Tap& b) { return a.frame < b.frame; });
  std::string bytes;
  long last = 0;
  for (const Tap& t : sorted) {
    // Frames 10 and 14 are written as 10 and 4. A frame below zero is stored as 0, since an
    // unsigned gap cannot go back.
    PutVarint(bytes, static_cast<std::uint64_t>(std::max(0L, t.frame - last)));
    last = std::max(last, t.frame);
    PutVarint(bytes, ZigZag(Point(t.x)));
    PutVarint(bytes, ZigZag(Point(t.y)));
  }
  return Base64Url(bytes);
}

std::optional<std::vector<Tap>> DecodeTaps(std::string_view text) {
  auto bytes = FromBase64Url(text);
  if (!bytes) return std::nullopt;
  std::vector<Tap> taps;
  std::size_t at = 0;
  long frame = 0;
  while (at < bytes->size()) {
    auto gap = GetVarint(*bytes, at), x = GetVarint(*bytes, at), y = GetVarint(*bytes, at);
    if (!gap || !x || !y || *gap > (1u << 30)) return std::nullopt;
    frame += static_cast<long>(*gap);
    taps.push_back({frame, static_cast<float>(UnZigZag(*x)), static_cast<float>(UnZigZag(*y))});
  }
  return taps;
}

double MatchedShare(const std::vector<Tap>& a, const std::vector<Tap>& b, const CopyRule& rule) {
  const auto& small = a.size() <= b.size() ? a : b;
  const auto& large = a.size() <= b.size() ? b : a;
  if (small.empty()) return 0;
  auto byFrame = [](const Tap& l, const Tap& r) { return l.frame < r.frame; };
  std::vector<Tap> s = small, l = large;
  std::stable_sort(s.begin(), s.end(), byFrame);
  std::stable_sort(l.begin(), l.end(), byFrame);
  // Greedy in frame order: each tap takes the nearest free tap of the other game in its
  // window, so one tap of the original cannot stand for many of a copy.
  std::vector<bool> used(l.size(), false);
  // `from` only moves forward: with both lists sorted, a tap too early for this one is too early
  // for the later ones as well.
  std::size_t from = 0, matched = 0;
  const float d2 = rule.distance * rule.distance;
  for (const Tap& t : s) {
    while (from < l.size() && l[from].frame < t.frame - rule.frames) ++from;
    std::size_t best = l.size();
    // Starts at the squared limit, so a farther tap cannot win: with a distance of 24 the limit is
    // 576, and offsets of 10 and 20 (500) match while 20 and 20 (800) do not.
    float bestD = d2;
    for (std::size_t i = from; i < l.size() && l[i].frame <= t.frame + rule.frames; ++i) {
      if (used[i]) continue;
      float dx = l[i].x - t.x, dy = l[i].y - t.y, dd = dx * dx + dy * dy;
      if (dd <= bestD) {
        bestD = dd;
        best = i;
      }
    }
    if (best < l.size()) {
      used[best] = true;
      ++matched;
    }
  }
  return static_cast<double>(matched) / static_cast<double>(s.size());
}

bool Copies(const std::vector<Tap>& a, const std::vector<Tap>& b, const CopyRule& rule) {
  if (std::min(a.size(), b.size()) < rule.minTaps) return false;
  return MatchedShare(a, b, rule) >= rule.share;
}

}  // namespace srv
