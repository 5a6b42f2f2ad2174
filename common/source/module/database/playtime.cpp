#include "common/source/module/database/playtime.h"

#include <atomic>

namespace Database {
namespace {
// The frame loop adds to the counter while the save thread reads it into a
// save, so it is atomic.
std::atomic<uint64_t> g_playTime{0};
}  // namespace

void AddPlayTime(float seconds) {
  double us = static_cast<double>(seconds) * 1000.0 * 1000.0;
  if (!(us > 0.0)) return;
  uint64_t add = us >= static_cast<double>(kPlayTimeMax) ? kPlayTimeMax : static_cast<uint64_t>(us);
  uint64_t now = g_playTime.load();
  while (
      !g_playTime.compare_exchange_weak(now, kPlayTimeMax - now < add ? kPlayTimeMax : now + add)) {
  }
}

uint64_t GetPlayTime() { return g_playTime.load(); }
void SetPlayTime(uint64_t microseconds) {
  g_playTime = microseconds > kPlayTimeMax ? kPlayTimeMax : microseconds;
}

}  // namespace Database
