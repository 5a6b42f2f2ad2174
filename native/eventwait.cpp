#include "native/eventwait.h"

#include <SDL.h>

#include "native/clock.h"

namespace native {

void WaitForEvents(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds));
    // The wait marks the end of a poll cycle in the queue, and a later
    // poll stops at that mark: whatever arrives after the wait would reach
    // only the pump after next. The mark belongs to no pump of ours.
    SDL_FlushEvent(SDL_POLLSENTINEL);
    return;
  }
  SleepMicroseconds(static_cast<uint64_t>(milliseconds) * 1000u);
}

}  // namespace native

namespace native {

bool HasForegroundWindow() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_GetKeyboardFocus() != nullptr;
}

}  // namespace native
