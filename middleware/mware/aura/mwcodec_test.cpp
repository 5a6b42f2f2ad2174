#include "middleware/mware/aura/mwcodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/apxenc/apxenc.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

using Planar = std::vector<std::vector<float>>;

// Drives an instance as the engine's voice does: the stream sits in a ring
// of `ring` bytes, so a call gets up to two pieces; after the header call
// the feed may jump (a start position's block); at the loop end byte it
// goes back to the loop start byte. Stops after `want` samples or when
// calls stop making progress.
struct Feed {
  int32_t ring = 1000;
  int64_t jump_after_header = -1;  // byte to continue from after the header
  int64_t loop_start_byte = -1;
  int64_t loop_end_byte = -1;
  int64_t want = 1 << 30;
};

Planar Drive(MwCodec* codec, const std::vector<uint8_t>& s, int32_t channels, const Feed& feed) {
  Planar out(static_cast<size_t>(channels));
  std::vector<std::vector<float>> block(static_cast<size_t>(channels), std::vector<float>(1024));
  std::vector<float*> ptrs;
  for (auto& b : block) ptrs.push_back(b.data());
  int64_t pos = 0;
  int32_t idle = 0, calls = 0;
  while (static_cast<int64_t>(out[0].size()) < feed.want && idle < 3 && ++calls < 100000) {
    const int64_t end = feed.loop_end_byte >= 0 && pos <= feed.loop_end_byte
                            ? feed.loop_end_byte
                            : static_cast<int64_t>(s.size());
    const int64_t avail = end - pos;
    const int64_t in_ring = pos % feed.ring;
    const int32_t l1 = static_cast<int32_t>(std::min<int64_t>(avail, feed.ring - in_ring));
    const int32_t l2 = static_cast<int32_t>(std::min<int64_t>(avail - l1, in_ring));
    const uint8_t* p1 = s.data() + pos;
    const uint8_t* p2 = s.data() + pos + l1;
    int32_t consumed = 0, produced = 0;
    const int32_t r = mwCodec_Decode(codec, p1, l1, l2 > 0 ? p2 : nullptr, l2, ptrs.data(), 1024,
                                     &consumed, &produced);
    if (r != 0) break;
    const bool header_call = calls == 1;
    pos += consumed;
    for (int32_t c = 0; c < channels; ++c)
      out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(),
                                         block[static_cast<size_t>(c)].begin(),
                                         block[static_cast<size_t>(c)].begin() + produced);
    if (header_call && feed.jump_after_header >= 0) pos = feed.jump_after_header;
    if (feed.loop_end_byte >= 0 && pos == feed.loop_end_byte && produced == 0 && consumed == 0)
      pos = feed.loop_start_byte;
    idle = consumed == 0 && produced == 0 ? idle + 1 : 0;
  }
  return out;
}

// Creates an instance of a codec in a vector the test owns.
MwCodec* Make(const MwCodecInterface* codec, int32_t channels, std::vector<uint8_t>* work) {
  MwCodecConfig config{0, channels, 48000};
  int32_t size = 0;
  if (mwCodec_CalculateWorkSize(codec, &config, &size) != 0) return nullptr;
  work->assign(static_cast<size_t>(size), 0xCD);
  MwCodec* instance = nullptr;
  EXPECT_EQ(mwCodec_Create(codec, &config, work->data(), size, &instance), 0);
  return instance;
}

TEST(CodecTest, EngineRegistersHqaAndRawPcmOnly) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  const MwCodecInterface *hqa = nullptr, *raw = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  mwRawPcmCodec_GetInterface(&raw);
  EXPECT_EQ(mwAura_GetCodec(MW_AURA_FORMAT_HQA), hqa);
  EXPECT_EQ(mwAura_GetCodec(MW_AURA_FORMAT_RAW_PCM), raw);
  EXPECT_EQ(mwAura_GetCodec(MW_AURA_FORMAT_APX), nullptr);
  EXPECT_EQ(mwRawPcmCodec_GetInterface(nullptr), -3);
  const char* version = nullptr;
  hqa->get_version(&version);
  EXPECT_STREQ(version, "HQA Codec Plugin Ver.1.04.02");
}

