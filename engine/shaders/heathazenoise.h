#pragma once
// The heat-haze noise image: a DDS file held in memory, 256 x 256 BC1 with
// the full chain of 9 mip levels (43,832 bytes). Red and green carry two
// independent smooth noise fields around 0.5 that tile seamlessly, so the
// distortion (noise - 0.5) averages out and the texture can repeat over
// the screen; blue is 0.5.
//
// The image is generated on first request, deterministically, and kept for
// the life of the process.

#include <cstdint>
#include <vector>

namespace dav {

inline constexpr uint32_t kHeatHazeNoiseSize = 256;
inline constexpr uint32_t kHeatHazeNoiseLevels = 9;
inline constexpr uint32_t kHeatHazeNoiseImageBytes = 43832;

// The DDS file image.
const std::vector<uint8_t>& GetHeatHazeNoiseImage();

// One 4 x 4 block of RGB colours (row by row, components 0 to 1) encoded as
// BC1 (two RGB565 end points, 2-bit indices, four-colour mode whenever
// the end points differ). Exposed for tests.
void EncodeBc1Block(const float (&rgb)[16][3], uint8_t (&block)[8]);

}  // namespace dav
