#include "middleware/mware/aura/mwhqa_dec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mwhqa_dec_internal.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

using Signal = std::vector<std::vector<float>>;
using Bytes = std::vector<uint8_t>;

constexpr double kPi = 3.14159265358979323846;

// A chord with a slow vibrato and an envelope: tonal, wide-band enough to
// use most lines.
Signal Music(int channels, int frames, int rate, uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  for (int c = 0; c < channels; ++c) {
    for (int n = 0; n < frames; ++n) {
      const double t = double(n) / rate;
      const double env = std::min(1.0, t * 20) * (0.6 + 0.4 * std::sin(2 * kPi * 1.5 * t));
      double v = 0;
      for (int h = 1; h <= 6; ++h)
        v += std::sin(2 * kPi * (220.0 * (c + 1) * h + 3 * std::sin(2 * kPi * 5 * t)) * t) / h;
      s[static_cast<size_t>(c)][static_cast<size_t>(n)] =
          static_cast<float>(0.25 * env * v + 0.01 * noise(random));
    }
  }
  return s;
}

Signal Noise(int channels, int frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  for (auto& c : s)
    for (float& v : c) v = u(random);
  return s;
}

Bytes Encode(const Signal& s, const HqaEnc::Options& o) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(s, o, &out, &error)) << error;
  return out;
}

double SnrDb(const Signal& ref, const Signal& got) {
  double signal = 0, error = 0;
  for (size_t c = 0; c < ref.size(); ++c) {
    for (size_t n = 0; n < ref[c].size(); ++n) {
      signal += double(ref[c][n]) * ref[c][n];
      const double e = double(ref[c][n]) - got[c][n];
      error += e * e;
    }
  }
  return 10 * std::log10(signal / std::max(error, 1e-30));
}

double Energy(const Signal& s) {
  double e = 0;
  for (const auto& c : s)
    for (float v : c) e += double(v) * v;
  return e;
}

class HqaDecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mwHqaDec_Initialize(), MW_HQA_OK); }
  void TearDown() override { EXPECT_EQ(mwHqaDec_Finalize(), MW_HQA_OK); }

  MwHqaDecoder* Make(int32_t channels, int32_t spectrum_only = 0) {
    const int32_t size = mwHqaDec_CalculateWorkSize(channels, spectrum_only);
    work_.emplace_back(static_cast<size_t>(size));
    MwHqaDecoder* d = nullptr;
    EXPECT_EQ(mwHqaDec_Create(channels, spectrum_only, work_.back().data(), size, &d), MW_HQA_OK);
    return d;
  }

  // Decodes a whole stream as the codec feeds it: header, then blocks, with
  // the range set from the header's paddings. piece_split > 0 hands every
  // block over in two pieces cut at that offset.
  Signal DecodeAll(const Bytes& stream, int32_t channels, const uint8_t* cipher = nullptr,
                   int64_t piece_split = 0) {
    MwHqaDecoder* d = Make(channels);
    EXPECT_EQ(mwHqaDec_SetCipherTable(d, cipher, 256), MW_HQA_OK);
    int64_t consumed = 0;
    EXPECT_EQ(mwHqaDec_DecodeHeader(d, stream.data(), int64_t(stream.size()), nullptr, 0, &consumed),
              MW_HQA_OK);
    int32_t blocks = 0, leading = 0, trailing = 0, block_size = 0;
    EXPECT_EQ(mwHqaDec_GetBlockInfo(d, &blocks, &leading, &trailing), MW_HQA_OK);
    EXPECT_EQ(mwHqaDec_GetBlockSize(d, &block_size), MW_HQA_OK);
    EXPECT_EQ(mwHqaDec_SetRange(d, leading, int64_t(blocks) * 1024 - leading - trailing), MW_HQA_OK);
    Signal out(static_cast<size_t>(channels));
    std::vector<std::vector<float>> buf(static_cast<size_t>(channels), std::vector<float>(128));
    std::vector<float*> ptr;
    for (auto& b : buf) ptr.push_back(b.data());
    size_t at = static_cast<size_t>(consumed);
    for (int guard = 0; guard < blocks * 9 + 9; ++guard) {
      int32_t flag = 0;
      mwHqaDec_IsRangeEnd(d, &flag);
      if (flag) break;
      mwHqaDec_NeedsBlock(d, &flag);
      if (flag) {
        if (at >= stream.size()) break;
        const int64_t left = int64_t(stream.size() - at);
        const int64_t n1 = piece_split > 0 ? std::min(piece_split, left) : left;
        EXPECT_EQ(mwHqaDec_FeedBlock(d, stream.data() + at, n1, stream.data() + at + n1,
                                     left - n1, &consumed),
                  MW_HQA_OK);
        EXPECT_EQ(consumed, block_size);
        at += static_cast<size_t>(consumed);
        continue;
      }
      int32_t n = 0;
      EXPECT_EQ(mwHqaDec_DecodeSamples(d, ptr.data(), channels, 128, &n), MW_HQA_OK);
      for (int32_t c = 0; c < channels; ++c)
        out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), buf[size_t(c)].begin(),
                                            buf[size_t(c)].begin() + n);
    }
    return out;
  }

  std::vector<std::vector<uint8_t>> work_;
};