TEST(CodecTest, InstanceSizesAndRefusals) {
  const MwCodecInterface *hqa = nullptr, *apx = nullptr, *raw = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  mwApxCodec_GetInterface(&apx);
  mwRawPcmCodec_GetInterface(&raw);
  for (const MwCodecInterface* codec : {hqa, apx}) {
    for (int32_t channels : {0, 9, -1}) {
      MwCodecConfig config{0, channels, 48000};
      int32_t size = 0;
      EXPECT_EQ(mwCodec_CalculateWorkSize(codec, &config, &size), -3) << channels;
    }
    MwCodecConfig config{0, 2, 48000};
    int32_t size = 0, plug = 0;
    ASSERT_EQ(mwCodec_CalculateWorkSize(codec, &config, &size), 0);
    ASSERT_EQ(codec->calculate_work_size(&config, &plug), 0);
    EXPECT_EQ(size, (plug + 7) / 8 * 8 + 16);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    MwCodec* instance = reinterpret_cast<MwCodec*>(1);
    EXPECT_EQ(mwCodec_Create(codec, &config, work.data(), size - 8, &instance), -3);
    EXPECT_EQ(instance, nullptr);
  }
  // Slots a plug-in leaves empty give -1.
  std::vector<uint8_t> work;
  MwCodec* pcm = Make(raw, 2, &work);
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(mwCodec_SetIgnoreLoop(pcm), -1);
  EXPECT_EQ(mwCodec_SetKey(pcm, nullptr), -1);
  EXPECT_EQ(mwCodec_Reset(pcm), 0);
  EXPECT_EQ(mwCodec_SetStartPosition(pcm, 10), 0);
}

TEST(CodecTest, RawPcmConversions) {
  const MwCodecInterface* raw = nullptr;
  mwRawPcmCodec_GetInterface(&raw);
  const uint8_t int16_stereo[7] = {0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F, 0x00};
  float half = 0.5f, minus = -0.25f;
  uint8_t floats[8];
  std::memcpy(floats, &half, 4);
  std::memcpy(floats + 4, &minus, 4);
  struct Case {
    int32_t format, channels;
    const uint8_t* data;
    int32_t length, result, consumed, produced;
    float first, second;
  } cases[] = {
      {0, 2, int16_stereo, 7, 0, 4, 1, 0.5f, -1.0f},  // 7 bytes: one frame
      {1, 1, floats, 8, 0, 8, 2, 0.5f, -0.25f},
      {2, 1, floats, 8, -4, 0, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> work;
    MwCodec* pcm = Make(raw, c.channels, &work);
    ASSERT_NE(pcm, nullptr);
    ASSERT_EQ(mwRawPcmCodec_SetFormat(pcm->handle, c.format, c.channels, 48000), 0);
    float a[4] = {}, b[4] = {};
    float* buffers[2] = {a, b};
    int32_t consumed = -1, produced = -1;
    EXPECT_EQ(mwCodec_Decode(pcm, c.data, c.length, nullptr, 0, buffers, 4, &consumed, &produced),
              c.result);
    EXPECT_EQ(consumed, c.consumed) << c.format;
    EXPECT_EQ(produced, c.produced) << c.format;
    if (c.result == 0) {
      EXPECT_EQ(a[0], c.first);
      EXPECT_EQ(c.channels == 2 ? b[0] : a[1], c.second);
    }
  }
  std::vector<uint8_t> work;
  MwCodec* pcm = Make(raw, 1, &work);
  EXPECT_EQ(mwRawPcmCodec_SetFormat(pcm->handle, 0, 0, 48000), -3);
  EXPECT_EQ(mwRawPcmCodec_SetFormat(pcm->handle, 0, 9, 48000), -3);
}

std::vector<uint8_t> EncodeHqa(const Planar& source, const HqaEnc::Options& options) {
  std::vector<uint8_t> s;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(source, options, &s, &error)) << error;
  return s;
}

