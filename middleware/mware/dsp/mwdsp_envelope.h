#pragma once
// The renderer's amplitude envelope (delay, attack, hold, decay, sustain,
// release) and the curve families that shape its ramps and the engine's
// other parameter ramps.
//
// Times are milliseconds; a stage lasts trunc(time * rate / 1000) samples.
// A stage of length 0 is passed within the same call. Release lasts at
// least 5 ms so that a note never stops with a click.
#include "middleware/mware/dsp/mwmxr_effect.h"

enum : int32_t {
  MW_DSP_ENVELOPE_OFF = 0,
  MW_DSP_ENVELOPE_DELAY = 1,
  MW_DSP_ENVELOPE_ATTACK = 2,
  MW_DSP_ENVELOPE_HOLD = 3,
  MW_DSP_ENVELOPE_DECAY = 4,
  MW_DSP_ENVELOPE_SUSTAIN = 5,
  MW_DSP_ENVELOPE_RELEASE = 6,
  MW_DSP_ENVELOPE_FINISHED = 7,
};

// Parameter indices of mwDspEnvelope_SetParameter.
enum : int32_t {
  MW_DSP_ENVELOPE_ATTACK_TIME = 0,
  MW_DSP_ENVELOPE_ATTACK_CURVE = 1,
  MW_DSP_ENVELOPE_ATTACK_STRENGTH = 2,
  MW_DSP_ENVELOPE_HOLD_TIME = 3,
  MW_DSP_ENVELOPE_DECAY_TIME = 4,
  MW_DSP_ENVELOPE_DECAY_CURVE = 5,
  MW_DSP_ENVELOPE_DECAY_STRENGTH = 6,
  MW_DSP_ENVELOPE_SUSTAIN_LEVEL = 7,
  MW_DSP_ENVELOPE_RELEASE_TIME = 8,
  MW_DSP_ENVELOPE_RELEASE_CURVE = 9,
  MW_DSP_ENVELOPE_RELEASE_STRENGTH = 10,
  MW_DSP_ENVELOPE_DELAY_TIME = 11,
};

struct MwDspEnvelope {
  float rate;
  float attack_time;
  uint32_t attack_curve;
  float attack_strength;
  float hold_time;
  float decay_time;
  uint32_t decay_curve;
  float decay_strength;
  float sustain_level;
  float release_time;
  uint32_t release_curve;
  float release_strength;
  float delay_time;
  int32_t stage;
  uint32_t curve;   // of the current stage
  float strength;   // of the current stage
  float start;      // value at the stage's start
  float change;     // value change over the stage
  uint32_t length;  // samples
  float value;
  uint32_t position;  // samples into the stage
};

// Bytes of an envelope (84).
int32_t mwDspEnvelope_GetWorkSize();
void mwDspEnvelope_Init(const MwMxrEffectConfig* config, MwDspEnvelope* envelope);
// All times 0, curves 0, strengths 1, sustain 1, stage off.
void mwDspEnvelope_SetDefaults(MwDspEnvelope* envelope);
void mwDspEnvelope_SetRate(MwDspEnvelope* envelope, float rate);
// Other indices are ignored; curve kinds are given as floats.
void mwDspEnvelope_SetParameter(MwDspEnvelope* envelope, int32_t index, float value);
// Enters the delay stage (and every following stage of length 0); 0.
int32_t mwDspEnvelope_Start(MwDspEnvelope* envelope);
// Moves the envelope on by samples; returns the samples the timed stages
// consumed (the rest lies in sustain or after the end).
int32_t mwDspEnvelope_Advance(MwDspEnvelope* envelope, int32_t samples);
// From any stage up to sustain: enters release from the current value and
// returns its length in samples. In release or finished nothing changes and
// the stage is returned.
int32_t mwDspEnvelope_Release(MwDspEnvelope* envelope);
float mwDspEnvelope_GetValue(const MwDspEnvelope* envelope);
int32_t mwDspEnvelope_GetState(const MwDspEnvelope* envelope);

// Curves over x in [0, 1] (out-of-range x is reported and clamped):
// 0 linear, 1 x^2, 2 (2 - x) x, 3 smoothstep (3 - 2x) x^2, 4 two parabolas
// meeting at (0.5, 0.5). An unknown kind is reported and gives x.
float mwDspCurve_Apply(uint32_t kind, float x);
// The same with a strength in [0, 2] (reported and clamped outside): 1 is
// the plain curve, towards 0 it blends to a straight line, towards 2 it
// grows steeper.
float mwDspCurve_ApplyWithStrength(uint32_t kind, float x, float strength);
