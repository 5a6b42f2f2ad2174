#include "middleware/mware/dsp/mwdsp_delay.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/dsp/mwdsp_math.h"
#include "middleware/mware/dsp/mwdsp_vector.h"

namespace {

constexpr int32_t kDelayHeadroom = 256;
constexpr int32_t kShortestFeedbackDelay = 16;
constexpr float kLargestFeedback = 0.99f;
// Feedback effects work in chunks no longer than their delay (16 samples at
// most), so a chunk never reads what it writes.
constexpr int32_t kFeedbackChunk = kShortestFeedbackDelay;

int32_t DelayLength(int32_t max_delay) { return mwDsp_RoundUp16(max_delay) + kDelayHeadroom; }

float* Channel(const MwDspDelayLine* line, int32_t c) {
  return line->buffer + static_cast<size_t>(c) * static_cast<size_t>(line->length);
}

int32_t TapPosition(const MwDspDelayLine* line, int32_t delay) {
  return (line->write + line->length - delay) % line->length;
}

int32_t FeedbackChunk(const MwDspDelayLine* line) {
  return std::clamp(line->delay, 1, kFeedbackChunk);
}

}  // namespace

int32_t mwDspDelay_BufferFloats(int32_t channels, int32_t max_delay) {
  return channels * DelayLength(max_delay);
}

void mwDspDelay_Init(MwDspDelayLine* line, int32_t channels, int32_t max_delay, float* buffer) {
  line->channels = std::clamp(channels, 0, MW_MXR_MAX_CHANNELS);
  line->max_delay = std::max(max_delay, 0);
  line->length = DelayLength(line->max_delay);
  line->buffer = buffer;
  line->delay = line->max_delay / 2;
  mwDspDelay_Reset(line);
}

void mwDspDelay_Reset(MwDspDelayLine* line) {
  line->read = 0;
  line->write = line->delay;
  mwDsp_ZeroFloats(line->buffer, line->channels * line->length);
}

void mwDspDelay_SetDelay(MwDspDelayLine* line, int32_t delay) {
  delay = std::clamp(delay, 0, line->max_delay);
  line->delay = delay;
  line->read = delay > 0 ? TapPosition(line, delay) : line->write;
}

void mwDspDelay_GetSpans(const MwDspDelayLine* line, int32_t n, MwDspDelaySpans* spans) {
  spans->length = std::min({n, line->length - line->read, line->length - line->write});
  for (int32_t c = 0; c < line->channels; ++c) {
    spans->read[c] = Channel(line, c) + line->read;
    spans->write[c] = Channel(line, c) + line->write;
  }
}

void mwDspDelay_GetSpansAt(const MwDspDelayLine* line, int32_t delay, int32_t n,
                           MwDspDelaySpans* spans) {
  const int32_t position = TapPosition(line, delay);
  spans->length = std::min(n, line->length - position);
  for (int32_t c = 0; c < line->channels; ++c) {
    spans->read[c] = Channel(line, c) + position;
    spans->write[c] = nullptr;
  }
}

void mwDspDelay_Advance(MwDspDelayLine* line, const MwDspDelaySpans* spans) {
  line->read = (line->read + spans->length) % line->length;
  line->write = (line->write + spans->length) % line->length;
}

void mwDspDelay_Read(MwDspDelayLine* line, int32_t n, float* const* outputs) {
  for (int32_t done = 0; done < n;) {
    const int32_t piece = std::min(n - done, line->length - line->read);
    for (int32_t c = 0; c < line->channels; ++c)
      mwDsp_CopyFloats(outputs[c] + done, Channel(line, c) + line->read, piece);
    line->read = (line->read + piece) % line->length;
    done += piece;
  }
}