TEST(CodecTest, HqaThroughThePlugIn) {
  mwtest::FakeAuraEngine engine;
  const MwCodecInterface* hqa = mwAura_GetCodec(MW_AURA_FORMAT_HQA);
  ASSERT_NE(hqa, nullptr);
  const Planar source =
      mwtest::TwoTones(2, 8 * 1024 - 128, 48000);  // eight blocks with the lead-in
  HqaEnc::Options looped;
  looped.loop = true;
  looped.loop_start_block = 2;
  looped.loop_end_block = 5;
  const std::vector<uint8_t> s = EncodeHqa(source, looped);
  MwCodecInfo info{};
  int32_t needed = 0;
  ASSERT_EQ(
      mwCodec_AnalyzeHeader(hqa, s.data(), static_cast<int32_t>(s.size()), 0, 0, &info, &needed),
      0);
  EXPECT_EQ(info.format, MW_AURA_FORMAT_HQA);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.total_samples, 8 * 1024 - 128);
  EXPECT_EQ(info.loop_flag, -1);
  EXPECT_EQ(info.loop_start_sample, 2048 - 128);
  EXPECT_EQ(info.loop_end_sample, 6144 - 128);
  EXPECT_EQ(info.bit_rate, static_cast<int32_t>(48000LL * info.block_size >> 7));
  EXPECT_EQ(needed, info.header_size);

  const int64_t loop_start = info.loop_start_sample, loop_end = info.loop_end_sample;
  struct Case {
    const char* what;
    int64_t start;
    bool ignore_loop;
    int64_t expect_from;   // source sample of the first output
    int64_t expect_count;  // samples before the loop (or the end)
  } cases[] = {
      {"from the start", 0, false, 0, loop_end},
      {"start past the loop end wraps", 7000, false,
       loop_start + (7000 - loop_start) % (loop_end - loop_start), 0},
      {"ignore loop plays to the end", 7000, true, 7000, 8 * 1024 - 128 - 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> work;
    MwCodec* codec = Make(hqa, 2, &work);
    ASSERT_NE(codec, nullptr);
    mwCodec_SetStartPosition(codec, c.start);
    if (c.ignore_loop) mwCodec_SetIgnoreLoop(codec);
    Feed feed;
    const int64_t from = c.ignore_loop ? c.start : c.expect_from;
    // The feed restarts at the block that holds the start (lead-in counted).
    feed.jump_after_header = info.header_size + from / 1024 * info.block_size;
    if (!c.ignore_loop) {
      feed.loop_start_byte = info.loop_start_byte;
      feed.loop_end_byte = info.loop_end_byte;
      feed.want = (loop_end - from) + 2 * (loop_end - loop_start);
    }
    const Planar out = Drive(codec, s, 2, feed);
    const int64_t first = c.expect_count > 0 ? c.expect_count : loop_end - from;
    ASSERT_GE(static_cast<int64_t>(out[0].size()), first);
    for (int32_t ch = 0; ch < 2; ++ch)
      EXPECT_GT(mwtest::SnrDb(source[static_cast<size_t>(ch)], static_cast<size_t>(from),
                              out[static_cast<size_t>(ch)], 0, static_cast<size_t>(first)),
                20.0);
    if (c.ignore_loop) {
      EXPECT_EQ(static_cast<int64_t>(out[0].size()), first);
    } else {
      // Two more passes of the loop, each the loop's source again. The
      // transform's overlap joins the loop end to the loop start, so the
      // first 256 samples of a pass blend both and are left out.
      const int64_t len = loop_end - loop_start;
      ASSERT_EQ(static_cast<int64_t>(out[0].size()), first + 2 * len);
      for (int64_t pass = 0; pass < 2; ++pass)
        EXPECT_GT(mwtest::SnrDb(source[0], static_cast<size_t>(loop_start + 256), out[0],
                                static_cast<size_t>(first + pass * len + 256),
                                static_cast<size_t>(len - 256)),
                  20.0);
    }
    mwCodec_Destroy(codec);
  }
}

