#include "platform/io/Files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

void WriteFile(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(Files, WriteAtomicReplacesTheFileAndLeavesNothingElse) {
  testsupport::TempDir dir;
  fs::path target = dir.path() / "playerInfo.dat";
  std::string error;
  ASSERT_TRUE(pio::WriteAtomic(target, Text("first, longer content"), &error)) << error;
  ASSERT_TRUE(pio::WriteAtomic(target, Text("second"), &error)) << error;
  EXPECT_EQ(pio::ReadAll(target, &error), Text("second"));
  ASSERT_TRUE(pio::WriteAtomic(target, {}, &error)) << error;
  EXPECT_EQ(pio::ReadAll(target, &error), Bytes{});
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"playerInfo.dat"});
}

// Lowers the largest file this process may write, so that a write fails part way as it
// would on a full disk; restored on the way out whatever happens.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of killing us
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(Files, FailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> setUp;  // prepares the folder, gives the target
    rlim_t sizeLimit;                                    // 0: none
    const char* expectedError;                           // the step that must have failed
  };
  const Case cases[] = {
      {"target is a folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "save");
         WriteFile(dir / "save" / "inside", "old");
         return dir / "save";
       },
       0, "cannot replace"},
      {"folder missing", [](const fs::path& dir) { return dir / "missing" / "playerInfo.dat"; }, 0,
       "cannot create"},
      {"write cut short",
       [](const fs::path& dir) {
         WriteFile(dir / "playerInfo.dat", "old");
         return dir / "playerInfo.dat";
       },
       100, "cannot write"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    fs::path target = c.setUp(dir.path());
    auto before = Entries(dir.path());
    std::string error;
    bool ok;
    {
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      ok = pio::WriteAtomic(target, Bytes(100000, 0xAB), &error);
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(error.find(c.expectedError), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(target.string()), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(Entries(dir.path()), before) << c.name;
    if (fs::is_directory(target)) {
      EXPECT_EQ(pio::ReadAll(target / "inside", nullptr), Text("old")) << c.name;
    } else if (fs::exists(target.parent_path())) {
      EXPECT_EQ(pio::ReadAll(target, nullptr), Text("old")) << c.name;
    }
  }
}

TEST(Files, ReadAllReportsWhatItCannotRead) {
  testsupport::TempDir dir;
  WriteFile(dir.path() / "empty", "");
  std::string error;
  EXPECT_EQ(pio::ReadAll(dir.path() / "empty", &error), Bytes{});

  for (const fs::path& p : {dir.path() / "missing", dir.path()}) {
    error.clear();
    EXPECT_FALSE(pio::ReadAll(p, &error)) << p;
    EXPECT_NE(error.find(p.string()), std::string::npos) << error;
  }
  EXPECT_FALSE(pio::ReadAll(dir.path() / "missing", nullptr));
}

TEST(Files, ReadAllSaysWhyAndRefusesOversizedFilesWithoutReadingThem) {
  testsupport::TempDir dir;
  const fs::path big = dir.path() / "big";
  WriteFile(big, "");
  fs::resize_file(big, 100u << 20);  // sparse: reading it whole would take a while
  WriteFile(dir.path() / "small", "1234");
  struct Case {
    fs::path path;
    std::uintmax_t limit;
    pio::ReadFailure why;
  } cases[] = {
      {dir.path() / "missing", 100, pio::ReadFailure::cannotOpen},
      {dir.path(), 100, pio::ReadFailure::notAFile},
      {big, 4096, pio::ReadFailure::tooLarge},
      {dir.path() / "small", 3, pio::ReadFailure::tooLarge},
  };
  for (const Case& c : cases) {
    pio::ReadFailure why{};
    std::string error;
    EXPECT_FALSE(pio::ReadAll(c.path, &error, &why, c.limit)) << c.path;
    EXPECT_EQ(why, c.why) << c.path << ": " << error;
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
  }
  EXPECT_EQ(pio::ReadAll(dir.path() / "small", nullptr, nullptr, 4), Text("1234"));
}

TEST(Files, PresentSeesFoldersAndDanglingLinks) {
  testsupport::TempDir dir;
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "link");
  EXPECT_TRUE(pio::Present(dir.path()));
  EXPECT_TRUE(pio::Present(dir.path() / "link"));
  EXPECT_FALSE(pio::Present(dir.path() / "missing"));
}

