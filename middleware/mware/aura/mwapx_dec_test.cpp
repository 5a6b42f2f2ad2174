#include "middleware/mware/aura/mwapx_dec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/apxenc/apxenc.h"

namespace {

ApxDecoder DecoderFor(const ApxHeaderInfo& h) {
  ApxDecoder d;
  mwApxDec_Clear(&d);
  EXPECT_EQ(mwApxDec_SetNumChannels(&d, h.channels), 0);
  mwApxDec_SetCoefficients(&d, h.cutoff, static_cast<int32_t>(h.sampling_rate));
  for (int32_t c = 0; c < h.channels; ++c) mwApxDec_SetHistory(&d, c, h.history1[c], h.history2[c]);
  return d;
}

TEST(ApxDecTest, PredictorCoefficients) {
  struct Case {
    int32_t cutoff, rate, c1, c2;
  } cases[] = {
      {500, 48000, 7400, -3342}, {500, 44100, 7334, -3283}, {0, 48000, 0, 0}, {500, 0, 0, 0}};
  for (const Case& c : cases) {
    ApxDecoder d;
    mwApxDec_Clear(&d);
    mwApxDec_SetCoefficients(&d, c.cutoff, c.rate);
    EXPECT_EQ(d.coefficient1, c.c1) << c.cutoff << "/" << c.rate;
    EXPECT_EQ(d.coefficient2, c.c2) << c.cutoff << "/" << c.rate;
  }
}

TEST(ApxDecTest, HeaderFieldsOfEncodedStreams) {
  struct Case {
    int32_t version, channels;
    bool loop, key_b;
    int16_t volume;
  } cases[] = {{3, 1, false, false, 0},
               {3, 2, true, false, -60},
               {4, 2, true, true, 0},
               {4, 6, true, false, -20},
               {4, 8, false, false, 0}};
  for (const Case& c : cases) {
    ApxEnc::Options o;
    o.version = c.version;
    o.loop = c.loop;
    o.loop_start = 64;
    o.loop_end = 300;
    o.key_set_b = c.key_b;
    o.volume = c.volume;
    std::vector<uint8_t> s;
    std::string error;
    ASSERT_TRUE(ApxEnc::Encode(mwtest::TwoTones(c.channels, 320, 48000), o, &s, &error)) << error;
    ApxHeaderInfo h;
    const int32_t size = mwApx_DecodeHeader(s.data(), static_cast<int64_t>(s.size()), &h);
    SCOPED_TRACE(testing::Message() << "v" << c.version << " " << c.channels << "ch");
    EXPECT_EQ(size, ApxEnc::HeaderSize(s));
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.flags, c.key_b ? 8 : 0);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.sampling_rate, 48000u);
    EXPECT_EQ(h.total_samples, 320u);
    EXPECT_EQ(h.samples_per_block, 32u);
    EXPECT_EQ(h.cutoff, 500);
    EXPECT_EQ(h.loop_count, c.loop ? 1 : 0);
    EXPECT_EQ(h.loop_start_sample, c.loop ? 64u : 0u);
    EXPECT_EQ(h.loop_end_sample, c.loop ? 300u : 0u);
    EXPECT_EQ(h.loop_end_byte, c.loop ? static_cast<uint32_t>(size + 10 * 18 * c.channels) : 0u);
    EXPECT_EQ(h.ainf_volume, c.volume);
  }
}

TEST(ApxDecTest, DamagedAndHostileHeaders) {
  ApxEnc::Options o;
  o.loop = true;
  o.loop_start = 32;
  o.loop_end = 64;
  o.volume = -10;
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(ApxEnc::Encode(mwtest::TwoTones(8, 64, 48000), o, &good, &error)) << error;
  const int32_t size = ApxEnc::HeaderSize(good);
  ApxHeaderInfo h;
  // Every prefix: no read past it, a header only once it is whole, and the
  // any-length form keeps what the prefix holds.
  for (int64_t n = 0; n <= size; ++n) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + n);  // exact size for ASan
    EXPECT_EQ(mwApx_DecodeHeader(prefix.data(), n, &h), n == size ? size : 0) << n;
    EXPECT_EQ(mwApx_DecodeHeaderAnyLength(prefix.data(), n, &h), n >= 20 ? size : 0) << n;
  }
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {{"signature", 0, 0x81},
               {"no channels", 7, 0},
               {"nine channels", 7, 9},
               {"header size field", 3, 12},
               {"loop count 2", 59, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    const int32_t r = mwApx_DecodeHeader(bad.data(), static_cast<int64_t>(bad.size()), &h);
    if (std::string(c.what) == "loop count 2") {
      // An unreadable loop leaves the loop fields 0 but the header stands.
      EXPECT_EQ(r, size);
      EXPECT_EQ(h.loop_end_sample, 0u);
    } else {
      EXPECT_EQ(r, 0) << c.what;
    }
  }
  // A header that declares itself longer than the data: the parts beyond
  // are not read.
  std::vector<uint8_t> short_data(good.begin(), good.begin() + 40);
  short_data[2] = 0x7F;
  EXPECT_GT(mwApx_DecodeHeaderAnyLength(short_data.data(), 40, &h), 40);
  EXPECT_EQ(h.loop_count, 0);
}

