// MXR mixing speed: 34 stereo voices (the game's channel count) at
// 44.1 kHz on a 48 kHz stereo rack, one 256-sample mixing step per
// iteration:
//   BM_Mxr_renderer - the renderer's mixer step with MXR voices: each voice
//                     converted to 48 kHz, envelope, filter A (low-pass) and
//                     filter B (band), mixed through its send table into the
//                     master and an effect bus with the gain ramped across the
//                     block; the effect bus then sends into the master;
//   BM_Mxr_plain    - the plain way for the same work: per voice and sample a
//                     linear interpolation, two direct-form biquads per
//                     channel and scalar multiply-adds into the two buses.
// Both start from the same float sources in memory and end at two channels
// of float samples. The counter "realtime" is seconds of output mixed per
// second of processor time (the real-time factor).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/mxr/mwmxr_renderer.h"

namespace {

constexpr int32_t kMixerVoices = 34;
constexpr int32_t kSourceRate = 44100;
constexpr int32_t kRackRate = 48000;
constexpr int32_t kStep = 256;
constexpr int32_t kSourceLength = kSourceRate;  // one second, looped
constexpr double kMixerPi = 3.14159265358979323846;

std::vector<float> BenchTone(int32_t voice, int32_t channel) {
  std::vector<float> out(static_cast<size_t>(kSourceLength));
  const double hz = 110.0 * (1.0 + voice * 0.37) * (1.0 + 0.01 * channel);
  for (int32_t i = 0; i < kSourceLength; ++i)
    out[static_cast<size_t>(i)] =
        static_cast<float>(0.2 * std::sin(2 * kMixerPi * hz * i / kSourceRate));
  return out;
}

// ---- A device that takes every packet at once ----------------------------

int32_t SinkWorkSize(const MwAuraVoiceConfig*) { return 16; }
void* SinkCreate(const MwAuraVoiceConfig*, void* work, int32_t) { return work; }
void SinkNothing(void*) {}
int32_t SinkFormat(void*, int32_t, int32_t, const void*) { return 1; }
int32_t SinkOne(void*) { return 1; }
int32_t SinkZero(void*) { return 0; }
MwAuraBlock* SinkPut(void*, MwAuraBlock* block) {
  mwAuraBlock_HandBack(block);
  return nullptr;
}
void SinkFrequency(void*, float) {}
void SinkMatrix(void*, int32_t, int32_t, const float* const*) {}

MwAuraVoiceOutputInterface SinkInterface() {
  MwAuraVoiceOutputInterface sink{};
  sink.calculate_voice_work_size = SinkWorkSize;
  sink.create_voice = SinkCreate;
  sink.destroy_voice = SinkNothing;
  sink.set_format = SinkFormat;
  sink.start = SinkNothing;
  sink.stop = SinkNothing;
  sink.update = SinkOne;
  sink.put_first_block = SinkPut;
  sink.put_block = SinkPut;
  sink.is_active = SinkOne;
  sink.set_frequency = SinkFrequency;
  sink.set_level_matrix = SinkMatrix;
  sink.buffered_samples = SinkZero;
  return sink;
}

// ---- The renderer ---------------------------------------------------------

// A voice's source: one block over its looped second, put back into the
// voice whenever the voice hands it back.
struct BenchSource {
  const MwAuraVoiceOutputInterface* output = nullptr;
  void* voice = nullptr;
  std::vector<float> planes[2];
  MwAuraBlock block{};
  MwAuraBlockQueue home{};

