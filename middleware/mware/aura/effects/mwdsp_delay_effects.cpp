// "MWARE/Delay", "MWARE/Echo" and "MWARE/MultiTapDelay" on the delay lines
// of dsp/mwdsp_delay.h. All three output only the delayed signal.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/aura/effects/mwdsp_effects.h"
#include "middleware/mware/dsp/mwdsp_delay.h"
#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

// The longest delay a settings block may ask for: bounds the work a hostile
// block can demand.
constexpr float kDelayLongestMs = 10000.0f;
// Without a settings block the line holds the longest delay parameter.
constexpr float kDelayDefaultMaxMs = 1000.0f;
constexpr int32_t kDelayTaps = 4;
constexpr int32_t kDelayTapPiece = 64;
constexpr int32_t kDelayTapOutputs = 6;
constexpr int32_t kDelayTapInputs = 6;
constexpr int32_t kDelayLongestTail = 1 << 30;

// rate x ms / 1000, truncated and bounded so that the conversion is defined.
int32_t DelaySamples(float rate, float ms) {
  const float samples = rate * ms * 0.001f;
  return samples < 16777216.0f ? static_cast<int32_t>(samples) : 16777216;
}

int32_t DelayMaxSamples(const DspEffectConfig* config) {
  float ms = mwDspEffect_SettingFloat(config, 0, kDelayDefaultMaxMs);
  if (!(ms > 0.0f)) ms = 0.0f;  // NaN and negatives hold nothing
  ms = std::min(ms, kDelayLongestMs);
  return DelaySamples(static_cast<float>(config->sampling_rate), ms);
}

int32_t DelayParameterSamples(float rate, float ms, int32_t max_delay) {
  const int32_t d = DelaySamples(rate, mwDsp_Clamp(ms, 1.0f, 1000.0f));
  return std::min(d, max_delay);
}

// Blocks of silence a feedback of g needs to fall below the tail floor,
// plus one; 1 when there is no feedback.
float DelayTailFactor(float g) {
  g = std::fabs(g);
  if (!(g > 0.0f)) return 1.0f;
  return std::log(MW_DSP_TAIL_FLOOR) / std::log(g) + 1.0f;
}

int32_t DelayTailSamples(float factor, int32_t delay) {
  const float samples = factor * static_cast<float>(delay);
  return samples < static_cast<float>(kDelayLongestTail) ? static_cast<int32_t>(samples)
                                                         : kDelayLongestTail;
}

// The tail protocol shared by the three effects.
struct DelayTail {
  int32_t active;
  int32_t counter;
  int32_t length;
};

enum class DelayStep { kSilent, kSilentAndClear, kProcessZeros, kProcess };

DelayStep DelayTailStep(DelayTail* t, int32_t silent_input, int32_t n) {
  if (silent_input != 0) {
    if (t->counter > t->length) {
      if (t->active == 0) return DelayStep::kSilent;
      t->active = 0;
      return DelayStep::kSilentAndClear;
    }
    t->counter += n;
    return DelayStep::kProcessZeros;
  }
  if (t->active == 0) {
    t->counter = 0;
    t->active = 1;
  }
  return DelayStep::kProcess;
}

// ---- Delay and Echo ---------------------------------------------------------------

struct alignas(16) DelayEffect {
  MwDspFadeDelay fade;
  DelayTail tail;
  int32_t input_channels;
  int32_t output_channels;
  int32_t channels;  // processed: min(input, output)
  float rate;
  int32_t echo;  // non-zero: feedback
  int32_t num_parameters;
  float parameters[2];
};

constexpr int32_t kDelayEffectBytes = static_cast<int32_t>(sizeof(DelayEffect));

int32_t DelayLineChannels(const DspEffectConfig* config) {
  return std::clamp(std::max(config->input_channels, config->output_channels), 0,
                    MW_MXR_MAX_CHANNELS);
}

int32_t DelayWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  const int64_t floats =
      mwDspDelay_BufferFloats(DelayLineChannels(config), DelayMaxSamples(config));
  return static_cast<int32_t>(15 + kDelayEffectBytes + floats * 4);
}

void DelayApply(void* instance) {
  auto* d = static_cast<DelayEffect*>(instance);
  const int32_t samples = DelayParameterSamples(d->rate, d->parameters[0], d->fade.line.max_delay);
  mwDspFadeDelay_SetDelay(&d->fade, samples);
  float factor = 1.0f;
  if (d->echo != 0) {
    const float g = mwDsp_Clamp(d->parameters[1], -0.99f, 0.99f);
    mwDspFadeDelay_SetFeedback(&d->fade, g);
    factor = DelayTailFactor(g);
  }
  d->tail.length = DelayTailSamples(factor, samples);
}

