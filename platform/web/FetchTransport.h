#pragma once
#include <memory>
#include <string>

#include "platform/services/HttpTransport.h"

namespace pweb {

// The leaderboard server reached through the page's own fetch: no thread, no socket. A
// request goes out when the one before it has been answered, so answers come in the order
// the requests were sent; each is handed over by the Poll after it came, so never inside
// Send and never in the frame that sent it. Null with `error` for an address that is not
// http:// or https://.
std::unique_ptr<ps::HttpTransport> MakeFetchTransport(const std::string& baseUrl, std::string* error,
                                                      ps::HttpTimeouts timeouts = {});

}  // namespace pweb
