#include "middleware/mware/dsp/mwdsp_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A line with its own buffer.
struct TestLine {
  TestLine(int32_t channels, int32_t max_delay)
      : buffer(static_cast<size_t>(mwDspDelay_BufferFloats(channels, max_delay)), 99.0f) {}
  std::vector<float> buffer;
};

// Input of channel c at sample n: distinct, never 0.
float Ramp(int c, int n) { return static_cast<float>(n + 1 + 10000 * c); }

TEST(MwDspDelayTest, LineSizesAndDelayLimits) {
  TestLine t(2, 1000);
  EXPECT_EQ(t.buffer.size(), 2u * 1264u);
  MwDspDelayLine line;
  mwDspDelay_Init(&line, 2, 1000, t.buffer.data());
  EXPECT_EQ(line.length, 1264);
  EXPECT_EQ(line.delay, 500);
  EXPECT_EQ(line.write, 500);
  for (float v : t.buffer) ASSERT_EQ(v, 0.0f);
  mwDspDelay_SetDelay(&line, 5000);
  EXPECT_EQ(line.delay, 1000);
  EXPECT_EQ(line.read, (500 + 1264 - 1000) % 1264);
  mwDspDelay_SetDelay(&line, 0);
  EXPECT_EQ(line.read, line.write);

  // Spans stop at the end of the buffer, for either position.
  line.write = 1260;
  line.read = 100;
  MwDspDelaySpans spans;
  mwDspDelay_GetSpans(&line, 64, &spans);
  EXPECT_EQ(spans.length, 4);
  EXPECT_EQ(spans.read[1], t.buffer.data() + 1264 + 100);
  EXPECT_EQ(spans.write[1], t.buffer.data() + 1264 + 1260);
  mwDspDelay_Advance(&line, &spans);
  EXPECT_EQ(line.write, 0);
  EXPECT_EQ(line.read, 104);
  mwDspDelay_GetSpansAt(&line, 10, 64, &spans);  // tap at 1254
  EXPECT_EQ(spans.length, 10);
  EXPECT_EQ(spans.read[0], t.buffer.data() + 1254);
  EXPECT_EQ(spans.write[0], nullptr);
}

TEST(MwDspDelayTest, PassDelaysEveryChannelExactlyAcrossCallsAndWraps) {
  const int32_t kMax = 1000;
  const int kTotal = 4000;  // several turns of the buffer
  for (int32_t d : {0, 1, 37, 500, 1000}) {
    TestLine t(2, kMax);
    MwDspDelayLine line;
    mwDspDelay_Init(&line, 2, kMax, t.buffer.data());
    mwDspDelay_SetDelay(&line, d);
    std::vector<float> ch[2] = {std::vector<float>(kTotal), std::vector<float>(kTotal)};
    for (int c = 0; c < 2; ++c)
      for (int n = 0; n < kTotal; ++n) ch[c][n] = Ramp(c, n);
    const int32_t pieces[] = {100, 7, 300, 593};
    int n = 0;
    for (int i = 0; n < kTotal; ++i) {
      const int32_t piece = std::min(pieces[i % 4], kTotal - n);
      float* buffers[2] = {ch[0].data() + n, ch[1].data() + n};
      mwDspDelay_Pass(&line, piece, buffers);
      n += piece;
    }
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < kTotal; ++k)
        ASSERT_EQ(ch[c][k], k < d ? 0.0f : Ramp(c, k - d)) << "delay " << d << " at " << k;
  }
}

TEST(MwDspDelayTest, AllpassHasTheSchroederImpulseResponse) {
  TestLine t(1, 2000);
  MwDspAllpass ap;
  mwDspDelay_Init(&ap.line, 1, 2000, t.buffer.data());
  mwDspAllpass_Setup(&ap, 5, 0.999f);
  EXPECT_EQ(ap.line.delay, 16);
  EXPECT_EQ(ap.g, 0.99f);
  mwDspAllpass_Setup(&ap, 300, -2.0f);
  EXPECT_EQ(ap.g, -0.99f);
  const int32_t d = 300;
  const float g = 0.5f;
  mwDspAllpass_Setup(&ap, d, g);
  std::vector<float> x(4 * d + 10, 0.0f);
  x[0] = 1.0f;
  std::vector<float> y(x.size());
  const float* in[1] = {x.data()};
  float* out[1] = {y.data()};
  mwDspAllpass_Process(&ap, static_cast<int32_t>(x.size()), in, out);
  // -g at 0, then (1 - g^2) g^(k-1) at k * d, silence between.
  double energy = 0.0;
  for (size_t n = 0; n < y.size(); ++n) {
    float want = 0.0f;
    if (n == 0) want = -g;
    if (n > 0 && n % d == 0) want = (1 - g * g) * std::pow(g, static_cast<float>(n / d - 1));
    ASSERT_FLOAT_EQ(y[n], want) << n;
    energy += double{y[n]} * y[n];
  }
  EXPECT_NEAR(energy, 1.0, 0.01);  // all-pass: the impulse's energy stays (but the last echoes)
}