void mwDspDelay_Write(MwDspDelayLine* line, int32_t n, const float* const* inputs) {
  for (int32_t done = 0; done < n;) {
    const int32_t piece = std::min(n - done, line->length - line->write);
    for (int32_t c = 0; c < line->channels; ++c)
      mwDsp_CopyFloats(Channel(line, c) + line->write, inputs[c] + done, piece);
    line->write = (line->write + piece) % line->length;
    done += piece;
  }
}

void mwDspDelay_Pass(MwDspDelayLine* line, int32_t n, float* const* buffers) {
  // Pieces of at most the headroom: a piece written never reaches samples
  // that the read of the same piece still needs.
  float* moved[MW_MXR_MAX_CHANNELS];
  for (int32_t done = 0; done < n;) {
    const int32_t piece = std::min(n - done, kDelayHeadroom);
    for (int32_t c = 0; c < line->channels; ++c) moved[c] = buffers[c] + done;
    mwDspDelay_Write(line, piece, moved);
    mwDspDelay_Read(line, piece, moved);
    done += piece;
  }
}

void mwDspAllpass_Setup(MwDspAllpass* allpass, int32_t delay, float g) {
  mwDspDelay_SetDelay(&allpass->line, std::max(delay, kShortestFeedbackDelay));
  allpass->g = mwDsp_Clamp(g, -kLargestFeedback, kLargestFeedback);
}

void mwDspAllpass_Process(MwDspAllpass* allpass, int32_t n, const float* const* inputs,
                          float* const* outputs) {
  MwDspDelayLine* line = &allpass->line;
  const float g = allpass->g;
  const float gain = 1.0f - g * g;
  for (int32_t done = 0; done < n;) {
    MwDspDelaySpans spans;
    mwDspDelay_GetSpans(line, std::min(n - done, FeedbackChunk(line)), &spans);
    for (int32_t c = 0; c < line->channels; ++c) {
      const float* in = inputs[c] + done;
      float* out = outputs[c] + done;
      for (int32_t i = 0; i < spans.length; ++i) {
        const float w = spans.read[c][i];
        const float x = in[i];
        spans.write[c][i] = x + g * w;
        out[i] = gain * w - g * x;
      }
    }
    mwDspDelay_Advance(line, &spans);
    done += spans.length;
  }
}

void mwDspEcho_Setup(MwDspEcho* echo, int32_t delay, float g, float rate, float low, float high) {
  mwDspDelay_SetDelay(&echo->line, std::max(delay, kShortestFeedbackDelay));
  echo->g = mwDsp_Clamp(g, -kLargestFeedback, kLargestFeedback);
  float a[3];
  float b[3];
  mwDspBandPass_Design(rate, low, high, a, b);
  mwDspBiquad_Normalize(&echo->section, a, b);
  mwDspBiquad_PrepareBlock(&echo->block, a, b);
}

void mwDspEcho_Reset(MwDspEcho* echo) {
  mwDspDelay_Reset(&echo->line);
  echo->state = MwDspBiquadState{};
}

void mwDspEcho_Process(MwDspEcho* echo, int32_t n, const float* input, float* output) {
  MwDspDelayLine* line = &echo->line;
  float filtered[kFeedbackChunk];
  for (int32_t done = 0; done < n;) {
    MwDspDelaySpans spans;
    mwDspDelay_GetSpans(line, std::min(n - done, FeedbackChunk(line)), &spans);
    const int32_t m = spans.length;
    float x[kFeedbackChunk];
    mwDsp_CopyFloats(x, input + done, m);  // the output may be the input
    const float* w = spans.read[0];
    mwDsp_CopyFloats(output + done, w, m);
    const int32_t whole = m & ~7;
    const float* w_in[1] = {w};
    float* f_out[1] = {filtered};
    mwDspBiquad_ProcessBlock(&echo->block, &echo->state, 1, whole, w_in, f_out);
    const float* tail_in[1] = {w + whole};
    float* tail_out[1] = {filtered + whole};
    mwDspBiquad_Process(&echo->section, &echo->state, 1, m - whole, tail_in, tail_out);
    for (int32_t i = 0; i < m; ++i) spans.write[0][i] = x[i] + echo->g * filtered[i];
    mwDspDelay_Advance(line, &spans);
    done += m;
  }
}

