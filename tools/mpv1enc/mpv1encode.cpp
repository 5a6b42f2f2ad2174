#include "tools/mpv1enc/mpv1encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace Mpv1Enc {
namespace {

// Coding type of a packet from the encoder's quality statistics.
int EncodedPictureType(const AVPacket* packet) {
  size_t size = 0;
  const uint8_t* stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
  if (stats == nullptr || size < 5) return 0;
  switch (stats[4]) {
    case AV_PICTURE_TYPE_I:
      return 1;
    case AV_PICTURE_TYPE_P:
      return 2;
    case AV_PICTURE_TYPE_B:
      return 3;
    default:
      return 0;
  }
}

bool DrainEncoder(AVCodecContext* context, AVPacket* packet, Mpv1Stream& out) {
  for (;;) {
    const int r = avcodec_receive_packet(context, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    out.bytes.insert(out.bytes.end(), packet->data, packet->data + packet->size);
    out.coding_types.push_back(EncodedPictureType(packet));
    av_packet_unref(packet);
  }
}

}  // namespace

Mpv1Stream EncodeMpeg1(const Mpv1EncodeSettings& settings) {
  Mpv1Stream out;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) return out;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = context != nullptr && frame != nullptr && packet != nullptr;
  if (ok) {
    context->width = settings.width;
    context->height = settings.height;
    context->time_base = AVRational{settings.fps_base, settings.fps};
    context->framerate = AVRational{settings.fps, settings.fps_base};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->gop_size = settings.gop_size;
    context->max_b_frames = settings.max_b_frames;
    context->bit_rate = settings.bit_rate;
    context->thread_count = 1;
    if (settings.slice_bytes > 0)
      av_opt_set_int(context, "ps", settings.slice_bytes, AV_OPT_SEARCH_CHILDREN);
    ok = avcodec_open2(context, codec, nullptr) == 0;
  }
  if (ok) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = settings.width;
    frame->height = settings.height;
    ok = av_frame_get_buffer(frame, 0) == 0;
  }
  for (int n = 0; ok && n < settings.frames; ++n) {
    ok = av_frame_make_writable(frame) == 0;
    if (!ok) break;
    for (int y = 0; y < settings.height; ++y)
      for (int x = 0; x < settings.width; ++x)
        frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x * 3 + y + n * 5);
    for (int y = 0; y < settings.height / 2; ++y)
      for (int x = 0; x < settings.width / 2; ++x) {
        frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + x - n);
        frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(64 + y + n);
      }
    frame->pts = n;
    ok = avcodec_send_frame(context, frame) == 0 && DrainEncoder(context, packet, out);
  }
  if (ok) ok = avcodec_send_frame(context, nullptr) == 0 && DrainEncoder(context, packet, out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  if (!ok) out = Mpv1Stream{};
  return out;
}

}  // namespace Mpv1Enc
