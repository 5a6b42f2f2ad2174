#pragma once
// Send matrices and panning. Every virtual voice carries an 8 x 8 send
// matrix: for each input channel of its waveform, the level that goes to
// each of eight output speakers. The matrix is built from the playback's
// pan settings: explicit matrix rows when the parameters give them,
// otherwise angle panning around a ring of speakers plus the centre and LFE
// sends and the per-speaker send levels; with nothing set, the identity.
//
// Speaker order of the columns: 0 L, 1 R, 2 C, 3 LFE, 4 Ls, 5 Rs, 6 Lb, 7 Rb.
//
// Threads: the speaker-angle tables are written only by
// mwAuraPan_ResetSpeakerAngles (at initialisation); the rest is pure
// arithmetic on the caller's records, run under the AuraEx lock.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_param.h"

inline constexpr int32_t MW_AURA_PAN_SPEAKERS = 8;

// The pan settings that go into a matrix.
struct MwAuraPanBlock {
  float angle;              // degrees, 0 ahead, negative to the left
  float interior_distance;  // |value| (at most 1) is the directivity; < 0 turns it behind
  float level;
  float centre_level;
  float lfe_level;
  float additional_centre_level;
  float additional_lfe_level;
  uint32_t speaker_type;  // ring family 0 .. 3
  int32_t mode;           // 0 .. 4 (above 4 counts as 1)
  float spread;           // 0 .. 1; the unset word means 1
};

struct MwAuraSendMatrix {
  int32_t inputs;                                             // 1 .. 8
  int32_t outputs;                                            // 1 .. 8 (the voices use 8)
  float levels[MW_AURA_PAN_SPEAKERS * MW_AURA_PAN_SPEAKERS];  // [input * 8 + speaker]
};

// Builds a matrix of matrix->inputs x matrix->outputs (set by the caller).
// explicit_rows: eight row pointers (or null for none); any non-null row
// makes the matrix explicit (values with the unset word are skipped).
// pan with pan_on: angle panning, plus the centre and LFE sends when
// neither send_levels nor direct_levels are given. send_levels and
// direct_levels: eight per-speaker levels each (null: none; the unset word
// counts 0), added from the input that feeds each speaker. Returns 1 when
// anything was set; 0 when the matrix fell back to the identity.
int32_t mwAuraPan_BuildMatrix(const MwAuraPanBlock* pan, int32_t pan_on,
                              const float* const* explicit_rows, const float* send_levels,
                              const float* direct_levels, MwAuraSendMatrix* matrix);
// The angle panning alone, added into the matrix.
void mwAuraPan_AnglePan(MwAuraSendMatrix* matrix, const MwAuraPanBlock* pan);
// Default speaker type 0 and the built-in speaker angles.
void mwAuraPan_ResetSpeakerAngles();
uint32_t mwAuraPan_GetDefaultSpeakerType();

// ---- Positioning of a sound ------------------------------------------------------

// What positioning gives a virtual voice.
struct MwAuraSoundPositioning {
  MwAuraPanBlock pan;  // the pan settings used (those of the nearest source)
  MwAuraSendMatrix matrix;
  int32_t matrix_set;  // 1: the matrix is to be sent to the voice
  int32_t pan_on;      // the pan settings were in force
  int32_t three_d;     // 3-D positioning was active
  float levels[3];     // summed level, centre level and LFE level, each at most 1
};
// Positions a sound of `channels` input channels from its merged parameter
// set: the pan settings come from the set's pan values (pan type 0; the
// 3-D pan types need a 3-D source and listener, which leave the pan off
// while no positioning result exists), the matrix from the set's explicit
// matrix values (ids 15..78) or the pan settings. Returns 1 when `out` was
// filled, 0 for a null argument.
int32_t mwAuraSound_PreparePositioning(MwAuraExParameterSetHn set, int32_t channels,
                                       MwAuraSoundPositioning* out);