void mwDspFadeDelay_Init(MwDspFadeDelay* fade, int32_t channels, int32_t max_delay, float* buffer,
                         int32_t) {
  mwDspDelay_Init(&fade->line, channels, max_delay, buffer);
  fade->requested = fade->target = fade->line.delay;
  fade->fade_position = fade->fade_length = MW_DSP_FADE_LENGTH;
  fade->feedback = 0.0f;
}

void mwDspFadeDelay_SetFeedback(MwDspFadeDelay* fade, float g) { fade->feedback = g; }

void mwDspFadeDelay_Reset(MwDspFadeDelay* fade) {
  mwDspDelay_SetDelay(&fade->line, fade->target);
  mwDsp_ZeroFloats(fade->line.buffer, fade->line.channels * fade->line.length);
}

void mwDspFadeDelay_SetDelay(MwDspFadeDelay* fade, int32_t delay) {
  // Limited to the line's maximum: a target the line cannot hold would fade
  // to a tap other than the one the delay finally settles on.
  fade->requested = std::clamp(delay, 0, fade->line.max_delay);
}

void mwDspFadeDelay_Process(MwDspFadeDelay* fade, int32_t channels, int32_t n,
                            const float* const* inputs, float* const* outputs) {
  MwDspDelayLine* line = &fade->line;
  channels = std::clamp(channels, 0, line->channels);
  for (int32_t done = 0; done < n;) {
    if (fade->requested != fade->target && fade->fade_position == fade->fade_length) {
      fade->fade_position = 0;
      fade->target = fade->requested;
    }
    const bool fading = fade->fade_position < fade->fade_length;
    MwDspDelaySpans spans;
    int32_t want = n - done;
    if (fading) want = std::min(want, fade->fade_length - fade->fade_position);
    mwDspDelay_GetSpans(line, want, &spans);
    MwDspDelaySpans taps{};
    if (fading) {
      mwDspDelay_GetSpansAt(line, fade->target, spans.length, &taps);
      spans.length = taps.length;
    }
    const int32_t m = spans.length;
    const float step = 1.0f / static_cast<float>(fade->fade_length);
    for (int32_t c = 0; c < line->channels; ++c) {
      float* w = spans.write[c];
      if (c >= channels) {
        mwDsp_ZeroFloats(w, m);
        continue;
      }
      const float* in = inputs[c] + done;
      float* out = outputs[c] + done;
      const float* old_tap = spans.read[c];
      const float g = fade->feedback;
      if (!fading) {
        if (g == 0.0f) {
          for (int32_t i = 0; i < m; ++i) {
            w[i] = in[i];
            out[i] = old_tap[i];
          }
        } else {
          // The tap is read before the write: with a delay shorter than the
          // span it is the sample written delay samples earlier.
          for (int32_t i = 0; i < m; ++i) {
            const float d = old_tap[i];
            w[i] = in[i] + g * d;
            out[i] = d;
          }
        }
        continue;
      }
      const float* new_tap = taps.read[c];
      float a = static_cast<float>(fade->fade_position) * step;
      for (int32_t i = 0; i < m; ++i) {
        if (g == 0.0f) w[i] = in[i];  // first: a tap of delay 0 reads the input
        const float d = new_tap[i] * a + old_tap[i] * (1.0f - a);
        if (g != 0.0f) w[i] = in[i] + g * d;
        out[i] = d;
        a += step;
      }
    }
    mwDspDelay_Advance(line, &spans);
    done += m;
    if (fading) {
      fade->fade_position += m;
      if (fade->fade_position >= fade->fade_length) mwDspDelay_SetDelay(line, fade->target);
    }
  }
}
