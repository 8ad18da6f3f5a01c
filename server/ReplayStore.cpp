/*
 * Turns replay bytes into database text and back; the leading mark tells UnpackReplay whether the
 * decoded text must also be inflated.
 */
#include "server/ReplayStore.h"

#include <zlib.h>

#include <vector>

#include "server/Crypto.h"

namespace srv {

namespace {
constexpr std::string_view kDeflated = "z:";
}

std::string PackReplay(std::string_view bytes) {
  // Worst-case room for the output; compress2 then overwrites size with the length really written,
  // which is what gets encoded.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<Bytef> out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return Base64Url(bytes);  // kept as it came
  return std::string(kDeflated) + Base64Url(std::string_view(reinterpret_cast<const char*>(out.data()), size));
}

std::optional<std::string> UnpackReplay(std::string_view kept, std::size_t limit) {
  if (kept.substr(0, kDeflated.size()) != kDeflated) return FromBase64(kept);
  auto packed = FromBase64Url(kept.substr(kDeflated.size()));
  if (!packed) return std::nullopt;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(packed->data());
  z.avail_in = static_cast<uInt>(packed->size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    // Checked after every chunk, so the output passes the limit by at most 16384 bytes before the
    // loop ends.
    if (out.size() > limit) rc = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  // Only a finished stream counts: truncated input stops the loop with Z_BUF_ERROR and gives none.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace srv
