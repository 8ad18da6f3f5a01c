// Carrying the progress: which way the cloud save goes, and what a typed code is.

#include "platform/services/Carry.h"

#include <gtest/gtest.h>

namespace {

// Walks through the combinations of a local change and a cloud change, plus the special versions 0
// and -1. A cloud at 0 after a sync at 5 means push even though nothing changed here, since taking
// would leave no save.
TEST(CloudSync, TheSideThatChangedWinsAndBothChangedAsksThePlayer) {
  using ps::SyncStep;
  struct Case {
    const char* what;
    std::int64_t synced;
    bool localChanged;
    std::int64_t cloud;
    SyncStep step;
  } cases[] = {
      {"neither changed", 4, false, 4, SyncStep::nothing},
      {"only this device changed", 4, true, 4, SyncStep::push},
      {"only the cloud changed", 4, false, 6, SyncStep::take},
      {"both changed", 4, true, 6, SyncStep::choose},
      {"a first device: nothing stored yet", 0, true, 0, SyncStep::push},
      {"a fresh device finds a cloud save", 0, false, 3, SyncStep::take},
      {"a fresh device that played finds one", 0, true, 3, SyncStep::choose},
      {"the cloud lost its copy", 5, false, 0, SyncStep::push},
      {"an unknown sync state with a cloud copy", -1, true, 2, SyncStep::choose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ps::DecideSync(c.synced, c.localChanged, c.cloud), c.step);
  }
  // The arguments are the local time, then the cloud time, so the cloud comes first only when its
  // time is the larger.
  EXPECT_TRUE((ps::SaveConflict{100, 200}.CloudFirst()));
  EXPECT_FALSE((ps::SaveConflict{300, 200}.CloudFirst()));
}

TEST(TransferCode, TypedCodesIgnoreTheDashSpacesAndCase) {
  struct Case {
    const char* typed;
    const char* kept;  // null: refused
  } cases[] = {
      {"ABCD-EFGH", "ABCDEFGH"}, {"abcd efgh", "ABCDEFGH"}, {" 2345-6789 ", "23456789"},
      {"ABCDEFG", nullptr},      {"ABCD-EFGHJ", nullptr},   {"ABCD-EFG0", nullptr},
      {"ABCD-EFGI", nullptr},    {"ABCD-EFGL", nullptr},    {"ABCD-EFGO", nullptr},
      {"ABCD_EFGH", nullptr},    {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto kept = ps::NormaliseTransferCode(c.typed);
    if (!c.kept) {
      // Refused codes have no value to compare, so the loop moves on before the dereference below.
      EXPECT_FALSE(kept);
      continue;
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, c.kept);
  }
  EXPECT_EQ(ps::ShowTransferCode("ABCDEFGH"), "ABCD-EFGH");
}

TEST(CloudSync, Base64RoundTripsEveryLengthAndRefusesWhatIsNone) {
  std::vector<std::uint8_t> bytes;
  // The vector grows by one byte each round, so lengths 0 to 7 cover the empty input and all three
  // padding cases.
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    const std::string text = ps::Base64(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(ps::FromBase64(text), bytes);
    // The cast wraps above 255, giving 240, 21, 58 and so on, so bytes with the top bit set are
    // included.
    bytes.push_back(static_cast<std::uint8_t>(0xf0 + n * 37));
  }
  EXPECT_EQ(ps::Base64({'M', 'a', 'n'}), "TWFu");
  // In order: a length that is no multiple of four, a letter after padding, padding in the second
  // place, a character outside the alphabet, and padding at the start.
  for (const char* bad : {"TWF", "TW=u", "T===", "TWFu!A==", "=AAA"}) EXPECT_FALSE(ps::FromBase64(bad)) << bad;
}

}  // namespace
