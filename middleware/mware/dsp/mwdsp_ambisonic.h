#pragma once
// First-order ambisonics: the channel count of an order, the renderer's
// scratch work, rotation of a block by three angles and its decoding to the
// renderer's speaker layouts.
//
// Channel order and scaling: W, X, Y, Z in channels 0 to 3, with W carrying
// the omnidirectional signal at 1/sqrt(2) (a plane wave S from azimuth a,
// elevation e gives W = S / sqrt(2), X = S cos a cos e, Y = S sin a cos e,
// Z = S sin e). Axes: X to the front, Y to the left, Z up; azimuth grows
// toward the left.
//
// Rotation by the angles alpha, beta, gamma: W passes unchanged, and with
// s and c the sine and cosine of each angle,
//   X' = (ca cg - sa sb sg) X + sa cb Y - (sa sb cg + ca sg) Z
//   Y' = -(ca sb sg + sa cg) X + ca cb Y + (sa sg - ca sb cg) Z
//   Z' = cb sg X + sb Y + cb cg Z
// so alpha alone turns the horizontal plane (a positive alpha moves a
// source in front toward the right), beta alone turns Y toward Z and gamma
// alone X toward Z. Sines and cosines come from the fast series of
// dsp/mwdsp_math.h after the angle is brought into [-pi, pi] (cos 90
// degrees evaluates to about 2.5e-5).
//
// Decoding: every speaker gets a virtual cardioid pointed at it,
// 0.5 (sqrt(2) W + X cos a + Y sin a) for a speaker at azimuth a on the
// horizontal plane, so a plane wave from a speaker's direction reaches
// that speaker at its full level (Z does not reach the horizontal
// speakers). Speaker slots follow the voice layer's order (front left,
// front right, centre, LFE, surround left and right, back left and right):
// front speakers at +-30 degrees, centre at 0, surrounds at +-110, backs at
// +-150; the LFE gets nothing. Mono takes the omni signal (sqrt(2) W);
// stereo takes cardioids at +-90 degrees, which keep a wider image than
// +-30 on two speakers.
//
// Rotation and decoding copy their inputs into one program-wide scratch
// (set up by mwAmbisonics_Initialize in the renderer's work), so outputs
// may be the inputs; the renderer runs them on its server thread only.
#include "middleware/mware/base/mw_types.h"

inline constexpr int32_t MW_AMBISONIC_CHANNELS = 4;  // first order: W, X, Y, Z

struct MwAmbisonicsConfig {
  int32_t order;   // only 1 can be set up
  int32_t frames;  // samples per channel and block of the scratch
};

// 4 for order 1; any other order reports "E2017060201B:Invalid order(%d)"
// and gives -1.
int32_t mwAmbisonics_GetNumChannels(int32_t order);
// Bytes of work: a pointer per channel and the channel scratch buffers
// (channels x frames floats), 8 bytes of room for alignment; -1 for a null
// configuration, an order other than 1 (reported as above) or frames
// outside 1 .. 65536.
int32_t mwAmbisonics_CalculateWorkSize(const MwAmbisonicsConfig* config);
// Places the scratch pointer table at the work start (aligned to 8) and
// channel buffer i after it at i x frames floats; sets the initialised
// flag. 0, or -1 (nothing changed) for a configuration the work size
// refuses or null work. The work must hold mwAmbisonics_CalculateWorkSize
// bytes and stay until mwAmbisonics_Finalize.
int32_t mwAmbisonics_Initialize(const MwAmbisonicsConfig* config, void* work);
// Forgets the scratch and clears the flag.
void mwAmbisonics_Finalize();
// 1 between mwAmbisonics_Initialize and mwAmbisonics_Finalize, else 0.
int32_t mwAmbisonics_IsInitialized();
// Rotates four channels of frames samples (angles in degrees, converted by
// x 2 pi / 360). Does nothing unless the order is 1, 2 or 3; four channels
// whatever the order. Blocks longer than the scratch run in pieces; without
// a scratch, in pieces of a small one of its own.
void mwAmbisonics_RotateDegrees(int32_t order, float alpha, float beta, float gamma, int32_t frames,
                                const float* const* inputs, float* const* outputs);
// The same in radians.
void mwAmbisonics_Rotate(int32_t order, float alpha, float beta, float gamma, int32_t frames,
                         const float* const* inputs, float* const* outputs);
// Decodes frames samples of the four channels in wxyz to out_channels
// speaker planes (1, 2, 4, 6 or 8; see above). 0, or -1 for another channel
// count, a negative length or null buffers (nothing written).
int32_t mwAmbisonics_Decode(int32_t frames, const float* const* wxyz, int32_t out_channels,
                            float* const* out);
