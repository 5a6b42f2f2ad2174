#pragma once
// Binaural rendering core: renders a 5.1 (6-channel) or 7.1 (8-channel)
// speaker layout into two headphone channels, in blocks of 128 samples.
//
// Each speaker is a virtual source on a spherical head model: the ear on
// its side hears it directly; the far ear hears it later by the interaural
// time difference (Woodworth: r / c (phi + sin phi) for the lateral angle
// phi), quieter and low-passed by the head's shadow. Speakers behind the
// listener are also darkened a little so that they do not fold onto the
// front ones. Channel order: L, R, C, LFE, then 5.1: Ls, Rs (+-110 deg) or
// 7.1: Lb, Rb (+-150 deg), Ls, Rs (+-90 deg). Front L/R are at +-30 deg.
//
// Options: centre mode 0 renders the centre as a speaker straight ahead;
// any other value feeds it to both ears unprocessed at -3 dB. The LFE level
// is the linear gain of the LFE channel, heard equally by both ears at half
// that gain.
//
// The core lives in the caller's work (mwDspBinaural_WorkSize bytes) and
// allocates nothing.
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_DSP_BINAURAL_BLOCK = 128;
inline constexpr float MW_DSP_BINAURAL_DEFAULT_LFE = 1.0f;

struct MwDspBinaural;

// Bytes of work for a layout of 6 or 8 channels (other counts: 8).
int32_t mwDspBinaural_WorkSize(int32_t layout);
// The core at the work start rounded up to 16, or null for missing or short
// work or a rate that is not positive.
MwDspBinaural* mwDspBinaural_Init(void* work, int32_t work_size, int32_t layout, float rate,
                                  int32_t centre_mode, float lfe_level);
// Clears the histories and filter states.
void mwDspBinaural_Reset(MwDspBinaural* core);
// Renders one block: count input channels (the first count of the layout;
// missing channels are silent) of MW_DSP_BINAURAL_BLOCK samples into the
// two outputs (written, not added).
void mwDspBinaural_Process(MwDspBinaural* core, const float* const* inputs, int32_t count,
                           float* left, float* right);
int32_t mwDspBinaural_GetLayout(const MwDspBinaural* core);
// The far-ear delay of a layout channel in samples (0 for the centre and
// the LFE).
int32_t mwDspBinaural_GetDelay(const MwDspBinaural* core, int32_t channel);
// Clears the core; its work may be reused.
void mwDspBinaural_Finalize(MwDspBinaural* core);
