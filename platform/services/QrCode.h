#pragma once
#include <string>
#include <vector>

namespace ps {

// A QR code's modules: `width` by `width`, row by row from the top, true for a dark one.
struct QrCode {
  int width = 0;
  std::vector<bool> dark;
  bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x]; }
};

// The QR code of `text` (medium error correction, the smallest version that holds it), or
// an empty one when this build has no encoder or the text cannot be encoded.
QrCode EncodeQr(const std::string& text);

}  // namespace ps
