#pragma once
#include <optional>
#include <string>

namespace srv {

// A display name as it will be stored: trimmed, 3 to 16 characters, each a letter of any
// script, a digit, a space, '_' or '-'. Otherwise none, with the reason in *why.
std::optional<std::string> CleanName(const std::string& raw, std::string* why);

// "Player-" and four random characters.
std::string DefaultName();

}  // namespace srv
