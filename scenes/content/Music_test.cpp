#include "scenes/content/Music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace content {
namespace {

float Peak(const std::vector<float>& s) {
  float p = 0.f;
  for (float v : s) p = std::max(p, std::fabs(v));
  return p;
}

double Rms(const std::vector<float>& s) {
  double sum = 0.0;
  for (float v : s) sum += double(v) * v;
  return std::sqrt(sum / std::max<size_t>(s.size(), 1));
}

// The typical size of one sample-to-sample step: a click is a step far above it.
double RmsStep(const std::vector<float>& s) {
  double sum = 0.0;
  for (size_t i = 1; i < s.size(); ++i) sum += double(s[i] - s[i - 1]) * (s[i] - s[i - 1]);
  return std::sqrt(sum / std::max<size_t>(s.size() - 1, 1));
}

class MusicLayersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { layers_ = new std::vector<Clip>(MusicLayers()); }
  static void TearDownTestSuite() { delete layers_; }
  static const std::vector<Clip>& layers() { return *layers_; }

 private:
  static std::vector<Clip>* layers_;
};
std::vector<Clip>* MusicLayersTest::layers_ = nullptr;

TEST_F(MusicLayersTest, OneMonoLayerPerColourAllOfOneLength) {
  ASSERT_EQ(layers().size(), static_cast<size_t>(kLayerCount));
  const size_t length = layers()[0].samples.size();
  EXPECT_GT(length, static_cast<size_t>(4 * kSampleRate)) << "a loop long enough not to nag";
  for (const Clip& c : layers()) {
    EXPECT_EQ(c.channels, 1);
    EXPECT_EQ(c.frequency, kSampleRate);
    EXPECT_EQ(c.samples.size(), length);
  }
}

TEST_F(MusicLayersTest, EachLayerIsAudibleAloneAndLoopsWithoutAClick) {
  for (int k = 0; k < kLayerCount; ++k) {
    SCOPED_TRACE("layer " + std::to_string(k));
    const std::vector<float>& s = layers()[k].samples;
    EXPECT_GT(Rms(s), 0.01);
    EXPECT_LT(Peak(s), 0.5f);
    // across the loop point the wave goes on like anywhere else in the clip
    const double seam = std::fabs(s.back() - s.front());
    EXPECT_LE(seam, 4.0 * RmsStep(s) + 1e-3) << "seam " << seam << " typical step " << RmsStep(s);
  }
}

TEST_F(MusicLayersTest, AllLayersTogetherStayBelowClipping) {
  std::vector<float> sum(layers()[0].samples.size(), 0.f);
  for (const Clip& c : layers())
    for (size_t i = 0; i < sum.size() && i < c.samples.size(); ++i) sum[i] += c.samples[i];
  EXPECT_LT(Peak(sum), 1.f);
  EXPECT_GT(Peak(sum), 0.3f) << "not needlessly quiet either";
}

TEST_F(MusicLayersTest, LayersAreDifferentParts) {
  for (int a = 0; a < kLayerCount; ++a)
    for (int b = a + 1; b < kLayerCount; ++b) {
      const auto& x = layers()[a].samples;
      const auto& y = layers()[b].samples;
      double xy = 0.0;
      for (size_t i = 0; i < x.size(); ++i) xy += double(x[i]) * y[i];
      const double corr = xy / (x.size() * Rms(x) * Rms(y));
      EXPECT_LT(std::fabs(corr), 0.5) << "layers " << a << " and " << b;
    }
}

TEST(MusicEffects, AreShortSoftAndStartAndEndInSilence) {
  const std::pair<const char*, std::function<Clip()>> effects[] = {
      {"hit", HitSound},         {"error", ErrorSound}, {"end", EndSound},
      {"booster", BoosterSound}, {"click", ClickSound}, {"reward", RewardSound},
  };
  for (const auto& [name, make] : effects) {
    SCOPED_TRACE(name);
    const Clip c = make();
    EXPECT_EQ(c.channels, 1);
    EXPECT_EQ(c.frequency, kSampleRate);
    ASSERT_FALSE(c.samples.empty());
    EXPECT_LE(c.samples.size(), static_cast<size_t>(1.5 * kSampleRate));
    EXPECT_GT(Rms(c.samples), 0.02);
    EXPECT_LT(Peak(c.samples), 0.8f);
    EXPECT_LT(std::fabs(c.samples.front()), 0.02f);
    EXPECT_LT(std::fabs(c.samples.back()), 1e-3f);
  }
}

// The game announces each sound's length before making it: what is made must match, or
// a layer would drift out of step when the samples arrive.
TEST_F(MusicLayersTest, EverySoundIsMadeAtTheLengthItsGroupAnnounces) {
  std::vector<std::string> seen;
  for (const SoundGroup& group : SoundGroups()) {
    SCOPED_TRACE(group.names.front());
    std::vector<Clip> made;
    if (group.names.front() == "music/layer0") {  // the slow group: made once for the suite
      made = layers();
      made.push_back(MenuLoop(layers()));
    } else {
      made = group.make();
    }
    ASSERT_EQ(made.size(), group.names.size());
    for (const Clip& c : made) {
      EXPECT_EQ(c.channels, 1);
      EXPECT_EQ(c.samples.size(), static_cast<size_t>(group.frames));
    }
    seen.insert(seen.end(), group.names.begin(), group.names.end());
  }
  for (const char* name : {"music/layer0", "music/layer6", "music/menu", "fx/hit", "fx/error", "fx/end", "fx/booster", "fx/click",
                           "fx/reward"})
    EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 1) << name;
}

}  // namespace
}  // namespace content
