#pragma once
// One-eighth-size decoding of the MPV decoder (decoding condition 10):
// every 8x8 block contributes one sample, the value of its DC. The
// macroblock at column x, row y owns the luminance samples (2x, 2y) to
// (2x + 1, 2y + 1) (blocks Y0, Y1, Y2, Y3) and the chrominance samples
// (x, y); motion compensation works on these reduced planes with the
// vectors scaled down by 8 and half-sample interpolation. The caller's
// plane sets describe the reduced planes.
#include <cstddef>
#include <cstdint>

struct MpvContext;
struct MpvMotionVector;
struct MPV_PLANES;

// Handlers of the one-eighth half of the macroblock-routine table. B
// pictures skip through the full-size B skip handler, which repeats these
// prediction handlers.
void mwMpv_SkipMacroblocksEighth(MpvContext* handle, int32_t count);
void mwMpv_ReconstructIntraEighth(MpvContext* handle);
void mwMpv_PredictForwardEighth(MpvContext* handle);
void mwMpv_PredictBackwardEighth(MpvContext* handle);
void mwMpv_PredictBidirectionalEighth(MpvContext* handle);

// The six predicted samples of the current macroblock (order Y0, Y1, Y2,
// Y3, Cb, Cr) from reference with motion (full-size half-pel units,
// clamped into the picture as at full size and counted). A missing
// reference predicts the samples the picture already holds.
void mwMpv_PredictSamples(MpvContext* handle, uint8_t samples[6], const MPV_PLANES* reference,
                          const MpvMotionVector* motion);

// Interpolation of one sample at src (pitch: the line step), indexed by 2
// x (vertical half flag) + (horizontal half flag): copy, horizontal half,
// vertical half, and the rounded average of the 2x2 square.
using MpvSampleFunc = uint8_t (*)(const uint8_t* src, ptrdiff_t pitch);
const MpvSampleFunc* mwMpv_SampleRoutines();

// Division by 8 rounding halves away from zero: full-size half-pel units to
// half-sample units of the reduced planes.
constexpr int32_t mwMpv_ScaleEighthVector(int32_t v) {
  return v >= 0 ? (v + 4) >> 3 : -((4 - v) >> 3);
}
