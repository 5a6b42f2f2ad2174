#include "common/source/module/database/playtime.h"

namespace Database {
namespace {
uint64_t g_playTime = 0;
}

void AddPlayTime(float seconds) {
  double us = static_cast<double>(seconds) * 1000.0 * 1000.0;
  if (!(us > 0.0)) return;
  uint64_t add = us >= static_cast<double>(kPlayTimeMax) ? kPlayTimeMax : static_cast<uint64_t>(us);
  g_playTime = (kPlayTimeMax - g_playTime < add) ? kPlayTimeMax : g_playTime + add;
}

uint64_t GetPlayTime() { return g_playTime; }
void SetPlayTime(uint64_t microseconds) {
  g_playTime = microseconds > kPlayTimeMax ? kPlayTimeMax : microseconds;
}

}  // namespace Database
