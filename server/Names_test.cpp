#include "server/Names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server/Api.h"
#include "server/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kLength = "a name has 3 to 16 characters";
const char* const kInvisible = "invisible characters are not allowed";
const char* const kReserved = "this name is reserved";
const char* const kBlocked = "this name is not allowed";
const char* const kCharacters = "letters, digits, spaces, _ and - only";

std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every rule on names at once, each case the smallest name that shows it. `kept` is the
// stored form of an accepted name; `why` the reason of a refused one.
TEST(Names, AcceptedAsStoredOrRefusedWithTheReason) {
  const srv::NamePolicy policy({"crook", "bad  word"});
  struct Case {
    std::string raw;
    const char* kept;
    const char* why;
  } cases[] = {
      // Letters of any script with their marks; stored in NFC.
      {"नमस्ते", "नमस्ते", nullptr},
      {"Nguyễn Văn An", "Nguyễn Văn An", nullptr},
      {"Nguye\u0302\u0303n", "Nguyễn", nullptr},
      {"Zoe\u0301", "Zoé", nullptr},
      {"  Ana María 李 ", "Ana María 李", nullptr},
      // Spaces: trimmed, any space an input method types is one, and a run is one.
      {"a" + std::string(10, ' ') + "b", "a b", nullptr},
      {"山田\u3000\u3000太郎", "山田 太郎", nullptr},
      // Reserved words match whole words, not any run of letters.
      {"Badminton", "Badminton", nullptr},
      {"Systematic Sam", "Systematic Sam", nullptr},
      // The length counts characters as read: 16 pass and 17 do not, however many bytes
      // or code points each takes.
      {Times(16, "a"), nullptr, nullptr},
      {Times(17, "a"), nullptr, kLength},
      {Times(16, "ñ"), nullptr, nullptr},
      {Times(17, "ñ"), nullptr, kLength},
      {Times(16, "\U00020000"), nullptr, nullptr},
      {Times(17, "\U00020000"), nullptr, kLength},
      {Times(16, "e\u0316"), nullptr, nullptr},  // a mark that NFC cannot fold into its letter
      {Times(17, "e\u0316"), nullptr, kLength},
      {Times(16, "नि"), nullptr, nullptr},
      {Times(17, "नि"), nullptr, kLength},
      {"ab", nullptr, kLength},
      {"a" + std::string(10, ' '), nullptr, kLength},
      // Invisible and blank-looking characters.
      {Times(3, "\u3164"), nullptr, kInvisible},
      {Times(3, "\u1160"), nullptr, kInvisible},
      {"Ana\u200BBel", nullptr, kInvisible},
      {"Ana\u00ADBel", nullptr, kInvisible},
      {"Ana\uFE0F", nullptr, kInvisible},
      {"\u2800\u2800\u2800", nullptr, kCharacters},
      // Marks belong on letters, and only a few of them.
      {"\u0301abc", nullptr, "an accent or mark must follow a letter"},
      {"ab 1\u0301", nullptr, "an accent or mark must follow a letter"},
      {"a" + Times(5, "\u0316") + "bc", nullptr, "at most 4 marks on a letter"},
      // Reserved words in any look-alike spelling.
      {"admin", nullptr, kReserved},
      {"\u0410dmin", nullptr, kReserved},
      {"ＡＤＭＩＮ", nullptr, kReserved},
      {"𝐀𝐝𝐦𝐢𝐧", nullptr, kReserved},
      {"Admin 2", nullptr, kReserved},
      {"the_moderator", nullptr, kReserved},
      {"Ad min", nullptr, kReserved},
      {"supp0rt", nullptr, kReserved},
      {"PULS0RA", nullptr, kReserved},
      {"System", nullptr, kReserved},
      // The operator's words, matched the same way.
      {"Crook", nullptr, kBlocked},
      {"cr00k 7", nullptr, kBlocked},
      {"ℭrook", nullptr, kBlocked},
      {"bad word", nullptr, kBlocked},
      {"Crooked", "Crooked", nullptr},
      // What is no part of a name at all.
      {"drop;table", nullptr, kCharacters},
      {"tab\there", nullptr, kCharacters},
      {"😀😀😀", nullptr, kCharacters},
      {"\xff\xfe" "abc", nullptr, "a name must be UTF-8 text"},
      {"ab\xed\xa0\x80", nullptr, "a name must be UTF-8 text"},
      {std::string(300, 'a'), nullptr, kLength},
  };
  for (const auto& c : cases) {
    std::string why;
    auto kept = policy.Clean(c.raw, &why);
    if (c.why) {
      EXPECT_FALSE(kept) << c.raw << " was kept as " << kept.value_or("");
      EXPECT_EQ(why, c.why) << c.raw;
    } else {
      ASSERT_TRUE(kept) << c.raw << ": " << why;
      EXPECT_EQ(*kept, c.kept ? std::string(c.kept) : c.raw);
    }
  }
  // Without the operator's list, its words are names like any other.
  EXPECT_EQ(srv::CleanName("Crook", nullptr), "Crook");
  EXPECT_FALSE(srv::CleanName("𝐀𝐝𝐦𝐢𝐧", nullptr));
}

// The operator's file as written by hand: comments, blank lines, Windows line ends; the
// server refuses names with its words and says so to the game.
TEST(Names, BlockedNamesFileReachesTheApi) {
  testsupport::TempDir dir;
  const auto path = (dir.path() / "blocked.txt").string();
  std::ofstream(path) << "# words we do not want\r\n\r\n  crook \r\nswindler\n";
  auto words = srv::NamePolicy::ReadWords(path);
  EXPECT_EQ(words, (std::vector<std::string>{"crook", "swindler"}));
  EXPECT_THROW(srv::NamePolicy::ReadWords((dir.path() / "missing.txt").string()), std::exception);

  srvtest::TestDatabase db("sqlite");
  auto storage = db.Open();
  srv::ApiConfig config;
  config.blockedNames = words;
  srv::Api api(*storage, srv::Signer(std::vector<std::uint8_t>(32, 7)), config);
  auto signUp = [&](const std::string& name) {
    srv::ApiRequest r{"POST", "/v1/players", {}, "", "", "10.0.0.1"};
    r.body = nlohmann::json{{"secret", std::string(64, 'a')}, {"name", name}}.dump();
    return api.Handle(r);
  };
  auto refused = signUp("SWINDLER");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["message"], kBlocked);
  auto kept = signUp("Zoe\u0301  Swift");
  EXPECT_EQ(kept.status, 201);
  EXPECT_EQ(kept.body["name"], "Zoé Swift");
}

}  // namespace