  static void Refill(void* user, int32_t index) {
    auto* s = static_cast<BenchSource*>(user);
    MwAuraBlock* b = mwAuraBlockQueue_Take(&s->home, index);
    mwAuraBlock_Reset(b, kSourceLength * static_cast<int32_t>(sizeof(float)));
    s->output->put_block(s->voice, b);
  }
};

void BM_Mxr_renderer(benchmark::State& state) {
  MwAuraVoiceOutputInterface sink = SinkInterface();
  mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_DEFAULT, &sink);
  const MxrRendererConfig config{1, 0, 0, MxrRackConfig{60.0f, 4, 2, kRackRate, 1, 0, 0}};
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraMxr_CalculateWorkSize(&config)));
  if (mwAuraMxr_Initialize(&config, work.data(), static_cast<int32_t>(work.size())) != 1) abort();
  const MwAuraVoiceOutputInterface* mxr = mwAuraMxr_GetInterface();
  MwMxrHn mixer = mxrRack_GetMixer(0);
  mwMxrBus_SetSend(mwMxr_GetBus(mixer, 1), 0, MW_MXR_SEND_STANDARD, 0.5f);
  mwMxrBus_CommitOutput(mwMxr_GetBus(mixer, 1));
  mwMxr_UpdateBusOrder(mixer);

  std::vector<BenchSource> sources(kMixerVoices);
  std::vector<std::vector<uint8_t>> voice_work(kMixerVoices);
  const MwAuraVoiceConfig voice_config{60, 2, kSourceRate, 0, 0, nullptr};
  for (int32_t v = 0; v < kMixerVoices; ++v) {
    BenchSource& s = sources[static_cast<size_t>(v)];
    voice_work[static_cast<size_t>(v)].resize(
        static_cast<size_t>(mxr->calculate_voice_work_size(&voice_config)));
    s.output = mxr;
    s.voice = mxr->create_voice(&voice_config, voice_work[static_cast<size_t>(v)].data(),
                                static_cast<int32_t>(voice_work[static_cast<size_t>(v)].size()));
    if (s.voice == nullptr || mxr->set_format(s.voice, 2, kSourceRate, nullptr) == 0) abort();
    mxr->enable_feature(s.voice, MXR_FEATURE_FILTER_A, 1);
    mxr->set_feature_parameter(s.voice, MXR_FEATURE_FILTER_A, 0, 8000.0f);
    mxr->apply_feature_parameters(s.voice, MXR_FEATURE_FILTER_A);
    mxr->enable_feature(s.voice, MXR_FEATURE_FILTER_B, 1);
    mxr->set_feature_parameter(s.voice, MXR_FEATURE_FILTER_B, 0, 80.0f);
    mxr->set_feature_parameter(s.voice, MXR_FEATURE_FILTER_B, 1, 12000.0f);
    mxr->apply_feature_parameters(s.voice, MXR_FEATURE_FILTER_B);
    mxr->enable_feature(s.voice, MXR_FEATURE_ENVELOPE, 1);
    mxr->set_feature_parameter(s.voice, MXR_FEATURE_ENVELOPE, 0, 5.0f);
    mxr->set_send(s.voice, 1, MW_MXR_SEND_CUSTOM, 0.3f);
    for (int32_t c = 0; c < 2; ++c) s.planes[c] = BenchTone(v, c);
    mwAuraBlock_Init(&s.block, 2);
    for (int32_t c = 0; c < 2; ++c) mwAuraBlock_SetPointer(&s.block, c, s.planes[c].data());
    mwAuraBlock_Reset(&s.block, kSourceLength * static_cast<int32_t>(sizeof(float)));
    mwAuraBlockQueue_Init(&s.home);
    mwAuraBlockQueue_SetNotify(&s.home, BenchSource::Refill, &s);
    mwAuraBlock_SetHome(&s.block, &s.home, 0);
    mxr->put_first_block(s.voice, &s.block);
    mxr->start(s.voice);
  }
  std::vector<float> left(kStep), right(kStep);
  float* out[2] = {left.data(), right.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(mwMxr_Execute(mixer, 2, kStep, out));
    benchmark::ClobberMemory();
  }
  float peak = 0.0f;
  for (float x : left) peak = std::max(peak, std::fabs(x));
  if (peak < 0.01f) state.SkipWithError("the voices made no sound");
  for (BenchSource& s : sources) {
    mwAuraBlockQueue_SetNotify(&s.home, nullptr, nullptr);  // the voice hands the block back
    mxr->destroy_voice(s.voice);
  }
  mwAuraMxr_Finalize();
  mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_DEFAULT, nullptr);
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStep / kRackRate, benchmark::Counter::kIsRate);
}

// ---- The plain way --------------------------------------------------------

struct PlainBiquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  float Run(float x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return static_cast<float>(y);
  }
};

// Low-pass and band-pass of the audio cookbook at the rack's rate.
PlainBiquad LowPass(double hz, double q) {
  const double w = 2 * kMixerPi * hz / kRackRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
  const double a0 = 1 + alpha;
  return PlainBiquad{(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0,
                     (1 - alpha) / a0};
}
PlainBiquad BandPass(double low, double high) {
  const double centre = std::sqrt(low * high), q = centre / (high - low);
  const double w = 2 * kMixerPi * centre / kRackRate, alpha = std::sin(w) / (2 * q),
               c = std::cos(w);
  const double a0 = 1 + alpha;
  return PlainBiquad{alpha / a0, 0, -alpha / a0, -2 * c / a0, (1 - alpha) / a0};
}

struct PlainVoice {
  std::vector<float> planes[2];
  double position = 0;
  PlainBiquad low[2], band[2];
};

void BM_Mxr_plain(benchmark::State& state) {
  std::vector<PlainVoice> voices(kMixerVoices);
  for (int32_t v = 0; v < kMixerVoices; ++v)
    for (int32_t c = 0; c < 2; ++c) {
      PlainVoice& p = voices[static_cast<size_t>(v)];
      p.planes[c] = BenchTone(v, c);
      p.low[c] = LowPass(8000.0, 1.0);
      p.band[c] = BandPass(80.0, 12000.0);
    }
  const double step = static_cast<double>(kSourceRate) / kRackRate;
  std::vector<float> master[2], bus[2];
  for (int32_t c = 0; c < 2; ++c) {
    master[c].assign(kStep, 0.0f);
    bus[c].assign(kStep, 0.0f);
  }
  for (auto _ : state) {
    for (int32_t c = 0; c < 2; ++c) {
      std::fill(master[c].begin(), master[c].end(), 0.0f);
      std::fill(bus[c].begin(), bus[c].end(), 0.0f);
    }
    for (PlainVoice& p : voices) {
      const double start = p.position;
      for (int32_t c = 0; c < 2; ++c) {
        const std::vector<float>& x = p.planes[c];
        double at = start;
        for (int32_t i = 0; i < kStep; ++i) {
          const auto k = static_cast<size_t>(at);
          const float f = static_cast<float>(at - static_cast<double>(k));
          const float a = x[k % kSourceLength], b = x[(k + 1) % kSourceLength];
          const float s = p.band[c].Run(p.low[c].Run(a + (b - a) * f));
          master[c][static_cast<size_t>(i)] += s;
          bus[c][static_cast<size_t>(i)] += s * 0.3f;
          at += step;
        }
      }
      p.position = std::fmod(start + step * kStep, kSourceLength);
    }
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t i = 0; i < kStep; ++i)
        master[c][static_cast<size_t>(i)] += bus[c][static_cast<size_t>(i)] * 0.5f;
    benchmark::DoNotOptimize(master[0].data());
    benchmark::DoNotOptimize(master[1].data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStep / kRackRate, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Mxr_renderer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mxr_plain)->Unit(benchmark::kMicrosecond);
