#pragma once
#include <functional>
#include <optional>
#include <string>

namespace ps {

// What a player shares after a game: a line of text that carries a link, and the card's
// picture (a PNG file; empty when none was drawn).
struct ShareCard {
  std::string text;
  std::string picture;
};

// How a build hands a card on: the desktop puts the text on the system's clipboard, the
// page offers Web Share (with the picture where the browser takes files) or its clipboard.
// Without one (headless) the card is only kept, so that a script can read what would go.
class ShareService {
 public:
  // How the card went: "shared" (a share sheet took it), "copied" (the clipboard holds the
  // text) or "failed".
  using Sender = std::function<std::string(const ShareCard&)>;
  void SetSender(Sender sender) { sender_ = std::move(sender); }
  // Hands the card on; its outcome as the sender said ("copied" without a sender).
  std::string Share(ShareCard card);
  // The last card shared and how it went, if any.
  const std::optional<ShareCard>& Last() const { return last_; }
  const std::string& LastOutcome() const { return outcome_; }

 private:
  Sender sender_;
  std::optional<ShareCard> last_;
  std::string outcome_;
};

}  // namespace ps
