#include "server/Sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace srv {

namespace {

// Landlock's kernel interface, spelled out here: the C library has no wrappers, and the
// kernel headers of older systems stop before the rights that came later.
struct RulesetAttr {
  std::uint64_t fs = 0, net = 0, scoped = 0;
};
struct PathBeneath {
  std::uint64_t allowed;
  std::int32_t parent;
} __attribute__((packed));
constexpr unsigned kVersionQuery = 1;
constexpr int kRulePathBeneath = 1;
constexpr std::uint64_t kExecute = 1ull << 0, kWriteFile = 1ull << 1, kReadFile = 1ull << 2, kReadDir = 1ull << 3;
constexpr std::uint64_t kRefer = 1ull << 13, kTruncate = 1ull << 14, kIoctlDev = 1ull << 15;
constexpr std::uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;

std::uint64_t FsRights(int abi) {
  std::uint64_t all = (1ull << 13) - 1;  // the first version's thirteen
  if (abi >= 2) all |= kRefer;
  if (abi >= 3) all |= kTruncate;
  if (abi >= 5) all |= kIoctlDev;
  return all;
}

// Read (and run) only: the libraries with the dynamic loader, the fonts and their
// configuration, time zones, and /proc, where a sanitizer's runtime reads its own maps
// (another process's entries there need ptrace rights, which Landlock confines to the
// game itself).
const char* const kReadOnly[] = {
    "/lib", "/lib64", "/lib32", "/usr/lib", "/usr/lib64", "/usr/lib32", "/usr/local/lib", "/etc/ld.so.cache",
    "/etc/ld.so.preload", "/etc/ssl/openssl.cnf", "/usr/share/fonts", "/usr/local/share/fonts", "/etc/fonts",
    "/usr/share/fontconfig", "/var/cache/fontconfig", "/usr/share/zoneinfo", "/etc/localtime", "/dev/urandom",
    "/proc",
};

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArch = 0;  // no filter on other architectures (the log says so)
#endif

// What the headless game and its libraries call (seen with strace on the kept replays),
// what the C library and a sanitizer's runtime call around that, and nothing that reaches
// out: no sockets, no other processes, no namespaces, no mounts, no tracing.
const long kAllowed[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_lseek, SYS_close,
    SYS_openat, SYS_newfstatat, SYS_fstat, SYS_statx, SYS_faccessat, SYS_readlinkat, SYS_getdents64,
    SYS_getcwd, SYS_chdir, SYS_fchdir, SYS_mkdirat, SYS_unlinkat, SYS_renameat, SYS_renameat2, SYS_ftruncate,
    SYS_fsync, SYS_fdatasync, SYS_fchmod, SYS_fchown, SYS_umask, SYS_flock, SYS_fcntl, SYS_dup, SYS_dup3,
    SYS_pipe2, SYS_ioctl, SYS_fstatfs, SYS_statfs, SYS_fadvise64, SYS_fallocate, SYS_close_range, SYS_utimensat,
    SYS_mmap, SYS_munmap, SYS_mprotect, SYS_mremap, SYS_madvise, SYS_brk, SYS_msync, SYS_mincore,
    SYS_futex, SYS_set_robust_list, SYS_get_robust_list, SYS_set_tid_address, SYS_rseq, SYS_membarrier,
    SYS_exit, SYS_exit_group, SYS_execve, SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_sigaltstack,
    SYS_getpid, SYS_gettid, SYS_getppid, SYS_getuid, SYS_geteuid, SYS_getgid, SYS_getegid, SYS_getresuid,
    SYS_getresgid, SYS_getgroups, SYS_getpgid, SYS_getsid, SYS_capget, SYS_prctl, SYS_getrlimit,
    SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_clock_nanosleep, SYS_nanosleep, SYS_sched_yield,
    SYS_sched_getaffinity, SYS_getcpu, SYS_getrandom, SYS_sysinfo, SYS_uname, SYS_ppoll, SYS_pselect6,
    SYS_epoll_create1, SYS_epoll_ctl, SYS_epoll_pwait, SYS_eventfd2, SYS_getitimer, SYS_setitimer, SYS_faccessat2,
#if defined(__x86_64__)
    SYS_open, SYS_stat, SYS_lstat, SYS_access, SYS_readlink, SYS_getdents, SYS_mkdir, SYS_unlink, SYS_rename,
    SYS_rmdir, SYS_dup2, SYS_pipe, SYS_poll, SYS_select, SYS_epoll_wait, SYS_arch_prctl, SYS_time,
    SYS_getpgrp,
#endif
};

sock_filter Stmt(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
sock_filter Jump(std::uint16_t code, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
  return BPF_JUMP(code, k, jt, jf);
}
constexpr std::uint32_t kArg0 = offsetof(seccomp_data, args);  // its low half (little-endian)
constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;

// The filter; the comparisons with the child's own pid (not known before fork) hold 0
// until Enter writes it in. Anything not listed fails with EPERM, so a library that merely
// tries something (a socket to a name service) goes on without it.
std::vector<sock_filter> BuildFilter(std::size_t pidSlots[3]) {
  std::vector<sock_filter> f;
  if (kArch == 0) return f;
  f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
  f.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));  // the x32 numbers
  f.push_back(Stmt(BPF_RET | BPF_K, kRefuse));
#endif
  // clone3's flags sit behind a pointer, out of a filter's reach: refused as unknown, the C
  // library falls back to clone, whose flags must make a thread, never a process.
  f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1));
  f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
  f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, kArg0));
  f.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
  f.push_back(Stmt(BPF_RET | BPF_K, kAllow));
  f.push_back(Stmt(BPF_RET | BPF_K, kRefuse));
  // Signals and limits for itself only (abort raises its own signal).
  int slot = 0;
  for (long nr : {long{SYS_kill}, long{SYS_tgkill}, long{SYS_prlimit64}}) {
    const bool self = nr == SYS_prlimit64;  // pid 0 is "this process" there
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, self ? 5 : 4));
    f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, kArg0));
    if (self) f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    pidSlots[slot++] = f.size();
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1));
    f.push_back(Stmt(BPF_RET | BPF_K, kAllow));
    f.push_back(Stmt(BPF_RET | BPF_K, kRefuse));
  }
  for (long nr : kAllowed) {
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
    f.push_back(Stmt(BPF_RET | BPF_K, kAllow));
  }
  f.push_back(Stmt(BPF_RET | BPF_K, kRefuse));
  return f;
}

