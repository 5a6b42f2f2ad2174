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

struct Mpv1FfmpegDecoder::State {
  AVCodecContext* context = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool ok = false;
};

Mpv1FfmpegDecoder::Mpv1FfmpegDecoder(int threads) : state_(new State) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) return;
  state_->context = avcodec_alloc_context3(codec);
  state_->frame = av_frame_alloc();
  state_->packet = av_packet_alloc();
  if (state_->context == nullptr || state_->frame == nullptr || state_->packet == nullptr) return;
  state_->context->thread_count = threads;
  state_->ok = avcodec_open2(state_->context, codec, nullptr) == 0;
}

Mpv1FfmpegDecoder::~Mpv1FfmpegDecoder() {
  av_packet_free(&state_->packet);
  av_frame_free(&state_->frame);
  avcodec_free_context(&state_->context);
  if (state_->parser != nullptr) av_parser_close(state_->parser);
  delete state_;
}

int Mpv1FfmpegDecoder::Count(const std::vector<uint8_t>& stream) {
  State& st = *state_;
  if (!st.ok) return 0;
  if (st.parser != nullptr) av_parser_close(st.parser);
  st.parser = av_parser_init(AV_CODEC_ID_MPEG1VIDEO);
  if (st.parser == nullptr) return 0;
  int count = 0;
  bool ok = true;
  auto drain = [&]() {
    for (;;) {
      const int r = avcodec_receive_frame(st.context, st.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      ++count;
      av_frame_unref(st.frame);
    }
  };
  const uint8_t* data = stream.data();
  int left = static_cast<int>(stream.size());
  bool flushed = false;
  while (ok && !flushed) {
    flushed = left == 0;
    uint8_t* out = nullptr;
    int out_size = 0;
    const int used =
        av_parser_parse2(st.parser, st.context, &out, &out_size, left > 0 ? data : nullptr, left,
                         AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return 0;
    data += used;
    left -= used;
    if (out_size > 0) {
      st.packet->data = out;
      st.packet->size = out_size;
      ok = avcodec_send_packet(st.context, st.packet) == 0 && drain();
    }
  }
  ok = ok && avcodec_send_packet(st.context, nullptr) == 0 && drain();
  avcodec_flush_buffers(st.context);
  return ok ? count : 0;
}

}  // namespace Mpv1Enc
