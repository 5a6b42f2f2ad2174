#pragma once
// Test support: a packet of float planes that an output under test takes
// and hands back. It is at home in its own queue, so a test sees the
// packet come back by the queue's count.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"

namespace mwtest {

struct HomedPacket {
  // `samples` of silence per channel.
  HomedPacket(int32_t channels, int32_t samples)
      : planes(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(samples))) {
    Bind(samples);
  }
  // `samples` per channel of `signal`, from sample `from` on.
  HomedPacket(const std::vector<std::vector<float>>& signal, size_t from, int32_t samples)
      : planes(signal.size()) {
    for (size_t c = 0; c < signal.size(); ++c)
      planes[c].assign(signal[c].begin() + static_cast<std::ptrdiff_t>(from),
                       signal[c].begin() + static_cast<std::ptrdiff_t>(from) + samples);
    Bind(samples);
  }
  HomedPacket(const HomedPacket&) = delete;
  HomedPacket& operator=(const HomedPacket&) = delete;

  bool home_again() const { return mwAuraBlockQueue_GetCount(&home, 0) == 1; }

  std::vector<std::vector<float>> planes;
  MwAuraBlockQueue home;
  MwAuraBlock block;

 private:
  void Bind(int32_t samples) {
    mwAuraBlockQueue_Init(&home);
    mwAuraBlock_Init(&block, static_cast<int32_t>(planes.size()));
    for (size_t c = 0; c < planes.size(); ++c)
      mwAuraBlock_SetPointer(&block, static_cast<int32_t>(c), planes[c].data());
    mwAuraBlock_Reset(&block, samples * 4);
    mwAuraBlock_SetHome(&block, &home, 0);
  }
};

}  // namespace mwtest
