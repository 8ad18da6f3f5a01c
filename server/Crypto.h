#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srv {

// Random bytes from the operating system's generator; throws when it cannot deliver.
std::vector<std::uint8_t> RandomBytes(std::size_t n);
// Lower-case hexadecimal of bytes.
std::string Hex(const std::vector<std::uint8_t>& bytes);
std::string Hex(std::string_view bytes);
// Bytes of a hexadecimal text (either case); none for odd lengths or other characters.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);
// SHA-256 of bytes, as lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes);
// HMAC-SHA256 of a message under a key, as raw bytes (32).
std::string HmacSha256(const std::vector<std::uint8_t>& key, std::string_view message);
// URL-safe base64 without padding, and back (none for characters outside the alphabet).
std::string Base64Url(std::string_view bytes);
std::optional<std::string> FromBase64Url(std::string_view text);
// Standard base64 (`+` `/`, padded or not; the URL-safe letters are taken too), or none.
std::optional<std::string> FromBase64(std::string_view text);
// Compares without leaking where two texts first differ.
bool EqualConstantTime(std::string_view a, std::string_view b);

}  // namespace srv
