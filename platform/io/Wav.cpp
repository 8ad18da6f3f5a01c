/*
 * Decodes a WAV held in memory in one pass: it walks the chunks to the first "fmt " and "data",
 * checks the format fields, then turns each sample into a float. Chunk lengths are clipped to the
 * buffer while walking, and the format checks make sure that the divisors are not zero and that
 * whole frames fit in the data, so the final loop needs no bounds checks of its own. A new
 * encoding or width has to be added both to those checks and to the conversion of a single sample.
 * Each refusal returns through the same helper, which fills in the message.
 */
#include "platform/io/Wav.h"

#include <climits>
#include <cstring>

namespace pio {

namespace {

constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
// With this tag the real encoding stands at the start of the GUID, 24 bytes into the fmt chunk.
constexpr std::uint16_t kExtensible = 0xFFFE;
// Past this many chunks a file is taken as damaged rather than searched to its end.
constexpr int kChunkLimit = 10000;
// The highest rate the rest of the audio path can resample from.
constexpr std::uint32_t kMaxRate = INT_MAX / 512;

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  // Widened to unsigned before shifting: a top byte of 0x80 or more shifted by 24 would not fit an
  // int.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Returns nullopt as a result, so a check can set the message and leave in one statement.
std::optional<WavSamples> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

struct Chunk {
  std::size_t at = 0;      // where its data begins
  std::uint32_t size = 0;  // its length, never past the end of the file
  bool found = false;
};

// G.711 expansions, to 16-bit values.
int FromMuLaw(std::uint8_t b) {
  // Mu-law bytes are stored inverted. 0x80 becomes 0x7f: step 15, segment 7, so t = (120 + 132) <<
  // 7 = 32256, and taking the bias 0x84 off again gives 32124.
  const int u = static_cast<std::uint8_t>(~b);
  const int t = (((u & 0x0f) << 3) + 0x84) << ((u & 0x70) >> 4);
  return (u & 0x80) ? 0x84 - t : t - 0x84;
}

int FromALaw(std::uint8_t b) {
  // Every other bit is stored flipped. 0xaa becomes 0xff: t = (240 + 264) << 6 = 32256. Here a set
  // top bit means positive, the reverse of the inverted mu-law byte.
  const int a = b ^ 0x55;
  int t = (a & 0x0f) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0)
    t += 8;
  else
    t = (t + 0x108) << (seg - 1);
  return (a & 0x80) ? t : -t;
}

// 24- and 32-bit samples keep their top 24 bits, scaled so that the largest is 1 (the
// scaling every recorded sound has been read with so far).
constexpr float kBy8388607 = 0.00000011920930376163766f;
// Reads bits / 8 bytes at p. Encoding and width must have been checked by the caller, since the
// defaults take whatever is left as PCM and as 32 bits.
float Sample(const std::uint8_t* p, std::uint16_t encoding, int bits) {
  switch (encoding) {
    case kFloat: {
      float f;
      // Copied because p may not be aligned for a float. The value is neither scaled nor clamped,
      // so it can lie outside -1..1.
      std::memcpy(&f, p, sizeof f);
      return f;
    }
    case kALaw:
      return static_cast<float>(FromALaw(*p)) * (1.0f / 32768);
    case kMuLaw:
      return static_cast<float>(FromMuLaw(*p)) * (1.0f / 32768);
    default:
      break;
  }
  switch (bits) {
    case 8:
      // 8-bit PCM is unsigned with its zero at 0x80, unlike the wider widths.
      return static_cast<float>(*p) * (1.0f / 128) - 1.0f;
    case 16:
      return static_cast<float>(static_cast<std::int16_t>(U16(p))) * (1.0f / 32768);
    case 24: {
      // The three bytes go to the top of the word so that their sign bit becomes the word's; the
      // shift back by 8 then extends it. 00 00 80 gives -8388608.
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                               static_cast<std::uint32_t>(p[2]) << 24);
      return static_cast<float>(v >> 8) * kBy8388607;
    }
    default:
      return static_cast<float>(static_cast<std::int32_t>(U32(p)) >> 8) * kBy8388607;
  }
}

}  // namespace

