#include "common/source/system/save/savescramble.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace SaveLoad {
namespace {

// Bit 32 set: an override is in force in the low 32 bits.
std::atomic<uint64_t> g_override{0};
constexpr uint64_t kOverridden = uint64_t{1} << 32;

}  // namespace

void ScrambleData(uint8_t* buffer, size_t length, uint32_t seed) {
  if (!buffer) return;
  // ScrambleGenerator's steps, written out in the loop on a local state: an
  // image is megabytes, and a call per byte was most of a save's time in
  // unoptimized builds.
  using G = ScrambleGenerator;
  uint32_t state = seed;
  uint8_t* const end = buffer + length;
  for (uint8_t* p = buffer; p != end; ++p) {
    state = state * G::kMultiplier + G::kIncrement;
    *p ^= static_cast<uint8_t>(((state >> G::kValueShift) & G::kValueMask) % 255u);
  }
}

void ScrambleData(uint8_t* buffer, size_t length) {
  ScrambleData(buffer, length, GetScrambleSeed());
}

uint32_t GetScrambleSeed() {
  const uint64_t o = g_override.load(std::memory_order_acquire);
  if (o & kOverridden) return static_cast<uint32_t>(o);
  if (const char* v = std::getenv("TAVIS_SAVE_SCRAMBLE_SEED"); v && *v >= '0' && *v <= '9') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(v, &end, 10);
    if (errno == 0 && *end == '\0' && seed <= 0xFFFFFFFFull) return static_cast<uint32_t>(seed);
  }
  return kDefaultScrambleSeed;
}

void SetScrambleSeed(std::optional<uint32_t> seed) {
  g_override.store(seed ? (kOverridden | *seed) : 0, std::memory_order_release);
}

}  // namespace SaveLoad
