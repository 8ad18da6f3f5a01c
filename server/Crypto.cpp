/*
 * Produces random bytes, SHA-256 and HMAC digests through OpenSSL, and converts bytes to and from
 * hexadecimal and base64 text. The functions share no mutable state and need no order of calls.
 * Decoders report bad input as an empty optional, while a failed generator or HMAC call throws.
 */
#include "server/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace srv {

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  // For n = 0 the generator is not called and an empty vector comes back.
  if (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes");
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taking each byte as unsigned keeps c >> 4 within 0..15; a negative char would index before the
  // digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "2f" gives 2 * 16 + 15 = 47.
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string HmacSha256(const std::vector<std::uint8_t>& key, std::string_view message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len))
    throw std::runtime_error("HMAC failed");
  // The length is passed explicitly because a digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(out), len);
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Base64Url(std::string_view bytes) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kB64[(acc >> bits) & 63]);
    }
  }
  // One or two input bytes past a multiple of three leave 2 or 4 bits, filled up with zeros on the
  // right: "M" (77) gives 77 >> 2 = 19, 'T', then (77 << 4) & 63 = 16, 'Q'.
  if (bits > 0) out.push_back(kB64[(acc << (6 - bits)) & 63]);
  return out;
}

std::optional<std::string> FromBase64Url(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* p = c ? std::char_traits<char>::find(kB64, 64, c) : nullptr;
    if (!p) return std::nullopt;
    // Fewer than 8 bits are pending before each letter, so the mask drops only bits already
    // written out.
    acc = ((acc << 6) | static_cast<std::uint32_t>(p - kB64)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Left-over bits are dropped unchecked, so "TQ" and "TR" both decode to "M".
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // Padding must complete a group of four: "TQ==" passes, "TQ=" does not.
  if (pad > 0 && text.size() % 4 != 0) return std::nullopt;
  std::string url(text.substr(0, text.size() - pad));
  if (url.size() % 4 == 1) return std::nullopt;  // no whole byte in the last letter
  for (char& c : url) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return FromBase64Url(url);
}

bool EqualConstantTime(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same count from both sides, so unequal lengths must return first; that
  // a length differs is not hidden.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace srv
