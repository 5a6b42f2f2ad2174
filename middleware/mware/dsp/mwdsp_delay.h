#pragma once
// The renderer's multi-channel circular delay line and the effects built on
// it: the Schroeder all-pass of the reverbs, the echo with a band-pass in its
// feedback path, and the delay whose delay changes crossfade over 256
// samples from the old tap to the new one.
//
// A line of maximum delay M keeps L = (M rounded up to 16) + 256 samples per
// channel in the caller's buffer (channels * L floats, see
// mwDspDelay_BufferFloats). The read position trails the write position by
// the delay. Processing walks the request in spans that do not wrap.
#include "middleware/mware/dsp/mwdsp_biquad.h"
#include "middleware/mware/dsp/mwmxr_effect.h"

struct MwDspDelayLine {
  int32_t delay;
  int32_t max_delay;
  int32_t write;
  int32_t read;
  int32_t channels;  // at most MW_MXR_MAX_CHANNELS
  int32_t length;    // L
  float* buffer;
};

// Pointers into each channel for one span of length samples.
struct MwDspDelaySpans {
  float* read[MW_MXR_MAX_CHANNELS];
  float* write[MW_MXR_MAX_CHANNELS];
  int32_t length;
};

struct MwDspAllpass {
  MwDspDelayLine line;
  float g;
};

struct MwDspEcho {
  MwDspDelayLine line;
  float g;
  MwDspBiquad section;
  MwDspBiquadBlock block;
  MwDspBiquadState state;
};

inline constexpr int32_t MW_DSP_FADE_LENGTH = 256;

struct MwDspFadeDelay {
  MwDspDelayLine line;
  int32_t requested;
  int32_t target;
  int32_t fade_position;
  int32_t fade_length;
  float feedback;  // share of the delayed signal written back into the line
};

// Floats the buffer of a line needs.
int32_t mwDspDelay_BufferFloats(int32_t channels, int32_t max_delay);
// Delay max/2, then reset.
void mwDspDelay_Init(MwDspDelayLine* line, int32_t channels, int32_t max_delay, float* buffer);
// Read position 0, write position the delay, buffer cleared.
void mwDspDelay_Reset(MwDspDelayLine* line);
// Delay min(d, maximum) (at least 0); moves the read position to it.
void mwDspDelay_SetDelay(MwDspDelayLine* line, int32_t delay);
// The next span of up to n samples at the read and write positions.
void mwDspDelay_GetSpans(const MwDspDelayLine* line, int32_t n, MwDspDelaySpans* spans);
// The next span of up to n samples at the tap delay samples behind the write
// position (read pointers only).
void mwDspDelay_GetSpansAt(const MwDspDelayLine* line, int32_t delay, int32_t n,
                           MwDspDelaySpans* spans);
// Moves both positions on by the span.
void mwDspDelay_Advance(MwDspDelayLine* line, const MwDspDelaySpans* spans);
// Copies n samples per channel out from the read position / in at the write
// position, moving that position on.
void mwDspDelay_Read(MwDspDelayLine* line, int32_t n, float* const* outputs);
void mwDspDelay_Write(MwDspDelayLine* line, int32_t n, const float* const* inputs);
// Delays the buffers in place by the line's delay.
void mwDspDelay_Pass(MwDspDelayLine* line, int32_t n, float* const* buffers);

// On an initialised line: delay max(d, 16) (and at most the maximum), g
// within [-0.99, 0.99].
void mwDspAllpass_Setup(MwDspAllpass* allpass, int32_t delay, float g);
void mwDspAllpass_Process(MwDspAllpass* allpass, int32_t n, const float* const* inputs,
                          float* const* outputs);

// On an initialised one-channel line: delay and g as the all-pass; the
// feedback is band-passed between the two edge frequencies.
void mwDspEcho_Setup(MwDspEcho* echo, int32_t delay, float g, float rate, float low, float high);
void mwDspEcho_Reset(MwDspEcho* echo);
void mwDspEcho_Process(MwDspEcho* echo, int32_t n, const float* input, float* output);

// The fifth value is not used.
void mwDspFadeDelay_Init(MwDspFadeDelay* fade, int32_t channels, int32_t max_delay, float* buffer,
                         int32_t unused);
void mwDspFadeDelay_Reset(MwDspFadeDelay* fade);
// Requests a delay of min(d, maximum): the next fade moves to it.
void mwDspFadeDelay_SetDelay(MwDspFadeDelay* fade, int32_t delay);
// Feedback g (0 after init): the line then receives input + g x output.
void mwDspFadeDelay_SetFeedback(MwDspFadeDelay* fade, float g);
// Channels beyond the given count get silence written into the line.
void mwDspFadeDelay_Process(MwDspFadeDelay* fade, int32_t channels, int32_t n,
                            const float* const* inputs, float* const* outputs);
