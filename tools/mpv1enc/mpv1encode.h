#pragma once
// MPEG-1 video elementary streams made by FFmpeg's encoder, for tests.
#include <cstdint>
#include <vector>

namespace Mpv1Enc {

struct Mpv1EncodeSettings {
  int width = 64;
  int height = 48;
  int frames = 9;
  int fps = 25;  // frame rate fps / fps_base
  int fps_base = 1;
  int gop_size = 6;
  int max_b_frames = 2;
  // Bytes after which the encoder begins a new slice (0: one slice per
  // picture, FFmpeg's default for MPEG-1).
  int slice_bytes = 0;
  int bit_rate = 400000;
};

struct Mpv1Stream {
  std::vector<uint8_t> bytes;
  std::vector<int> coding_types;  // per packet in coding order: 1 I, 2 P, 3 B
};

// Encodes frames of a moving gradient; empty bytes when the encoder fails.
Mpv1Stream EncodeMpeg1(const Mpv1EncodeSettings& settings);

}  // namespace Mpv1Enc
