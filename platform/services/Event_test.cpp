#include "platform/services/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Event, HandlersChangingTheListDuringEmitTakeEffectSafely) {
  ps::Event<int> event;
  std::vector<std::string> calls;
  int self = 0, later = 0;
  self = event.Subscribe([&](int v) {
    calls.push_back("self" + std::to_string(v));
    event.Unsubscribe(self);
    event.Unsubscribe(later);
    event.Subscribe([&](int w) { calls.push_back("added" + std::to_string(w)); });
  });
  later = event.Subscribe([&](int v) { calls.push_back("later" + std::to_string(v)); });
  event.Subscribe([&](int v) { calls.push_back("kept" + std::to_string(v)); });

  event.Emit(1);
  event.Emit(2);

  EXPECT_EQ(calls, (std::vector<std::string>{"self1", "kept1", "kept2", "added2"}));
  EXPECT_EQ(event.Count(), 2u);
}

TEST(Event, TokensAreUniqueAndStaleOnesRemoveNothing) {
  ps::Event<> event;
  int calls = 0;
  const int a = event.Subscribe([&] { ++calls; });
  event.Unsubscribe(a);
  const int b = event.Subscribe([&] { ++calls; });
  EXPECT_NE(a, b);
  event.Unsubscribe(a);
  event.Emit();
  EXPECT_EQ(calls, 1);
}

}  // namespace
