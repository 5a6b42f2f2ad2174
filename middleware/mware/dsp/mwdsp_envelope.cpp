#include "middleware/mware/dsp/mwdsp_envelope.h"

#include <cmath>
#include <cstring>

#include "middleware/mware/base/mw_error.h"

static_assert(sizeof(MwDspEnvelope) == 84);

namespace {

constexpr float kMinReleaseMs = 5.0f;

uint32_t StageSamples(const MwDspEnvelope* e, float ms) {
  const float samples = std::trunc(ms * e->rate * 0.001f);
  if (!(samples > 0.0f)) return 0;
  if (samples >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(samples);
}

void Enter(MwDspEnvelope* e, int32_t stage, uint32_t curve, float strength, float start,
           float change, float ms) {
  e->stage = stage;
  e->curve = curve;
  e->strength = strength;
  e->start = start;
  e->change = change;
  e->value = start;
  e->length = StageSamples(e, ms);
  e->position = 0;
}

// Moves within the stage; returns the samples moved.
uint32_t Step(MwDspEnvelope* e, uint32_t samples) {
  if (e->length == 0) return 0;
  const uint32_t left = e->length - e->position;
  const uint32_t moved = samples < left ? samples : left;
  e->position += moved;
  const float x = static_cast<float>(e->position) / static_cast<float>(e->length);
  e->value = e->start + e->change * mwDspCurve_ApplyWithStrength(e->curve, x, e->strength);
  return moved;
}

bool StageDone(const MwDspEnvelope* e) { return e->position >= e->length; }

uint32_t CurveKind(float value) { return value > 0.0f ? static_cast<uint32_t>(value) : 0u; }

}  // namespace

int32_t mwDspEnvelope_GetWorkSize() { return static_cast<int32_t>(sizeof(MwDspEnvelope)); }

void mwDspEnvelope_Init(const MwMxrEffectConfig* config, MwDspEnvelope* e) {
  memset(e, 0, sizeof(MwDspEnvelope));
  mwDspEnvelope_SetDefaults(e);
  e->rate = static_cast<float>(config->sampling_rate);
}

void mwDspEnvelope_SetDefaults(MwDspEnvelope* e) {
  e->delay_time = e->attack_time = e->hold_time = e->decay_time = e->release_time = 0.0f;
  e->attack_curve = e->decay_curve = e->release_curve = 0;
  e->attack_strength = e->decay_strength = e->release_strength = 1.0f;
  e->sustain_level = 1.0f;
  e->stage = MW_DSP_ENVELOPE_OFF;
  e->curve = 0;
  e->strength = 1.0f;
}

void mwDspEnvelope_SetRate(MwDspEnvelope* e, float rate) { e->rate = rate; }

void mwDspEnvelope_SetParameter(MwDspEnvelope* e, int32_t index, float value) {
  switch (index) {
    case MW_DSP_ENVELOPE_ATTACK_TIME:
      e->attack_time = value;
      break;
    case MW_DSP_ENVELOPE_ATTACK_CURVE:
      e->attack_curve = CurveKind(value);
      break;
    case MW_DSP_ENVELOPE_ATTACK_STRENGTH:
      e->attack_strength = value;
      break;
    case MW_DSP_ENVELOPE_HOLD_TIME:
      e->hold_time = value;
      break;
    case MW_DSP_ENVELOPE_DECAY_TIME:
      e->decay_time = value;
      break;
    case MW_DSP_ENVELOPE_DECAY_CURVE:
      e->decay_curve = CurveKind(value);
      break;
    case MW_DSP_ENVELOPE_DECAY_STRENGTH:
      e->decay_strength = value;
      break;
    case MW_DSP_ENVELOPE_SUSTAIN_LEVEL:
      e->sustain_level = value;
      break;
    case MW_DSP_ENVELOPE_RELEASE_TIME:
      e->release_time = value;
      break;
    case MW_DSP_ENVELOPE_RELEASE_CURVE:
      e->release_curve = CurveKind(value);
      break;
    case MW_DSP_ENVELOPE_RELEASE_STRENGTH:
      e->release_strength = value;
      break;
    case MW_DSP_ENVELOPE_DELAY_TIME:
      e->delay_time = value;
      break;
    default:
      break;
  }
}

int32_t mwDspEnvelope_Start(MwDspEnvelope* e) {
  Enter(e, MW_DSP_ENVELOPE_DELAY, 0, 1.0f, 0.0f, 0.0f, e->delay_time);
  mwDspEnvelope_Advance(e, 0);
  return 0;
}

int32_t mwDspEnvelope_Advance(MwDspEnvelope* e, int32_t samples) {
  uint32_t left = samples > 0 ? static_cast<uint32_t>(samples) : 0u;
  uint32_t used = 0;
  auto step = [&] {
    const uint32_t moved = Step(e, left);
    left -= moved;
    used += moved;
  };
  switch (e->stage) {
    case MW_DSP_ENVELOPE_DELAY:
      step();
      if (!StageDone(e)) break;
      Enter(e, MW_DSP_ENVELOPE_ATTACK, e->attack_curve, e->attack_strength, 0.0f, 1.0f,
            e->attack_time);
      [[fallthrough]];
    case MW_DSP_ENVELOPE_ATTACK:
      step();
      if (!StageDone(e)) break;
      Enter(e, MW_DSP_ENVELOPE_HOLD, 0, 1.0f, 1.0f, 0.0f, e->hold_time);
      [[fallthrough]];
    case MW_DSP_ENVELOPE_HOLD:
      step();
      if (!StageDone(e)) break;
      Enter(e, MW_DSP_ENVELOPE_DECAY, e->decay_curve, e->decay_strength, 1.0f,
            e->sustain_level - 1.0f, e->decay_time);
      [[fallthrough]];
    case MW_DSP_ENVELOPE_DECAY:
      step();
      if (!StageDone(e)) break;
      e->stage = MW_DSP_ENVELOPE_SUSTAIN;
      e->value = e->start = e->sustain_level;
      e->change = 0.0f;
      e->length = 0;
      e->position = 0;
      break;
    case MW_DSP_ENVELOPE_RELEASE:
      step();
      if (!StageDone(e)) break;
      e->stage = MW_DSP_ENVELOPE_FINISHED;
      e->value = 0.0f;
      break;
    default:  // off, sustain, finished
      break;
  }
  return static_cast<int32_t>(used);
}

int32_t mwDspEnvelope_Release(MwDspEnvelope* e) {
  if (e->stage > MW_DSP_ENVELOPE_SUSTAIN) return e->stage;
  const float value = e->value;
  Enter(e, MW_DSP_ENVELOPE_RELEASE, e->release_curve, e->release_strength, value, -value,
        std::fmax(e->release_time, kMinReleaseMs));
  return static_cast<int32_t>(e->length);
}

float mwDspEnvelope_GetValue(const MwDspEnvelope* e) { return e->value; }

int32_t mwDspEnvelope_GetState(const MwDspEnvelope* e) { return e->stage; }

float mwDspCurve_Apply(uint32_t kind, float x) {
  if (x < 0.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015122167:Curve input is below 0.");
    x = 0.0f;
  } else if (x > 1.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015122168:Curve input is above 1.");
    x = 1.0f;
  }
  switch (kind) {
    case 0:
      return x;
    case 1:
      return x * x;
    case 2:
      return (2.0f - x) * x;
    case 3:
      return (3.0f - 2.0f * x) * x * x;
    case 4: {
      const float t = x - 0.5f;
      return t <= 0.0f ? 0.5f - 2.0f * t * t : 0.5f + 2.0f * t * t;
    }
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015122166:Unknown curve type.");
      return x;
  }
}

float mwDspCurve_ApplyWithStrength(uint32_t kind, float x, float s) {
  if (s < 0.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010977:Curve strength is below 0.");
    s = 0.0f;
  } else if (s > 2.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010978:Curve strength is above 2.");
    s = 2.0f;
  }
  if (x < 0.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010967:Curve input is below 0.");
    x = 0.0f;
  } else if (x > 1.0f) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010968:Curve input is above 1.");
    x = 1.0f;
  }
  const bool soft = s <= 1.0f;
  switch (kind) {
    case 0:
      return x;
    case 1:
      return soft ? s * x * x + (1.0f - s) * x : x * x * ((s - 1.0f) * x * x + 2.0f - s);
    case 2: {
      if (soft) return (s * (1.0f - x) + 1.0f) * x;
      const float f = (2.0f - x) * x;
      return ((1.0f - f) * s + f) * f;
    }
    case 3: {
      if (soft) return ((3.0f - 2.0f * x) * x * s + 1.0f - s) * x;
      const float k = 8.0f - 6.0f * s;
      if (x > 0.5f) return 1.0f - (k * (x - 0.5f) + 2.0f) * (1.0f - x) * (1.0f - x);
      return x * x * (k * (0.5f - x) + 2.0f);
    }
    case 4: {
      if (soft) {
        if (x > 0.5f) return x * s * (2.0f * x - 3.0f) + s + x;
        return (s + 1.0f - 2.0f * s * x) * x;
      }
      const float f = 4.0f * x * (x - 1.0f);
      if (x > 0.5f) return 1.0f - 0.5f * f * (f - s - f * s);
      return 0.5f * f * (f - f * s - s);
    }
    default:
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2014010966:Unknown curve type.");
      return x;
  }
}