TEST(Files, KeepAsideNeverReplacesAFileAndKeepsOnlyTheNewest) {
  testsupport::TempDir dir;
  const fs::path save = dir.path() / "playerInfo.dat";
  std::vector<fs::path> kept;
  for (int i = 0; i < 4; ++i) {
    WriteFile(save, "damaged " + std::to_string(i));
    std::string error;
    auto p = pio::KeepAside(save, "damaged", 3, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(p->parent_path(), dir.path());
    EXPECT_EQ(p->filename().string().rfind("playerInfo.dat.damaged-", 0), 0u) << *p;
    kept.push_back(*p);
  }
  // Four in (almost always) the same second: every one got its own name; the oldest went.
  EXPECT_FALSE(fs::exists(kept[0]));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(pio::ReadAll(kept[i], nullptr), Text("damaged " + std::to_string(i)));

  WriteFile(save, "x");
  std::string error;
  EXPECT_FALSE(pio::KeepAside(dir.path() / "missing", "damaged", 3, &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(Files, RemoveStaleTemporariesTakesOnlyLeftoversOfDeadWriters) {
  testsupport::TempDir dir;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);  // this pid now belongs to no process
  const std::string dead = std::to_string(child), self = std::to_string(getpid());
  const std::vector<std::string> stale = {".playerInfo.dat.tmp-" + dead + "-7-0", ".sonido3.wav.tmp-" + dead + "-1-12"};
  const std::set<std::string> kept = {
      ".playerInfo.dat.tmp-" + self + "-7-0",  // a write of a live process
      ".playerInfo.dat.tmp-x",                  // not our form
      "playerInfo.dat.tmp-" + dead + "-7-0",   // not our form
      "playerInfo.dat",
      "sub",
  };
  for (const auto& n : stale) WriteFile(dir.path() / n, "half");
  for (const auto& n : kept) {
    if (n != "sub") WriteFile(dir.path() / n, "keep");
  }
  fs::create_directory(dir.path() / "sub");
  WriteFile(dir.path() / "sub" / stale[0], "elsewhere");
  // An old leftover goes even when its process id is in use again.
  const std::string old = ".settings.json.tmp-" + self + "-1-1";
  WriteFile(dir.path() / old, "old");
  fs::last_write_time(dir.path() / old, fs::file_time_type::clock::now() - std::chrono::hours(2));

  EXPECT_EQ(pio::RemoveStaleTemporaries(dir.path()), 3);
  EXPECT_EQ(Entries(dir.path()), kept);
  EXPECT_TRUE(fs::exists(dir.path() / "sub" / stale[0]));
}

TEST(Files, ExistsIsTrueOnlyForFiles) {
  testsupport::TempDir dir;
  WriteFile(dir.path() / "file", "x");
  EXPECT_TRUE(pio::Exists(dir.path() / "file"));
  EXPECT_FALSE(pio::Exists(dir.path()));
  EXPECT_FALSE(pio::Exists(dir.path() / "missing"));
}

TEST(Files, CreateFoldersMakesParentsAndRefusesAFileInTheWay) {
  testsupport::TempDir dir;
  EXPECT_TRUE(pio::CreateFolders(dir.path() / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  EXPECT_TRUE(pio::CreateFolders(dir.path() / "a"));
  WriteFile(dir.path() / "file", "x");
  EXPECT_FALSE(pio::CreateFolders(dir.path() / "file"));
  EXPECT_FALSE(pio::CreateFolders(dir.path() / "file" / "sub"));
}

}  // namespace
