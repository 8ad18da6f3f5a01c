#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ps {

// A list of handlers that a service calls when something happens. Handlers may subscribe
// and unsubscribe (themselves or others) while the event is being emitted: a handler
// removed during an emission is not called afterwards, one added during it is first called
// by the next emission.
template <class... A>
class Event {
 public:
  using Handler = std::function<void(A...)>;

  // Adds a handler; the returned token removes it again. An empty handler is ignored and
  // gets a token that removes nothing.
  int Subscribe(Handler handler) {
    int token = nextToken_++;
    if (handler) slots_.push_back({token, std::make_shared<Handler>(std::move(handler))});
    return token;
  }

  // Removes the handler of that token; unknown or already removed tokens are ignored.
  void Unsubscribe(int token) {
    for (Slot& slot : slots_) {
      if (slot.token == token) slot.handler.reset();
    }
    Compact();
  }

  // Calls every subscribed handler with the arguments, in the order they subscribed.
  void Emit(A... args) {
    ++emitting_;
    // Only the handlers present when the emission starts take part.
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
      // A copy of the pointer keeps the handler alive if it unsubscribes itself.
      std::shared_ptr<Handler> handler = slots_[i].handler;
      if (handler) (*handler)(args...);
    }
    --emitting_;
    Compact();
  }

  // How many handlers are subscribed.
  std::size_t Count() const {
    std::size_t n = 0;
    for (const Slot& slot : slots_) n += slot.handler ? 1 : 0;
    return n;
  }

 private:
  struct Slot {
    int token;
    std::shared_ptr<Handler> handler;  // null once unsubscribed
  };

  // Removed slots stay in place while an emission walks the list by index.
  void Compact() {
    if (emitting_ > 0) return;
    std::erase_if(slots_, [](const Slot& slot) { return !slot.handler; });
  }

  std::vector<Slot> slots_;
  int nextToken_ = 1;
  int emitting_ = 0;
};

}  // namespace ps
