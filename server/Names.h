#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace srv {

// A name is 3 to 16 characters as a reader counts them: grapheme clusters of the name in
// NFC (a letter with its accents or an Indic syllable's marks is one).
inline constexpr int kMinNameLength = 3;
inline constexpr int kMaxNameLength = 16;

// How display names are judged. A name is kept NFC-normalised, trimmed, with runs of spaces
// folded to one; it holds letters of any script with their combining marks, digits,
// spaces, '_' and '-'. Invisible characters (the default-ignorable code points, Hangul
// fillers among them) are refused, and so is any word that looks like a reserved word or
// one of the operator's blocked words once both are reduced to their confusable skeleton
// (so a Cyrillic "А", fullwidth or mathematical letters, or "0" for "o" change nothing).
class NamePolicy {
 public:
  // `blocked`: the operator's words, matched as the reserved ones are.
  explicit NamePolicy(const std::vector<std::string>& blocked = {});

  // The name as it will be stored, or none with the reason in *why (a short English
  // phrase the game shows as it stands, after its own "Refused: ").
  std::optional<std::string> Clean(const std::string& raw, std::string* why) const;

  // The words of a blocked-names file: one a line; blank lines and lines starting with '#'
  // are skipped. Throws with a readable message when it cannot be read.
  static std::vector<std::string> ReadWords(const std::string& path);

 private:
  std::set<std::string> reserved_;
  std::set<std::string> blocked_;
};

// The reserved words only, as a server without a blocked-names file judges.
std::optional<std::string> CleanName(const std::string& raw, std::string* why);

// "Player-" and four random characters.
std::string DefaultName();

}  // namespace srv
