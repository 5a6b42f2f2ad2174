#include "tools/mpv1enc/mpv1decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace Mpv1Enc {
namespace {

std::vector<uint8_t> Mpv1CropPlane(const AVFrame* f, int plane, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(row) * w + x] = f->data[plane][row * f->linesize[plane] + x];
  return out;
}

// Runs the decoder over the stream; keep receives every picture.
template <typename Keep>
bool Mpv1RunFfmpeg(const std::vector<uint8_t>& stream, int threads, Keep keep) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) return false;
  AVCodecParserContext* parser = av_parser_init(codec->id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = parser != nullptr && context != nullptr && frame != nullptr && packet != nullptr;
  if (ok) {
    context->thread_count = threads;
    ok = avcodec_open2(context, codec, nullptr) == 0;
  }
  auto drain = [&]() {
    for (;;) {
      const int r = avcodec_receive_frame(context, frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      keep(frame);
      av_frame_unref(frame);
    }
  };
  const uint8_t* data = stream.data();
  int left = static_cast<int>(stream.size());
  // The parser holds back the last picture until it is called without data.
  bool flushed = false;
  while (ok && !flushed) {
    flushed = left == 0;
    uint8_t* out = nullptr;
    int out_size = 0;
    const int used = av_parser_parse2(parser, context, &out, &out_size, left > 0 ? data : nullptr,
                                      left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) {
      ok = false;
      break;
    }
    data += used;
    left -= used;
    if (out_size > 0) {
      packet->data = out;
      packet->size = out_size;
      ok = avcodec_send_packet(context, packet) == 0 && drain();
    }
  }
  if (ok) ok = avcodec_send_packet(context, nullptr) == 0 && drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  if (parser != nullptr) av_parser_close(parser);
  return ok;
}

}  // namespace

std::vector<Mpv1Frame> DecodeMpeg1WithFfmpeg(const std::vector<uint8_t>& stream, int threads) {
  std::vector<Mpv1Frame> frames;
  const bool ok = Mpv1RunFfmpeg(stream, threads, [&](const AVFrame* f) {
    Mpv1Frame out;
    out.width = f->width;
    out.height = f->height;
    out.y = Mpv1CropPlane(f, 0, f->width, f->height);
    out.cb = Mpv1CropPlane(f, 1, (f->width + 1) / 2, (f->height + 1) / 2);
    out.cr = Mpv1CropPlane(f, 2, (f->width + 1) / 2, (f->height + 1) / 2);
    frames.push_back(std::move(out));
  });
  if (!ok) frames.clear();
  return frames;
}

int CountMpeg1WithFfmpeg(const std::vector<uint8_t>& stream, int threads) {
  int count = 0;
  const bool ok = Mpv1RunFfmpeg(stream, threads, [&](const AVFrame*) { ++count; });
  return ok ? count : 0;
}

}  // namespace Mpv1Enc