TEST(CodecTest, HqaSecondStreamAndKeys) {
  mwtest::FakeAuraEngine engine;
  const MwCodecInterface* hqa = mwAura_GetCodec(MW_AURA_FORMAT_HQA);
  const Planar a = mwtest::TwoTones(1, 2048 - 128, 48000),
               b = mwtest::TwoTones(1, 1024 - 128, 32000);
  // A stream ciphered with a table of the test's own: i -> i * 7 mod 255.
  MwCodecKey key{};
  for (int i = 0; i < 255; ++i) key.hqa_table[i] = static_cast<uint8_t>(i * 7 % 255);
  key.hqa_table[255] = 255;
  key.count = 1;
  HqaEnc::Options ciphered;
  ciphered.cipher_type = 1;
  ciphered.cipher_table.assign(key.hqa_table, key.hqa_table + 256);
  std::vector<uint8_t> s = EncodeHqa(a, ciphered);
  const std::vector<uint8_t> second = EncodeHqa(b, HqaEnc::Options{});
  s.insert(s.end(), second.begin(), second.end());

  struct Case {
    const char* what;
    bool give_key;
    bool default_table;
    bool decodes;
  } cases[] = {{"key record", true, false, true},
               {"engine default set to the table", false, true, true},
               {"built-in default", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.default_table) mwAura_SetDefaultHqaCipherTable(key.hqa_table, 256);
    std::vector<uint8_t> work;
    MwCodec* codec = Make(hqa, 1, &work);
    ASSERT_NE(codec, nullptr);
    if (c.give_key) mwCodec_SetKey(codec, &key);
    const Planar out = Drive(codec, s, 1, Feed{});
    mwAura_SetDefaultHqaCipherTable(nullptr, 0);
    if (c.decodes) {
      // Both streams, one after the other.
      ASSERT_EQ(out[0].size(), a[0].size() + b[0].size());
      EXPECT_GT(mwtest::SnrDb(a[0], 0, out[0], 0, a[0].size()), 20.0);
      EXPECT_GT(mwtest::SnrDb(b[0], 0, out[0], a[0].size(), b[0].size()), 20.0);
    } else {
      EXPECT_LT(out[0].size() >= a[0].size() ? mwtest::SnrDb(a[0], 0, out[0], 0, a[0].size()) : 0.0,
                10.0);
    }
    mwCodec_Destroy(codec);
  }
}

TEST(CodecTest, HqaDamagedHeaderIsReported) {
  mwtest::FakeAuraEngine engine;
  const MwCodecInterface* hqa = mwAura_GetCodec(MW_AURA_FORMAT_HQA);
  std::vector<uint8_t> s = EncodeHqa(mwtest::TwoTones(1, 1024, 48000), HqaEnc::Options{});
  s[12] ^= 0x40;  // the CRC no longer holds
  std::vector<uint8_t> work;
  MwCodec* codec = Make(hqa, 1, &work);
  mwtest::ErrorCapture errors;
  float buffer[128];
  float* buffers[1] = {buffer};
  int32_t consumed = 0, produced = 0;
  EXPECT_EQ(mwCodec_Decode(codec, s.data(), static_cast<int32_t>(s.size()), nullptr, 0, buffers,
                           128, &consumed, &produced),
            -2);
  EXPECT_TRUE(errors.Has("E2009100101"));
  // Less than the header (or than 64 bytes of a longer one), or not HQA at
  // all.
  MwCodecInfo info{};
  int32_t needed = 77;
  const int32_t header_size = s[6] << 8 | s[7];
  EXPECT_EQ(mwCodec_AnalyzeHeader(hqa, s.data(), header_size - 1, 0, 0, &info, &needed), -2);
  EXPECT_EQ(needed, 77);
  EXPECT_EQ(mwCodec_AnalyzeHeader(hqa, s.data(), header_size, 0, 0, &info, &needed), 0);
  EXPECT_EQ(needed, header_size);
  s[0] = 'X';
  EXPECT_EQ(mwCodec_AnalyzeHeader(hqa, s.data(), 64, 0, 0, &info, &needed), -2);
  mwCodec_Destroy(codec);
}

