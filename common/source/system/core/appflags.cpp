#include "common/source/system/core/appflags.h"

#include <atomic>

#include "engine/platform/clock.h"

namespace Game {
namespace {
// The quit flag may be set from the message pump only, but tests and the
// raise-request listener read it from other threads.
std::atomic<uint8_t> g_quitFlag{0};
std::atomic<uint8_t> g_softResetEnable{1};
std::atomic<uint64_t> g_frameStart{dav::GetTimeMilliseconds()};
}  // namespace

void SetQuitFlag() { g_quitFlag.store(1); }
bool IsQuitFlagSet() { return g_quitFlag.load() != 0; }
void SetSoftResetEnabled(bool enabled) { g_softResetEnable.store(enabled ? 1 : 0); }
bool IsSoftResetEnabled() { return g_softResetEnable.load() != 0; }
uint64_t GetFrameStart() { return g_frameStart.load(); }
void SetFrameStart(uint64_t ms) { g_frameStart.store(ms); }

void ResetAppFlagsForTest() {
  g_quitFlag.store(0);
  g_softResetEnable.store(1);
  g_frameStart.store(dav::GetTimeMilliseconds());
}

}  // namespace Game
