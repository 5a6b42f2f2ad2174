#include "native/eventwait.h"

#include <gtest/gtest.h>

#include <vector>

#include "native/window.h"

namespace native {
namespace {

void Procedure(NativeWindow*, uint32_t, uintptr_t, intptr_t) {}

// An idle wait, as every synchronous wait of the game runs one per frame,
// leaves the pump after it everything that arrived meanwhile or after:
// events are neither kept back for a later pump nor taken by the wait.
TEST(WaitForEvents, EventsArrivingAroundTheWaitReachTheNextPump) {
  int param = 0;
  NativeWindow* window = NativeWindow::Create(320, 240, "wait", &Procedure, &param);
  ASSERT_NE(window, nullptr);
  while (!PumpEvents()) {
  }
  const uint32_t type = SDL_RegisterEvents(1);
  std::vector<int> seen;
  const int id = AddEventListener([&](const SDL_Event& e) {
    if (e.type == type) seen.push_back(e.user.code);
  });
  const auto push = [type](int code) {
    SDL_Event u{};
    u.type = type;
    u.user.code = code;
    return SDL_PushEvent(&u) == 1;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    seen.clear();
    WaitForEvents(5);  // nothing queued: waits its time out
    ASSERT_TRUE(push(1));
    WaitForEvents(5);  // ends at once on the queued event, which stays
    ASSERT_TRUE(push(2));
    EXPECT_TRUE(PumpEvents());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  }
  RemoveEventListener(id);
  NativeWindow::Destroy(window);
  while (!PumpEvents()) {
  }
}

}  // namespace
}  // namespace native
