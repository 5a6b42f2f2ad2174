#include "engine/shaders/heathazenoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dav {
namespace {

uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

using Rgb = std::array<float, 3>;

Rgb Color565(uint16_t v) {
  return {float(v >> 11) / 31.0f, float((v >> 5) & 63) / 63.0f, float(v & 31) / 31.0f};
}

// Decodes one BC1 block into 16 colours (row by row).
std::array<Rgb, 16> DecodeBlock(const uint8_t* b) {
  const uint16_t c0 = uint16_t(b[0] | b[1] << 8);
  const uint16_t c1 = uint16_t(b[2] | b[3] << 8);
  const Rgb e0 = Color565(c0);
  const Rgb e1 = Color565(c1);
  Rgb palette[4] = {e0, e1, {}, {}};
  for (int c = 0; c < 3; ++c) {
    if (c0 > c1) {
      palette[2][c] = (2 * e0[c] + e1[c]) / 3;
      palette[3][c] = (e0[c] + 2 * e1[c]) / 3;
    } else {
      palette[2][c] = (e0[c] + e1[c]) / 2;
      palette[3][c] = 0;
    }
  }
  std::array<Rgb, 16> out;
  const uint32_t indices = U32(std::vector<uint8_t>(b + 4, b + 8), 0);
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
  return out;
}

// Level 0 of the image as red and green planes.
void DecodeLevel0(const std::vector<uint8_t>& image, std::vector<float>& red,
                  std::vector<float>& green) {
  const uint32_t n = kHeatHazeNoiseSize;
  red.assign(n * n, 0.0f);
  green.assign(n * n, 0.0f);
  for (uint32_t by = 0; by < n / 4; ++by) {
    for (uint32_t bx = 0; bx < n / 4; ++bx) {
      const auto colours = DecodeBlock(&image[128 + (by * (n / 4) + bx) * 8]);
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx * 4 + i % 4;
        const uint32_t y = by * 4 + i / 4;
        red[y * n + x] = colours[i][0];
        green[y * n + x] = colours[i][1];
      }
    }
  }
}

TEST(HeatHazeNoiseTest, IsADdsImageOfBc1WithTheFullMipChain) {
  const std::vector<uint8_t>& image = GetHeatHazeNoiseImage();
  ASSERT_EQ(image.size(), kHeatHazeNoiseImageBytes);
  EXPECT_EQ(std::memcmp(image.data(), "DDS ", 4), 0);
  EXPECT_EQ(U32(image, 4), 124u);
  EXPECT_EQ(U32(image, 12), 256u);  // height
  EXPECT_EQ(U32(image, 16), 256u);  // width
  EXPECT_EQ(U32(image, 28), 9u);    // levels
  EXPECT_EQ(std::memcmp(image.data() + 84, "DXT1", 4), 0);
  // 128 header bytes and levels of 256 .. 1 pixels, 8 bytes per 4 x 4 block.
  size_t bytes = 128;
  for (uint32_t size = 256; size >= 1; size /= 2) {
    const size_t blocks = std::max(1u, size / 4);
    bytes += blocks * blocks * 8;
  }
  EXPECT_EQ(bytes, image.size());
  // The same bytes on every request.
  EXPECT_EQ(&GetHeatHazeNoiseImage(), &image);
}

TEST(HeatHazeNoiseTest, DistortionAveragesOutVariesAndTiles) {
  std::vector<float> red;
  std::vector<float> green;
  DecodeLevel0(GetHeatHazeNoiseImage(), red, green);
  const uint32_t n = kHeatHazeNoiseSize;
  for (const std::vector<float>* plane : {&red, &green}) {
    const std::vector<float>& p = *plane;
    double mean = 0.0;
    for (float v : p) mean += v;
    mean /= p.size();
    EXPECT_NEAR(mean, 0.5, 0.03);
    const auto [low, high] = std::minmax_element(p.begin(), p.end());
    EXPECT_LT(*low, 0.2f);
    EXPECT_GT(*high, 0.8f);
    // Neighbours across the wrap differ no more than neighbours inside:
    // the texture repeats without a seam.
    double inside = 0.0;
    double wrap = 0.0;
    for (uint32_t y = 0; y < n; ++y) {
      inside += std::fabs(p[y * n + n / 2] - p[y * n + n / 2 - 1]);
      wrap += std::fabs(p[y * n] - p[y * n + n - 1]);
    }
    EXPECT_LT(wrap, inside * 2.0 + 1.0);
  }
  // The two channels are independent fields, not copies.
  double same = 0.0;
  for (size_t i = 0; i < red.size(); ++i) same += std::fabs(red[i] - green[i]);
  EXPECT_GT(same / red.size(), 0.05);
}

TEST(HeatHazeNoiseTest, Bc1BlockKeepsItsColoursWithin565Precision) {
  // Two colours in a checker pattern, and a flat block.
  float twoColours[16][3];
  for (int i = 0; i < 16; ++i) {
    const bool odd = ((i % 4) + (i / 4)) % 2 != 0;
    twoColours[i][0] = odd ? 0.9f : 0.1f;
    twoColours[i][1] = odd ? 0.2f : 0.7f;
    twoColours[i][2] = 0.5f;
  }
  float flat[16][3];
  for (auto& p : flat) p[0] = p[1] = p[2] = 0.25f;
  for (auto* block : {&twoColours, &flat}) {
    uint8_t encoded[8];
    EncodeBc1Block(*block, encoded);
    const auto decoded = DecodeBlock(encoded);
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(decoded[i][c], (*block)[i][c], 1.0 / 31.0);
    }
  }
}

}  // namespace
}  // namespace dav