std::optional<WavSamples> DecodeWav(const std::uint8_t* data, std::size_t size, std::string* error, bool* cutShort) {
  // Cleared first, so that a refusal before the fmt chunk is found leaves it false.
  if (cutShort) *cutShort = false;
  if (size == 0 || size > (1u << 30)) return Fail(error, "empty or oversized WAV");
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF/WAVE file");

  // The chunks are searched up to the end the RIFF header gives (to the end of the file
  // when it gives none, or more than the file holds).
  std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(U32(data + 4));
  bool cut = riffEnd > size;
  // A header size of zero sets no limit here; the walk then stops where no further chunk header
  // fits.
  if (U32(data + 4) == 0 || riffEnd > size) riffEnd = U32(data + 4) == 0 ? UINT64_MAX : size;
  Chunk fmt, dat;
  std::uint64_t next = 12;
  for (int count = 0; next < riffEnd; ++count) {
    if (count >= kChunkLimit) return Fail(error, "more than 10000 chunks in the WAV file");
    if (next + 8 > size) break;
    const std::uint8_t* head = data + next;
    const std::uint64_t left = size - next - 8;
    // Clipping to what is left keeps every recorded chunk inside the buffer.
    const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::uint64_t>(U32(head + 4), left));
    if (U32(head + 4) > left) cut = true;
    const Chunk c{static_cast<std::size_t>(next + 8), length, true};
    // Only the first chunk of each kind counts; later ones are stepped over.
    if (std::memcmp(head, "fmt ", 4) == 0 && !fmt.found) {
      if (dat.found) return Fail(error, "fmt chunk after data chunk in the WAV file");
      fmt = c;
    } else if (std::memcmp(head, "data", 4) == 0 && !dat.found) {
      dat = c;
    }
    if (fmt.found && dat.found) break;
    next += 8 + static_cast<std::uint64_t>(length) + (length & 1);  // chunks are padded to an even length
  }
  if (!fmt.found) return Fail(error, "no fmt chunk in the WAV file");
  // Set before the data check, so a caller learns of the cut even when the data chunk is missing.
  if (cutShort) *cutShort = cut;
  if (!dat.found) return Fail(error, "no data chunk in the WAV file");
  if (fmt.size < 14) return Fail(error, "the WAV file's fmt chunk is too short");

  const std::uint8_t* f = data + fmt.at;
  const std::uint16_t tag = U16(f);
  std::uint16_t encoding = tag;
  const std::uint16_t channels = U16(f + 2);
  const std::uint32_t rate = U32(f + 4);
  const std::uint16_t blockAlign = U16(f + 12);
  int bits = 0;
  // The 14 bytes required above end with the block alignment. Without the next two, bits stays 0
  // for a tag other than PCM, and the checks below refuse it.
  if (fmt.size >= 16)
    bits = U16(f + 14);
  else if (tag == kPcm)
    return Fail(error, "the WAV file's fmt chunk has no bits per sample");
  if (tag == kExtensible) {
    static const std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (fmt.size < 40 || U16(f + 16) < 22) return Fail(error, "the WAV file's extensible header is too short");
    const std::uint8_t* guid = f + 24;
    // The first two GUID bytes are a plain format tag only if the other 14 match this tail;
    // otherwise 0 leads to the refusal below.
    encoding = std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) == 0 ? U16(guid) : 0;
    if (encoding != kPcm && encoding != kFloat && encoding != kALaw && encoding != kMuLaw)
      return Fail(error, "the WAV file's encoding is not one this reader knows");
  }

  if (channels == 0 || channels > 8) return Fail(error, "the WAV file has " + std::to_string(channels) + " channels");
  if (rate == 0 || rate >= kMaxRate) return Fail(error, "the WAV file's rate " + std::to_string(rate) + " is not usable");
  if (blockAlign == 0) return Fail(error, "the WAV file's block alignment is zero");
  switch (encoding) {
    case kPcm:
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(error, std::to_string(bits) + "-bit PCM WAV files are not supported");
      break;
    case kFloat:
      if (bits != 32) return Fail(error, std::to_string(bits) + "-bit float WAV files are not supported");
      break;
    case kALaw:
    case kMuLaw:
      if (bits != 8) return Fail(error, std::to_string(bits) + "-bit A-law or mu-law WAV files are not supported");
      break;
    default:
      return Fail(error, "the WAV file's encoding " + std::to_string(encoding) + " is not supported");
  }
  // A block holds whole sample frames or divides one; companded samples come one frame a block.
  const int frameBytes = channels * bits / 8;
  const bool companded = encoding == kALaw || encoding == kMuLaw;
  // 16-bit stereo has 4-byte frames, so alignments of 4, 2 and 1 pass and 3 does not.
  if (companded ? blockAlign != channels : frameBytes % blockAlign != 0)
    return Fail(error, "the WAV file's block alignment does not fit its samples");

  const int bytes = bits / 8;
  // Rounds down to whole blocks, then to whole frames: 6 bytes of 16-bit stereo give one frame.
  const std::size_t frames = (dat.size / blockAlign * blockAlign) / static_cast<std::size_t>(frameBytes);
  if (frames == 0) return Fail(error, "the WAV file holds no samples");
  WavSamples out;
  out.channels = channels;
  out.frequency = static_cast<int>(rate);
  out.samples.resize(frames * channels);
  const std::uint8_t* p = data + dat.at;
  for (std::size_t i = 0; i < out.samples.size(); ++i, p += bytes) out.samples[i] = Sample(p, encoding, bits);
  return out;
}

}  // namespace pio