void* DelayCreateWith(const DspEffectConfig* config, void* work, int32_t work_size, bool echo) {
  if (config == nullptr || work == nullptr || work_size < DelayWorkSize(config)) return nullptr;
  auto* d = static_cast<DelayEffect*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(d), 0, sizeof *d);
  d->input_channels = std::clamp(config->input_channels, 0, MW_MXR_MAX_CHANNELS);
  d->output_channels = std::clamp(config->output_channels, 0, MW_MXR_MAX_CHANNELS);
  d->channels = std::min(d->input_channels, d->output_channels);
  d->rate = static_cast<float>(config->sampling_rate);
  d->echo = echo ? 1 : 0;
  d->num_parameters = echo ? 2 : 1;
  d->parameters[0] = 50.0f;
  d->parameters[1] = echo ? 0.3f : 0.0f;
  mwDspFadeDelay_Init(&d->fade, DelayLineChannels(config), DelayMaxSamples(config),
                      reinterpret_cast<float*>(d + 1), 0);
  DelayApply(d);
  // The first delay is in place at once, not faded in from the line's start.
  d->fade.target = d->fade.requested;
  mwDspFadeDelay_Reset(&d->fade);
  d->tail.active = 1;
  return d;
}

void* DelayCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  return DelayCreateWith(config, work, work_size, false);
}
void* DelayCreateEcho(const DspEffectConfig* config, void* work, int32_t work_size) {
  return DelayCreateWith(config, work, work_size, true);
}

void DelayNothing(void*) {}

void DelayReset(void* instance) {
  mwDspFadeDelay_Reset(&static_cast<DelayEffect*>(instance)->fade);
}

void DelayProcess(void* instance, const float* const* inputs, float* const* outputs,
                  int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* d = static_cast<DelayEffect*>(instance);
  const int32_t n = std::max(samples, 0);
  switch (DelayTailStep(&d->tail, silent_input, n)) {
    case DelayStep::kSilentAndClear:
      mwDspFadeDelay_Reset(&d->fade);
      [[fallthrough]];
    case DelayStep::kSilent:
      *silent_output = 1;
      return;
    case DelayStep::kProcessZeros:
      for (int32_t c = 0; c < d->channels; ++c) mwDsp_ZeroFloats(outputs[c], n);
      inputs = outputs;
      break;
    case DelayStep::kProcess:
      break;
  }
  mwDspFadeDelay_Process(&d->fade, d->channels, n, inputs, outputs);
  for (int32_t c = d->channels; c < d->output_channels; ++c) mwDsp_ZeroFloats(outputs[c], n);
  *silent_output = 0;
}

void DelaySetParameter(void* instance, int32_t index, float value) {
  auto* d = static_cast<DelayEffect*>(instance);
  if (index >= 0 && index < d->num_parameters) d->parameters[index] = value;
}

float DelayGetParameter(void* instance, int32_t index) {
  const auto* d = static_cast<const DelayEffect*>(instance);
  return index >= 0 && index < d->num_parameters ? d->parameters[index] : 0.0f;
}

void DelayChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  const auto* d = static_cast<const DelayEffect*>(instance);
  *input_channels = d->input_channels;
  *output_channels = d->output_channels;
}

const char* DelayName() { return "MWARE/Delay"; }
const char* DelayEchoName() { return "MWARE/Echo"; }

const DspInterface kDelayInterface = {
    DelayName,    DelayWorkSize,     DelayCreate,       DelayNothing, DelayReset,
    DelayProcess, DelaySetParameter, DelayGetParameter, DelayApply,   DelayChannels};
const DspInterface kDelayEchoInterface = {
    DelayEchoName, DelayWorkSize,     DelayCreateEcho,   DelayNothing, DelayReset,
    DelayProcess,  DelaySetParameter, DelayGetParameter, DelayApply,   DelayChannels};

// ---- MultiTapDelay ----------------------------------------------------------------

// Speakers of the pan ring and their output channels.
enum DelaySpeaker : int32_t { kDelayLeft, kDelayRight, kDelayLeftSurround, kDelayRightSurround };
constexpr int32_t kDelaySpeakerChannel[4] = {0, 1, 4, 5};

