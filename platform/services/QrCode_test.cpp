// The transfer code's QR picture: its modules as a reader finds them.

#include "platform/services/QrCode.h"

#include <gtest/gtest.h>

namespace {

// A finder pattern at (x0, y0): a dark 7x7 ring, a light ring inside, a dark 3x3 centre.
bool FinderAt(const ps::QrCode& qr, int x0, int y0) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
      const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      if (qr.Dark(x0 + x, y0 + y) != (ring || centre)) return false;
    }
  return true;
}

TEST(QrCode, ACodeHasItsThreeFindersAndTheSameTextTheSamePicture) {
  const ps::QrCode qr = ps::EncodeQr("ABCD-EFGH");
  ASSERT_EQ(qr.width, 21) << "a version 1 symbol holds a transfer code";
  ASSERT_EQ(qr.dark.size(), 21u * 21u);
  EXPECT_TRUE(FinderAt(qr, 0, 0));
  EXPECT_TRUE(FinderAt(qr, 14, 0));
  EXPECT_TRUE(FinderAt(qr, 0, 14));
  EXPECT_FALSE(FinderAt(qr, 14, 14));
  // The timing row between the top finders alternates, dark first.
  for (int x = 8; x <= 12; ++x) EXPECT_EQ(qr.Dark(x, 6), x % 2 == 0) << x;
  EXPECT_EQ(ps::EncodeQr("ABCD-EFGH").dark, qr.dark);
  EXPECT_NE(ps::EncodeQr("ABCD-EFGJ").dark, qr.dark);
  EXPECT_GT(ps::EncodeQr(std::string(200, 'x')).width, 21);
}

}  // namespace
