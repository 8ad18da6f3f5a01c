/*
 * Adds the two options that carry an account between data folders; parsing only records the
 * request in Options.
 */
#include <CLI/CLI.hpp>

#include "app/CarryCommands.h"
#include "app/CommandLine.h"

namespace app {

void AddCarryOptions(CLI::App& cli, Options& o) {
  // Kept so that --redeem can exclude it: one run either gives a code or takes one.
  CLI::Option* code = cli.add_flag("--transfer-code", o.transferCode,
                                   "print this data folder's account's transfer code (signing in first)");
  cli.add_option_function<std::string>(
         "--redeem", [&o](const std::string& v) { o.redeem = v; },
         "take over the account of a transfer code, and its cloud save, into this data folder")
      ->type_name("CODE")
      ->excludes(code);
}

}  // namespace app
