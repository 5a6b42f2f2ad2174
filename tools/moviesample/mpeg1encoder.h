#pragma once
// MPEG-1 video pictures for sample movies, encoded by FFmpeg's libavcodec
// from a synthetic moving picture: one whole coded picture per entry, in
// decoding order, the first opening with the sequence header.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mpv1enc/mpv1encode.h"

namespace MovieSample {

struct Mpeg1Options {
  int width = 96;  // multiples of 16 keep every macroblock whole
  int height = 64;
  int frames = 12;
  int frameRateN = 30000;  // an MPEG-1 frame rate
  int frameRateD = 1001;
  int gopSize = 6;
  int bFrames = 0;
  int64_t bitRate = 400000;
  // Paints each frame (null: the sample's moving picture).
  Mpv1Enc::Mpv1Painter painter = nullptr;
};

struct Mpeg1Pictures {
  std::vector<std::vector<uint8_t>> pictures;  // in decoding order
  std::vector<uint32_t> frameTimes;            // presentation frame of each
};

// Encodes; throws std::runtime_error with FFmpeg's reason when the encoder is
// missing or refuses the options.
Mpeg1Pictures EncodeMpeg1(const Mpeg1Options& options);

}  // namespace MovieSample
