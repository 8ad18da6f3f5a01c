/*
 * Builds small WAV files as byte vectors and checks what the decoder makes of them: the scaling of
 * each encoding, the extensible header, sizes that claim too much, and refusals. The helpers write
 * a fixed 44-byte header, and several tests patch bytes in it by offset, so a change to that
 * layout moves their targets: channels at 22, the data chunk at 36, its size at 40, samples from
 * 44. Samples are compared exactly, which works because the expected values come from the same
 * float factors or are exact fractions.
 */
#include "platform/io/Wav.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}

// Tests fill this by position, so the order of the fields matters: {1, 1, 16, 0, 0} sets the
// alignment to 0 (derived) and the rate to 0.
struct Format {
  unsigned tag = 1, channels = 1, bits = 16, align = 0;  // align 0: whole frames
  std::uint32_t rate = 44100;
};

// "fmt " with `f`, then "data" with `samples`; the RIFF size is the file's.
Bytes Wav(const Format& f, const Bytes& samples) {
  Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put32(b, 16);
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  const unsigned align = f.align ? f.align : f.channels * f.bits / 8;
  Put32(b, f.rate * align);
  Put16(b, align);
  Put16(b, f.bits);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, static_cast<std::uint32_t>(samples.size()));
  b.insert(b.end(), samples.begin(), samples.end());
  // The size does not count the "RIFF" tag and the size field itself, hence the 8; it is patched
  // in once the length is known.
  const auto riff = static_cast<std::uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

std::optional<pio::WavSamples> Decode(const Bytes& b, std::string* error = nullptr) {
  return pio::DecodeWav(b.data(), b.size(), error);
}

TEST(WavReader, EachEncodingScalesToTheSameRange) {
  // 0x7fffff is 8388607. The 32-bit sample 0x7fffffff loses its low byte and lands on the same
  // value.
  const float kTop32 = 0.00000011920930376163766f * 8388607;  // the largest 24/32-bit value
  struct Case {
    const char* name;
    Format f;
    Bytes data;
    std::vector<float> want;
  } cases[] = {
      {"8-bit", {1, 1, 8}, {0x00, 0x80, 0xff}, {-1.0f, 0.0f, 127.0f / 128}},
      {"16-bit", {1, 1, 16}, {0x00, 0x80, 0x00, 0x40, 0xff, 0x7f}, {-1.0f, 0.5f, 32767.0f / 32768}},
      {"24-bit", {1, 1, 24}, {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f}, {-8388608 * 0.00000011920930376163766f, kTop32}},
      {"32-bit", {1, 1, 32}, {0xff, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x00, 0xc0}, {kTop32, -4194304 * 0.00000011920930376163766f}},
      {"float", {3, 1, 32}, {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xbf}, {1.0f, -0.5f}},
      // G.711: 0xff and 0xd5 are the silences, 0x80 and 0xaa the loudest positive values.
      {"mu-law", {7, 1, 8}, {0xff, 0x80, 0x00}, {0.0f, 32124.0f / 32768, -32124.0f / 32768}},
      {"A-law", {6, 1, 8}, {0xd5, 0xaa, 0x2a}, {8.0f / 32768, 32256.0f / 32768, -32256.0f / 32768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto w = Decode(Wav(c.f, c.data), &error);
    // Stops this test on a refusal, before the empty result is dereferenced below.
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->frequency, 44100);
    EXPECT_EQ(w->samples, c.want);
  }
}

TEST(WavReader, ReadsTheExtensibleHeaderAndSkipsOtherChunks) {
  // The LIST chunk declares 3 bytes and carries a fourth as padding. The fmt chunk at 24 is found
  // only if the walk steps 8 + 3 + 1 from 12.
  Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  b.insert(b.end(), {'f', 'm', 't', ' '});
  // 16 basic bytes, the 2-byte extension length and the 22 bytes it announces.
  Put32(b, 40);
  Put16(b, 0xfffe);
  Put16(b, 2);
  Put32(b, 22050);
  Put32(b, 22050 * 4);
  Put16(b, 4);
  Put16(b, 16);
  Put16(b, 22);
  Put16(b, 16);
  Put32(b, 3);
  // Tag 1 (PCM) in the first two bytes, then the tail the decoder compares.
  const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
  b.insert(b.end(), pcm, pcm + 16);
  b.insert(b.end(), {'d', 'a', 't', 'a', 4, 0, 0, 0, 0x00, 0x40, 0x00, 0xc0});
  std::string error;
  auto w = Decode(b, &error);  // a RIFF size of 0 is searched to the file's end
  ASSERT_TRUE(w) << error;
  EXPECT_EQ(w->channels, 2);
  EXPECT_EQ(w->frequency, 22050);
  EXPECT_EQ(w->samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(WavReader, OverlongSizesReachTheEndAndHalfFramesAreDropped) {
  Format stereo{1, 2, 16};
  Bytes b = Wav(stereo, {0x00, 0x40, 0x00, 0xc0, 0x00, 0x20});  // a frame and a half
  // With the next line this makes the size 0x7f0000ff, while only 6 bytes follow.
  b[40] = 0xff;  // the data chunk claims far more than the file holds
  b[43] = 0x7f;
  std::memset(b.data() + 4, 0xff, 4);  // and so does the RIFF header
  auto w = Decode(b);
  ASSERT_TRUE(w);
  // The 6 bytes hold one 4-byte frame; the lone left sample 0x2000 is gone.
  EXPECT_EQ(w->samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(WavReader, DamageIsRefusedWithAReason) {
  const Bytes good = Wav({}, {0x00, 0x40});
  auto with = [&](size_t at, std::uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  Bytes noData = good;
  // Cuts right before the data chunk's id, leaving the fmt chunk whole.
  noData.resize(36);
  // An empty data chunk still counts as found, so the fmt chunk copied in behind it comes too
  // late.
  Bytes dataFirst{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
  dataFirst.insert(dataFirst.end(), good.begin() + 12, good.end());
  // Each case should break one thing only. ADPCM names its alignment because the derived 1 * 4 / 8
  // is 0, which would be refused before the encoding is looked at.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"not RIFF", with(0, 'X')},
      {"not WAVE", with(8, 'X')},
      {"no fmt chunk", with(12, 'X')},
      {"no data chunk", noData},
      {"fmt after data", dataFirst},
      {"no channels", with(22, 0)},
      {"nine channels", Wav({1, 9, 16}, Bytes(18, 0))},
      {"rate zero", Wav({1, 1, 16, 0, 0}, {0, 0})},
      {"12-bit PCM", Wav({1, 1, 12, 2}, {0, 0})},
      {"64-bit float", Wav({3, 1, 64}, Bytes(8, 0))},
      {"ADPCM", Wav({2, 1, 4, 256}, Bytes(256, 0))},
      {"block alignment 3 for 16-bit stereo", Wav({1, 2, 16, 3}, Bytes(12, 0))},
      {"no sample frame", Wav({}, {0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, &error));
    // Only the presence of a reason is checked, not its wording, so a case refused on other
    // grounds would pass too.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
