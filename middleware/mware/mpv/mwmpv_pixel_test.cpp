#include "middleware/mware/mpv/mwmpv_pixel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_mpvsys.h"

namespace {

// Both routine sets: the portable one, and the vector one where the build
// and the processor have it.
std::vector<std::pair<std::string, const MpvPixelRoutines*>> PixSets() {
  std::vector<std::pair<std::string, const MpvPixelRoutines*>> sets = {
      {"portable", mwMpv_ScalarPixelRoutines()}};
  if (mwMpv_Sse2PixelRoutines() != nullptr && mwMpv_HasSse2() != 0)
    sets.emplace_back("sse2", mwMpv_Sse2PixelRoutines());
  return sets;
}

// The test's model of one prediction sample.
int32_t PixModel(int32_t index, const std::vector<uint8_t>& src, ptrdiff_t at, ptrdiff_t partner,
                 int32_t d) {
  const bool hh = (index & 2) != 0;
  const bool hv = (index & 1) != 0;
  int32_t p = src[at];
  if (hh && hv)
    p = (src[at] + src[at + 1] + src[at + partner] + src[at + partner + 1] + 2) / 4;
  else if (hh)
    p = (src[at] + src[at + 1] + 1) / 2;
  else if (hv)
    p = (src[at] + src[at + partner] + 1) / 2;
  return (index & 8) != 0 ? (d + p + 1) / 2 : p;
}

// Every entry of both sets on planes sized exactly to what the entry may
// read (so that a read beyond it is caught), with the destination's extra
// column left alone.
TEST(MpvPixel, MotionEntriesMatchTheModelAndReadOnlyTheirArea) {
  std::mt19937 rng(125);
  for (const auto& [name, set] : PixSets()) {
    for (int32_t index = 0; index < 16; ++index) {
      const int32_t width = (index & 4) != 0 ? 16 : 8;
      const int32_t height = width;
      const int32_t extra_h = (index & 2) != 0 ? 1 : 0;
      const int32_t extra_v = (index & 1) != 0 ? 1 : 0;
      for (int32_t trial = 0; trial < 40; ++trial) {
        const ptrdiff_t pitch = width + 1;
        // The partner row is the next line or, in some trials, two lines on.
        const ptrdiff_t partner = extra_v != 0 && trial % 4 == 3 ? 2 * pitch : pitch;
        const ptrdiff_t rows = height + (partner / pitch) * extra_v;
        std::vector<uint8_t> src(static_cast<size_t>(pitch * (rows - 1) + width + extra_h));
        std::vector<uint8_t> dst(static_cast<size_t>(pitch * height));
        // Extremes often, so that every rounding case occurs.
        for (uint8_t& v : src)
          v = static_cast<uint8_t>(trial % 2 ? rng() : (rng() % 2) * 255 ^ rng() % 2);
        for (uint8_t& v : dst) v = static_cast<uint8_t>(rng());
        std::vector<uint8_t> expect = dst;
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x)
            expect[y * pitch + x] = static_cast<uint8_t>(
                PixModel(index, src, y * pitch + x, partner, dst[y * pitch + x]));
        set->motion[index](src.data(), dst.data(), partner, pitch, height);
        ASSERT_EQ(dst, expect) << name << " entry " << index << " trial " << trial;
      }
    }
  }
}

TEST(MpvPixel, RoundingEdgeCases) {
  for (const auto& [name, set] : PixSets()) {
    // Four-sample averages: 0 0 0 1 gives 0; 0 1 1 1 gives 1.
    for (const auto& [samples, expect] : {std::pair<std::vector<uint8_t>, uint8_t>{{0, 0, 0, 1}, 0},
                                          {{0, 1, 1, 1}, 1},
                                          {{255, 255, 255, 254}, 255},
                                          {{1, 2, 2, 2}, 2},
                                          {{1, 1, 1, 2}, 1}}) {
      std::vector<uint8_t> src(17 * 9, 0);
      std::vector<uint8_t> dst(17 * 8, 7);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
          src[y * 17 + x] = samples[static_cast<size_t>((y % 2) * 2 + (x % 2))];
      set->motion[3](src.data(), dst.data(), 17, 17, 8);
      for (int32_t x = 0; x < 8; x += 2) EXPECT_EQ(dst[x], expect) << name;
    }
    // Averaging into the destination rounds up.
    for (const auto& [d, p, expect] : {std::tuple<uint8_t, uint8_t, uint8_t>{254, 255, 255},
                                       {0, 1, 1},
                                       {255, 0, 128},
                                       {3, 4, 4}}) {
      std::vector<uint8_t> src(8 * 8, p);
      std::vector<uint8_t> dst(8 * 8, d);
      set->motion[8](src.data(), dst.data(), 8, 8, 8);
      EXPECT_EQ(dst[0], expect) << name << " " << int{d} << "+" << int{p};
      EXPECT_EQ(dst[63], expect) << name;
    }
  }
}

