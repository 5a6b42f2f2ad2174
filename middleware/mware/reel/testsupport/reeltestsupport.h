#pragma once
// Shared pieces of the movie tests: a MW Heap that lives as long as the
// test, feeding a file into an input ring, the sample movie the build
// writes, and the peak signal-to-noise ratio of two pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_heap.h"
#include "middleware/mware/base/mw_sj.h"
#include "tools/moviesample/samplemovies.h"

namespace mwtest {

// A MW Heap over `size` bytes, started and ended with the test.
class ReelTestHeap {
 public:
  explicit ReelTestHeap(size_t size = size_t{1} << 20) : memory_(size) {
    mwHeap_Initialize();
    heap_ = mwHeap_Create(memory_.data(), memory_.size());
  }
  ~ReelTestHeap() { mwHeap_Finalize(); }
  ReelTestHeap(const ReelTestHeap&) = delete;
  ReelTestHeap& operator=(const ReelTestHeap&) = delete;
  MwHeapInterface* get() { return &heap_->interface; }
  size_t Used() const { return mwHeap_GetUsedSize(heap_); }

 private:
  std::vector<uint8_t> memory_;
  MwHeap* heap_;
};

// Feeds the bytes of `file` from `at` into an input ring as far as it takes
// them; returns the position after the bytes it took.
inline size_t FeedReelRing(MwSj* ring, const std::vector<uint8_t>& file, size_t at) {
  SjChunk space;
  mwSj_GetFreeChunk(ring, &space);
  const size_t n = std::min(static_cast<size_t>(space.size), file.size() - at);
  if (n > 0) std::memcpy(space.data, file.data() + at, n);
  mwSj_CommitWrite(ring, &space, static_cast<uint32_t>(n));
  return at + n;
}

// The bytes of the sample event movie the build wrote (the `sampledata`
// target); a failure of the test and no bytes when it is missing.
inline std::vector<uint8_t> ReadSampleEventMovie() {
  std::ifstream in(std::string("../bin/") + MovieSample::kSampleEventMovie, std::ios::binary);
  EXPECT_TRUE(in) << MovieSample::kSampleEventMovie;
  return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Peak signal-to-noise ratio in dB of two 8-bit planes of one size: 99
// when they are equal, 0 when their sizes differ or they are empty.
inline double ReelPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

}  // namespace mwtest