std::vector<uint8_t> EncodeApx(const Planar& source, const ApxEnc::Options& options) {
  std::vector<uint8_t> s;
  std::string error;
  EXPECT_TRUE(ApxEnc::Encode(source, options, &s, &error)) << error;
  return s;
}

TEST(CodecTest, ApxThroughThePlugIn) {
  mwtest::FakeAuraEngine engine;
  const MwCodecInterface* apx = nullptr;
  mwApxCodec_GetInterface(&apx);
  const MwAuraApxKey mine_a = {0x0123, 0x0A05, 0x1111}, mine_b = {0x0321, 0x0C07, 0x2223};
  const int32_t length = 3000;
  struct Case {
    const char* what;
    int32_t version, channels;
    int32_t key;  // 0 plain, 1 default A, 2 default B, 3 record
    bool loop;
    int64_t start;
    bool settings;  // the engine's defaults set to the test's own keys
  } cases[] = {
      {"plain v3 mono", 3, 1, 0, false, 0, false},
      {"v4 stereo looped", 4, 2, 0, true, 0, false},
      {"scrambled with default A", 4, 2, 1, false, 0, false},
      {"scrambled with default B", 4, 6, 2, true, 0, false},
      {"scrambled with the settings' keys", 3, 2, 1, true, 0, true},
      {"key record", 4, 1, 3, false, 0, false},
      {"seek into scrambled loop", 4, 2, 1, true, 2500, false},
      {"seek past the loop end wraps", 4, 1, 0, true, 2990, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.settings) mwAura_SetDefaultApxKeys(&mine_a, &mine_b);
    MwAuraApxKey a{}, b{};
    mwAura_DefaultApxKeys(&a, &b);
    const MwAuraApxKey key = c.key == 1 ? a : c.key == 2 ? b : c.key == 3 ? mine_a : MwAuraApxKey{};
    const Planar source = mwtest::TwoTones(c.channels, length, 48000);
    ApxEnc::Options o;
    o.version = c.version;
    o.loop = c.loop;
    o.loop_start = 640;
    o.loop_end = 2950;
    o.key_start = key.start;
    o.key_multiplier = key.multiplier;
    o.key_increment = key.increment;
    o.key_set_b = c.key == 2;
    const std::vector<uint8_t> s = EncodeApx(source, o);
    MwCodecInfo info{};
    int32_t needed = 0;
    ASSERT_EQ(
        mwCodec_AnalyzeHeader(apx, s.data(), static_cast<int32_t>(s.size()), 0, 0, &info, &needed),
        0);
    EXPECT_EQ(info.bit_rate, c.channels * 48000 * 9 / 2);
    EXPECT_EQ(info.block_size, 18 * c.channels);
    std::vector<uint8_t> work;
    MwCodec* codec = Make(apx, c.channels, &work);
    ASSERT_NE(codec, nullptr);
    // Plain streams are played with a key record of zeros: the engine's
    // defaults apply to every stream without one.
    MwCodecKey record{};
    record.apx_start = key.start;
    record.apx_multiplier = key.multiplier;
    record.apx_increment = key.increment;
    record.count = 1;
    if (c.key == 0 || c.key == 3) mwCodec_SetKey(codec, &record);
    mwCodec_SetStartPosition(codec, c.start);
    mwtest::ErrorCapture errors;
    Feed feed;
    feed.ring = 777;  // frames straddle the ring's end
    int64_t from = c.start;
    if (c.loop) {
      if (from >= o.loop_end)
        from = o.loop_start + (from - o.loop_start) % (o.loop_end - o.loop_start);
      feed.loop_start_byte = info.loop_start_byte;
      feed.loop_end_byte = info.loop_end_byte;
      feed.want = (o.loop_end - from) + (o.loop_end - o.loop_start);
    }
    const Planar out = Drive(codec, s, c.channels, feed);
    mwAura_SetDefaultApxKeys(nullptr, nullptr);
    EXPECT_EQ(errors.Has("W2011040101"), c.start > 0 && key.increment != 0);
    const int64_t first = (c.loop ? o.loop_end : length) - from;
    ASSERT_EQ(static_cast<int64_t>(out[0].size()),
              c.loop ? first + (o.loop_end - o.loop_start) : first);
    // A seek starts from silent histories: allow the predictor a frame.
    const int64_t settle = c.start > 0 ? 64 : 0;
    for (int32_t ch = 0; ch < c.channels; ++ch) {
      EXPECT_GT(mwtest::SnrDb(source[static_cast<size_t>(ch)], static_cast<size_t>(from + settle),
                              out[static_cast<size_t>(ch)], static_cast<size_t>(settle),
                              static_cast<size_t>(first - settle)),
                18.0)
          << "channel " << ch;
      if (c.loop) {
        EXPECT_GT(mwtest::SnrDb(source[static_cast<size_t>(ch)], static_cast<size_t>(o.loop_start),
                                out[static_cast<size_t>(ch)], static_cast<size_t>(first),
                                static_cast<size_t>(o.loop_end - o.loop_start)),
                  18.0)
            << "second pass, channel " << ch;
      }
    }
  }
}