// Store and add over a list of blocks: clamping, 16-bit wrapping of the
// sum, list order, and nothing written outside the 8x8 areas.
TEST(MpvPixel, BlockStoreAndAddMatchTheModel) {
  std::mt19937 rng(129);
  for (const auto& [name, set] : PixSets()) {
    for (int32_t trial = 0; trial < 200; ++trial) {
      const int32_t count = 1 + trial % 6;
      const ptrdiff_t pitch = 24;
      alignas(16) int16_t blocks[6][64];
      for (auto& block : blocks)
        for (int16_t& r : block) {
          const uint32_t kind = rng() % 4;
          r = static_cast<int16_t>(kind == 0 ? static_cast<int16_t>(rng())
                                             : static_cast<int32_t>(rng() % 700) - 350);
        }
      std::vector<uint8_t> picture(static_cast<size_t>(pitch * 8 * 3));
      for (uint8_t& v : picture) v = static_cast<uint8_t>(rng());
      for (int32_t routine = 0; routine < 2; ++routine) {
        std::vector<uint8_t> out = picture;
        std::vector<uint8_t> expect = picture;
        MpvBlockEntry list[7];
        for (int32_t b = 0; b < count; ++b) {
          // Blocks side by side in rows of three, the second row 8 lines on.
          const ptrdiff_t offset = (b / 3) * 8 * pitch + (b % 3) * 8;
          list[b] = {blocks[b], out.data() + offset, pitch};
          for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
              uint8_t& e = expect[static_cast<size_t>(offset + y * pitch + x)];
              int32_t v = blocks[b][y * 8 + x];
              if (routine == 1) v = static_cast<int16_t>(static_cast<uint16_t>(v + e));
              e = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
        list[count] = {nullptr, nullptr, 0};
        set->block[routine](list);
        ASSERT_EQ(out, expect) << name << " routine " << routine << " trial " << trial;
      }
    }
  }
}

TEST(MpvPixel, StoreAndAddExamples) {
  for (const auto& [name, set] : PixSets()) {
    alignas(16) int16_t block[64] = {};
    block[0] = -5;
    block[1] = 300;
    block[2] = -10;
    block[3] = 10;
    uint8_t area[64];
    for (uint8_t& v : area) v = 9;
    area[2] = 5;
    area[3] = 250;
    const MpvBlockEntry store[2] = {{block, area, 8}, {nullptr, nullptr, 0}};
    uint8_t stored[64];
    std::copy(area, area + 64, stored);
    const MpvBlockEntry store_list[2] = {{block, stored, 8}, {nullptr, nullptr, 0}};
    set->block[0](store_list);
    EXPECT_EQ(stored[0], 0) << name;
    EXPECT_EQ(stored[1], 255) << name;
    set->block[1](store);
    EXPECT_EQ(area[2], 0) << name << ": -10 added to 5";
    EXPECT_EQ(area[3], 255) << name << ": 10 added to 250";
    EXPECT_EQ(area[4], 9) << name;
  }
}

TEST(MpvPixel, LibraryStartPicksTheVectorSetWhenTheProcessorHasIt) {
  mwMpv_InitPixelRoutines();
  const MpvPixelRoutines* expect = mwMpv_Sse2PixelRoutines() != nullptr && mwMpv_HasSse2() != 0
                                       ? mwMpv_Sse2PixelRoutines()
                                       : mwMpv_ScalarPixelRoutines();
  EXPECT_EQ(mwMpv_PixelRoutines(), expect);
}

}  // namespace
