/*
 * Turns a recorded game into a compact byte string and back, renders it as JSON and hashes the
 * state of a running game. EncodeReplay passes the replay through WriteProblem and then appends
 * field after field to a Writer; DecodeReplay takes the same fields in the same order from a
 * Reader. That order of calls is the file layout, so both sides have to change together, along
 * with kReplayFormat. GameStateHash stands apart and reads a live world.
 */
#include "app/Replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gameplay/Layers.h"
#include "platform/engine/Inspect.h"
#include "platform/io/RecordStream.h"

namespace app {

using pe::InputEvent;

namespace {

constexpr char kMagic[4] = {'P', 'L', 'S', 'R'};
// Limits a reader holds untrusted files to; the writer refuses to go past them.
constexpr size_t kMaxName = kMaxReplayText;
constexpr size_t kMaxProfile = 64;
constexpr long kMaxLength = kMaxReplayFrames;
constexpr long kMaxFinger = 0x7fffffff;  // any finger id a backend counts up to
constexpr long kMaxVersion = 1 << 20;
constexpr int kMinScreen = 16, kMaxScreen = 16384;

// Writes little-endian whatever the host's byte order, because multi-byte values are cut up by
// shifts. It refuses nothing, so limits have to be checked before the first call.
class Writer {
 public:
  void Byte(std::uint8_t b) { out.push_back(static_cast<char>(b)); }
  // Seven bits a byte, lowest group first, the top bit set on every byte but the last. 300 becomes
  // 0xAC 0x02: its low seven bits 0x2C marked with 0x80, then 300 >> 7 = 2.
  void Varint(std::uint64_t v) {
    while (v >= 0x80) {
      Byte(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    Byte(static_cast<std::uint8_t>(v));
  }
  // Zigzag: the sign moves to the lowest bit, so small negative numbers stay short. 0, -1, 1, -2
  // become 0, 1, 2, 3. The shift left is done unsigned, where overflow is defined.
  void Signed(std::int64_t v) { Varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
  void Fixed64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Float(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void Text(const std::string& s) {
    Varint(s.size());
    out += s;
  }
  std::string out;
};

// Holds a view, so the bytes must outlive it. The first failure clears ok and jumps to the end,
// and every later read fails too. A returned zero therefore means nothing until ok is checked.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok = true;
  bool atEnd() const { return pos_ >= in_.size(); }
  std::uint8_t Byte() {
    if (pos_ >= in_.size()) return Fail();
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint64_t Varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t b = Byte();
      if (!ok) return 0;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    return Fail();
  }
  // Undoes the zigzag: 5 gives 2 ^ -1, which is -3.
  std::int64_t Signed() {
    std::uint64_t u = Varint();
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
  }
  std::uint64_t Fixed64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return v;
  }
  float Float() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  // The length is tested against kMaxName and the bytes left before anything is copied. pos_ never
  // passes the end, so the subtraction cannot wrap.
  std::string Text() {
    std::uint64_t n = Varint();
    if (!ok || n > kMaxName || n > in_.size() - pos_) return Fail(), std::string();
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    // Every text of a replay goes out as JSON, which has nothing else.
    if (!pio::IsValidUtf8({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()})) return Fail(), std::string();
    return s;
  }
  // The upper limit is tested on all 64 bits before the cast: in a 32-bit long, 0x100000005 would
  // shrink to 5 and pass. A failure returns 0 even when lo is above 0.
  long Ranged(long lo, long hi) {
    std::uint64_t v = Varint();
    if (!ok || v > static_cast<std::uint64_t>(hi) || static_cast<long>(v) < lo) return Fail();
    return static_cast<long>(v);
  }

 private:
  std::uint8_t Fail() {
    ok = false;
    pos_ = in_.size();
    return 0;
  }
  std::string_view in_;
  size_t pos_ = 0;
};

void WriteClock(Writer& w, const pe::World::Clock& c) {
  w.Float(c.time.time);
  w.Float(c.time.unscaledTime);
  w.Float(c.time.timeScale);
  w.Float(c.time.fixedDeltaTime);
  w.Float(c.fixedAccumulator);
  w.Varint(static_cast<std::uint64_t>(c.time.frameCount));
}

void ReadClock(Reader& r, pe::World::Clock& c) {
  c.time.time = r.Float();
  c.time.unscaledTime = r.Float();
  c.time.timeScale = r.Float();
  c.time.fixedDeltaTime = r.Float();
  c.fixedAccumulator = r.Float();
  c.time.frameCount = r.Ranged(0, kMaxLength);
}

// Profile values: 'b' bool, 'i' integer, 'f' float.
void WriteValue(Writer& w, const pe::Json& v) {
  if (v.is_boolean()) {
    w.Byte('b');
    w.Byte(v.get<bool>() ? 1 : 0);
  } else if (v.is_number_integer()) {
    w.Byte('i');
    w.Signed(v.get<std::int64_t>());
  } else if (v.is_string()) {
    w.Byte('s');
    w.Text(v.get<std::string>());
  } else {
    w.Byte('f');
    w.Float(v.is_number() ? v.get<float>() : 0.0f);
  }
}

// An unknown tag returns false while r.ok stays true, so callers have to test the result and not
// only the reader.
bool ReadValue(Reader& r, pe::Json& v) {
  switch (r.Byte()) {
    case 'b': v = r.Byte() != 0; return r.ok;
    case 'i': v = r.Signed(); return r.ok;
    case 'f': v = r.Float(); return r.ok;
    case 's': v = r.Text(); return r.ok;
    default: return false;
  }
}

// An event's first byte: the kind in the low three bits, the finger above (31: a varint
// with the finger follows).
bool IsTouch(InputEvent::Kind k) { return k == InputEvent::Begin || k == InputEvent::Move || k == InputEvent::End; }
bool HasText(InputEvent::Kind k) { return k == InputEvent::KeyDown || k == InputEvent::KeyUp || k == InputEvent::Text; }

// What of an event no reader takes, or "".
std::string EventProblem(const InputEvent& e) {
  if (e.kind > InputEvent::Text) return "an event of an unknown kind";
  if (IsTouch(e.kind) && (e.fingerId < 0 || e.fingerId > kMaxFinger))
    return "a touch of finger " + std::to_string(e.fingerId) + ", outside 0 to " + std::to_string(kMaxFinger);
  if (HasText(e.kind) && e.key.size() > kMaxName)
    return "a key or text of " + std::to_string(e.key.size()) + " bytes, more than " + std::to_string(kMaxName);
  return {};
}

void WriteEvent(Writer& w, const InputEvent& e) {
  // One number goes into the five upper bits: a touch's finger, the on flag of a focus change,
  // otherwise 0. Finger 2 with kind value 1 gives 1 | 2 << 3 = 17. Finger 40 does not fit: the
  // byte is 1 | 31 << 3 = 249 and 40 follows as a varint. Finger 31 takes the long form too, as
  // its value is the mark.
  const int slot = e.kind == InputEvent::Focus ? (e.on ? 1 : 0) : IsTouch(e.kind) ? e.fingerId : 0;
  const bool small = slot >= 0 && slot < 31;
  w.Byte(static_cast<std::uint8_t>(e.kind | ((small ? slot : 31) << 3)));
  if (!small) w.Varint(static_cast<std::uint64_t>(slot));
  if (e.kind == InputEvent::Begin || e.kind == InputEvent::Move) {
    w.Float(e.position.x);
    w.Float(e.position.y);
  } else if (HasText(e.kind)) {
    w.Text(e.key);
  }
}

bool ReadEvent(Reader& r, InputEvent& e) {
  const std::uint8_t head = r.Byte();
  if ((head & 7) > InputEvent::Text) return false;
  e.kind = static_cast<InputEvent::Kind>(head & 7);
  long slot = head >> 3;
  // A finger below 31 belongs in the first byte and is refused in the long form.
  if (slot == 31) slot = r.Ranged(31, kMaxFinger);
  if (e.kind == InputEvent::Focus) {
    if (slot > 1) return false;
    e.on = slot == 1;
  } else if (IsTouch(e.kind)) {
    e.fingerId = static_cast<int>(slot);
  } else if (slot != 0) {
    return false;
  }
  if (e.kind == InputEvent::Begin || e.kind == InputEvent::Move) {
    e.position.x = r.Float();
    e.position.y = r.Float();
  } else if (HasText(e.kind)) {
    e.key = r.Text();
  }
  return r.ok;
}

// The value of k is the index, so the names must follow the order of InputEvent::Kind, and k may
// be Text at most.
const char* KindName(InputEvent::Kind k) {
  static const char* kNames[] = {"begin", "move", "end", "keydown", "keyup", "focus", "text"};
  return kNames[k];
}

// 64-bit FNV-1a: each byte is xored in, then multiplied through. The state carries over from call
// to call, so the same values fed in another order give another hash.
class Fnv {
 public:
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ULL;
  }
  // One more byte closes each text, so "ab" then "c" feeds other bytes than "a" then "bc".
  void Text(const std::string& s) {
    Bytes(s.data(), s.size());
    Bytes("", 1);
  }
  void Float(float f) { Bytes(&f, sizeof f); }
  std::uint64_t h = 0xcbf29ce484222325ULL;
};

}  // namespace

bool IsRunId(std::string_view id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::vector<std::string> TextPieces(const std::string& utf8) {
  std::vector<std::string> out;
  size_t at = 0;
  while (utf8.size() - at > kMaxName) {
    // Byte end is the first one left out. If it continues a character the cut moves back: with a
    // two-byte character at 63 and 64, the first piece has 63 bytes. Stopping at at + 1 keeps the
    // loop advancing even over malformed text.
    size_t end = at + kMaxName;
    // Back to the first byte of a character (continuation bytes are 10xxxxxx).
    while (end > at + 1 && (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80) --end;
    out.push_back(utf8.substr(at, end - at));
    at = end;
  }
  if (at < utf8.size() || out.empty()) out.push_back(utf8.substr(at));
  return out;
}

// What of a replay no reader takes, or "": every limit DecodeReplay holds a file to.
static std::string WriteProblem(const Replay& r) {
  const ReplayHeader& h = r.header;
  auto outside = [](const char* what, long long v, long long lo, long long hi) {
    return std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
           std::to_string(hi);
  };
  if (h.content < 0 || h.content > kMaxVersion) return outside("the content version", h.content, 0, kMaxVersion);
  if (!h.run.empty() && !IsRunId(h.run)) return "the run \"" + h.run + "\" is not a ticket's id";
  if (h.language.size() > kMaxName) return "the language's name is too long";
  if (h.width < kMinScreen || h.width > kMaxScreen) return outside("the screen's width", h.width, kMinScreen, kMaxScreen);
  if (h.height < kMinScreen || h.height > kMaxScreen)
    return outside("the screen's height", h.height, kMinScreen, kMaxScreen);
  // Phrased as a negation so that NaN, which fails both comparisons, is refused as well.
  if (!(h.dt > 0 && h.dt <= 1)) return "the frame time " + std::to_string(h.dt) + " is not above 0 and at most 1";
  if (h.clock.time.frameCount < 0 || h.clock.time.frameCount > kMaxLength)
    return outside("the clock's frame count", h.clock.time.frameCount, 0, kMaxLength);
  if (h.profile.size() > kMaxProfile) return "more than " + std::to_string(kMaxProfile) + " profile values";
  for (const ProfileValue& p : h.profile) {
    if (p.name.size() > kMaxName) return "a profile value's name is too long";
    if (p.value.is_string() && p.value.get<std::string>().size() > kMaxName) return "the profile's " + p.name + " is too long";
    if (!p.value.is_boolean() && !p.value.is_number() && !p.value.is_string())
      return "the profile's " + p.name + " is neither a flag, a number nor a text";
  }
  if (r.length < 0 || r.length > kMaxLength) return outside("the length", r.length, 0, kMaxLength);
  // Frames may repeat but not go back, since EncodeReplay stores the gaps between them as unsigned
  // numbers.
  long at = -1;
  for (const ReplayFrame& f : r.frames) {
    if (f.frame < 0 || f.frame >= r.length)
      return "events at frame " + std::to_string(f.frame) + " of a game of " + std::to_string(r.length) + " frames";
    if (f.frame < at) return "the frames with events are out of order";
    at = f.frame;
    for (const InputEvent& e : f.events)
      if (std::string why = EventProblem(e); !why.empty()) return why + " at frame " + std::to_string(f.frame);
  }
  return {};
}

std::optional<std::string> EncodeReplay(const Replay& r, std::string* error) {
  if (std::string why = WriteProblem(r); !why.empty()) {
    if (error) *error = "cannot write the replay: " + why;
    return std::nullopt;
  }
  Writer w;
  w.out.append(kMagic, 4);
  const ReplayHeader& h = r.header;
  // Writes the current format and not h.format, so a replay read from format 1 is written back as
  // format 2.
  w.Varint(static_cast<std::uint64_t>(kReplayFormat));
  w.Varint(static_cast<std::uint64_t>(h.content));
  w.Fixed64(h.seed);
  w.Text(h.run);
  // Bit 0 is expert, bit 1 finished: a finished expert game gives 3, the highest value the decoder
  // takes.
  w.Byte(static_cast<std::uint8_t>((h.expert ? 1 : 0) | (r.finished ? 2 : 0)));
  w.Text(h.language);
  w.Varint(static_cast<std::uint64_t>(h.width));
  w.Varint(static_cast<std::uint64_t>(h.height));
  w.Float(h.safeTop);
  w.Float(h.dt);
  WriteClock(w, h.clock);
  w.Varint(h.profile.size());
  for (const ProfileValue& p : h.profile) {
    w.Text(p.name);
    WriteValue(w, p.value);
  }
  w.Varint(static_cast<std::uint64_t>(r.length));
  w.Float(r.score);
  w.Fixed64(r.stateHash);
  // Events are counted, not frames, so a frame with no events leaves no trace in the file.
  size_t events = 0;
  for (const ReplayFrame& f : r.frames) events += f.events.size();
  w.Varint(events);
  // Each event stores its distance from the event before it. Two events at frame 10 and one at 25
  // give the gaps 10, 0 and 15.
  long at = 0;
  for (const ReplayFrame& f : r.frames)
    for (const InputEvent& e : f.events) {
      w.Varint(static_cast<std::uint64_t>(f.frame - at));
      at = f.frame;
      WriteEvent(w, e);
    }
  return std::move(w.out);
}

// Fills a local Replay and moves it to out as the last step, so out keeps its old value on any
// failure.
bool DecodeReplay(std::string_view bytes, Replay& out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return fail("not a replay");
  Reader r(bytes.substr(4));
  Replay rep;
  ReplayHeader& h = rep.header;
  // A file that ends inside the header mostly reads on as zeros until the r.ok test below reports
  // it. The format and run checks ask r.ok first to leave it that message.
  h.format = static_cast<int>(r.Ranged(0, kMaxVersion));
  // Format 1 is format 2 without the run's ticket.
  if (r.ok && h.format != kReplayFormat && h.format != 1) return fail("a replay of another format version");
  h.content = static_cast<int>(r.Ranged(0, kMaxVersion));
  h.seed = r.Fixed64();
  if (h.format >= 2) {
    h.run = r.Text();
    if (r.ok && !h.run.empty() && !IsRunId(h.run)) return fail("a replay whose run is not a ticket's id");
  }
  const std::uint8_t flags = r.Byte();
  if (flags > 3) return fail("a replay with unknown flags");
  h.expert = flags & 1;
  rep.finished = flags & 2;
  h.language = r.Text();
  h.width = static_cast<int>(r.Ranged(kMinScreen, kMaxScreen));
  h.height = static_cast<int>(r.Ranged(kMinScreen, kMaxScreen));
  h.safeTop = r.Float();
  h.dt = r.Float();
  ReadClock(r, h.clock);
  const long n = r.Ranged(0, kMaxProfile);
  for (long i = 0; r.ok && i < n; ++i) {
    ProfileValue p;
    p.name = r.Text();
    if (!ReadValue(r, p.value)) return fail("a damaged profile value");
    h.profile.push_back(std::move(p));
  }
  rep.length = r.Ranged(0, kMaxLength);
  rep.score = r.Float();
  rep.stateHash = r.Fixed64();
  // Every event takes two bytes at least.
  const long events = r.Ranged(0, static_cast<long>(std::min<size_t>(bytes.size() / 2, kMaxLength)));
  // Answers for the header reads above, values outside their range included.
  if (!r.ok) return fail("a replay cut short in its header");
  if (!(h.dt > 0 && h.dt <= 1)) return fail("a replay with an impossible frame time");
  if (!(h.safeTop >= 0 && h.safeTop <= static_cast<float>(h.height))) return fail("a replay with an impossible safe area");
  const pe::World::Clock& c = h.clock;
  for (float t : {c.time.time, c.time.unscaledTime, c.time.timeScale, c.time.fixedDeltaTime, c.fixedAccumulator})
    if (!std::isfinite(t)) return fail("a replay with an impossible clock");
  long at = 0;
  for (long i = 0; i < events; ++i) {
    const long gap = r.Ranged(0, kMaxLength);
    InputEvent e;
    if (!r.ok || !ReadEvent(r, e)) return fail("a damaged event");
    // Compared by subtraction, because at + gap could overflow a 32-bit long. With a length of 100
    // and at 90, gap 9 lands on frame 99 and gap 10 is refused. A length of 0 allows no event.
    if (gap >= rep.length - at) return fail("an event after the game's last frame");
    at += gap;
    // A gap of 0 joins the event to the frame already open, so frames come out in rising order,
    // each with at least one event.
    if (rep.frames.empty() || rep.frames.back().frame != at) rep.frames.push_back({at, {}});
    rep.frames.back().events.push_back(std::move(e));
  }
  // ok still holds here, so atEnd() means the input was used up and not that a read failed.
  if (!r.atEnd()) return fail("bytes after the last event");
  out = std::move(rep);
  return true;
}

pe::Json ReplayToJson(const Replay& r) {
  const ReplayHeader& h = r.header;
  pe::Json profile = pe::Json::object();
  for (const ProfileValue& p : h.profile) profile[p.name] = p.value;
  pe::Json frames = pe::Json::array();
  for (const ReplayFrame& f : r.frames) {
    pe::Json events = pe::Json::array();
    for (const InputEvent& e : f.events) {
      pe::Json j = {{"kind", KindName(e.kind)}};
      if (e.kind <= InputEvent::End) j["finger"] = e.fingerId;
      if (e.kind == InputEvent::Begin || e.kind == InputEvent::Move) j["point"] = {e.position.x, e.position.y};
      if (e.kind == InputEvent::KeyDown || e.kind == InputEvent::KeyUp) j["key"] = e.key;
      if (e.kind == InputEvent::Focus) j["on"] = e.on;
      if (e.kind == InputEvent::Text) j["text"] = e.key;
      events.push_back(std::move(j));
    }
    frames.push_back({{"frame", f.frame}, {"events", std::move(events)}});
  }
  return {{"format", h.format},
          {"content", h.content},
          {"seed", h.seed},
          {"run", h.run},
          {"mode", h.expert ? "expert" : "classic"},
          {"language", h.language},
          {"screen", {h.width, h.height}},
          {"safeTop", h.safeTop},
          {"dt", h.dt},
          {"clock",
           {{"time", h.clock.time.time},
            {"unscaledTime", h.clock.time.unscaledTime},
            {"timeScale", h.clock.time.timeScale},
            {"fixedDeltaTime", h.clock.time.fixedDeltaTime},
            {"fixedAccumulator", h.clock.fixedAccumulator},
            {"frameCount", h.clock.time.frameCount}}},
          {"profile", std::move(profile)},
          {"length", r.length},
          {"score", r.score},
          {"stateHash", HashText(r.stateHash)},
          {"finished", r.finished},
          {"frames", std::move(frames)}};
}

std::string OutdatedText(const ReplayHeader& h) {
  if (h.content == kContentVersion) return {};
  return "recorded with content version " + std::to_string(h.content) + ", this game plays " +
         std::to_string(kContentVersion);
}

std::string HashText(std::uint64_t h) {
  static const char* kHex = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay: 0x2f gives fourteen zeros
  // and then 2f.
  for (int i = 15; i >= 0; --i, h >>= 4) s[static_cast<size_t>(i)] = kHex[h & 15];
  return s;
}

std::uint64_t GameStateHash(pe::World& world, long frameInGame) {
  Fnv f;
  // Eight bytes everywhere: a long is four in the browser build.
  const std::int64_t frame = frameInGame;
  f.Bytes(&frame, sizeof frame);
  // The fields the rules play with, not what the screen shows: a new label on the screen
  // changes no game.
  static const char* kFields[] = {"puntos",   "multiplier", "colorActivo", "contadorI", "contadorT", "timer",
                                  "timerV",   "maxvel",     "tReached",    "chaz",      "activeHaz", "empezado",
                                  "terminado", "pausa",     "expert",      "i1Activo",  "i2Activo",  "i3Activo",
                                  "i1Timer",  "i2Timer",    "i3Timer",     "posZ",      "tutorial"};
  // A missing object, behaviour or field is skipped and the rest still hashed. Each value goes in
  // as JSON text behind its name, such as timer:1.5, so a renamed field changes the hash.
  if (pe::GameObject* g = world.Find("Gameplay"))
    if (pe::Behaviour* b = FindBehaviour(*g, "Sc_Gameplay"))
      for (const char* name : kFields)
        if (const auto* field = b->Type().FindField(name)) f.Text(name + (":" + field->get(*b).dump()));
  // Spheres are hashed in the order ForEachLive visits them, so two games match only if that order
  // is the same. One already marked for destruction is left out.
  world.ForEachLive([&](pe::GameObject& o) {
    if (o.tag != layers::kSphereTag || o.destroyPending()) return;
    f.Text(o.name);
    const pe::Vec3 p = o.Position();
    for (float v : {p.x, p.y, p.z, o.localScale.x, o.localScale.y}) f.Float(v);
    if (auto* rb = o.Get<pe::Rigidbody2D>()) {
      f.Float(rb->velocity().x);
      f.Float(rb->velocity().y);
    }
  });
  // Two games can look alike on this frame and still have drawn differently from the random
  // source; its state tells them apart.
  const unsigned long long next = world.random.Peek();
  f.Bytes(&next, sizeof next);
  return f.h;
}

}  // namespace app
