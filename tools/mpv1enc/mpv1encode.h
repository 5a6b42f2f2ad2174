#pragma once
// MPEG-1 video elementary streams made by FFmpeg's encoder, for tests.
#include <cstdint>
#include <string>
#include <vector>

namespace Mpv1Enc {

// Paints picture `index` into the 4:2:0 planes (luma width x height, chroma
// half of each).
using Mpv1Painter = void (*)(uint8_t* const planes[3], const int pitches[3], int width, int height,
                             int index);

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
  // Closed groups of pictures (each decodes on its own; the encoder's
  // scene-change detection is then off).
  bool closed_gop = false;
  Mpv1Painter painter = nullptr;  // null: a moving gradient
};

struct Mpv1Stream {
  std::vector<uint8_t> bytes;
  // Per packet (one whole picture each, the first opening with the sequence
  // header), in coding order:
  std::vector<int> coding_types;               // 1 I, 2 P, 3 B
  std::vector<std::vector<uint8_t>> pictures;  // the packet's bytes
  std::vector<uint32_t> frame_times;           // its presentation frame
  std::string error;                           // FFmpeg's reason after a failure
};

// Encodes the painter's frames with FFmpeg's MPEG-1 encoder (one thread, so
// the same bytes on every machine); empty bytes and a reason when the
// encoder fails.
Mpv1Stream EncodeMpeg1(const Mpv1EncodeSettings& settings);

}  // namespace Mpv1Enc