struct DelayTap {
  int32_t delay;  // samples; 0: the tap is off
  float feedback;
  float gains[4];  // level x pan gain per speaker
};

struct alignas(16) DelayMultiTap {
  MwDspDelayLine line;
  DelayTail tail;
  int32_t input_channels;
  float rate;
  DelayTap taps[kDelayTaps];
  float parameters[4 * kDelayTaps];
};

constexpr int32_t kDelayMultiTapBytes = static_cast<int32_t>(sizeof(DelayMultiTap));

int32_t DelayMultiTapWorkSize(const DspEffectConfig* config) {
  if (!mwDspEffect_IsConfigValid(config)) return -1;
  const int64_t floats = mwDspDelay_BufferFloats(2, DelayMaxSamples(config));
  return static_cast<int32_t>(15 + kDelayMultiTapBytes + floats * 4);
}

// Constant-power gains of a source at angle degrees between the two
// speakers around it.
void DelayPanGains(float angle, float gains[4]) {
  angle = mwDsp_Wrap(angle, -180.0f, 180.0f);
  for (int32_t s = 0; s < 4; ++s) gains[s] = 0.0f;
  int32_t first;
  int32_t second;
  float t;
  if (angle >= -30.0f && angle <= 30.0f) {
    t = (angle + 30.0f) * 0.02617994f;
    first = kDelayLeft;
    second = kDelayRight;
  } else if (angle >= -120.0f && angle < -30.0f) {
    t = (angle + 120.0f) * 0.017453292f;
    first = kDelayLeftSurround;
    second = kDelayLeft;
  } else if (angle > 30.0f && angle <= 120.0f) {
    t = (angle - 30.0f) * 0.017453292f;
    first = kDelayRight;
    second = kDelayRightSurround;
  } else {
    t = mwDsp_Wrap(angle - 120.0f, -180.0f, 180.0f) * 0.008333334f * 1.5707964f;
    first = kDelayRightSurround;
    second = kDelayLeftSurround;
  }
  gains[first] = std::cos(t);
  gains[second] = std::sin(t);
}

void DelayMultiTapApply(void* instance) {
  auto* d = static_cast<DelayMultiTap*>(instance);
  float sum = 0.0f;
  for (int32_t t = 0; t < kDelayTaps; ++t) {
    const float* p = d->parameters + 4 * t;
    DelayTap& tap = d->taps[t];
    float ms = p[0];
    ms = ms >= 10000.0f ? 10000.0f : std::max(ms, static_cast<float>(t + 1) * 20.0f);
    const int32_t samples = DelaySamples(d->rate, ms);
    tap.delay = std::min(std::max(samples, 64), d->line.max_delay);
    const float level = mwDsp_Clamp(p[1], 0.0f, 1.0f);
    tap.feedback = mwDsp_Clamp(p[3], 0.0f, 1.0f);
    DelayPanGains(p[2], tap.gains);
    for (float& g : tap.gains) g *= level;
    sum += tap.feedback;
  }
  if (sum > 0.9f) {
    for (DelayTap& tap : d->taps) tap.feedback *= 0.9f / sum;
    sum = 0.9f;
  }
  d->tail.length = DelayTailSamples(DelayTailFactor(sum), d->line.max_delay);
}

void* DelayMultiTapCreate(const DspEffectConfig* config, void* work, int32_t work_size) {
  if (config == nullptr || work == nullptr || work_size < DelayMultiTapWorkSize(config))
    return nullptr;
  auto* d = static_cast<DelayMultiTap*>(mwAlignPtr(work, 16));
  memset(static_cast<void*>(d), 0, sizeof *d);
  d->input_channels = std::clamp(config->input_channels, 0, kDelayTapInputs);
  d->rate = static_cast<float>(config->sampling_rate);
  mwDspDelay_Init(&d->line, 2, DelayMaxSamples(config), reinterpret_cast<float*>(d + 1));
  DelayMultiTapApply(d);
  d->tail.active = 1;
  return d;
}

void DelayMultiTapReset(void* instance) {
  mwDspDelay_Reset(&static_cast<DelayMultiTap*>(instance)->line);
}

// n samples of the line at delay samples behind the write position.
void DelayReadTap(const MwDspDelayLine* line, int32_t delay, int32_t n, float* left, float* right) {
  for (int32_t done = 0; done < n;) {
    MwDspDelaySpans spans;
    mwDspDelay_GetSpansAt(line, delay - done, n - done, &spans);
    mwDsp_CopyTail(left + done, spans.read[0], spans.length);
    mwDsp_CopyTail(right + done, spans.read[1], spans.length);
    done += spans.length;
  }
}

