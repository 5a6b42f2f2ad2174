#include "tools/moviesample/mpeg1encoder.h"

#include <stdexcept>

#include "tools/mpv1enc/mpv1encode.h"

namespace MovieSample {
namespace {

// A picture that changes from frame to frame: a diagonal luma ramp that
// moves, a square that travels, and chroma gradients.
void PaintSamplePicture(uint8_t* const planes[3], const int pitches[3], int width, int height,
                        int index) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = planes[0] + static_cast<ptrdiff_t>(y) * pitches[0];
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(16 + (x + y + 4 * index) % 200);
  }
  const int side = height / 4;
  const int left = (index * 5) % (width - side);
  for (int y = side; y < 2 * side; ++y)
    for (int x = left; x < left + side; ++x)
      planes[0][static_cast<ptrdiff_t>(y) * pitches[0] + x] = 235;
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < height / 2; ++y) {
      uint8_t* row = planes[plane] + static_cast<ptrdiff_t>(y) * pitches[plane];
      for (int x = 0; x < width / 2; ++x)
        row[x] = static_cast<uint8_t>(plane == 1 ? 64 + 2 * x : 64 + 2 * y + index);
    }
}

}  // namespace

Mpeg1Pictures EncodeMpeg1(const Mpeg1Options& options) {
  Mpv1Enc::Mpv1EncodeSettings settings;
  settings.width = options.width;
  settings.height = options.height;
  settings.frames = options.frames;
  settings.fps = options.frameRateN;
  settings.fps_base = options.frameRateD;
  settings.gop_size = options.gopSize;
  settings.max_b_frames = options.bFrames;
  settings.bit_rate = static_cast<int>(options.bitRate);
  // Closed groups of pictures: every group of a sample movie decodes on its own.
  settings.closed_gop = true;
  settings.painter = options.painter != nullptr ? options.painter : PaintSamplePicture;
  Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1(settings);
  if (stream.pictures.empty()) throw std::runtime_error("MPEG-1 encoder: " + stream.error);
  Mpeg1Pictures out;
  out.pictures = std::move(stream.pictures);
  out.frameTimes = std::move(stream.frame_times);
  return out;
}

}  // namespace MovieSample
