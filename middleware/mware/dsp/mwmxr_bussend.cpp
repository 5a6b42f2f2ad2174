#include "middleware/mware/dsp/mwmxr_bussend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr float kDenormalGuard = 1.0f / 1048576.0f;  // 2^-20
constexpr int32_t kMaxBusId = 127;

// The gain from source channel i to destination channel j of a send.
float SendGain(uint8_t kind, float level, float volume, const float (*matrix)[MW_MXR_MAX_CHANNELS],
               int32_t i, int32_t j) {
  switch (kind) {
    case MW_MXR_SEND_CUSTOM:
      return matrix[i][j] * level * volume;
    case MW_MXR_SEND_STANDARD:
      return i == j ? level * volume : 0.0f;
    default:
      return i == j ? level : 0.0f;
  }
}

// destination += source * gain, with a gain of 1 a plain addition: the
// vector form on whole groups of 16, the tail form on the rest.
void MixConstant(float* destination, const float* source, int32_t n, float gain) {
  const int32_t whole = n & ~(MW_MXR_VECTOR_GROUP - 1);
  if (gain == 1.0f) {
    mwMxr_VectorAdd(destination, source, whole);
    mwDsp_AddTail(destination + whole, source + whole, n - whole);
  } else {
    mwMxr_VectorMulAdd(destination, source, whole, gain);
    mwDsp_MulAddTail(destination + whole, source + whole, n - whole, gain);
  }
}

// destination += source * g with g running linearly from g0 towards g1 over
// the n samples: the whole groups in vector form, the rest continuing the
// same line.
void MixRamp(float* destination, const float* source, int32_t n, float g0, float g1) {
  const int32_t whole = n & ~(MW_MXR_VECTOR_GROUP - 1);
  const float middle = g0 + (g1 - g0) * static_cast<float>(whole) / static_cast<float>(n);
  if (whole > 0) mwMxr_VectorRampMulAdd(destination, source, whole, g0, middle);
  if (n > whole) mwMxr_RampMulAdd(destination + whole, source + whole, n - whole, middle, g1);
}

void UpdateIdentity(MwMxrBusSend* t) {
  bool identity = t->volume == 1.0f;
  for (int32_t i = 0; i < MW_MXR_MAX_CHANNELS && identity; ++i)
    for (int32_t j = 0; j < MW_MXR_MAX_CHANNELS && identity; ++j)
      identity = t->matrix[i][j] == (i == j ? 1.0f : 0.0f);
  t->identity = identity ? 1 : 0;
}

void MixSlot(const MwMxrBusSend* t, int32_t slot, bool ramp, MwMxrBusBuffer* bus, int32_t channels,
             int32_t samples, float* const* buffers) {
  int32_t highest = -1;
  for (int32_t i = 0; i < channels; ++i) {
    for (int32_t j = 0; j < MW_MXR_MAX_CHANNELS; ++j) {
      const float now = SendGain(t->kind[slot], t->level[slot], t->volume, t->matrix, i, j);
      if (!ramp) {
        if (now == 0.0f) continue;
        MixConstant(bus->channels[j], buffers[i], samples, now);
      } else {
        const float next = SendGain(t->kind[slot], t->target_level[slot], t->target_volume,
                                    t->target_matrix, i, j);
        if (now == 0.0f && next == 0.0f) continue;
        MixRamp(bus->channels[j], buffers[i], samples, now, next);
      }
      highest = std::max(highest, j);
    }
  }
  if (highest >= 0) bus->num_channels = std::max(bus->num_channels, (highest + 2) & ~1);
  bus->num_samples = std::max(bus->num_samples, (samples + 31) & ~31);
}

}  // namespace

void mwMxrBusSend_Init(MwMxrBusSend* table) {
  memset(table, 0, sizeof(MwMxrBusSend));
  mwMxrBusSend_ClearDestinations(table);
  mwMxrBusSend_ResetMatrix(table);
}

void mwMxrBusSend_ResetMatrix(MwMxrBusSend* t) {
  t->volume = t->target_volume = 1.0f;
  for (int32_t i = 0; i < MW_MXR_MAX_CHANNELS; ++i)
    for (int32_t j = 0; j < MW_MXR_MAX_CHANNELS; ++j)
      t->matrix[i][j] = t->target_matrix[i][j] = i == j ? 1.0f : 0.0f;
  t->identity = 1;
}