TEST(HqaFormatTest, CrcWindowScalesAndTransformFollowTheFormat) {
  const char* digits = "123456789";
  EXPECT_EQ(mwHqa_Crc16(0, reinterpret_cast<const uint8_t*>(digits), 9), 0xFEE8);
  const MwHqaTables& t = mwHqa_Tables();
  EXPECT_NEAR(t.amplitude[0], 1.588e-7, 1e-10);
  EXPECT_NEAR(t.amplitude[63], 11.3137085, 1e-5);
  EXPECT_NEAR(t.window[64], -0.715280, 1e-5);
  EXPECT_FLOAT_EQ(t.window[127], -1.0f);
  for (int n = 0; n < 128; ++n)
    EXPECT_NEAR(t.window[n] * t.window[n] + t.window[127 - n] * t.window[127 - n], 1.0, 1e-6) << n;
  EXPECT_FLOAT_EQ(t.step[7], 2.0f / 15);
  EXPECT_FLOAT_EQ(t.step[15], 2.0f / 4095);
  EXPECT_EQ(t.high_ratio[0], 0.0f);
  EXPECT_EQ(t.high_ratio[126], 0.0f);
  EXPECT_FLOAT_EQ(t.high_ratio[63], 1.0f);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> u(-1, 1);
  float x[128], y[128];
  for (float& v : x) v = u(random);
  std::memcpy(y, x, sizeof x);
  mwHqa_Dct4(y);
  for (int n = 0; n < 128; ++n) {
    double s = 0;
    for (int k = 0; k < 128; ++k) s += x[k] * std::cos(kPi / 128 * (n + 0.5) * (k + 0.5));
    EXPECT_NEAR(y[n], s / 8, 1e-5) << n;
  }
}

// Round trips through the encoder: the decoded signal against the source.
TEST_F(HqaDecTest, RoundTripsKeepTheSignal) {
  static const uint8_t* const kNoCipher = nullptr;
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 255; ++i) table[size_t(i)] = uint8_t(i * 7 % 255);
  table[255] = 255;
  struct Case {
    const char* name;
    int channels, rate, frames;
    std::function<void(HqaEnc::Options&)> options;
    bool cipher;
    double min_snr_db;
  } cases[] = {
      {"mono 48 kHz", 1, 48000, 48000, [](HqaEnc::Options&) {}, false, 30},
      {"stereo 44.1 kHz, odd length", 2, 44100, 30001, [](HqaEnc::Options&) {}, false, 30},
      {"generous blocks", 1, 48000, 20000, [](HqaEnc::Options& o) { o.block_size = 600; }, false, 45},
      {"dec chunk", 2, 32000, 9000, [](HqaEnc::Options& o) { o.dec_chunk = true; }, false, 30},
      {"ciphered", 1, 48000, 12000, [&](HqaEnc::Options& o) {
         o.cipher_type = 56;
         o.cipher_table = table;
       }, true, 30},
      {"shorter than a block", 1, 22050, 300, [](HqaEnc::Options&) {}, false, 20},
      {"six channels", 6, 48000, 5000, [](HqaEnc::Options&) {}, false, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HqaEnc::Options o;
    o.rate = c.rate;
    c.options(o);
    const Signal source = Music(c.channels, c.frames, c.rate);
    const Bytes stream = Encode(source, o);
    const Signal got = DecodeAll(stream, c.channels, c.cipher ? table.data() : kNoCipher);
    ASSERT_EQ(got[0].size(), source[0].size());
    EXPECT_GT(SnrDb(source, got), c.min_snr_db);
  }
}

