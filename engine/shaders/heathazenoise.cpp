#include "engine/shaders/heathazenoise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dav {
namespace {

constexpr uint32_t kSize = kHeatHazeNoiseSize;

// A small deterministic generator (xorshift32), so the image is the same on
// every run and every machine.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
  }

 private:
  uint32_t state_;
};

float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Value noise that repeats every kSize pixels: random values on a lattice
// of `cells` x `cells` points (cells divides kSize), blended smoothly.
void AddOctave(std::vector<float>& field, uint32_t cells, float amplitude, Random& random) {
  std::vector<float> lattice(size_t{cells} * cells);
  for (float& v : lattice) v = random.Next() * 2.0f - 1.0f;
  const uint32_t cellSize = kSize / cells;
  for (uint32_t y = 0; y < kSize; ++y) {
    const uint32_t cy = y / cellSize;
    const float ty = Fade(static_cast<float>(y % cellSize) / static_cast<float>(cellSize));
    for (uint32_t x = 0; x < kSize; ++x) {
      const uint32_t cx = x / cellSize;
      const float tx = Fade(static_cast<float>(x % cellSize) / static_cast<float>(cellSize));
      auto at = [&](uint32_t i, uint32_t j) {
        return lattice[size_t{j % cells} * cells + i % cells];
      };
      const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * tx;
      const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * tx;
      field[size_t{y} * kSize + x] += amplitude * (top + (bottom - top) * ty);
    }
  }
}

// A noise field scaled into 0..1 around 0.5.
std::vector<float> NoiseField(uint32_t seed) {
  std::vector<float> field(size_t{kSize} * kSize, 0.0f);
  Random random(seed);
  AddOctave(field, 8, 1.0f, random);
  AddOctave(field, 16, 0.5f, random);
  AddOctave(field, 32, 0.25f, random);
  AddOctave(field, 64, 0.125f, random);
  float mean = 0.0f;
  for (float v : field) mean += v;
  mean /= static_cast<float>(field.size());
  float extent = 0.0f;
  for (float v : field) extent = std::max(extent, std::fabs(v - mean));
  const float scale = extent > 0.0f ? 0.5f / extent : 0.0f;
  for (float& v : field) v = std::clamp(0.5f + (v - mean) * scale, 0.0f, 1.0f);
  return field;
}

using Rgb = std::array<float, 3>;

// One level of RGB pixels, row by row.
struct Level {
  uint32_t size;
  std::vector<Rgb> pixels;
};

Level HalfLevel(const Level& level) {
  Level half{level.size / 2, {}};
  half.pixels.resize(size_t{half.size} * half.size);
  for (uint32_t y = 0; y < half.size; ++y) {
    for (uint32_t x = 0; x < half.size; ++x) {
      Rgb sum{};
      for (uint32_t j = 0; j < 2; ++j) {
        for (uint32_t i = 0; i < 2; ++i) {
          const Rgb& p = level.pixels[size_t{2 * y + j} * level.size + 2 * x + i];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * 0.25f;
        }
      }
      half.pixels[size_t{y} * half.size + x] = sum;
    }
  }
  return half;
}

uint16_t To565(const Rgb& c) {
  auto q = [](float v, int max) {
    return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * static_cast<float>(max)));
  };
  return static_cast<uint16_t>(q(c[0], 31) << 11 | q(c[1], 63) << 5 | q(c[2], 31));
}

Rgb From565(uint16_t v) {
  return {static_cast<float>(v >> 11) / 31.0f, static_cast<float>((v >> 5) & 63) / 63.0f,
          static_cast<float>(v & 31) / 31.0f};
}