void mwMxrBusSend_ClearDestinations(MwMxrBusSend* t) {
  for (int8_t& d : t->destination) d = -1;
}

int32_t mwMxrBusSend_Set(MwMxrBusSend* t, int32_t destination, uint8_t kind, float level) {
  if (destination < 0 || destination > kMaxBusId) return -1;
  t->changed = 1;
  int32_t slot = mwMxrBusSend_Find(t, destination);
  if (slot >= 0) {
    t->kind[slot] = kind;
    t->target_level[slot] = level;
    return slot;
  }
  for (slot = 0; slot < MW_MXR_BUS_SEND_SLOTS; ++slot) {
    if (t->destination[slot] >= 0) continue;
    t->destination[slot] = static_cast<int8_t>(destination);
    t->kind[slot] = kind;
    t->level[slot] = t->target_level[slot] = level;
    return slot;
  }
  return -1;
}

int32_t mwMxrBusSend_SetLevel(MwMxrBusSend* t, int32_t destination, float level) {
  const int32_t slot = mwMxrBusSend_Find(t, destination);
  if (slot < 0) return -1;
  t->target_level[slot] = level;
  t->changed = 1;
  return slot;
}

void mwMxrBusSend_SetVolume(MwMxrBusSend* t, float volume) {
  if (volume == t->target_volume) return;
  t->target_volume = volume;
  t->changed = 1;
}

void mwMxrBusSend_SetMatrix(MwMxrBusSend* t, int32_t rows, int32_t columns, const float* values) {
  if (values == nullptr || rows <= 0 || columns <= 0) return;
  for (int32_t i = 0; i < rows && i < MW_MXR_MAX_CHANNELS; ++i)
    for (int32_t j = 0; j < columns && j < MW_MXR_MAX_CHANNELS; ++j)
      t->target_matrix[i][j] = values[i * columns + j];
  t->changed = 1;
}

int32_t mwMxrBusSend_Find(const MwMxrBusSend* t, int32_t destination) {
  if (destination < 0) return -1;
  for (int32_t slot = 0; slot < MW_MXR_BUS_SEND_SLOTS; ++slot)
    if (t->destination[slot] == destination) return slot;
  return -1;
}

int32_t mwMxrBusSend_Count(const MwMxrBusSend* t) {
  int32_t count = 0;
  for (int8_t d : t->destination) count += d >= 0 ? 1 : 0;
  return count;
}

void mwMxrBusSend_Process(MwMxrBusSend* t, MwMxrBusBuffer* const* buses, int32_t num_buses,
                          int32_t channels, int32_t samples, float* const* buffers) {
  channels = std::clamp(channels, 0, MW_MXR_MAX_CHANNELS);
  samples = std::clamp(samples, 0, MW_MXR_BLOCK_SAMPLES);
  for (int32_t i = 0; i < channels; ++i) {
    if (samples > 0) buffers[i][0] += kDenormalGuard;
    if (samples > 1) buffers[i][1] -= kDenormalGuard;
  }
  const bool ramp = t->changed != 0;
  if (channels > 0 && samples > 0) {
    for (int32_t slot = 0; slot < MW_MXR_BUS_SEND_SLOTS; ++slot) {
      const int32_t id = t->destination[slot];
      if (id < 0 || id >= num_buses || buses[id] == nullptr) continue;
      if (!ramp && t->level[slot] == 0.0f) continue;
      MixSlot(t, slot, ramp, buses[id], channels, samples, buffers);
    }
  }
  if (ramp) mwMxrBusSend_Commit(t);
}

void mwMxrBusSend_Commit(MwMxrBusSend* t) {
  t->volume = t->target_volume;
  memcpy(t->matrix, t->target_matrix, sizeof t->matrix);
  memcpy(t->level, t->target_level, sizeof t->level);
  t->changed = 0;
  UpdateIdentity(t);
}

// ---- Level meter ------------------------------------------------------

