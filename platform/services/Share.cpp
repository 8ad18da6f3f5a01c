#include "platform/services/Share.h"

namespace ps {

std::string ShareService::Share(ShareCard card) {
  outcome_ = sender_ ? sender_(card) : "copied";
  last_ = std::move(card);
  return outcome_;
}

}  // namespace ps