bool AddRule(int ruleset, const char* path, std::uint64_t rights, std::string* error) {
  int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // not on this system: nothing to allow
    *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) rights &= kFileRights;
  PathBeneath rule{rights, fd};
  long ok = syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
  int saved = errno;
  close(fd);
  if (ok != 0) {
    *error = std::string("cannot allow ") + path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace

const SandboxSupport& ProbeSandbox() {
  static const SandboxSupport support = [] {
    SandboxSupport s;
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kVersionQuery);
    s.landlockAbi = abi > 0 ? static_cast<int>(abi) : 0;
    s.seccomp = kArch != 0 && prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0;
    return s;
  }();
  return support;
}

std::string DescribeSandbox(const std::string& user) {
  const auto& s = ProbeSandbox();
  std::string line = "replays are played ";
  if (s.landlockAbi > 0) {
    line += "with Landlock (ABI " + std::to_string(s.landlockAbi) +
            "): the game reads only itself, its libraries and fonts, and writes only its own folder";
    if (s.landlockAbi >= 4) line += ", and it cannot open TCP connections";
    if (s.landlockAbi >= 6) line += " or signal other processes";
  } else {
    line += "WITHOUT Landlock (this kernel has none; Linux 5.13 or later brings it): the game sees the "
            "filesystem as its user does";
  }
  if (geteuid() == 0) line += "; as user " + (user.empty() ? std::string("nobody") : user);
  else line += "; as this server's own user (it is not root)";
  line += s.seccomp ? "; with no_new_privs and a system-call allow-list" : "; with no_new_privs, WITHOUT a system-call filter";
  return line;
}