namespace {

constexpr float kHeldPeakDecay = 0.05f;
constexpr float kHeldPeakFloor = 1e-6f;

int32_t MeterWorkSize(const MwMxrEffectConfig*) { return MW_MXR_LEVEL_METER_WORK_SIZE; }
void* MeterCreate(const MwMxrEffectConfig* config, void* work, int32_t size) {
  return mwMxrLevelMeter_Create(config, work, size);
}
void MeterDestroy(void*) {}
void MeterReset(void* r) { mwMxrLevelMeter_Reset(static_cast<MwMxrLevelMeter*>(r)); }
void MeterProcess(void* r, int32_t channels, int32_t input_samples, const float* const* inputs,
                  int32_t* out_channels, int32_t* samples, float* const* outputs) {
  channels = std::clamp(channels, 0, MW_MXR_MAX_CHANNELS);
  input_samples = std::clamp(input_samples, 0, *samples);
  mwMxrLevelMeter_Process(static_cast<MwMxrLevelMeter*>(r), channels, input_samples, inputs);
  for (int32_t c = 0; c < channels; ++c)
    if (outputs[c] != inputs[c]) mwDsp_CopyFloats(outputs[c], inputs[c], input_samples);
  *out_channels = channels;
  *samples = input_samples;
}
void MeterUpdate(void*) {}

const MwMxrEffectOperations kMeterOperations = {MeterWorkSize, MeterCreate,  MeterDestroy,
                                                MeterReset,    MeterProcess, MeterUpdate};

}  // namespace

MwMxrLevelMeter* mwMxrLevelMeter_Create(const MwMxrEffectConfig* config, void* work, int32_t size) {
  if (config == nullptr || work == nullptr || size < 0) return nullptr;
  auto* m = static_cast<MwMxrLevelMeter*>(mwAlignPtr(work, 16));
  if (reinterpret_cast<uint8_t*>(m) + sizeof(MwMxrLevelMeter) > static_cast<uint8_t*>(work) + size)
    return nullptr;
  memset(static_cast<void*>(m), 0, sizeof(MwMxrLevelMeter));
  m->header.operations = &kMeterOperations;
  m->header.number = MW_MXR_EFFECT_LEVEL_METER;
  m->header.num_parameters = MW_MXR_LEVEL_METER_VALUES;
  m->header.parameters = m->values;
  m->window_length = config->sampling_rate * 50 / 1000;
  m->hold_length = config->sampling_rate;
  return m;
}

void mwMxrLevelMeter_Reset(MwMxrLevelMeter* m) {
  memset(m->values, 0, sizeof m->values);
  memset(m->hold_counter, 0, sizeof m->hold_counter);
  memset(m->sum_squares, 0, sizeof m->sum_squares);
  memset(m->window_peak, 0, sizeof m->window_peak);
  memset(m->held_peak, 0, sizeof m->held_peak);
  m->sample_counter = 0;
}

void mwMxrLevelMeter_Process(MwMxrLevelMeter* m, int32_t channels, int32_t samples,
                             const float* const* buffers) {
  channels = std::clamp(channels, 0, MW_MXR_MAX_CHANNELS);
  if (samples < 0) samples = 0;
  for (int32_t c = 0; c < channels; ++c) {
    m->sum_squares[c] += mwMxr_BlockSumSquares(samples, buffers[c]);
    const float peak = mwMxr_BlockPeak(samples, buffers[c]);
    if (peak > m->window_peak[c]) {
      m->window_peak[c] = peak;
      if (peak > m->held_peak[c]) {
        m->held_peak[c] = peak;
        m->hold_counter[c] = 0;
      }
    }
  }
  for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
    if (m->hold_counter[c] < m->hold_length) {
      m->hold_counter[c] += samples;
    } else {
      m->held_peak[c] -= kHeldPeakDecay * m->held_peak[c];
      if (m->held_peak[c] < kHeldPeakFloor) m->held_peak[c] = 0.0f;
    }
  }
  m->sample_counter += samples;
  if (m->sample_counter < m->window_length || m->sample_counter <= 0) return;
  const float counted = static_cast<float>(m->sample_counter);
  for (int32_t c = 0; c < MW_MXR_MAX_CHANNELS; ++c) {
    m->values[c] = std::sqrt(m->sum_squares[c] / counted);
    m->values[MW_MXR_MAX_CHANNELS + c] = m->window_peak[c];
    m->values[2 * MW_MXR_MAX_CHANNELS + c] = m->held_peak[c];
    m->sum_squares[c] = 0.0f;
    m->window_peak[c] = 0.0f;
  }
  m->sample_counter = 0;
}

const MwMxrEffectOperations* mwMxrLevelMeter_GetOperations() { return &kMeterOperations; }
