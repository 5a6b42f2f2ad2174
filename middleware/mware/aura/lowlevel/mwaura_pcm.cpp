#include "middleware/mware/aura/lowlevel/mwaura_pcm.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/base/mw_error.h"

namespace {

constexpr int64_t kResamplerOne = MW_AURA_RESAMPLER_ONE;
constexpr int32_t kKeptInputs = MW_AURA_RESAMPLER_HISTORY - 1;  // the last 8 inputs

uintptr_t ResamplerAlignUp8(uintptr_t p) { return (p + 7) & ~static_cast<uintptr_t>(7); }

// Outputs a block of n inputs gives from position p with step s.
int64_t ResamplerOutputs(int64_t p, int64_t n, int64_t s) {
  const int64_t end = n * kResamplerOne;
  if (p >= end) return 0;
  return (end - p + s - 1) / s;
}

// The interpolation reads the block delayed by one input: y[0] is the last
// input of the previous block, y[j] = x[j - 1]. Every position in
// [0, n x 4096) then has both of its neighbours in hand.
template <int32_t kChannels>
void ResampleChannels(MwAuraResampler* r, int32_t channels, const float* const* inputs,
                      float* const* outputs, int64_t written) {
  const int32_t count = kChannels > 0 ? kChannels : channels;
  for (int32_t c = 0; c < count; ++c) {
    const float* x = inputs[c];
    float* out = outputs[c];
    const float previous = r->history[c * MW_AURA_RESAMPLER_HISTORY + kKeptInputs - 1];
    int64_t p = r->position;
    for (int64_t k = 0; k < written; ++k, p += r->step) {
      const int64_t i = p >> 12;
      const float a = i == 0 ? previous : x[i - 1];
      const float b = x[i];
      const float f = static_cast<float>(p & (kResamplerOne - 1)) * (1.0f / 4096.0f);
      out[k] = a + f * (b - a);
    }
  }
}

void ResamplerKeepHistory(MwAuraResampler* r, const float* const* inputs, int32_t n) {
  for (int32_t c = 0; c < r->channels; ++c) {
    float* h = r->history + c * MW_AURA_RESAMPLER_HISTORY;
    if (n >= kKeptInputs) {
      std::memcpy(h, inputs[c] + n - kKeptInputs, sizeof(float) * kKeptInputs);
    } else {
      std::memmove(h, h + n, sizeof(float) * static_cast<size_t>(kKeptInputs - n));
      std::memcpy(h + kKeptInputs - n, inputs[c], sizeof(float) * static_cast<size_t>(n));
    }
  }
}

template <typename T, typename Convert>
int32_t Interleave(const float* const* inputs, int32_t channels, int32_t samples, T* output,
                   int32_t slots, int32_t output_bytes, Convert convert) {
  if (inputs == nullptr || output == nullptr || channels <= 0 || samples <= 0 || slots <= 0 ||
      output_bytes <= 0)
    return 0;
  const int64_t frame_bytes = static_cast<int64_t>(slots) * static_cast<int64_t>(sizeof(T));
  const int32_t frames =
      static_cast<int32_t>(std::min<int64_t>(samples, output_bytes / frame_bytes));
  const int32_t used = std::min(channels, slots);
  for (int32_t s = 0; s < slots; ++s) {
    T* out = output + s;
    if (s < used && inputs[s] != nullptr) {
      const float* in = inputs[s];
      for (int32_t i = 0; i < frames; ++i) out[static_cast<int64_t>(i) * slots] = convert(in[i]);
    } else {
      for (int32_t i = 0; i < frames; ++i) out[static_cast<int64_t>(i) * slots] = T{};
    }
  }
  return frames;
}

// x x scale rounded toward zero and clamped to [-scale, scale - 1]; done in
// double so that large floats and NaN cannot overflow the integer.
int32_t ScaleClamp(float x, double scale) {
  const double v = static_cast<double>(x) * scale;
  if (!(v > -scale)) return v != v ? 0 : static_cast<int32_t>(-scale);
  if (v >= scale - 1.0) return static_cast<int32_t>(scale - 1.0);
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t mwAuraResampler_CalculateWorkSize(int32_t channels) {
  if (channels < 1 || channels > MW_AURA_RESAMPLER_MAX_CHANNELS) return -1;
  return static_cast<int32_t>(sizeof(MwAuraResampler)) + 8 +
         channels * MW_AURA_RESAMPLER_HISTORY * static_cast<int32_t>(sizeof(float));
}

MwAuraResampler* mwAuraResampler_Create(int32_t channels, void* work, int32_t size) {
  const int32_t need = mwAuraResampler_CalculateWorkSize(channels);
  if (need < 0 || work == nullptr || size < need) return nullptr;
  std::memset(work, 0, static_cast<size_t>(size));
  auto* r =
      reinterpret_cast<MwAuraResampler*>(ResamplerAlignUp8(reinterpret_cast<uintptr_t>(work)));
  r->channels = channels;
  r->step = MW_AURA_RESAMPLER_ONE;
  r->history = reinterpret_cast<float*>(r + 1);
  return r;
}

int32_t mwAuraResampler_SetRatio(MwAuraResampler* resampler, int32_t input_rate,
                                 int32_t output_rate) {
  if (resampler == nullptr || input_rate <= 0 || output_rate <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016110710", -2);
    return -1;
  }
  const int64_t limited = std::min<int64_t>(static_cast<int64_t>(output_rate) * 8, input_rate);
  resampler->step =
      static_cast<int32_t>(std::max<int64_t>(1, limited * kResamplerOne / output_rate));
  resampler->reload =
      resampler->step < MW_AURA_RESAMPLER_ONE ? MW_AURA_RESAMPLER_ONE / resampler->step : 0;
  if (resampler->step == MW_AURA_RESAMPLER_ONE) mwAuraResampler_Reset(resampler);
  return 0;
}

void mwAuraResampler_Reset(MwAuraResampler* resampler) {
  if (resampler == nullptr) return;
  resampler->position = 0;
  std::memset(resampler->history, 0,
              sizeof(float) * static_cast<size_t>(resampler->channels * MW_AURA_RESAMPLER_HISTORY));
}

int32_t mwAuraResampler_IsConverting(const MwAuraResampler* resampler) {
  return resampler != nullptr && resampler->step != MW_AURA_RESAMPLER_ONE ? 1 : 0;
}

int32_t mwAuraResampler_GetOutputCount(const MwAuraResampler* resampler, int32_t n) {
  if (resampler == nullptr || n <= 0) return 0;
  if (!mwAuraResampler_IsConverting(resampler)) return n;
  return static_cast<int32_t>(ResamplerOutputs(resampler->position, n, resampler->step));
}

int32_t mwAuraResampler_Process(MwAuraResampler* resampler, const float* const* inputs, int32_t n,
                                float* const* outputs, int32_t capacity) {
  if (resampler == nullptr || inputs == nullptr || outputs == nullptr || n <= 0 || capacity <= 0)
    return 0;
  const int32_t channels = resampler->channels;
  for (int32_t c = 0; c < channels; ++c)
    if (inputs[c] == nullptr || outputs[c] == nullptr) return 0;
  if (!mwAuraResampler_IsConverting(resampler)) {
    const int32_t copied = std::min(n, capacity);
    for (int32_t c = 0; c < channels; ++c)
      std::memmove(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(copied));
    ResamplerKeepHistory(resampler, inputs, n);
    return copied;
  }
  const int64_t made = ResamplerOutputs(resampler->position, n, resampler->step);
  const int64_t written = std::min<int64_t>(made, capacity);
  if (channels == 1)
    ResampleChannels<1>(resampler, channels, inputs, outputs, written);
  else if (channels == 2)
    ResampleChannels<2>(resampler, channels, inputs, outputs, written);
  else
    ResampleChannels<0>(resampler, channels, inputs, outputs, written);
  resampler->position += made * resampler->step - static_cast<int64_t>(n) * kResamplerOne;
  ResamplerKeepHistory(resampler, inputs, n);
  return static_cast<int32_t>(written);
}

int32_t mwAuraPcm_FloatToFloat(const float* const* inputs, int32_t channels, int32_t samples,
                               float* output, int32_t slots, int32_t output_bytes) {
  return Interleave(inputs, channels, samples, output, slots, output_bytes,
                    [](float x) { return x; });
}

int32_t mwAuraPcm_FloatToInt16(const float* const* inputs, int32_t channels, int32_t samples,
                               int16_t* output, int32_t slots, int32_t output_bytes) {
  return Interleave(inputs, channels, samples, output, slots, output_bytes,
                    [](float x) { return static_cast<int16_t>(ScaleClamp(x, 32768.0)); });
}

int32_t mwAuraPcm_FloatToInt24In32(const float* const* inputs, int32_t channels, int32_t samples,
                                   int32_t* output, int32_t slots, int32_t output_bytes) {
  return Interleave(inputs, channels, samples, output, slots, output_bytes, [](float x) {
    return static_cast<int32_t>(static_cast<uint32_t>(ScaleClamp(x, 8388608.0)) << 8);
  });
}
