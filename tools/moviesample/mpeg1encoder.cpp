#include "tools/moviesample/mpeg1encoder.h"

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace MovieSample {
namespace {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

void Check(int result, const char* what) {
  if (result >= 0) return;
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, reason, sizeof reason);
  throw std::runtime_error(std::string("MPEG-1 encoder: ") + what + ": " + reason);
}

// A picture that changes from frame to frame: a diagonal luma ramp that
// moves, a square that travels, and chroma gradients.
void Paint(AVFrame* f, int index) {
  for (int y = 0; y < f->height; ++y) {
    uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < f->width; ++x)
      row[x] = static_cast<uint8_t>(16 + (x + y + 4 * index) % 200);
  }
  const int side = f->height / 4;
  const int left = (index * 5) % (f->width - side);
  for (int y = side; y < 2 * side; ++y)
    for (int x = left; x < left + side; ++x)
      f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x] = 235;
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < f->height / 2; ++y) {
      uint8_t* row = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
      for (int x = 0; x < f->width / 2; ++x)
        row[x] = static_cast<uint8_t>(plane == 1 ? 64 + 2 * x : 64 + 2 * y + index);
    }
}

}  // namespace

Mpeg1Pictures EncodeMpeg1(const Mpeg1Options& options) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) throw std::runtime_error("MPEG-1 encoder: libavcodec has none");
  std::unique_ptr<AVCodecContext, CodecContextFree> c(avcodec_alloc_context3(codec));
  if (!c) throw std::runtime_error("MPEG-1 encoder: out of memory");
  c->width = options.width;
  c->height = options.height;
  c->time_base = AVRational{options.frameRateD, options.frameRateN};
  c->framerate = AVRational{options.frameRateN, options.frameRateD};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = options.gopSize;
  c->max_b_frames = options.bFrames;
  c->bit_rate = options.bitRate;
  // Closed groups of pictures: every group decodes on its own. The encoder
  // takes them only with its scene-change detection off.
  c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  AVDictionary* settings = nullptr;
  av_dict_set(&settings, "sc_threshold", "1000000000", 0);
  c->thread_count = 1;  // the same bytes on every machine
  const int opened = avcodec_open2(c.get(), codec, &settings);
  av_dict_free(&settings);
  Check(opened, "open");

  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!frame || !packet) throw std::runtime_error("MPEG-1 encoder: out of memory");
  frame->format = c->pix_fmt;
  frame->width = c->width;
  frame->height = c->height;
  Check(av_frame_get_buffer(frame.get(), 0), "frame buffer");

  Mpeg1Pictures out;
  auto drain = [&]() {
    for (;;) {
      const int r = avcodec_receive_packet(c.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      Check(r, "receive");
      out.pictures.emplace_back(packet->data, packet->data + packet->size);
      out.frameTimes.push_back(static_cast<uint32_t>(packet->pts));
      av_packet_unref(packet.get());
    }
  };
  for (int i = 0; i < options.frames; ++i) {
    Check(av_frame_make_writable(frame.get()), "frame");
    Paint(frame.get(), i);
    frame->pts = i;
    Check(avcodec_send_frame(c.get(), frame.get()), "send");
    drain();
  }
  Check(avcodec_send_frame(c.get(), nullptr), "flush");
  drain();
  return out;
}

}  // namespace MovieSample
