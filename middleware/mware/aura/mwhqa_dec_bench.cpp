// HQA decoding speed for 48 kHz stereo music, against FFmpeg's libavcodec
// decoding the same signal in lossy codecs of like bit rate, in one run:
//   BM_Hqa_full   - the encoder's default stream (every line coded, about
//                   255 kbit/s), decoded to float as the audio engine does:
//                   header, then block by block, 128 samples a step;
//   BM_Hqa_joint  - the same signal with intensity stereo above line 48 and
//                   the top 32 lines rebuilt from high-band groups (the
//                   decoder's other paths);
//   BM_Avcodec_aac, BM_Avcodec_mp3, BM_Avcodec_opus - libavcodec's own
//                   decoders ("aac", "mp3float", "opus", all float output)
//                   on packets its encoders made in memory at 256 kbit/s
//                   (AAC by its native encoder, MP3 by LAME, Opus by
//                   libopus).
// Both sides start from packets in memory and end at decoded float samples;
// nothing is converted or written out. The counter "audio_s" is seconds of
// audio decoded per second of processor time, the real-time factor on one
// core (the decoder's aim: 500 or more); "kbit_s" is the stream's bit rate.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "middleware/mware/aura/mwhqa_dec.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kSeconds = 10;
constexpr int kFrames = kRate * kSeconds;
constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<std::vector<float>>;

// Music-like stereo: two voices of harmonics with vibrato and an envelope,
// panned apart, a slow bass line common to both channels, and a little
// noise, so that most lines carry energy.
const Signal& Source() {
  static const Signal signal = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Signal s(kChannels, std::vector<float>(kFrames));
    for (int n = 0; n < kFrames; ++n) {
      const double t = double(n) / kRate;
      const double env = 0.6 + 0.4 * std::sin(2 * kPi * 0.7 * t);
      double a = 0, b = 0;
      for (int h = 1; h <= 8; ++h) {
        a += std::sin(2 * kPi * (330.0 * h + 4 * std::sin(2 * kPi * 5 * t)) * t) / h;
        b += std::sin(2 * kPi * (440.0 * h + 3 * std::sin(2 * kPi * 4 * t)) * t) / (h * h);
      }
      const double bass = std::sin(2 * kPi * (55.0 + 10 * std::sin(2 * kPi * 0.25 * t)) * t);
      s[0][size_t(n)] = float(0.2 * env * (0.8 * a + 0.3 * b) + 0.2 * bass + 0.01 * noise(random));
      s[1][size_t(n)] = float(0.2 * env * (0.3 * a + 0.8 * b) + 0.2 * bass + 0.01 * noise(random));
    }
    return s;
  }();
  return signal;
}

std::vector<uint8_t> EncodeHqa(bool joint) {
  HqaEnc::Options options;
  options.rate = kRate;
  if (joint) {
    options.coded_bands = 96;
    options.total_bands = 128;
    options.bands_per_group = 8;
    options.stereo_base = 48;
  }
  std::vector<uint8_t> out;
  std::string error;
  if (!HqaEnc::Encode(Source(), options, &out, &error)) out.clear();
  return out;
}

double KbitPerSecond(size_t bytes) { return double(bytes) * 8 / kSeconds / 1000; }

void Report(benchmark::State& state, size_t bytes) {
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
  state.counters["kbit_s"] = KbitPerSecond(bytes);
}

void Hqa(benchmark::State& state, bool joint) {
  static const std::vector<uint8_t> full = EncodeHqa(false);
  static const std::vector<uint8_t> joined = EncodeHqa(true);
  const std::vector<uint8_t>& stream = joint ? joined : full;
  if (stream.empty()) {
    state.SkipWithError("cannot encode");
    return;
  }
  mwHqaDec_Initialize();
  std::vector<uint8_t> work(size_t(mwHqaDec_CalculateWorkSize(kChannels, 0)));
  MwHqaDecoder* decoder = nullptr;
  mwHqaDec_Create(kChannels, 0, work.data(), int32_t(work.size()), &decoder);
  std::vector<float> left(MW_HQA_SAMPLES_PER_SUBFRAME), right(MW_HQA_SAMPLES_PER_SUBFRAME);
  float* const buffers[kChannels] = {left.data(), right.data()};
  const int64_t size = int64_t(stream.size());
  for (auto _ : state) {
    mwHqaDec_Reset(decoder);
    int64_t consumed = 0;
    if (mwHqaDec_DecodeHeader(decoder, stream.data(), size, nullptr, 0, &consumed) != MW_HQA_OK) {
      state.SkipWithError("header refused");
      break;
    }
    int32_t blocks = 0, leading = 0, trailing = 0;
    mwHqaDec_GetBlockInfo(decoder, &blocks, &leading, &trailing);
    mwHqaDec_SetRange(decoder, leading,
                      int64_t{blocks} * MW_HQA_SAMPLES_PER_BLOCK - leading - trailing);
    int64_t at = consumed;
    int64_t samples = 0;
    int32_t flag = 0;
    bool failed = false;
    while (mwHqaDec_IsRangeEnd(decoder, &flag) == MW_HQA_OK && flag == 0) {
      mwHqaDec_NeedsBlock(decoder, &flag);
      if (flag != 0) {
        if (mwHqaDec_FeedBlock(decoder, stream.data() + at, size - at, nullptr, 0, &consumed) !=
            MW_HQA_OK) {
          failed = true;
          break;
        }
        at += consumed;
        continue;
      }
      int32_t n = 0;
      mwHqaDec_DecodeSamples(decoder, buffers, kChannels, MW_HQA_SAMPLES_PER_SUBFRAME, &n);
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
      samples += n;
    }
    if (failed || samples != kFrames) {
      state.SkipWithError("decoding failed");
      break;
    }
  }
  mwHqaDec_Destroy(decoder);
  mwHqaDec_Finalize();
  Report(state, stream.size());
}

