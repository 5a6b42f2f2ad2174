#include "middleware/mware/aura/mwhqa_dec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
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
    EXPECT_EQ(
        mwHqaDec_DecodeHeader(d, stream.data(), int64_t(stream.size()), nullptr, 0, &consumed),
        MW_HQA_OK);
    int32_t blocks = 0, leading = 0, trailing = 0, block_size = 0;
    EXPECT_EQ(mwHqaDec_GetBlockInfo(d, &blocks, &leading, &trailing), MW_HQA_OK);
    EXPECT_EQ(mwHqaDec_GetBlockSize(d, &block_size), MW_HQA_OK);
    EXPECT_EQ(mwHqaDec_SetRange(d, leading, int64_t(blocks) * 1024 - leading - trailing),
              MW_HQA_OK);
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
        EXPECT_EQ(mwHqaDec_FeedBlock(d, stream.data() + at, n1, stream.data() + at + n1, left - n1,
                                     &consumed),
                  MW_HQA_OK);
        EXPECT_EQ(consumed, block_size);
        at += static_cast<size_t>(consumed);
        continue;
      }
      int32_t n = 0;
      EXPECT_EQ(mwHqaDec_DecodeSamples(d, ptr.data(), channels, 128, &n), MW_HQA_OK);
      for (int32_t c = 0; c < channels; ++c)
        out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(),
                                           buf[size_t(c)].begin(), buf[size_t(c)].begin() + n);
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
      {"generous blocks", 1, 48000, 20000, [](HqaEnc::Options& o) { o.block_size = 600; }, false,
       45},
      {"dec chunk", 2, 32000, 9000, [](HqaEnc::Options& o) { o.dec_chunk = true; }, false, 30},
      {"ciphered", 1, 48000, 12000,
       [&](HqaEnc::Options& o) {
         o.cipher_type = 56;
         o.cipher_table = table;
       },
       true, 30},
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

// Header fields as the tests write them; defaults make a valid stereo
// header.
struct Fields {
  uint16_t version = 0x0200;
  uint8_t top_bits = 0;  // or-ed into every signature byte
  int channels = 2;
  uint32_t rate = 48000, blocks = 4;
  bool dec = false;
  int block_size = 600, min_res = 1, max_res = 15, tracks = 1, config = 0;
  int total = 128, base = 100, stereo = 28, per_group = 0;  // dec: stored values are minus 1
  bool loop = false;
  uint32_t loop_start = 0, loop_end = 0;
  int cipher = -1;
  int comment_length = -1, comment_bytes = 0;
  int padding = 0;  // zero bytes between the chunks and the CRC
};