void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> MakeImage() {
  // Red and green: independent fields; blue: neutral.
  const std::vector<float> red = NoiseField(0x1F2E3D4Cu);
  const std::vector<float> green = NoiseField(0x5B6A7988u);
  Level level{kSize, {}};
  level.pixels.resize(size_t{kSize} * kSize);
  for (size_t i = 0; i < level.pixels.size(); ++i) level.pixels[i] = {red[i], green[i], 0.5f};

  std::vector<uint8_t> image(128, 0);
  // Header: magic, then the 124-byte DDS header.
  std::memcpy(image.data(), "DDS ", 4);
  PutU32(image, 4, 124);
  // Flags: caps, height, width, pixel format, mip count, linear size.
  PutU32(image, 8, 0x1u | 0x2u | 0x4u | 0x1000u | 0x20000u | 0x80000u);
  PutU32(image, 12, kSize);                      // height
  PutU32(image, 16, kSize);                      // width
  PutU32(image, 20, kSize / 4 * kSize / 4 * 8);  // bytes of level 0
  PutU32(image, 28, kHeatHazeNoiseLevels);
  PutU32(image, 76, 32);    // pixel format: size
  PutU32(image, 80, 0x4u);  // four-character code present
  std::memcpy(image.data() + 84, "DXT1", 4);
  PutU32(image, 108, 0x1000u | 0x400000u | 0x8u);  // texture, mipmapped, complex

  for (uint32_t l = 0; l < kHeatHazeNoiseLevels; ++l) {
    const uint32_t blocks = std::max(1u, level.size / 4);
    for (uint32_t by = 0; by < blocks; ++by) {
      for (uint32_t bx = 0; bx < blocks; ++bx) {
        float rgb[16][3];
        for (uint32_t j = 0; j < 4; ++j) {
          for (uint32_t i = 0; i < 4; ++i) {
            // Levels under 4 x 4 repeat their pixels over the block.
            const uint32_t x = std::min(bx * 4 + i, level.size - 1);
            const uint32_t y = std::min(by * 4 + j, level.size - 1);
            const Rgb& p = level.pixels[size_t{y} * level.size + x];
            std::copy(p.begin(), p.end(), rgb[j * 4 + i]);
          }
        }
        uint8_t block[8];
        EncodeBc1Block(rgb, block);
        image.insert(image.end(), block, block + 8);
      }
    }
    if (level.size > 1) level = HalfLevel(level);
  }
  return image;
}

}  // namespace

void EncodeBc1Block(const float (&rgb)[16][3], uint8_t (&block)[8]) {
  // End points: the block's extreme colours along its principal axis (the
  // direction of largest spread, found by power iteration on the
  // covariance), so that colours varying in opposite directions per
  // channel keep their ends.
  Rgb mean{};
  for (const auto& p : rgb) {
    for (int c = 0; c < 3; ++c) mean[c] += p[c] / 16.0f;
  }
  float cov[3][3] = {};
  for (const auto& p : rgb) {
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) cov[a][b] += (p[a] - mean[a]) * (p[b] - mean[b]);
    }
  }
  Rgb axis;
  // Start from the channel of largest variance, which cannot be
  // orthogonal to the principal axis.
  int widest = 0;
  for (int c = 1; c < 3; ++c) {
    if (cov[c][c] > cov[widest][widest]) widest = c;
  }
  axis = {0.0f, 0.0f, 0.0f};
  axis[widest] = 1.0f;
  for (int iteration = 0; iteration < 16; ++iteration) {
    Rgb next{};
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * axis[b];
    }
    const float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (length == 0.0f) break;
    for (int c = 0; c < 3; ++c) axis[c] = next[c] / length;
  }
  Rgb low{rgb[0][0], rgb[0][1], rgb[0][2]};
  Rgb high = low;
  float lowT = 1e30f;
  float highT = -1e30f;
  for (const auto& p : rgb) {
    const float t = p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
    if (t < lowT) {
      lowT = t;
      low = {p[0], p[1], p[2]};
    }
    if (t > highT) {
      highT = t;
      high = {p[0], p[1], p[2]};
    }
  }
  uint16_t c0 = To565(high);
  uint16_t c1 = To565(low);
  if (c0 < c1) std::swap(c0, c1);
  uint32_t indices = 0;
  if (c0 != c1) {
    // Four-colour mode (c0 > c1): c0, c1, 2/3 c0 + 1/3 c1, 1/3 c0 + 2/3 c1.
    const Rgb e0 = From565(c0);
    const Rgb e1 = From565(c1);
    Rgb palette[4] = {e0, e1, {}, {}};
    for (int c = 0; c < 3; ++c) {
      palette[2][c] = (2.0f * e0[c] + e1[c]) / 3.0f;
      palette[3][c] = (e0[c] + 2.0f * e1[c]) / 3.0f;
    }
    for (int i = 0; i < 16; ++i) {
      uint32_t best = 0;
      float bestDistance = 1e30f;
      for (uint32_t k = 0; k < 4; ++k) {
        float distance = 0.0f;
        for (int c = 0; c < 3; ++c) {
          const float d = rgb[i][c] - palette[k][c];
          distance += d * d;
        }
        if (distance < bestDistance) {
          bestDistance = distance;
          best = k;
        }
      }
      indices |= best << (2 * i);
    }
  }
  block[0] = static_cast<uint8_t>(c0);
  block[1] = static_cast<uint8_t>(c0 >> 8);
  block[2] = static_cast<uint8_t>(c1);
  block[3] = static_cast<uint8_t>(c1 >> 8);
  for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(indices >> (8 * i));
}

const std::vector<uint8_t>& GetHeatHazeNoiseImage() {
  static const std::vector<uint8_t> image = MakeImage();
  return image;
}

}  // namespace dav