// ---- libavcodec -------------------------------------------------------------

struct Packets {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> extradata;
  size_t bytes = 0;
  std::string error;
};

// Writes frames [from, from + count) of the source into an encoder frame of
// the encoder's sample format (planar or interleaved, float or 16-bit).
void Fill(AVFrame* frame, int from, int count) {
  const auto format = AVSampleFormat(frame->format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  for (int c = 0; c < kChannels; ++c) {
    for (int i = 0; i < frame->nb_samples; ++i) {
      const float v = i < count ? Source()[size_t(c)][size_t(from + i)] : 0.0f;
      const int plane = planar ? c : 0;
      const int index = planar ? i : i * kChannels + c;
      if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP) {
        reinterpret_cast<float*>(frame->data[plane])[index] = v;
      } else {
        reinterpret_cast<int16_t*>(frame->data[plane])[index] =
            int16_t(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767));
      }
    }
  }
}

// The source encoded by libavcodec's encoder of the given name at 256 kbit/s.
Packets EncodeAvcodec(const char* name) {
  Packets out;
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    out.error = std::string("no encoder ") + name;
    return out;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = kRate;
  context->bit_rate = 256000;
  av_channel_layout_default(&context->ch_layout, kChannels);
  context->sample_fmt = AV_SAMPLE_FMT_NONE;
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
       ++f) {
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_S16 ||
        *f == AV_SAMPLE_FMT_S16P) {
      context->sample_fmt = *f;
      break;
    }
  }
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (context->sample_fmt == AV_SAMPLE_FMT_NONE || avcodec_open2(context, codec, nullptr) < 0) {
    out.error = std::string("cannot open encoder ") + name;
    avcodec_free_context(&context);
    return out;
  }
  if (context->extradata_size > 0)
    out.extradata.assign(context->extradata, context->extradata + context->extradata_size);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const int frame_size = context->frame_size > 0 ? context->frame_size : 1152;
  auto drain = [&] {
    while (avcodec_receive_packet(context, packet) == 0) {
      out.packets.emplace_back(packet->data, packet->data + packet->size);
      out.bytes += size_t(packet->size);
      av_packet_unref(packet);
    }
  };
  for (int at = 0; at < kFrames; at += frame_size) {
    frame->nb_samples = frame_size;
    frame->format = context->sample_fmt;
    frame->sample_rate = kRate;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    frame->pts = at;
    if (av_frame_get_buffer(frame, 0) < 0) {
      out.error = "no frame buffer";
      break;
    }
    Fill(frame, at, std::min(frame_size, kFrames - at));
    if (avcodec_send_frame(context, frame) < 0) out.error = "encoder refused a frame";
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(context, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return out;
}

void Avcodec(benchmark::State& state, const char* encoder, const char* decoder_name) {
  av_log_set_level(AV_LOG_QUIET);
  const Packets packets = EncodeAvcodec(encoder);
  if (!packets.error.empty() || packets.packets.empty()) {
    state.SkipWithError(packets.error.empty() ? "no packets" : packets.error.c_str());
    return;
  }
  const AVCodec* codec = avcodec_find_decoder_by_name(decoder_name);
  AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (context == nullptr) {
    state.SkipWithError("no decoder");
    return;
  }
  context->sample_rate = kRate;
  av_channel_layout_default(&context->ch_layout, kChannels);
  if (!packets.extradata.empty()) {
    context->extradata =
        static_cast<uint8_t*>(av_mallocz(packets.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, packets.extradata.data(), packets.extradata.size());
    context->extradata_size = int(packets.extradata.size());
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    state.SkipWithError("cannot open decoder");
    return;
  }
  // The packets with the padding libavcodec reads past their ends.
  std::vector<AVPacket*> queue;
  for (const std::vector<uint8_t>& p : packets.packets) {
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, int(p.size()));
    std::memcpy(packet->data, p.data(), p.size());
    queue.push_back(packet);
  }
  AVFrame* frame = av_frame_alloc();
  int64_t samples = 0;
  auto receive = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      samples += frame->nb_samples;
      benchmark::DoNotOptimize(frame->data[0]);
      av_frame_unref(frame);
    }
  };
  for (auto _ : state) {
    avcodec_flush_buffers(context);
    samples = 0;
    for (AVPacket* packet : queue) {
      if (avcodec_send_packet(context, packet) < 0) {
        state.SkipWithError("decoder refused a packet");
        break;
      }
      receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    // Each codec adds its own delay and padding; all of the signal must be
    // there.
    if (samples < kFrames) {
      state.SkipWithError("short decode");
      break;
    }
  }
  for (AVPacket*& packet : queue) av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  Report(state, packets.bytes);
}

void BM_Hqa_full(benchmark::State& state) { Hqa(state, false); }
void BM_Hqa_joint(benchmark::State& state) { Hqa(state, true); }
void BM_Avcodec_aac(benchmark::State& state) { Avcodec(state, "aac", "aac"); }
void BM_Avcodec_mp3(benchmark::State& state) { Avcodec(state, "libmp3lame", "mp3float"); }
void BM_Avcodec_opus(benchmark::State& state) { Avcodec(state, "libopus", "opus"); }

BENCHMARK(BM_Hqa_full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hqa_joint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avcodec_aac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avcodec_mp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avcodec_opus)->Unit(benchmark::kMillisecond);

}  // namespace
