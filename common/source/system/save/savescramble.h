#pragma once
// Scrambling of save images: every byte is XORed with the next value of a
// pseudo-random stream. The stream is the classic Microsoft C runtime
// rand() sequence (state = state * 214013 + 2531011, value = (state >> 16)
// & 0x7FFF), reduced modulo 255, started from a seed; saves are only
// exchangeable between programs that use exactly this generator and seed.
// The generator is a private object per call, so scrambling on a worker
// thread never touches the C library's rand() or another thread's stream.
//
// The seed is a setting: kDefaultScrambleSeed unless the environment
// variable TAVIS_SAVE_SCRAMBLE_SEED holds a decimal number (read at every
// call), and SetScrambleSeed overrides both.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace SaveLoad {

inline constexpr uint32_t kDefaultScrambleSeed = 74506;

// The Microsoft C runtime's rand() sequence after srand(seed).
class ScrambleGenerator {
 public:
  static constexpr uint32_t kMultiplier = 214013u;
  static constexpr uint32_t kIncrement = 2531011u;
  static constexpr uint32_t kValueShift = 16;
  static constexpr uint32_t kValueMask = 0x7FFFu;

  explicit ScrambleGenerator(uint32_t seed) : state_(seed) {}
  // 0 .. 0x7FFF.
  int Next() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<int>((state_ >> kValueShift) & kValueMask);
  }

 private:
  uint32_t state_;
};

// XORs byte i of the buffer with the i-th value of the seed's stream
// modulo 255 (values 0 to 254). The same call restores scrambled data,
// which must be unscrambled from its first byte.
void ScrambleData(uint8_t* buffer, size_t length, uint32_t seed);
// The same with the seed setting.
void ScrambleData(uint8_t* buffer, size_t length);

// The seed in force.
uint32_t GetScrambleSeed();
// Overrides the seed; nullopt goes back to the environment or default.
void SetScrambleSeed(std::optional<uint32_t> seed);

}  // namespace SaveLoad
