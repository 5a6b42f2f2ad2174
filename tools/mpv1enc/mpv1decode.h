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

// FFmpeg's decoder kept open between streams (for benchmarks: no set-up in
// the measured loop). Count decodes a whole stream without keeping the
// pictures and answers how many came out (0 on a failure).
class Mpv1FfmpegDecoder {
 public:
  explicit Mpv1FfmpegDecoder(int threads = 1);
  ~Mpv1FfmpegDecoder();
  Mpv1FfmpegDecoder(const Mpv1FfmpegDecoder&) = delete;
  Mpv1FfmpegDecoder& operator=(const Mpv1FfmpegDecoder&) = delete;
  int Count(const std::vector<uint8_t>& stream);

 private:
  struct State;
  State* state_;
};

}  // namespace Mpv1Enc
