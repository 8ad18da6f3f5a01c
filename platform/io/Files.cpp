#include "platform/io/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <regex>
#include <system_error>

namespace pio {
namespace {

void SetError(std::string* error, const std::string& what, const std::filesystem::path& path,
              int err) {
  if (error) *error = what + " " + path.string() + ": " + std::strerror(err);
}

// Closes a descriptor on every path out of a function unless it was closed by hand, so
// that an early return cannot leak it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the result: on some file systems a delayed write error shows
  // up only here.
  int Close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

bool WriteFully(int fd, std::span<const std::uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress and no reason given: give up rather than spin
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A name in the target's folder that no other writer uses: the target's own name keeps
// leftovers recognisable, the process id and a counter keep two writers apart.
// RemoveStaleTemporaries knows this form.
std::filesystem::path TempNameFor(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  std::string name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                     "-" + std::to_string(salt) + "-" + std::to_string(counter++);
  return path.parent_path() / name;
}

// A write takes milliseconds; a temporary file this old belongs to no running write even
// when its process id has been given to another process since.
constexpr std::time_t kStaleSeconds = 10 * 60;

bool WriterGone(long pid) {
#ifdef __EMSCRIPTEN__
  (void)pid;
  return true;  // one page, one process: nothing of an earlier run is still writing
#else
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Makes the rename itself durable. Best effort: some file systems cannot sync a folder,
// and the data is already safe in the renamed file.
void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool Present(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path,
                                                 std::string* error, ReadFailure* why,
                                                 std::uintmax_t maxBytes) {
  auto failed = [&](ReadFailure kind) {
    if (why) *why = kind;
    return std::nullopt;
  };
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    SetError(error, "cannot open", path, errno);
    return failed(errno == EISDIR ? ReadFailure::notAFile : ReadFailure::cannotOpen);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    SetError(error, "cannot inspect", path, errno);
    return failed(ReadFailure::cannotOpen);
  }
  if (S_ISDIR(st.st_mode)) {
    SetError(error, "cannot read", path, EISDIR);
    return failed(ReadFailure::notAFile);
  }
  if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    if (error) {
      *error = path.string() + " holds " + std::to_string(st.st_size) + " bytes, more than " +
               std::to_string(maxBytes);
    }
    return failed(ReadFailure::tooLarge);
  }
  std::vector<std::uint8_t> bytes;
  // The size is only a hint (the file may change under us); reading goes on to the end.
  if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, "cannot read", path, errno);
      return failed(ReadFailure::cannotRead);
    }
    if (n == 0) break;
    // A file that grows while we read (or a device without a size) is bounded too.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
      if (error) *error = path.string() + " holds more than " + std::to_string(maxBytes) + " bytes";
      return failed(ReadFailure::tooLarge);
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& path,
                                               const std::string& tag, int keepAtMost,
                                               std::string* error) {
  const std::string prefix = path.filename().string() + "." + tag + "-";
  const std::filesystem::path base = path.parent_path() / (prefix + Stamp());
  std::filesystem::path kept;
  bool moved = false;
  for (int n = 1; n < 100 && !moved; ++n) {
    kept = n == 1 ? base : std::filesystem::path(base.string() + "-" + std::to_string(n));
    // A hard link never replaces an existing name; the original name goes only once the
    // bytes have their new one.
    if (::link(path.c_str(), kept.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) {
        int err = errno;
        ::unlink(kept.c_str());
        SetError(error, "cannot move aside", path, err);
        return std::nullopt;
      }
      moved = true;
    } else if (errno == EEXIST) {
      continue;
    } else if (errno == EPERM || errno == ENOTSUP || errno == EXDEV) {
      // A file system without hard links: rename, after making sure the name is free.
      if (Present(kept)) continue;
      if (::rename(path.c_str(), kept.c_str()) != 0) {
        SetError(error, "cannot move aside", path, errno);
        return std::nullopt;
      }
      moved = true;
    } else {
      SetError(error, "cannot move aside", path, errno);
      return std::nullopt;
    }
  }
  if (!moved) {
    SetError(error, "cannot move aside", path, EEXIST);
    return std::nullopt;
  }
  SyncFolder(path.parent_path());

  // The names sort by their time, oldest first; the "-N" of one second sorts after its
  // plain name.
  std::vector<std::string> older;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && e.is_regular_file(ec)) older.push_back(name);
  }
  std::sort(older.begin(), older.end(), [&](const std::string& a, const std::string& b) {
    auto key = [&](const std::string& s) {
      const std::string rest = s.substr(prefix.size());
      const size_t dash = rest.find('-', 9);  // after "YYYYMMDD-"
      const std::string when = rest.substr(0, dash);
      const int seq = dash == std::string::npos ? 1 : std::atoi(rest.c_str() + dash + 1);
      return std::make_pair(when, seq);
    };
    return key(a) < key(b);
  });
  const size_t keep = static_cast<size_t>(std::max(keepAtMost, 1));
  for (size_t i = 0; i + keep < older.size(); ++i) {
    std::filesystem::remove(path.parent_path() / older[i], ec);
  }
  return kept;
}

int RemoveStaleTemporaries(const std::filesystem::path& folder) {
  static const std::regex ours(R"(\.(.+)\.tmp-([0-9]+)-[0-9]+-[0-9]+)");
  int removed = 0;
  std::error_code ec;
  const std::time_t now = std::time(nullptr);
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    std::smatch m;
    if (!std::regex_match(name, m, ours)) continue;
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const long pid = std::strtol(m[2].str().c_str(), nullptr, 10);
    if (!WriterGone(pid) && now - st.st_mtime < kStaleSeconds) continue;
    if (::unlink(e.path().c_str()) == 0) ++removed;
  }
  return removed;
}

bool WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 std::string* error, unsigned mode) {
  std::filesystem::path temp;
  int fdValue = -1;
  // O_EXCL makes sure we never write into someone else's file; a clash only costs a retry.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = TempNameFor(path);
    fdValue = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fdValue >= 0 || errno != EEXIST) break;
  }
  if (fdValue < 0) {
    SetError(error, "cannot create a temporary file for", path, errno);
    return false;
  }
  Descriptor fd(fdValue);
  auto fail = [&](const char* what) {
    int err = errno;
    if (fd.valid()) fd.Close();
    ::unlink(temp.c_str());
    SetError(error, what, path, err);
    return false;
  };
  if (!WriteFully(fd.get(), bytes)) return fail("cannot write");
  if (::fsync(fd.get()) != 0) return fail("cannot flush");
  if (fd.Close() != 0) return fail("cannot close");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  SyncFolder(path.parent_path());
  return true;
}

bool CreateFolders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

}  // namespace pio