Bytes BuildHeader(const Fields& f) {
  Bytes c;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) c.push_back(uint8_t(t[i] | f.top_bits));
  };
  auto u16 = [&](uint32_t v) {
    c.push_back(uint8_t(v >> 8));
    c.push_back(uint8_t(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  tag("fmt\0");
  c.push_back(uint8_t(f.channels));
  c.push_back(uint8_t(f.rate >> 16));
  u16(f.rate & 0xFFFF);
  u32(f.blocks);
  u16(128);
  u16(0);
  if (f.dec) {
    tag("dec\0");
    u16(uint32_t(f.block_size));
    c.insert(c.end(),
             {uint8_t(f.min_res), uint8_t(f.max_res), uint8_t(f.total - 1), uint8_t(f.base - 1),
              uint8_t(f.tracks << 4 | f.config), uint8_t(f.stereo != 0)});
  } else {
    tag("comp");
    u16(uint32_t(f.block_size));
    c.insert(c.end(),
             {uint8_t(f.min_res), uint8_t(f.max_res), uint8_t(f.tracks), uint8_t(f.config),
              uint8_t(f.total), uint8_t(f.base), uint8_t(f.stereo), uint8_t(f.per_group), 0, 0});
  }
  if (f.loop) {
    tag("loop");
    u32(f.loop_start);
    u32(f.loop_end);
    u16(0);
    u16(0);
  }
  if (f.cipher >= 0) {
    tag("ciph");
    u16(uint32_t(f.cipher));
  }
  if (f.comment_length >= 0) {
    tag("comm");
    c.push_back(uint8_t(f.comment_length));
    c.insert(c.end(), size_t(f.comment_bytes), 'x');
  }
  c.insert(c.end(), size_t(f.padding), 0);
  Bytes h = HqaEnc::WrapHeader(f.version, c);
  if (f.top_bits) {
    for (int i = 0; i < 3; ++i) h[size_t(i)] |= f.top_bits;
    h.resize(h.size() - 2);
    const uint16_t crc = HqaEnc::Crc16(0, h.data(), h.size());
    h.push_back(uint8_t(crc >> 8));
    h.push_back(uint8_t(crc));
  }
  return h;
}

TEST_F(HqaDecTest, HeadersAreCheckedBeforeAnyValueIsUsed) {
  struct Case {
    const char* name;
    std::function<void(Fields&)> change;
    int32_t expected;
  } cases[] = {
      {"valid", [](Fields&) {}, MW_HQA_OK},
      {"signatures with top bits", [](Fields& f) { f.top_bits = 0x80; }, MW_HQA_OK},
      {"version 0x0102", [](Fields& f) { f.version = 0x0102; }, MW_HQA_OK},
      {"version 0x0101", [](Fields& f) { f.version = 0x0101; }, MW_HQA_ERR_NOT_AT_START},
      {"version 0x0201", [](Fields& f) { f.version = 0x0201; }, MW_HQA_ERR_NOT_AT_START},
      {"dec chunk", [](Fields& f) { f.dec = true; }, MW_HQA_OK},
      {"dec chunk, 256 bands", [](Fields& f) { f.dec = true, f.total = 256; },
       MW_HQA_ERR_NOT_AT_START},
      {"dec chunk, base above total", [](Fields& f) { f.dec = true, f.total = 60, f.base = 61; },
       MW_HQA_ERR_NOT_AT_START},
      {"129 bands", [](Fields& f) { f.total = 129, f.base = 101; }, MW_HQA_ERR_NOT_AT_START},
      {"coded bands above total", [](Fields& f) { f.base = 110, f.stereo = 20; },
       MW_HQA_ERR_NOT_AT_START},
      {"high bands with sources below line 0",
       [](Fields& f) { f.base = 30, f.stereo = 10, f.per_group = 8; }, MW_HQA_ERR_NOT_AT_START},
      {"high bands within the coded lines",
       [](Fields& f) { f.base = 50, f.stereo = 14, f.per_group = 8; }, MW_HQA_OK},
      {"0 channels", [](Fields& f) { f.channels = 0; }, MW_HQA_ERR_NOT_AT_START},
      {"17 channels", [](Fields& f) { f.channels = 17; }, MW_HQA_ERR_NOT_AT_START},
      {"fewer channels than tracks", [](Fields& f) { f.tracks = 3; }, MW_HQA_ERR_NOT_AT_START},
      {"rate 0", [](Fields& f) { f.rate = 0; }, MW_HQA_ERR_NOT_AT_START},
      {"block size 7", [](Fields& f) { f.block_size = 7; }, MW_HQA_ERR_NOT_AT_START},
      {"block count above 2^31", [](Fields& f) { f.blocks = 0x80000000u; },
       MW_HQA_ERR_NOT_AT_START},
      {"maximum below minimum resolution", [](Fields& f) { f.min_res = 5, f.max_res = 4; },
       MW_HQA_ERR_NOT_AT_START},
      {"loop end at the block count",
       [](Fields& f) { f.loop = true, f.loop_start = 1, f.loop_end = 4; }, MW_HQA_ERR_NOT_AT_START},
      {"loop end before start", [](Fields& f) { f.loop = true, f.loop_start = 2, f.loop_end = 1; },
       MW_HQA_ERR_NOT_AT_START},
      {"loop", [](Fields& f) { f.loop = true, f.loop_start = 1, f.loop_end = 3; }, MW_HQA_OK},
      {"cipher type 2", [](Fields& f) { f.cipher = 2; }, MW_HQA_ERR_NOT_AT_START},
      {"cipher type 56", [](Fields& f) { f.cipher = 56; }, MW_HQA_OK},
      {"comment past the header", [](Fields& f) { f.comment_length = 40, f.comment_bytes = 3; },
       MW_HQA_ERR_NOT_AT_START},
      {"comment", [](Fields& f) { f.comment_length = 5, f.comment_bytes = 5; }, MW_HQA_OK},
      {"minimum resolution 0", [](Fields& f) { f.min_res = 0; }, MW_HQA_ERR_UNSUPPORTED},
      {"more channels than the decoder", [](Fields& f) { f.channels = 3; }, MW_HQA_ERR_UNSUPPORTED},
      {"blocks larger than the buffer", [](Fields& f) { f.block_size = 2000; },
       MW_HQA_ERR_UNSUPPORTED},
      {"every optional chunk",
       [](Fields& f) {
         f.comment_length = 255, f.comment_bytes = 255, f.cipher = 0, f.loop = true;
       },
       MW_HQA_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fields f;
    c.change(f);
    const Bytes h = BuildHeader(f);
    MwHqaDecoder* d = Make(2);
    int64_t consumed = -5;
    EXPECT_EQ(mwHqaDec_DecodeHeader(d, h.data(), int64_t(h.size()), nullptr, 0, &consumed),
              c.expected);
    if (c.expected == MW_HQA_OK) {
      EXPECT_EQ(consumed, int64_t(h.size()));
    } else if (c.expected == MW_HQA_ERR_NOT_AT_START) {
      EXPECT_GT(consumed, 0);  // up to the next 'H'
    }
    int32_t channels = 0;
    EXPECT_EQ(mwHqaDec_GetNumChannels(d, &channels),
              c.expected == MW_HQA_OK ? MW_HQA_OK : MW_HQA_ERR_NO_HEADER);
  }
}

TEST_F(HqaDecTest, DamagedOrPartialHeadersAskForDataOrResynchronise) {
  const Bytes h = BuildHeader({});
  MwHqaDecoder* d = Make(1 + 1);
  int64_t consumed = -1;
  // Cut anywhere: more data, across two pieces as well.
  for (size_t cut : {size_t(1), size_t(7), h.size() - 1}) {
    EXPECT_EQ(mwHqaDec_DecodeHeader(d, h.data(), int64_t(cut), nullptr, 0, &consumed),
              MW_HQA_ERR_MORE_DATA);
    EXPECT_EQ(consumed, 0);
  }
  EXPECT_EQ(mwHqaDec_DecodeHeader(d, h.data(), 5, h.data() + 5, int64_t(h.size() - 5), &consumed),
            MW_HQA_OK);
  EXPECT_EQ(consumed, int64_t(h.size()));
  // A wrong CRC or leading garbage: skip to the next 'H'.
  Bytes bad = h;
  bad[20] ^= 1;
  EXPECT_EQ(mwHqaDec_DecodeHeader(d, bad.data(), int64_t(bad.size()), nullptr, 0, &consumed),
            MW_HQA_ERR_NOT_AT_START);
  Bytes garbage = {1, 2, 3};
  garbage.insert(garbage.end(), h.begin(), h.end());
  EXPECT_EQ(mwHqaDec_DecodeHeader(d, garbage.data(), 2, garbage.data() + 2,
                                  int64_t(garbage.size() - 2), &consumed),
            MW_HQA_ERR_NOT_AT_START);
  EXPECT_EQ(consumed, 3);
  // A header larger than a one-channel decoder's buffer is refused, not
  // waited for.
  Fields big;
  big.channels = 1, big.stereo = 0, big.base = 128;
  big.padding = 600;
  const Bytes large = BuildHeader(big);
  MwHqaDecoder* mono = Make(1);
  ASSERT_GT(large.size(), 512u);
  EXPECT_EQ(mwHqaDec_DecodeHeader(mono, large.data(), int64_t(large.size()), nullptr, 0, &consumed),
            MW_HQA_ERR_UNSUPPORTED);
}

TEST_F(HqaDecTest, DamagedBlocksAreRefusedAndLeaveTheBlockState) {
  const Signal source = Music(1, 3000, 48000);
  const Bytes stream = Encode(source, {});
  MwHqaDecoder* d = Make(1);
  int64_t consumed = 0;
  ASSERT_EQ(mwHqaDec_FeedBlock(d, stream.data(), 10, nullptr, 0, &consumed), MW_HQA_ERR_NO_HEADER);
  ASSERT_EQ(mwHqaDec_DecodeHeader(d, stream.data(), int64_t(stream.size()), nullptr, 0, &consumed),
            MW_HQA_OK);
  const size_t header = size_t(consumed);
  int32_t block_size = 0;
  mwHqaDec_GetBlockSize(d, &block_size);
  const uint8_t* block = stream.data() + header;
  // Less than a block.
  EXPECT_EQ(mwHqaDec_FeedBlock(d, block, block_size - 1, nullptr, 0, &consumed),
            MW_HQA_ERR_MORE_DATA);
  // One flipped bit: CRC error, consumed up to the next 0xFF byte.
  Bytes damaged(block, block + block_size);
  damaged[40] ^= 0x10;
  int64_t next = 1;
  while (next < block_size && damaged[size_t(next)] != 0xFF) ++next;
  EXPECT_EQ(mwHqaDec_FeedBlock(d, damaged.data(), block_size, nullptr, 0, &consumed),
            MW_HQA_ERR_BLOCK_CRC);
  EXPECT_EQ(consumed, next);
  int32_t need = 0;
  mwHqaDec_NeedsBlock(d, &need);
  EXPECT_EQ(need, 1);
  // A correct CRC without the sync word.
  Bytes unsynced(block, block + block_size);
  unsynced[1] = 0x7F;
  const uint16_t crc = HqaEnc::Crc16(0, unsynced.data(), size_t(block_size - 2));
  unsynced[size_t(block_size - 2)] = uint8_t(crc >> 8);
  unsynced[size_t(block_size - 1)] = uint8_t(crc);
  EXPECT_EQ(mwHqaDec_FeedBlock(d, unsynced.data(), block_size, nullptr, 0, &consumed),
            MW_HQA_ERR_NOT_AT_START);
  // Not at a block at all.
  ASSERT_NE(block[2], 0xFF);
  EXPECT_EQ(mwHqaDec_FeedBlock(d, block + 2, block_size, nullptr, 0, &consumed),
            MW_HQA_ERR_NOT_AT_START);
  EXPECT_GT(consumed, 0);
}

// Blocks of random content with a valid sync and CRC decode to finite
// samples for every band layout, reading nothing outside the decoder's
// memory (the sanitizer build checks that).
TEST_F(HqaDecTest, HostileBlocksWithValidCrcStayInBounds) {
  struct Case {
    const char* name;
    Fields fields;
  } cases[] = {
      {"stereo bands", [] { return Fields{}; }()},
      {"high bands",
       [] {
         Fields f;
         f.base = 50, f.stereo = 14, f.per_group = 3;
         return f;
       }()},
      {"small blocks, dec chunk",
       [] {
         Fields f;
         f.dec = true, f.block_size = 8, f.total = 128, f.base = 1, f.stereo = 127;
         return f;
       }()},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes h = BuildHeader(c.fields);
    MwHqaDecoder* d = Make(2);
    int64_t consumed = 0;
    ASSERT_EQ(mwHqaDec_DecodeHeader(d, h.data(), int64_t(h.size()), nullptr, 0, &consumed),
              MW_HQA_OK);
    std::vector<float> a(128), b(128);
    float* ptr[2] = {a.data(), b.data()};
    for (int round = 0; round < 100; ++round) {
      Bytes block(size_t(c.fields.block_size));
      for (uint8_t& v : block) v = uint8_t(random());
      block[0] = block[1] = 0xFF;
      if (round % 3 == 0) std::fill(block.begin() + 4, block.end(), 0xFF);
      const uint16_t crc = HqaEnc::Crc16(0, block.data(), block.size() - 2);
      block[block.size() - 2] = uint8_t(crc >> 8);
      block[block.size() - 1] = uint8_t(crc);
      ASSERT_EQ(mwHqaDec_FeedBlock(d, block.data(), int64_t(block.size()), nullptr, 0, &consumed),
                MW_HQA_OK);
      for (int step = 0; step < 8; ++step) {
        int32_t n = 0;
        ASSERT_EQ(mwHqaDec_DecodeSamples(d, ptr, 2, 128, &n), MW_HQA_OK);
        ASSERT_EQ(n, 128);
        for (int i = 0; i < 128; ++i)
          ASSERT_TRUE(std::isfinite(a[size_t(i)]) && std::isfinite(b[size_t(i)]));
      }
      int32_t need = 0;
      mwHqaDec_NeedsBlock(d, &need);
      ASSERT_EQ(need, 1);
    }
  }
}

TEST_F(HqaDecTest, CipherTableComesFromTheEngineSetting) {
  const uint8_t* table = nullptr;
  int32_t size = 0;
  mwAura_DefaultHqaCipherTable(&table, &size);
  EXPECT_EQ(table, MW_AURA_BUILTIN_HQA_CIPHER_TABLE);
  EXPECT_EQ(size, 256);
  std::vector<uint8_t> other(256);
  for (int i = 0; i < 255; ++i) other[size_t(i)] = uint8_t((i * 11) % 255);
  other[255] = 255;
  std::vector<uint8_t> refused = other;
  refused[0] = 1;
  EXPECT_EQ(mwAura_SetDefaultHqaCipherTable(refused.data(), 256), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(mwAura_SetDefaultHqaCipherTable(other.data(), 255), MW_RESULT_INVALID_PARAMETER);
  const Signal source = Music(1, 5000, 48000);
  for (const uint8_t* key :
       {MW_AURA_BUILTIN_HQA_CIPHER_TABLE, static_cast<const uint8_t*>(other.data())}) {
    ASSERT_EQ(mwAura_SetDefaultHqaCipherTable(key == other.data() ? key : nullptr, 256),
              MW_RESULT_OK);
    mwAura_DefaultHqaCipherTable(&table, &size);
    EXPECT_EQ(table, key);
    HqaEnc::Options o;
    o.cipher_type = 1;
    o.cipher_table.assign(key, key + 256);
    const Bytes stream = Encode(source, o);
    EXPECT_GT(SnrDb(source, DecodeAll(stream, 1, table)), 30);
    // A decoder without the table, or with the other one, refuses nothing
    // (the CRC covers the stored bytes) but plays noise.
    const uint8_t* wrong = key == other.data() ? MW_AURA_BUILTIN_HQA_CIPHER_TABLE : other.data();
    EXPECT_LT(SnrDb(source, DecodeAll(stream, 1, wrong)), 3);
  }
  EXPECT_EQ(mwAura_SetDefaultHqaCipherTable(nullptr, 0), MW_RESULT_OK);
  // Unciphered streams ignore a table.
  const Bytes plain = Encode(source, {});
  EXPECT_GT(SnrDb(source, DecodeAll(plain, 1, other.data())), 30);
}

TEST_F(HqaDecTest, SpectrumOnlyDecodersKeepTheSpectraAndNoSynthesisState) {
  const Signal source = Music(2, 4000, 48000);
  const Bytes stream = Encode(source, {});
  MwHqaDecoder* full = Make(2);
  MwHqaDecoder* spectra = Make(2, 1);
  EXPECT_LT(mwHqaDec_CalculateWorkSize(2, 1), mwHqaDec_CalculateWorkSize(2, 0));
  int64_t consumed = 0;
  for (MwHqaDecoder* d : {full, spectra}) {
    ASSERT_EQ(
        mwHqaDec_DecodeHeader(d, stream.data(), int64_t(stream.size()), nullptr, 0, &consumed),
        MW_HQA_OK);
    ASSERT_EQ(mwHqaDec_FeedBlock(d, stream.data() + consumed, int64_t(stream.size()) - consumed,
                                 nullptr, 0, &consumed),
              MW_HQA_OK);
  }
  MwHqaChannelState* states[2] = {};
  int32_t count = 0, bands = 0;
  EXPECT_EQ(mwHqaDec_GetChannelStates(spectra, states, 1, &count, &bands), MW_HQA_ERR_RANGE);
  ASSERT_EQ(mwHqaDec_GetChannelStates(spectra, states, 2, &count, &bands), MW_HQA_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(bands, 128);
  // The same synthesis run by hand on the spectra gives the full decoder's
  // samples.
  const MwHqaTables& t = mwHqa_Tables();
  float overlap[2][128] = {};
  std::vector<float> a(128), b(128);
  float* ptr[2] = {a.data(), b.data()};
  for (int step = 0; step < 8; ++step) {
    int32_t n = 0;
    ASSERT_EQ(mwHqaDec_DecodeSpectra(spectra, &n), MW_HQA_OK);
    EXPECT_EQ(n, 128);
    ASSERT_EQ(mwHqaDec_DecodeSamples(full, ptr, 2, 128, &n), MW_HQA_OK);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(states[c]->synthesis, nullptr);
      float D[128];
      std::memcpy(D, states[c]->spectrum, sizeof D);
      mwHqa_Dct4(D);
      float* O = overlap[c];
      const float* out = ptr[c];
      for (int i = 0; i < 64; ++i) {
        ASSERT_NEAR(out[i], t.window[i] * D[64 + i] + O[i], 1e-6);
        ASSERT_NEAR(out[64 + i], t.window[64 + i] * D[127 - i] - O[64 + i], 1e-6);
      }
      for (int i = 0; i < 64; ++i) {
        O[i] = t.window[127 - i] * D[63 - i];
        O[64 + i] = t.window[63 - i] * D[i];
      }
    }
  }
}

TEST_F(HqaDecTest, ArgumentsAndStatesAreChecked) {
  std::vector<uint8_t> work(size_t(mwHqaDec_CalculateWorkSize(2, 0)));
  MwHqaDecoder* d = reinterpret_cast<MwHqaDecoder*>(1);
  EXPECT_EQ(mwHqaDec_Create(2, 0, work.data(), int32_t(work.size()), nullptr), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaDec_Create(0, 0, work.data(), int32_t(work.size()), &d), MW_HQA_ERR_RANGE);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(mwHqaDec_Create(17, 0, work.data(), int32_t(work.size()), &d), MW_HQA_ERR_RANGE);
  EXPECT_EQ(mwHqaDec_Create(2, 0, nullptr, int32_t(work.size()), &d), MW_HQA_ERR_WORK_TOO_SMALL);
  EXPECT_EQ(mwHqaDec_Create(2, 0, work.data(), int32_t(work.size()) - 1, &d),
            MW_HQA_ERR_WORK_TOO_SMALL);
  EXPECT_EQ(mwHqaDec_CalculateWorkSize(17, 0), -1);
  ASSERT_EQ(mwHqaDec_Create(2, 0, work.data(), int32_t(work.size()), &d), MW_HQA_OK);

  int32_t v = 7, a = 7, b = 7, e = 7;
  EXPECT_EQ(mwHqaDec_GetBlockInfo(d, &v, &a, &b), MW_HQA_ERR_NO_HEADER);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(mwHqaDec_GetLoopInfo(d, &v, &a, &b, &e), MW_HQA_ERR_NO_HEADER);
  EXPECT_EQ(e, -1);
  EXPECT_EQ(mwHqaDec_GetSamplingRate(d, &v), MW_HQA_ERR_NO_HEADER);
  EXPECT_EQ(mwHqaDec_DecodeSpectra(d, &v), MW_HQA_ERR_NO_HEADER);
  float buffer[128];
  float* ptr[2] = {buffer, buffer};
  EXPECT_EQ(mwHqaDec_DecodeSamples(d, nullptr, 2, 128, &v), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaDec_DecodeSamples(d, ptr, 2, -1, &v), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaDec_DecodeSamples(d, ptr, 2, 127, &v), MW_HQA_ERR_RANGE);
  EXPECT_EQ(mwHqaDec_SetRange(d, -1, 10), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaDec_SetRange(d, 0, -1), MW_HQA_ERR_ARGUMENT);
  EXPECT_EQ(mwHqaDec_NeedsBlock(d, &v), MW_HQA_OK);
  EXPECT_EQ(v, 1);

  uint8_t table[256] = {};
  table[255] = 255;
  EXPECT_EQ(mwHqaDec_SetCipherTable(d, table, 256), MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_SetCipherTable(d, table, 255), MW_HQA_ERR_RANGE);
  table[255] = 254;
  EXPECT_EQ(mwHqaDec_SetCipherTable(d, table, 256), MW_HQA_ERR_RANGE);
  table[255] = 255;
  table[0] = 1;
  EXPECT_EQ(mwHqaDec_SetCipherTable(d, table, 256), MW_HQA_ERR_RANGE);
  EXPECT_EQ(mwHqaDec_SetCipherTable(d, nullptr, 0), MW_HQA_OK);

  // Header values come back through the getters; a reset forgets them.
  Fields f;
  f.loop = true, f.loop_start = 1, f.loop_end = 2;
  const Bytes h = BuildHeader(f);
  int64_t consumed = 0;
  ASSERT_EQ(mwHqaDec_DecodeHeader(d, h.data(), int64_t(h.size()), nullptr, 0, &consumed),
            MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_GetLoopInfo(d, &v, &a, &b, &e), MW_HQA_OK);
  EXPECT_EQ(std::vector<int32_t>({v, a, b, e}), std::vector<int32_t>({1, 0, 2, 0}));
  EXPECT_EQ(mwHqaDec_GetSamplingRate(d, &v), MW_HQA_OK);
  EXPECT_EQ(v, 48000);
  EXPECT_EQ(mwHqaDec_Reset(d), MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_GetNumChannels(d, &v), MW_HQA_ERR_NO_HEADER);
  EXPECT_EQ(mwHqaDec_Destroy(d), MW_HQA_OK);
}

TEST(HqaDecLibraryTest, DecodersAreMadeOnlyWhileTheLibraryIsStarted) {
  std::vector<uint8_t> work(size_t(mwHqaDec_CalculateWorkSize(1, 0)));
  MwHqaDecoder* d = nullptr;
  EXPECT_EQ(mwHqaDec_Create(1, 0, work.data(), int32_t(work.size()), &d),
            MW_HQA_ERR_NOT_INITIALIZED);
  ASSERT_EQ(mwHqaDec_Initialize(), MW_HQA_OK);
  ASSERT_EQ(mwHqaDec_Initialize(), MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_Finalize(), MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_Create(1, 0, work.data(), int32_t(work.size()), &d), MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_Finalize(), MW_HQA_OK);
  EXPECT_EQ(mwHqaDec_Create(1, 0, work.data(), int32_t(work.size()), &d),
            MW_HQA_ERR_NOT_INITIALIZED);
  EXPECT_EQ(mwHqaDec_Finalize(), MW_HQA_ERR_NOT_INITIALIZED);
}

// ---- The sample data's sounds ------------------------------------------------

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// The named blobs of a PKD package image: a 20-byte header (magic, version,
// count), 12-byte entries (offset, size, name offset from byte 20), names.
// Empty when the image does not hold together.
std::vector<std::pair<std::string, Bytes>> PkdEntries(const Bytes& image) {
  std::vector<std::pair<std::string, Bytes>> entries;
  if (image.size() < 20 || Le32(image, 0) != 0x504B4420) return {};
  const size_t count = Le32(image, 8);
  if (count > (image.size() - 20) / 12) return {};
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 20 + 12 * i;
    const size_t offset = Le32(image, entry), size = Le32(image, entry + 4);
    const size_t name = 20 + size_t(Le32(image, entry + 8));
    if (offset > image.size() || size > image.size() - offset || name >= image.size()) return {};
    const auto end = std::find(image.begin() + std::ptrdiff_t(name), image.end(), uint8_t{0});
    if (end == image.end()) return {};
    entries.emplace_back(std::string(image.begin() + std::ptrdiff_t(name), end),
                         Bytes(image.begin() + std::ptrdiff_t(offset),
                               image.begin() + std::ptrdiff_t(offset + size)));
  }
  return entries;
}

// Every HQA sound the build wrote into the sample data (loose voice files and
// the effects inside the sound banks) decodes from its header to the last
// sample of its range, block by block without a refused block, and carries
// sound: finite samples, not silent, not clipping far past full scale.
TEST_F(HqaDecTest, SampleDataSoundsDecodeWholeAndAreNotSilent) {
  const std::filesystem::path root = "../bin/data/sound";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << "the build writes the sample data";
  std::vector<std::pair<std::string, Bytes>> sounds;
  size_t banked = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = file.path().string();
    if (file.path().extension() == ".hqa") sounds.emplace_back(name, ReadFile(file.path()));
    if (file.path().extension() == ".pkd") {
      const auto entries = PkdEntries(ReadFile(file.path()));
      EXPECT_FALSE(entries.empty()) << name << ": an empty or damaged bank";
      for (const auto& [entry, bytes] : entries) sounds.emplace_back(name + ":" + entry, bytes);
      banked += entries.size();
    }
  }
  EXPECT_GE(banked, 1u) << "the effect bank holds sounds";
  EXPECT_GE(sounds.size() - banked, 1u) << "voice files are in the sample data";

  for (const auto& [name, stream] : sounds) {
    SCOPED_TRACE(name);
    MwHqaDecoder* d = Make(MW_HQA_MAX_CHANNELS);
    int64_t consumed = 0;
    ASSERT_EQ(
        mwHqaDec_DecodeHeader(d, stream.data(), int64_t(stream.size()), nullptr, 0, &consumed),
        MW_HQA_OK);
    int32_t channels = 0, blocks = 0, leading = 0, trailing = 0, block_size = 0;
    ASSERT_EQ(mwHqaDec_GetNumChannels(d, &channels), MW_HQA_OK);
    ASSERT_EQ(mwHqaDec_GetBlockInfo(d, &blocks, &leading, &trailing), MW_HQA_OK);
    ASSERT_EQ(mwHqaDec_GetBlockSize(d, &block_size), MW_HQA_OK);
    ASSERT_GT(blocks, 0);
    EXPECT_EQ(int64_t(stream.size()), consumed + int64_t(blocks) * block_size)
        << "the file ends with its last block";
    const int64_t length = int64_t(blocks) * MW_HQA_SAMPLES_PER_BLOCK - leading - trailing;
    ASSERT_GT(length, 0);
    ASSERT_EQ(mwHqaDec_SetRange(d, leading, length), MW_HQA_OK);

    std::vector<std::vector<float>> buf(size_t(channels), std::vector<float>(128));
    std::vector<float*> ptr;
    for (auto& b : buf) ptr.push_back(b.data());
    size_t at = size_t(consumed);
    int64_t decoded = 0;
    double energy = 0, peak = 0;
    bool finite = true;
    // Eight steps a block (the skipped leading samples give steps without
    // output), one feed a block: a decoder that stops advancing fails here.
    int32_t steps = 0;
    for (int32_t flag = 0; mwHqaDec_IsRangeEnd(d, &flag) == MW_HQA_OK && flag == 0;) {
      ASSERT_LE(++steps, blocks * 9) << "the range does not end";
      ASSERT_EQ(mwHqaDec_NeedsBlock(d, &flag), MW_HQA_OK);
      if (flag != 0) {
        ASSERT_LT(at, stream.size()) << "ran out of blocks at sample " << decoded;
        ASSERT_EQ(mwHqaDec_FeedBlock(d, stream.data() + at, int64_t(stream.size() - at), nullptr, 0,
                                     &consumed),
                  MW_HQA_OK)
            << "block at byte " << at;
        at += size_t(consumed);
        continue;
      }
      int32_t n = 0;
      ASSERT_EQ(mwHqaDec_DecodeSamples(d, ptr.data(), channels, 128, &n), MW_HQA_OK);
      for (const auto& b : buf) {
        for (int32_t i = 0; i < n; ++i) {
          finite = finite && std::isfinite(b[size_t(i)]);
          energy += double(b[size_t(i)]) * b[size_t(i)];
          peak = std::max(peak, double(std::fabs(b[size_t(i)])));
        }
      }
      decoded += n;
    }
    EXPECT_EQ(decoded, length);
    EXPECT_EQ(at, stream.size());
    EXPECT_TRUE(finite);
    const double rms = std::sqrt(energy / double(std::max<int64_t>(1, decoded * channels)));
    EXPECT_GT(rms, 0.01) << "silent";
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(peak, 1.5);
  }
}

}  // namespace
