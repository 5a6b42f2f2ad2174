#include "middleware/mware/aura/mwhqa_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/hqaenc/hqaenc.h"

namespace {

using Signal = std::vector<std::vector<float>>;
using Bytes = std::vector<uint8_t>;

constexpr double kPi = 3.14159265358979323846;
constexpr int kFrames = 4 * 1024;

// Channel c is a tone of frequency hz x (c + 1) with a few overtones.
Signal Tone(int channels, double hz) {
  Signal s(static_cast<size_t>(channels), std::vector<float>(kFrames));
  for (int c = 0; c < channels; ++c)
    for (int n = 0; n < kFrames; ++n) {
      const double t = n / 48000.0;
      double v = 0;
      for (int h = 1; h <= 4; ++h) v += std::sin(2 * kPi * hz * (c + 1) * h * t) / h;
      s[size_t(c)][size_t(n)] = float(0.3 * v);
    }
  return s;
}

Bytes Encode(const Signal& s) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(s, {}, &out, &error)) << error;
  return out;
}

// One decoder over a stream, fed a block whenever it needs one, as the
// engine feeds its HQA-MX voices.
struct Voice {
  Bytes stream;
  std::vector<uint8_t> work;
  MwHqaDecoder* decoder = nullptr;
  size_t at = 0;
  int32_t channels = 0;

  Voice(const Bytes& s, int32_t channels_, bool spectrum_only) : stream(s), channels(channels_) {
    const int32_t size = mwHqaDec_CalculateWorkSize(channels, spectrum_only);
    work.resize(size_t(size));
    EXPECT_EQ(mwHqaDec_Create(channels, spectrum_only, work.data(), size, &decoder), MW_HQA_OK);
    int64_t consumed = 0;
    EXPECT_EQ(mwHqaDec_DecodeHeader(decoder, stream.data(), int64_t(stream.size()), nullptr, 0,
                                    &consumed),
              MW_HQA_OK);
    at = size_t(consumed);
  }
  void Feed() {
    int32_t needs = 0;
    mwHqaDec_NeedsBlock(decoder, &needs);
    if (!needs || at >= stream.size()) return;
    int64_t consumed = 0;
    EXPECT_EQ(mwHqaDec_FeedBlock(decoder, stream.data() + at, int64_t(stream.size() - at), nullptr,
                                 0, &consumed),
              MW_HQA_OK);
    at += size_t(consumed);
  }
  // The whole stream through the decoder's own synthesis.
  Signal DecodeAll() {
    Signal out(static_cast<size_t>(channels));
    std::vector<std::vector<float>> buf(size_t(channels), std::vector<float>(128));
    std::vector<float*> ptr;
    for (auto& b : buf) ptr.push_back(b.data());
    for (;;) {
      Feed();
      int32_t n = 0;
      EXPECT_EQ(mwHqaDec_DecodeSamples(decoder, ptr.data(), channels, 128, &n), MW_HQA_OK);
      if (n == 0) return out;
      for (int32_t c = 0; c < channels; ++c)
        out[size_t(c)].insert(out[size_t(c)].end(), buf[size_t(c)].begin(),
                              buf[size_t(c)].begin() + n);
    }
  }
};

class HqaMixerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mwHqaMixer_Initialize(), MW_HQA_OK); }
  void TearDown() override { EXPECT_EQ(mwHqaMixer_Finalize(), MW_HQA_OK); }

  MwHqaMixer* Make(int32_t voices, int32_t inputs, int32_t outputs) {
    const int32_t size = mwHqaMixer_CalculateWorkSize(voices, inputs, outputs);
    work_.emplace_back(size_t(size) + 3);
    MwHqaMixer* m = nullptr;
    // An odd start: the mixer aligns inside the formula's size.
    EXPECT_EQ(mwHqaMixer_Create(voices, inputs, outputs, work_.back().data() + 3, size, &m),
              MW_HQA_OK);
    return m;
  }

  // Runs blocks until the mixer gives no samples (or `blocks` blocks).
  Signal Run(MwHqaMixer* m, std::vector<Voice*> voices, int blocks = 1000) {
    const int32_t outputs = mwHqaMixer_GetNumOutputChannels(m);
    Signal out(static_cast<size_t>(outputs));
    std::vector<std::vector<float>> buf(size_t(outputs), std::vector<float>(128));
    std::vector<float*> ptr;
    for (auto& b : buf) ptr.push_back(b.data());
    for (int b = 0; b < blocks; ++b) {
      for (Voice* v : voices) v->Feed();
      int32_t n = -1;
      EXPECT_EQ(mwHqaMixer_Decode(m, ptr.data(), outputs, 128, &n), MW_HQA_OK);
      if (n == 0) break;
      EXPECT_EQ(n, 128);
      for (int32_t c = 0; c < outputs; ++c)
        out[size_t(c)].insert(out[size_t(c)].end(), buf[size_t(c)].begin(), buf[size_t(c)].end());
    }
    return out;
  }

  std::vector<std::vector<uint8_t>> work_;
};

