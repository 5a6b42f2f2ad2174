#include "middleware/mware/base/mw_random.h"

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_workarea.h"

const char* const MW_RANDOM_VERSION_BANNER =
    "\nMW Random Number Generator/PCx86 Ver.1.00.00 Build:Feb 26 2019 16:48:14\n";

MwRandom* mwRandom_Create(void* work, size_t size) {
  mwBase_RecordVersion(MW_RANDOM_VERSION_BANNER);
  if (work == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2025020102", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwWorkArea area;
  mwWorkArea_Init(work, size, &area);
  auto* random = static_cast<MwRandom*>(mwWorkArea_Alloc(&area, sizeof(MwRandom), 8));
  if (random == nullptr) return nullptr;  // reported by the carver
  random->x = 123456789u;
  random->y = 362436069u;
  random->z = 521288629u;
  random->w = 88675123u;
  return random;
}

uint32_t mwRandom_Next(MwRandom* random) {
  const uint32_t t = random->x ^ (random->x << 11);
  random->x = random->y;
  random->y = random->z;
  random->z = random->w;
  random->w = random->w ^ (random->w >> 19) ^ t ^ (t >> 8);
  return random->w;
}

void mwRandom_Seed(MwRandom* random, uint32_t seed) {
  constexpr uint32_t kFactor = 1812433253u;
  random->x = kFactor * (seed ^ (seed >> 30));
  random->y = kFactor * (random->x ^ (random->x >> 30)) + 1u;
  random->z = kFactor * (random->y ^ (random->y >> 30)) + 2u;
  random->w = kFactor * (random->z ^ (random->z >> 30)) + 3u;
}

int32_t mwRandom_NextInRange(MwRandom* random, int32_t a, int32_t b) {
  const int64_t high = b > a ? b : a;
  const uint64_t span = static_cast<uint64_t>(high - a) + 1;  // 1 .. 2^32
  return static_cast<int32_t>(a + static_cast<int64_t>(mwRandom_Next(random) % span));
}
