// HQA-MX mixing speed: 64 stereo HQA voices mixed to 6 output channels
// (5.1) at 48 kHz, one server tick of a 60 Hz server (800 samples, whole
// blocks of 128 as the engine asks for them) per iteration, in one run:
//   BM_HqaMx_spectral   - the mixer: 64 spectrum-only decoders, their lines
//                         added into 6 output spectra through the send
//                         levels, one inverse transform per output channel;
//   BM_HqaMx_timedomain - the plain way for the same work: 64 full HQA
//                         decoders (their own inverse transform per voice
//                         channel), each voice's samples added into the 6
//                         outputs through the same send levels with the
//                         renderer's vector multiply-add.
// Both sides start from the same encoded blocks in memory, are fed a block
// whenever a decoder needs one and end at 6 channels of float samples.
// The counter "ticks_s" is server ticks mixed per second of processor time
// (the server needs 60); "audio_s" is the same as seconds of output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/mwhqa_mixer.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

constexpr int kRate = 48000;
constexpr int kVoices = 64;
constexpr int kInputs = 2;
constexpr int kOutputs = 6;
constexpr int kSources = 8;
constexpr int kFrames = kRate * 2;
constexpr int kTickSamples = kRate / 60;
constexpr double kPi = 3.14159265358979323846;

// Eight short stereo sounds of different pitch: harmonics with a decay, a
// little detuned between the channels.
const std::vector<std::vector<uint8_t>>& Streams() {
  static const std::vector<std::vector<uint8_t>> streams = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int s = 0; s < kSources; ++s) {
      std::vector<std::vector<float>> signal(kInputs, std::vector<float>(kFrames));
      for (int c = 0; c < kInputs; ++c)
        for (int n = 0; n < kFrames; ++n) {
          const double t = double(n) / kRate;
          double v = 0;
          for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * kPi * (180.0 + 95.0 * s) * (1 + 0.003 * c) * h * t) / h;
          signal[size_t(c)][size_t(n)] = float(0.3 * v * std::exp(-1.5 * t));
        }
      std::vector<uint8_t> out;
      std::string error;
      if (!HqaEnc::Encode(signal, {}, &out, &error)) abort();
      all.push_back(std::move(out));
    }
    return all;
  }();
  return streams;
}

// One voice: a decoder over one of the streams, started again at its end.
struct Voice {
  const std::vector<uint8_t>* stream;
  std::vector<uint8_t> work;
  MwHqaDecoder* decoder = nullptr;
  size_t at = 0;

  Voice(const std::vector<uint8_t>* s, bool spectrum_only) : stream(s) {
    const int32_t size = mwHqaDec_CalculateWorkSize(kInputs, spectrum_only);
    work.resize(size_t(size));
    mwHqaDec_Create(kInputs, spectrum_only, work.data(), size, &decoder);
    Restart();
  }
  void Restart() {
    mwHqaDec_Reset(decoder);
    int64_t consumed = 0;
    mwHqaDec_DecodeHeader(decoder, stream->data(), int64_t(stream->size()), nullptr, 0, &consumed);
    at = size_t(consumed);
  }
  void Feed() {
    int32_t needs = 0;
    mwHqaDec_NeedsBlock(decoder, &needs);
    if (!needs) return;
    if (at >= stream->size()) Restart();
    int64_t consumed = 0;
    mwHqaDec_FeedBlock(decoder, stream->data() + at, int64_t(stream->size() - at), nullptr, 0,
                       &consumed);
    at += size_t(consumed);
  }
};

float Level(int voice, int input, int output) {
  return 0.1f + 0.8f * float((voice * 7 + input * 3 + output * 5) % 11) / 11.0f;
}

// Blocks of 128 the engine mixes in this tick to have produced the tick's
// samples.
int BlocksThisTick(int64_t* produced, int64_t* owed) {
  *owed += kTickSamples;
  int blocks = 0;
  while (*produced < *owed) {
    *produced += 128;
    ++blocks;
  }
  return blocks;
}

void Report(benchmark::State& state) {
  state.counters["ticks_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * kTickSamples / kRate,
                                                 benchmark::Counter::kIsRate);
}

void BM_HqaMx_spectral(benchmark::State& state) {
  mwHqaMixer_Initialize();
  const int32_t size = mwHqaMixer_CalculateWorkSize(kVoices, kInputs, kOutputs);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  MwHqaMixer* mixer = nullptr;
  mwHqaMixer_Create(kVoices, kInputs, kOutputs, work.data(), size, &mixer);
  std::vector<Voice> voices;
  voices.reserve(kVoices);
  for (int v = 0; v < kVoices; ++v) {
    voices.emplace_back(&Streams()[size_t(v % kSources)], true);
    int32_t index = -1;
    mwHqaMixer_AttachVoice(mixer, voices.back().decoder, &index);
    for (int i = 0; i < kInputs; ++i)
      for (int o = 0; o < kOutputs; ++o)
        mwHqaMixer_SetSendLevel(mixer, index, i, o, Level(v, i, o));
  }
  std::vector<float> out(size_t(kOutputs) * 128);
  float* outputs[kOutputs];
  for (int o = 0; o < kOutputs; ++o) outputs[o] = out.data() + 128 * o;
  int64_t produced = 0, owed = 0;
  for (auto _ : state) {
    for (int b = BlocksThisTick(&produced, &owed); b > 0; --b) {
      for (Voice& v : voices) v.Feed();
      int32_t samples = 0;
      mwHqaMixer_Decode(mixer, outputs, kOutputs, 128, &samples);
      benchmark::DoNotOptimize(out.data());
    }
  }
  Report(state);
  mwHqaMixer_Finalize();
}

void BM_HqaMx_timedomain(benchmark::State& state) {
  mwHqaDec_Initialize();
  std::vector<Voice> voices;
  voices.reserve(kVoices);
  for (int v = 0; v < kVoices; ++v) voices.emplace_back(&Streams()[size_t(v % kSources)], false);
  std::vector<float> voice_out(size_t(kInputs) * 128);
  float* voice_buffers[kInputs] = {voice_out.data(), voice_out.data() + 128};
  std::vector<float> out(size_t(kOutputs) * 128);
  int64_t produced = 0, owed = 0;
  for (auto _ : state) {
    for (int b = BlocksThisTick(&produced, &owed); b > 0; --b) {
      std::fill(out.begin(), out.end(), 0.0f);
      for (int v = 0; v < kVoices; ++v) {
        voices[size_t(v)].Feed();
        int32_t samples = 0;
        mwHqaDec_DecodeSamples(voices[size_t(v)].decoder, voice_buffers, kInputs, 128, &samples);
        if (samples == 0) continue;
        for (int i = 0; i < kInputs; ++i)
          for (int o = 0; o < kOutputs; ++o)
            mwMxr_VectorMulAdd(out.data() + 128 * o, voice_buffers[i], 128, Level(v, i, o));
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  Report(state);
  mwHqaDec_Finalize();
}

}  // namespace

BENCHMARK(BM_HqaMx_spectral)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HqaMx_timedomain)->Unit(benchmark::kMicrosecond);
