#pragma once
// The confinement of a game that plays an uploaded replay. A replay that found a memory
// fault in the game's reader could otherwise run code with the server's rights: read the
// signing key, write the database, reach the network. The game is left the executable, its
// libraries, fonts and its own folder (Landlock), another user when the server runs as
// root, no way back to more privilege (no_new_privs), a short list of system calls
// (seccomp) and no descriptor of the server's.
//
// Everything that allocates or looks things up happens in Prepare, in the server; Enter
// runs in the child between fork and exec and makes plain system calls only.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <linux/filter.h>

namespace srv {

// What this kernel offers, asked once.
struct SandboxSupport {
  int landlockAbi = 0;  // 0: none (before Linux 5.13, or switched off)
  bool seccomp = false; // a system-call filter for this architecture
};
const SandboxSupport& ProbeSandbox();
// One line for the server's log: what the games it runs are confined by, and what not.
std::string DescribeSandbox(const std::string& user);

class Sandbox {
 public:
  // For a game `executable` whose read-write folder is `folder`. `user` is whom it runs as
  // when the server runs as root (empty: nobody). Nullopt with `error` when it cannot be
  // confined as promised (an unknown user, a folder that cannot be opened).
  static std::optional<Sandbox> Prepare(const std::string& executable, const std::string& folder,
                                        const std::string& user, std::string* error);
  Sandbox(Sandbox&& other) noexcept;
  Sandbox& operator=(Sandbox&&) = delete;
  Sandbox(const Sandbox&) = delete;
  ~Sandbox();

  // Gives `path` (a file or the folder itself) to the user the game runs as.
  bool HandOver(const std::string& path) const;

  // In the child: confines the process for good. Descriptors from `keepBelow` up are
  // closed. False when a step failed (then nothing must be run).
  bool Enter(int keepBelow) const;

 private:
  Sandbox() = default;
  int ruleset_ = -1;        // a Landlock ruleset, or -1
  bool switchUser_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<sock_filter> filter_;  // empty: no seccomp here
  std::size_t pidSlots_[3] = {0, 0, 0};  // instructions that compare with the child's pid
};

}  // namespace srv