TEST(ApxDecTest, BlockDecodingEdgeCases) {
  // One step of two channels: 36 bytes give 32 samples per channel.
  std::vector<uint8_t> step(36, 0);
  step[0] = 0x00, step[1] = 0x03;    // scale 4
  step[2] = 0x10;                    // first sample: nibble 1
  step[18] = 0x20, step[19] = 0x03;  // bit 13 is masked away: scale 4
  step[20] = 0x7F;                   // nibbles 7, -1
  std::vector<int16_t> a(64), b(64);
  int16_t* out[2] = {a.data(), b.data()};
  ApxDecoder d;
  mwApxDec_Clear(&d);
  mwApxDec_SetNumChannels(&d, 2);
  int64_t used = 0;
  EXPECT_EQ(mwApxDec_DecodeInt16(&d, 1000, step.data(), 36, &used, 2, out, 64), 32);
  EXPECT_EQ(used, 36);
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b[0], 28);
  EXPECT_EQ(b[1], -4);
  // Not a whole step, no capacity or an end block: nothing.
  EXPECT_EQ(mwApxDec_DecodeInt16(&d, 1000, step.data(), 35, &used, 2, out, 64), 0);
  EXPECT_EQ(mwApxDec_DecodeInt16(&d, 1000, step.data(), 36, &used, 2, out, 31), 0);
  step[0] = 0x80, step[1] = 0x01;
  EXPECT_EQ(mwApxDec_DecodeInt16(&d, 1000, step.data(), 36, &used, 2, out, 64), 0);
  EXPECT_EQ(used, 0);

  // The 16-bit path clamps: nibble 7, scale 8192, history 32767.
  std::vector<uint8_t> loud(18, 0);
  loud[0] = 0x1F, loud[1] = 0xFF;
  loud[2] = 0x70;
  mwApxDec_Clear(&d);
  mwApxDec_SetNumChannels(&d, 1);
  mwApxDec_SetCoefficients(&d, 500, 48000);
  mwApxDec_SetHistory(&d, 0, 32767, 32767);
  EXPECT_EQ(mwApxDec_DecodeInt16(&d, 32, loud.data(), 18, &used, 1, out, 32), 32);
  EXPECT_EQ(a[0], 32767);

  // The float path refuses a channel count other than the decoder's.
  mwtest::ErrorCapture errors;
  std::vector<float> f(32);
  float* fout[1] = {f.data()};
  EXPECT_EQ(mwApxDec_DecodeFloat(&d, 32, loud.data(), 18, &used, 2, fout, 32), 0);
  EXPECT_TRUE(errors.Has("E05122202A"));
  EXPECT_EQ(mwApxDec_SetNumChannels(&d, 9), -2);
  EXPECT_EQ(mwApxDec_SetNumChannels(&d, 0), -2);
}

TEST(ApxDecTest, KeyAdvanceMatchesStepByStep) {
  for (int64_t n : {0, 1, 7, 1000, 40000}) {
    int16_t v = 0x1234;
    for (int64_t i = 0; i < n; ++i) v = mwApxDec_NextKey(v, 0x0D41, 0x3779);
    EXPECT_EQ(mwApxDec_AdvanceKey(0x1234, 0x0D41, 0x3779, n), v) << n;
  }
}

TEST(ApxDecTest, RoundTripsAgainstTheSource) {
  struct Case {
    int32_t version, channels;
    int16_t key_start, key_multiplier, key_increment;
  } cases[] = {{3, 1, 0, 0, 0}, {4, 2, 0, 0, 0}, {4, 6, 0x0F3B, 0x1275, 0x2BC5}, {3, 2, 77, 5, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "v" << c.version << " " << c.channels << "ch key " << c.key_start);
    const auto source = mwtest::TwoTones(c.channels, 4800, 48000);
    ApxEnc::Options o;
    o.version = c.version;
    o.key_start = c.key_start;
    o.key_multiplier = c.key_multiplier;
    o.key_increment = c.key_increment;
    std::vector<uint8_t> s;
    std::string error;
    ASSERT_TRUE(ApxEnc::Encode(source, o, &s, &error)) << error;
    ApxHeaderInfo h;
    const int32_t size = mwApx_DecodeHeader(s.data(), static_cast<int64_t>(s.size()), &h);
    ASSERT_GT(size, 0);
    for (bool right_key : {true, false}) {
      if (!right_key && c.key_increment == 0) continue;  // a plain stream has no key to miss
      ApxDecoder d = DecoderFor(h);
      mwApxDec_SetKey(&d, right_key ? c.key_start : static_cast<int16_t>(c.key_start + 1),
                      c.key_multiplier, c.key_increment);
      std::vector<std::vector<float>> out(static_cast<size_t>(c.channels),
                                          std::vector<float>(4832));
      std::vector<float*> ptrs;
      for (auto& o2 : out) ptrs.push_back(o2.data());
      int64_t used = 0;
      const int32_t n =
          mwApxDec_DecodeFloat(&d, 4800, s.data() + size, static_cast<int64_t>(s.size()) - size,
                               &used, c.channels, ptrs.data(), 4832);
      ASSERT_EQ(n, 4800);
      EXPECT_EQ(used, 150 * 18 * c.channels);
      for (int32_t ch = 0; ch < c.channels; ++ch) {
        const double snr = mwtest::SnrDb(source[static_cast<size_t>(ch)],
                                         out[static_cast<size_t>(ch)].data(), 4800);
        if (right_key)
          EXPECT_GT(snr, 20.0) << "channel " << ch;
        else
          EXPECT_LT(snr, 10.0) << "channel " << ch;
      }
    }
  }
}

}  // namespace