TEST(MwDspDelayTest, EchoRepeatsTheImpulseThroughItsBandPassEachTime) {
  TestLine t(1, 1000);
  MwDspEcho echo;
  mwDspDelay_Init(&echo.line, 1, 1000, t.buffer.data());
  const int32_t d = 200;
  const float g = 0.5f;
  mwDspEcho_Setup(&echo, d, g, 48000.0f, 500.0f, 4000.0f);
  mwDspEcho_Reset(&echo);
  std::vector<float> x(3 * d + 50, 0.0f);
  x[0] = 1.0f;
  std::vector<float> y = x;
  mwDspEcho_Process(&echo, 77, y.data(), y.data());  // in place, in two calls
  mwDspEcho_Process(&echo, static_cast<int32_t>(y.size()) - 77, y.data() + 77, y.data() + 77);
  // The band-pass's own impulse response, scaled by g, follows at 2d.
  float a[3], b[3];
  mwDspBandPass_Design(48000.0f, 500.0f, 4000.0f, a, b);
  MwDspBiquad section;
  mwDspBiquad_Normalize(&section, a, b);
  std::vector<float> h(x.size() - 2 * d, 0.0f);
  h[0] = 1.0f;
  MwDspBiquadState state{};
  float* io[1] = {h.data()};
  mwDspBiquad_Process(&section, &state, 1, static_cast<int32_t>(h.size()), io, io);
  // The third repeat has passed the band-pass twice.
  std::vector<float> h2 = h;
  state = MwDspBiquadState{};
  io[0] = h2.data();
  mwDspBiquad_Process(&section, &state, 1, static_cast<int32_t>(h2.size()), io, io);
  for (size_t n = 0; n < y.size(); ++n) {
    float want = 0.0f;
    if (n == static_cast<size_t>(d)) want = 1.0f;
    if (n >= static_cast<size_t>(2 * d)) want = g * h[n - 2 * d];
    if (n >= static_cast<size_t>(3 * d)) want += g * g * h2[n - 3 * d];
    ASSERT_NEAR(y[n], want, 1e-6f) << n;
  }
  EXPECT_NE(y[2 * d], 0.0f);
}

class MwDspFadeDelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_.assign(static_cast<size_t>(mwDspDelay_BufferFloats(2, 1000)), 0.0f);
    mwDspFadeDelay_Init(&fade_, 2, 1000, buffer_.data(), 0);
  }
  // Runs samples [n_, n_ + count) of a ramp on channel 0 (channel 1 gets no
  // input), in pieces of 100.
  void Run(int count) {
    out_.resize(static_cast<size_t>(n_ + count));
    for (int done = 0; done < count;) {
      const int piece = std::min(100, count - done);
      std::vector<float> in(piece);
      for (int i = 0; i < piece; ++i) in[i] = Ramp(0, n_ + done + i);
      const float* inputs[1] = {in.data()};
      float* outputs[1] = {out_.data() + n_ + done};
      mwDspFadeDelay_Process(&fade_, 1, piece, inputs, outputs);
      done += piece;
    }
    n_ += count;
  }
  float Delayed(int n, int d) const { return n < d ? 0.0f : Ramp(0, n - d); }

  std::vector<float> buffer_;
  MwDspFadeDelay fade_;
  std::vector<float> out_;
  int n_ = 0;
};

TEST_F(MwDspFadeDelayTest, ChangeCrossfadesLinearlyOver256Samples) {
  EXPECT_EQ(fade_.line.delay, 500);
  mwDspFadeDelay_SetDelay(&fade_, 100);
  mwDspFadeDelay_Reset(&fade_);  // a reset jumps to the target: still 500
  EXPECT_EQ(fade_.line.delay, 500);
  Run(1000);  // the first fade: 500 -> 100
  mwDspFadeDelay_SetDelay(&fade_, 300);
  const int start = n_;
  Run(100);
  mwDspFadeDelay_SetDelay(&fade_, 700);  // during the fade: waits for its end
  Run(156 + 400);
  for (int i = 0; i < 256; ++i) {
    const int n = start + i;
    const float a = i / 256.0f;
    ASSERT_NEAR(out_[n], Delayed(n, 300) * a + Delayed(n, 100) * (1 - a), 0.5f) << i;
  }
  // After the fade, the second change fades 300 -> 700.
  for (int i = 0; i < 256; ++i) {
    const int n = start + 256 + i;
    const float a = i / 256.0f;
    ASSERT_NEAR(out_[n], Delayed(n, 700) * a + Delayed(n, 300) * (1 - a), 0.5f) << i;
  }
  EXPECT_EQ(fade_.line.delay, 700);
  for (int n = start + 512; n < n_; ++n) ASSERT_EQ(out_[n], Delayed(n, 700)) << n;
  // The channel without input was fed silence.
  for (int i = 0; i < fade_.line.length; ++i) ASSERT_EQ(buffer_[fade_.line.length + i], 0.0f);
}

TEST_F(MwDspFadeDelayTest, TargetBeyondTheMaximumFadesToTheMaximumTap) {
  Run(2000);
  mwDspFadeDelay_SetDelay(&fade_, 1200);  // the line holds up to 1000
  const int start = n_;
  Run(600);
  for (int i = 0; i < 256; ++i) {
    const int n = start + i;
    const float a = i / 256.0f;
    ASSERT_NEAR(out_[n], Delayed(n, 1000) * a + Delayed(n, 500) * (1 - a), 0.5f) << i;
  }
  for (int n = start + 256; n < n_; ++n) ASSERT_EQ(out_[n], Delayed(n, 1000)) << n;
}

TEST_F(MwDspFadeDelayTest, DelayZeroPassesTheInputUnchanged) {
  mwDspFadeDelay_SetDelay(&fade_, 0);
  Run(300);
  for (int n = n_ - 44; n < n_; ++n) ASSERT_EQ(out_[n], Ramp(0, n)) << n;
}

}  // namespace