TEST(CodecTest, ApxHostileStreamsEndCleanly) {
  const MwCodecInterface* apx = nullptr;
  mwApxCodec_GetInterface(&apx);
  ApxEnc::Options o;
  o.loop = true;
  o.loop_start = 64;
  o.loop_end = 640;
  const std::vector<uint8_t> good = EncodeApx(mwtest::TwoTones(2, 640, 48000), o);
  // Refused headers: more channels than the instance has buffers for, none,
  // nine.
  for (uint8_t channels : {3, 0, 9}) {
    std::vector<uint8_t> bad = good;
    bad[7] = channels;
    std::vector<uint8_t> work;
    MwCodec* codec = Make(apx, 2, &work);
    float a[64], b[64];
    float* buffers[2] = {a, b};
    int32_t consumed = 0, produced = 0;
    EXPECT_EQ(mwCodec_Decode(codec, bad.data(), static_cast<int32_t>(bad.size()), nullptr, 0,
                             buffers, 64, &consumed, &produced),
              -2)
        << int{channels};
    EXPECT_EQ(consumed, 0);
  }
  // Damaged bytes anywhere, loops that point anywhere, truncation: each
  // decode ends, within bounds (ASan checks the reads).
  uint32_t seed = 12345;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1664525u + 1013904223u;
      bad[seed % bad.size()] = static_cast<uint8_t>(seed >> 24);
    }
    seed = seed * 1664525u + 1013904223u;
    bad.erase(bad.end() - static_cast<std::ptrdiff_t>(seed % 64), bad.end());
    std::vector<uint8_t> work;
    MwCodec* codec = Make(apx, 2, &work);
    MwCodecInfo info{};
    mwCodec_AnalyzeHeader(apx, bad.data(), static_cast<int32_t>(bad.size()), 0, 0, &info, nullptr);
    Feed feed;
    feed.want = 4000;
    const Planar out = Drive(codec, bad, 2, feed);
    EXPECT_LE(out[0].size(), 4000u + 1024u);
  }
}

}  // namespace