void DelayMultiTapProcess(void* instance, const float* const* inputs, float* const* outputs,
                          int32_t samples, int32_t silent_input, int32_t* silent_output) {
  auto* d = static_cast<DelayMultiTap*>(instance);
  const int32_t n = std::max(samples, 0);
  bool zeros = false;
  switch (DelayTailStep(&d->tail, silent_input, n)) {
    case DelayStep::kSilentAndClear:
      mwDspDelay_Reset(&d->line);
      [[fallthrough]];
    case DelayStep::kSilent:
      *silent_output = 1;
      return;
    case DelayStep::kProcessZeros:
      zeros = true;
      break;
    case DelayStep::kProcess:
      break;
  }
  const int32_t channels = zeros ? 0 : d->input_channels;
  // Pieces no longer than the shortest tap: a piece never reads what it
  // writes.
  int32_t piece = kDelayTapPiece;
  for (const DelayTap& tap : d->taps)
    if (tap.delay > 0) piece = std::min(piece, tap.delay);
  for (int32_t done = 0; done < n;) {
    const int32_t m = std::min(n - done, piece);
    float left[kDelayTapPiece] = {};
    float right[kDelayTapPiece] = {};
    if (channels >= 2) {
      mwDsp_CopyTail(left, inputs[0] + done, m);
      mwDsp_CopyTail(right, inputs[1] + done, m);
      if (channels > 2) {
        mwDsp_AddTail(left, inputs[2] + done, m);
        mwDsp_AddTail(right, inputs[2] + done, m);
      }
      if (channels > 5) {
        mwDsp_AddTail(left, inputs[4] + done, m);
        mwDsp_AddTail(right, inputs[5] + done, m);
      }
    }
    // Inputs are read: the outputs may now be written (they may be the
    // inputs).
    for (int32_t c = 0; c < kDelayTapOutputs; ++c) mwDsp_ZeroFloats(outputs[c] + done, m);
    for (const DelayTap& tap : d->taps) {
      if (tap.delay <= 0) continue;
      float tap_left[kDelayTapPiece];
      float tap_right[kDelayTapPiece];
      DelayReadTap(&d->line, tap.delay, m, tap_left, tap_right);
      if (tap.feedback > 0.0f) {
        mwDsp_MulAddTail(left, tap_left, m, tap.feedback);
        mwDsp_MulAddTail(right, tap_right, m, tap.feedback);
      }
      for (int32_t s = 0; s < 4; ++s) {
        const float g = tap.gains[s];
        if (g <= 0.0f) continue;
        float* out = outputs[kDelaySpeakerChannel[s]] + done;
        mwDsp_MulAddTail(out, tap_left, m, g);
        mwDsp_MulAddTail(out, tap_right, m, g);
      }
    }
    const float* line_input[2] = {left, right};
    mwDspDelay_Write(&d->line, m, line_input);
    done += m;
  }
  *silent_output = 0;
}

void DelayMultiTapSetParameter(void* instance, int32_t index, float value) {
  auto* d = static_cast<DelayMultiTap*>(instance);
  if (index >= 0 && index < 4 * kDelayTaps) d->parameters[index] = value;
}

float DelayMultiTapGetParameter(void* instance, int32_t index) {
  const auto* d = static_cast<const DelayMultiTap*>(instance);
  return index >= 0 && index < 4 * kDelayTaps ? d->parameters[index] : 0.0f;
}

void DelayMultiTapChannels(void* instance, int32_t* input_channels, int32_t* output_channels) {
  *input_channels = static_cast<const DelayMultiTap*>(instance)->input_channels;
  *output_channels = kDelayTapOutputs;
}

const char* DelayMultiTapName() { return "MWARE/MultiTapDelay"; }

const DspInterface kDelayMultiTapInterface = {
    DelayMultiTapName,  DelayMultiTapWorkSize, DelayMultiTapCreate,       DelayNothing,
    DelayMultiTapReset, DelayMultiTapProcess,  DelayMultiTapSetParameter, DelayMultiTapGetParameter,
    DelayMultiTapApply, DelayMultiTapChannels};

}  // namespace

const DspInterface* mwDspEffect_Delay() { return &kDelayInterface; }
const DspInterface* mwDspEffect_Echo() { return &kDelayEchoInterface; }
const DspInterface* mwDspEffect_MultiTapDelay() { return &kDelayMultiTapInterface; }
