#pragma once
// Test support: a real MP3 file of one sine tone, encoded with libavcodec's
// MP3 encoder (LAME) at 44,100 Hz and 128 kbit/s. The encoder's packets
// laid end to end are a plain MP3 file (no tag). Empty when the encoder is
// missing.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <string>

namespace SoundTest {

inline std::string ToneMp3(double hz, double seconds, int channels) {
  constexpr int kRate = 44100;
  std::string out;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (encoder == nullptr) return out;
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  c->sample_rate = kRate;
  c->bit_rate = 128000;
  c->sample_fmt = AV_SAMPLE_FMT_S16P;
  av_channel_layout_default(&c->ch_layout, channels);
  bool ok = avcodec_open2(c, encoder, nullptr) >= 0;
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) == 0) {
      out.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
      av_packet_unref(packet);
    }
  };
  const int64_t total = static_cast<int64_t>(seconds * kRate);
  for (int64_t at = 0; ok && at < total; at += c->frame_size) {
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    frame->sample_rate = kRate;
    ok = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 &&
         av_frame_get_buffer(frame, 0) >= 0;
    for (int ch = 0; ok && ch < channels; ++ch) {
      auto* s = reinterpret_cast<int16_t*>(frame->data[ch]);
      for (int i = 0; i < frame->nb_samples; ++i)
        s[i] = static_cast<int16_t>(
            16000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(at + i) / kRate));
    }
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    av_frame_unref(frame);
    drain();
  }
  if (ok && avcodec_send_frame(c, nullptr) >= 0) drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return ok ? out : std::string();
}

}  // namespace SoundTest
