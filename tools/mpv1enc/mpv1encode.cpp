#include "tools/mpv1enc/mpv1encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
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

// Records FFmpeg's reason for a failed call; true when it did not fail.
bool Mpv1Check(int result, const char* what, Mpv1Stream& out) {
  if (result >= 0) return true;
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, reason, sizeof reason);
  out.error = std::string(what) + ": " + reason;
  return false;
}

bool DrainEncoder(AVCodecContext* context, AVPacket* packet, Mpv1Stream& out) {
  for (;;) {
    const int r = avcodec_receive_packet(context, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (!Mpv1Check(r, "receive", out)) return false;
    out.bytes.insert(out.bytes.end(), packet->data, packet->data + packet->size);
    out.coding_types.push_back(EncodedPictureType(packet));
    out.pictures.emplace_back(packet->data, packet->data + packet->size);
    out.frame_times.push_back(static_cast<uint32_t>(packet->pts));
    av_packet_unref(packet);
  }
}

void PaintGradient(uint8_t* const planes[3], const int pitches[3], int width, int height, int n) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      planes[0][y * pitches[0] + x] = static_cast<uint8_t>(x * 3 + y + n * 5);
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      planes[1][y * pitches[1] + x] = static_cast<uint8_t>(128 + x - n);
      planes[2][y * pitches[2] + x] = static_cast<uint8_t>(64 + y + n);
    }
}

}  // namespace

Mpv1Stream EncodeMpeg1(const Mpv1EncodeSettings& settings) {
  Mpv1Stream out;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) {
    out.error = "libavcodec has no MPEG-1 encoder";
    return out;
  }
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
    AVDictionary* options = nullptr;
    if (settings.closed_gop) {
      context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
      av_dict_set(&options, "sc_threshold", "1000000000", 0);
    }
    ok = Mpv1Check(avcodec_open2(context, codec, &options), "open", out);
    av_dict_free(&options);
  }
  if (ok) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = settings.width;
    frame->height = settings.height;
    ok = av_frame_get_buffer(frame, 0) == 0;
  }
  const Mpv1Painter paint = settings.painter != nullptr ? settings.painter : PaintGradient;
  for (int n = 0; ok && n < settings.frames; ++n) {
    ok = Mpv1Check(av_frame_make_writable(frame), "frame", out);
    if (!ok) break;
    uint8_t* const planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
    const int pitches[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    paint(planes, pitches, settings.width, settings.height, n);
    frame->pts = n;
    ok = Mpv1Check(avcodec_send_frame(context, frame), "send", out) &&
         DrainEncoder(context, packet, out);
  }
  if (ok)
    ok = Mpv1Check(avcodec_send_frame(context, nullptr), "flush", out) &&
         DrainEncoder(context, packet, out);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  if (!ok) {
    std::string error = out.error.empty() ? "encoder set-up failed" : out.error;
    out = Mpv1Stream{};
    out.error = error;
  }
  return out;
}

}  // namespace Mpv1Enc
