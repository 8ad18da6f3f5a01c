#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder under the system's temp folder, removed with everything in it when the
// object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The folder of the project's sources (set by CTest), for fixtures kept in the tree.
std::filesystem::path SourceDir();

}  // namespace testsupport