std::optional<Sandbox> Sandbox::Prepare(const std::string& executable, const std::string& folder,
                                        const std::string& user, std::string* error) {
  Sandbox box;
  const auto& support = ProbeSandbox();
  if (geteuid() == 0) {
    const std::string name = user.empty() ? "nobody" : user;
    passwd pw{}, *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) {
      *error = "no user " + name + " to run the game as";
      return std::nullopt;
    }
    if (found->pw_uid == 0 || found->pw_gid == 0) {
      *error = "the game must not run as root (user " + name + ")";
      return std::nullopt;
    }
    box.switchUser_ = true;
    box.uid_ = found->pw_uid;
    box.gid_ = found->pw_gid;
  }
  if (support.landlockAbi > 0) {
    const int abi = support.landlockAbi;
    RulesetAttr attr;
    attr.fs = FsRights(abi);
    if (abi >= 4) attr.net = 3;     // binding and connecting TCP, with no port allowed
    if (abi >= 6) attr.scoped = 3;  // abstract UNIX sockets and signals outside the game
    const std::size_t size = abi >= 6 ? sizeof attr : abi >= 4 ? 2 * sizeof(std::uint64_t) : sizeof(std::uint64_t);
    int made = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    // Above the descriptors the child puts its pipes on, which would otherwise close it
    // when the server's own standard descriptors are closed.
    box.ruleset_ = made < 0 ? -1 : fcntl(made, F_DUPFD_CLOEXEC, 10);
    if (made >= 0) close(made);
    if (box.ruleset_ < 0) {
      *error = std::string("cannot make a Landlock ruleset: ") + std::strerror(errno);
      return std::nullopt;
    }
    const std::uint64_t read = kExecute | kReadFile | kReadDir;
    for (const char* path : kReadOnly)
      if (!AddRule(box.ruleset_, path, read, error)) return std::nullopt;
    if (!AddRule(box.ruleset_, "/dev/null", kReadFile | kWriteFile, error) ||
        !AddRule(box.ruleset_, executable.c_str(), kExecute | kReadFile, error))
      return std::nullopt;
    if (!std::filesystem::is_directory(folder) || !AddRule(box.ruleset_, folder.c_str(), attr.fs, error)) {
      if (error->empty()) *error = "no folder " + folder;
      return std::nullopt;
    }
  }
  if (support.seccomp) box.filter_ = BuildFilter(box.pidSlots_);
  return box;
}

Sandbox::Sandbox(Sandbox&& other) noexcept
    : ruleset_(other.ruleset_), switchUser_(other.switchUser_), uid_(other.uid_), gid_(other.gid_),
      filter_(std::move(other.filter_)) {
  std::memcpy(pidSlots_, other.pidSlots_, sizeof pidSlots_);
  other.ruleset_ = -1;
}

Sandbox::~Sandbox() {
  if (ruleset_ >= 0) close(ruleset_);
}

bool Sandbox::HandOver(const std::string& path) const {
  return !switchUser_ || lchown(path.c_str(), uid_, gid_) == 0;
}

bool Sandbox::Enter(int keepBelow) const {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (ruleset_ >= 0 && syscall(SYS_landlock_restrict_self, ruleset_, 0) != 0) return false;
  if (switchUser_) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 || setresuid(uid_, uid_, uid_) != 0)
      return false;
    if (getuid() != uid_ || geteuid() != uid_) return false;
  }
  // Nothing of the server's (the database, clients' sockets, the ruleset) reaches the game.
  if (syscall(SYS_close_range, keepBelow, ~0u, 0) != 0)
    for (int fd = keepBelow; fd < 65536; ++fd) close(fd);
  if (!filter_.empty()) {
    // This is the child's own copy of the filter: its pid goes where the filter asks.
    auto* code = const_cast<sock_filter*>(filter_.data());
    const auto self = static_cast<std::uint32_t>(getpid());
    for (std::size_t slot : pidSlots_) code[slot].k = self;
    sock_fprog prog{static_cast<unsigned short>(filter_.size()), code};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) != 0) return false;
  }
  return true;
}

}  // namespace srv
