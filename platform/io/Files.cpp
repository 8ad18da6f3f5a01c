#include "platform/io/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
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
std::filesystem::path TempNameFor(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  std::string name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                     "-" + std::to_string(salt) + "-" + std::to_string(counter++);
  return path.parent_path() / name;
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

std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path,
                                                 std::string* error) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    SetError(error, "cannot open", path, errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    SetError(error, "cannot inspect", path, errno);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    SetError(error, "cannot read", path, EISDIR);
    return std::nullopt;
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
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

bool WriteAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 std::string* error) {
  std::filesystem::path temp;
  int fdValue = -1;
  // O_EXCL makes sure we never write into someone else's file; a clash only costs a retry.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = TempNameFor(path);
    fdValue = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
