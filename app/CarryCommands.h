#pragma once
#include <iosfwd>
#include <string>

#include "app/Options.h"

// The command line's way of carrying the progress to another data folder: the account's
// transfer code out of one, redeemed in the other. Each talks to the leaderboard server of
// --leaderboard, else of settings.json, and answers with 0, or a one-line message on
// `err` and 1.
namespace app {

// Signs in (making the account if the folder has none), sends the folder's save to the
// cloud when it changed, and prints the code ("ABCD-EFGH") on `out`.
int PrintTransferCode(const Options& options, std::ostream& out, std::ostream& err);
// Takes over the account of `code` and puts its cloud save in place of the folder's.
int RedeemTransferCode(const Options& options, const std::string& code, std::ostream& out, std::ostream& err);

}  // namespace app
