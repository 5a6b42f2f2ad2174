#pragma once
// FFmpeg's MPEG-1 video decoder on an elementary stream, as the reference
// the MPV decoder's tests and benchmarks compare with.
#include <cstdint>
#include <vector>

namespace Mpv1Enc {

// One picture in display order: planes cropped to the picture size, rows
// packed (Y width x height, Cb and Cr (width + 1) / 2 x (height + 1) / 2).
struct Mpv1Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, cb, cr;
};

// Every picture of the stream in display order; empty when the decoder
// fails. threads: the decoder's thread count (0 lets FFmpeg choose).
std::vector<Mpv1Frame> DecodeMpeg1WithFfmpeg(const std::vector<uint8_t>& stream, int threads = 1);

// Decodes the stream without keeping the pictures: the number decoded.
int CountMpeg1WithFfmpeg(const std::vector<uint8_t>& stream, int threads = 1);

}  // namespace Mpv1Enc
