#pragma once
// First-order ambisonics: rotation of a B-format block and its decoding to
// the renderer's speaker layouts.
//
// Channel order and scaling: W, X, Y, Z in channels 0 to 3, with W carrying
// the omnidirectional signal at 1/sqrt(2) (a plane wave S from azimuth a,
// elevation e gives W = S / sqrt(2), X = S cos a cos e, Y = S sin a cos e,
// Z = S sin e). Axes: X to the front, Y to the left, Z up; azimuth grows
// toward the left.
//
// Rotation: the sound field is turned by roll, then pitch, then yaw (all in
// radians, right-handed about the named axis):
//   roll  about X, positive turns left (Y) toward up (Z);
//   pitch about Y, positive turns front (X) toward up (Z);
//   yaw   about Z, positive turns front (X) toward left (Y).
// So a yaw of pi/2 moves a source from the front to the left (X into Y).
// W is not changed.
//
// Decoding: every speaker gets a virtual cardioid pointed at it,
// 0.5 (sqrt(2) W + X cos a + Y sin a) for a speaker at azimuth a on the
// horizontal plane, so a plane wave from a speaker's direction reaches
// that speaker at its full level (Z does not reach the horizontal
// speakers). Speaker slots follow the voice layer's
// order (front left, front right, centre, LFE, surround left and right,
// back left and right): front speakers at +-30 degrees, centre at 0,
// surrounds at +-110, backs at +-150; the LFE gets nothing. Mono takes the
// omni signal (sqrt(2) W); stereo takes cardioids at +-90 degrees, which
// keep a wider image than +-30 on two speakers. Other channel counts are
// refused.
#include "middleware/mware/dsp/mwmxr_effect.h"

inline constexpr int32_t MW_AMBISONIC_CHANNELS = 4;  // first order: W, X, Y, Z

struct MwAmbisonicDecoder {
  int32_t order;
  int32_t max_samples;
  float* scratch[MW_AMBISONIC_CHANNELS];  // max_samples floats each
};

// Work for a decoder of that order (only 1) and block length (1 .. 4096);
// -1 for anything else.
int32_t mwAmbisonicDecoder_CalculateWorkSize(int32_t order, int32_t max_samples);
// A decoder in work (aligned inside it), or null for a bad setting or too
// little work.
MwAmbisonicDecoder* mwAmbisonicDecoder_Initialize(int32_t order, int32_t max_samples, void* work,
                                                  int32_t work_size);
// Clears the decoder; the work belongs to the caller. Null does nothing.
void mwAmbisonicDecoder_Finalize(MwAmbisonicDecoder* decoder);
// Decodes samples (at most max_samples) of the four planes in wxyz to
// out_channels speaker planes (1, 2, 4, 6 or 8). Outputs may alias the
// inputs. 0, or -1 for a bad channel count or length (nothing written).
int32_t mwAmbisonicDecoder_Decode(MwAmbisonicDecoder* decoder, const float* const* wxyz,
                                  int32_t samples, int32_t out_channels, float* const* out);
// Rotates the four planes in place (see above); needs no decoder.
void mwAmbisonicDecoder_Rotate(float* const* wxyz, int32_t samples, float yaw, float pitch,
                               float roll);