TEST_F(HqaDecTest, IntensityStereoAndHighBandsRebuildWhatIsNotCoded) {
  // A panned source: both channels carry one signal at different levels, so
  // intensity stereo rebuilds the upper lines of the second channel.
  Signal panned = Music(1, 24000, 48000);
  panned.push_back(panned[0]);
  for (float& v : panned[1]) v *= 0.5f;
  HqaEnc::Options stereo;
  stereo.coded_bands = 128;
  stereo.stereo_base = 40;
  EXPECT_GT(SnrDb(panned, DecodeAll(Encode(panned, stereo), 2)), 30);

  // Noise with its upper 40 lines not coded: without groups they are lost,
  // with groups their energy comes back.
  const Signal noise = Noise(1, 24000, 3);
  HqaEnc::Options cut;
  cut.coded_bands = 88;
  HqaEnc::Options groups = cut;
  groups.total_bands = 128;
  groups.bands_per_group = 8;
  const double source_energy = Energy(noise);
  const double cut_ratio = Energy(DecodeAll(Encode(noise, cut), 1)) / source_energy;
  const double group_ratio = Energy(DecodeAll(Encode(noise, groups), 1)) / source_energy;
  EXPECT_LT(cut_ratio, 0.8);
  EXPECT_GT(group_ratio, 0.85);
  EXPECT_LT(group_ratio, 1.2);
}

TEST_F(HqaDecTest, BlocksSplitAcrossTwoPiecesDecodeAlike) {
  const Signal source = Music(2, 6000, 48000);
  const Bytes stream = Encode(source, {});
  const Signal whole = DecodeAll(stream, 2);
  for (int64_t split : {1, 2, 333, 679}) {
    SCOPED_TRACE(split);
    EXPECT_EQ(DecodeAll(stream, 2, nullptr, split), whole);
  }
}

TEST_F(HqaDecTest, SkippingSamplesDecodesSilentlyUntilTheRangeStarts) {
  const Signal source = Music(1, 4000, 48000);
  const Bytes stream = Encode(source, {});
  const Signal all = DecodeAll(stream, 1);
  MwHqaDecoder* d = Make(1);
  int64_t consumed = 0;
  ASSERT_EQ(mwHqaDec_DecodeHeader(d, stream.data(), int64_t(stream.size()), nullptr, 0, &consumed),
            MW_HQA_OK);
  size_t at = size_t(consumed);
  // 1,000 samples after the leading 128: block 0 ends at 1,024, so 872 of
  // its samples go, then 128 more of block 1.
  ASSERT_EQ(mwHqaDec_SetRange(d, 128 + 1000, 500), MW_HQA_OK);
  float buffer[128];
  float* ptr[1] = {buffer};
  std::vector<int32_t> counts;
  std::vector<float> got;
  while (got.size() < 500) {
    int32_t need = 0, end = 0;
    mwHqaDec_IsRangeEnd(d, &end);
    ASSERT_EQ(end, 0);
    mwHqaDec_NeedsBlock(d, &need);
    if (need) {
      ASSERT_EQ(mwHqaDec_FeedBlock(d, stream.data() + at, int64_t(stream.size() - at), nullptr, 0,
                                   &consumed),
                MW_HQA_OK);
      at += size_t(consumed);
      continue;
    }
    int32_t n = -1;
    ASSERT_EQ(mwHqaDec_DecodeSamples(d, ptr, 1, 128, &n), MW_HQA_OK);
    counts.push_back(n);
    got.insert(got.end(), buffer, buffer + n);
  }
  // Block 0: seven subframes decoded silently, the eighth primes the
  // overlap; block 1's first step still skips 104 and yields 24 samples.
  const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 24, 128, 128, 128, 92};
  EXPECT_EQ(counts, expected);
  ASSERT_EQ(got.size(), 500u);
  for (size_t n = 0; n < got.size(); ++n) ASSERT_FLOAT_EQ(got[n], all[0][1000 + n]) << n;
  int32_t end = 0;
  mwHqaDec_IsRangeEnd(d, &end);
  EXPECT_EQ(end, 1);
}

}  // namespace