double MaxError(const std::vector<float>& a, const std::vector<float>& b) {
  EXPECT_EQ(a.size(), b.size());
  double e = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    e = std::max(e, double(std::fabs(a[i] - b[i])));
  return e;
}

TEST_F(HqaMixerTest, VoicesMixThroughTheirSendLevels) {
  const Bytes a = Encode(Tone(2, 330));
  const Bytes b = Encode(Tone(1, 2500));
  const Signal ref_a = Voice(a, 2, false).DecodeAll();
  const Signal ref_b = Voice(b, 1, false).DecodeAll();
  ASSERT_EQ(ref_a[0].size(), ref_b[0].size());

  // Two outputs; voice A's two channels and voice B's one with these levels
  // (in0->out0, in0->out1, in1->out0, in1->out1).
  struct Case {
    const char* what;
    float a[4], b[2];
    float gain_a;
    bool exact;  // only unscaled lines: the decoder's own bits
  };
  const std::vector<Case> cases = {
      {"unity passes the decoder's own output", {1, 0, 0, 1}, {0, 0}, 1, true},
      {"levels above 1 mix as unity", {2, 0, 0, 7}, {0, 0}, 1, true},
      {"levels of 2^-24 and less add nothing", {1e-8f, 0, 0, 5.9e-8f}, {1, 0}, 1, true},
      {"levels and gain scale", {0.5f, 0.25f, 0, 0.75f}, {0.3f, 0.6f}, 0.5f, false},
      {"gain above 1 lifts a level to unity only", {0.25f, 0, 0, 0.8f}, {0, 0}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MwHqaMixer* m = Make(4, 2, 2);
    Voice va(a, 2, true), vb(b, 1, true);
    int32_t ia = -1, ib = -1;
    ASSERT_EQ(mwHqaMixer_AttachVoice(m, va.decoder, &ia), MW_HQA_OK);
    ASSERT_EQ(mwHqaMixer_AttachVoice(m, vb.decoder, &ib), MW_HQA_OK);
    EXPECT_EQ(ia, 0);
    EXPECT_EQ(ib, 1);
    ASSERT_EQ(mwHqaMixer_SetGain(m, ia, c.gain_a), MW_HQA_OK);
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(mwHqaMixer_SetSendLevel(m, ia, k / 2, k % 2, c.a[k]), MW_HQA_OK);
    for (int k = 0; k < 2; ++k) ASSERT_EQ(mwHqaMixer_SetSendLevel(m, ib, 0, k, c.b[k]), MW_HQA_OK);
    const Signal mixed = Run(m, {&va, &vb});
    EXPECT_EQ(mwHqaMixer_GetBlockCount(m), int32_t(mixed[0].size() / 128));
    for (int out = 0; out < 2; ++out) {
      auto factor = [&](float level, float gain) {
        const float f = level * gain;
        return f <= 1.0f / 16777216.0f ? 0.0f : std::min(f, 1.0f);
      };
      std::vector<float> expected(ref_a[0].size());
      for (size_t n = 0; n < expected.size(); ++n)
        expected[n] = factor(c.a[out], c.gain_a) * ref_a[0][n] +
                      factor(c.a[2 + out], c.gain_a) * ref_a[1][n] +
                      factor(c.b[out], 1) * ref_b[0][n];
      if (c.exact) {
        EXPECT_EQ(mixed[size_t(out)], expected) << out;
      } else {
        EXPECT_LT(MaxError(mixed[size_t(out)], expected), 2e-6) << out;
      }
    }
  }
}

TEST_F(HqaMixerTest, BandsAndInputChannelsLimitWhatAVoiceAdds) {
  const Bytes stereo = Encode(Tone(2, 700));
  const Signal ref = Voice(stereo, 2, false).DecodeAll();
  struct Case {
    const char* what;
    int32_t inputs;                          // the mixer's max input channels
    std::vector<std::pair<int, int>> bands;  // one voice of the stream per band
    bool silent;
  };
  const std::vector<Case> cases = {
      {"two bands add up to the whole", 1, {{0, 40}, {40, 128}}, false},
      {"bands are cut to the decoder's lines", 1, {{-5, 40}, {40, 1000}}, false},
      {"a band above the lines adds nothing", 1, {{200, 128}}, true},
      {"an empty band adds nothing", 1, {{0, 0}}, true},
      {"only the first max-input channels mix", 1, {{0, 128}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MwHqaMixer* m = Make(4, c.inputs, 2);
    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<Voice*> list;
    for (auto [first, count] : c.bands) {
      voices.push_back(std::make_unique<Voice>(stereo, 2, true));
      list.push_back(voices.back().get());
      int32_t index = -1;
      ASSERT_EQ(mwHqaMixer_AttachVoice(m, voices.back()->decoder, &index), MW_HQA_OK);
      ASSERT_EQ(mwHqaMixer_SetBand(m, index, first, count), MW_HQA_OK);
      ASSERT_EQ(mwHqaMixer_SetSendLevel(m, index, 0, 0, 1), MW_HQA_OK);
      ASSERT_EQ(mwHqaMixer_SetSendLevel(m, index, 0, 1, 1), MW_HQA_OK);
      EXPECT_EQ(mwHqaMixer_SetSendLevel(m, index, 1, 0, 1), MW_HQA_ERR_RANGE);
    }
    const Signal mixed = Run(m, list);
    ASSERT_EQ(mixed[0].size(), ref[0].size());
    const std::vector<float> expected = c.silent ? std::vector<float>(ref[0].size()) : ref[0];
    EXPECT_LT(MaxError(mixed[0], expected), 1e-6);
    EXPECT_EQ(mixed[1], mixed[0]);  // channel 1 of the voice is not mixed anywhere
  }
}

TEST_F(HqaMixerTest, ABlockWithoutVoicesGivesNothingAndDropsTheTail) {
  const Bytes stream = Encode(Tone(1, 440));
  MwHqaMixer* m = Make(2, 1, 1);
  Voice v(stream, 1, true);
  int32_t index = -1;
  ASSERT_EQ(mwHqaMixer_AttachVoice(m, v.decoder, &index), MW_HQA_OK);
  ASSERT_EQ(mwHqaMixer_SetSendLevel(m, index, 0, 0, 1), MW_HQA_OK);
  ASSERT_EQ(Run(m, {&v}, 3)[0].size(), 3u * 128);
  // Paused: the decoder does not move, no samples, the tail is gone.
  ASSERT_EQ(mwHqaMixer_SetPause(m, index, 1), MW_HQA_OK);
  EXPECT_TRUE(Run(m, {&v}, 1)[0].empty());
  EXPECT_EQ(mwHqaMixer_GetBlockCount(m), 3);
  ASSERT_EQ(mwHqaMixer_SetPause(m, index, 0), MW_HQA_OK);
  const std::vector<float> resumed = Run(m, {&v}, 1)[0];

  // The same subframe from a fresh mixer: a decoder three subframes on.
  MwHqaMixer* fresh = Make(2, 1, 1);
  Voice w(stream, 1, true);
  for (int k = 0; k < 3; ++k) {
    w.Feed();
    int32_t n = 0;
    ASSERT_EQ(mwHqaDec_DecodeSpectra(w.decoder, &n), MW_HQA_OK);
  }
  ASSERT_EQ(mwHqaMixer_AttachVoice(fresh, w.decoder, &index), MW_HQA_OK);
  ASSERT_EQ(mwHqaMixer_SetSendLevel(fresh, index, 0, 0, 1), MW_HQA_OK);
  EXPECT_EQ(resumed, Run(fresh, {&w}, 1)[0]);

  // Detached, and a voice at the end of its stream: nothing either.
  ASSERT_EQ(mwHqaMixer_DetachVoice(m, index), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_GetVoice(m, index), nullptr);
  EXPECT_TRUE(Run(m, {}, 1)[0].empty());
  EXPECT_EQ(Run(fresh, {&w})[0].size() + 4 * 128,
            size_t(Voice(stream, 1, false).DecodeAll()[0].size()));
  EXPECT_TRUE(Run(fresh, {&w}, 1)[0].empty());
}

TEST_F(HqaMixerTest, ArgumentsAreChecked) {
  const int32_t size = mwHqaMixer_CalculateWorkSize(2, 2, 6);
  EXPECT_EQ(size, ((6 * (2 * 2 + 522)) + 2 * 8) * 4 + 164);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  MwHqaMixer* m = nullptr;
  struct CreateCase {
    int32_t voices, inputs, outputs, size, result;
  };
  for (const CreateCase& c : std::vector<CreateCase>{{2, 2, 6, size - 1, MW_HQA_ERR_WORK_TOO_SMALL},
                                                     {2, 0, 6, size, MW_HQA_ERR_RANGE},
                                                     {2, 2, 0, size, MW_HQA_ERR_RANGE},
                                                     {2, 2, 17, size, MW_HQA_ERR_RANGE},
                                                     {-1, 2, 6, size, MW_HQA_ERR_RANGE},
                                                     {1 << 20, 64, 16, size, MW_HQA_ERR_RANGE}}) {
    EXPECT_EQ(mwHqaMixer_Create(c.voices, c.inputs, c.outputs, work.data(), c.size, &m), c.result)
        << c.voices << " " << c.inputs << " " << c.outputs;
    EXPECT_EQ(m, nullptr);
  }
  EXPECT_EQ(mwHqaMixer_Create(2, 2, 6, nullptr, size, &m), MW_HQA_ERR_ARGUMENT);
  ASSERT_EQ(mwHqaMixer_Create(2, 2, 6, work.data(), size, &m), MW_HQA_OK);

  const Bytes stream = Encode(Tone(1, 440));
  Voice v(stream, 1, true);
  int32_t index = 7;
  EXPECT_EQ(mwHqaMixer_AttachVoice(m, nullptr, &index), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(mwHqaMixer_AttachVoice(m, v.decoder, &index), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_AttachVoice(m, v.decoder, &index), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_AttachVoice(m, v.decoder, &index), MW_HQA_ERR_WORK_TOO_SMALL);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(mwHqaMixer_DetachVoice(m, 2), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaMixer_DetachVoice(nullptr, 0), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaMixer_SetPause(m, -1, 1), MW_HQA_ERR_RANGE);
  EXPECT_EQ(mwHqaMixer_SetBand(m, 2, 0, 1), MW_HQA_ERR_RANGE);
  EXPECT_EQ(mwHqaMixer_SetGain(nullptr, 0, 1), MW_HQA_ERR_ARGUMENT);
  for (auto [in, out] : std::vector<std::pair<int, int>>{{2, 0}, {-1, 0}, {0, 6}, {0, -1}})
    EXPECT_EQ(mwHqaMixer_SetSendLevel(m, 0, in, out, 1), MW_HQA_ERR_RANGE) << in << " " << out;

  std::vector<float> buf(128 * 6);
  std::vector<float*> outputs;
  for (int c = 0; c < 6; ++c) outputs.push_back(buf.data() + 128 * c);
  int32_t n = 5;
  EXPECT_EQ(mwHqaMixer_Decode(m, outputs.data(), 5, 128, &n), MW_HQA_ERR_RANGE);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(mwHqaMixer_Decode(m, outputs.data(), 6, 127, &n), MW_HQA_ERR_RANGE);
  EXPECT_EQ(mwHqaMixer_Decode(m, outputs.data(), -1, 128, &n), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaMixer_Decode(nullptr, outputs.data(), 6, 128, &n), MW_HQA_ERR_ARGUMENT);
  outputs[5] = nullptr;
  EXPECT_EQ(mwHqaMixer_Decode(m, outputs.data(), 6, 128, &n), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaMixer_Destroy(m), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_Decode(m, outputs.data(), 6, 128, &n), MW_HQA_ERR_ARGUMENT);
}

TEST(HqaMixerLibraryTest, CreateNeedsTheLibrary) {
  std::vector<uint8_t> work(static_cast<size_t>(mwHqaMixer_CalculateWorkSize(1, 1, 1)));
  MwHqaMixer* m = nullptr;
  EXPECT_EQ(mwHqaMixer_Finalize(), MW_HQA_ERR_NOT_INITIALIZED);
  EXPECT_EQ(mwHqaMixer_Create(1, 1, 1, work.data(), int32_t(work.size()), &m),
            MW_HQA_ERR_NOT_INITIALIZED);
  ASSERT_EQ(mwHqaMixer_Initialize(), MW_HQA_OK);
  ASSERT_EQ(mwHqaMixer_Initialize(), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_Finalize(), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_Create(1, 1, 1, work.data(), int32_t(work.size()), &m), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_Finalize(), MW_HQA_OK);
  EXPECT_EQ(mwHqaMixer_Create(1, 1, 1, work.data(), int32_t(work.size()), &m),
            MW_HQA_ERR_NOT_INITIALIZED);
}

}  // namespace
