#pragma once
// `pulsora-server admin ...`: what an operator does to the boards, on the same database as
// the servers (they see every change at once: nothing of it is kept in their memory).
#include <ostream>
#include <string>
#include <vector>

#include "server/Storage.h"

namespace srv {

// The admin commands' usage text.
extern const char* const kAdminUsage;

// Runs one admin command (`args` without "admin" and without the --db/--operator options)
// as `operatorName`; prints its answer to `out` and what went wrong to `err`. Returns the
// process's exit code: 0 done, 1 nothing to act on (no such player or run), 2 bad usage.
int RunAdmin(Storage& storage, const std::vector<std::string>& args, const std::string& operatorName,
             std::ostream& out, std::ostream& err);

}  // namespace srv
