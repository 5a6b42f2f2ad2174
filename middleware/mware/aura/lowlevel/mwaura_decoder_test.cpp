#include "middleware/mware/aura/lowlevel/mwaura_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/apxenc/apxenc.h"
#include "tools/hqaenc/hqaenc.h"

namespace mwaura_decoder_test {

using Planar = std::vector<std::vector<float>>;

constexpr MwAuraDecoderConfig kStereo48k = {60, 2, 48000, 1, 0};

// The source side as a streamer does it: the stream is handed over in input
// blocks of `block_bytes` that point into it; a used block comes back to the
// free queue and is filled again. The last block carries the end flag.
struct Source {
  Source(std::vector<uint8_t> bytes, int32_t block_bytes)
      : stream(std::move(bytes)), size(block_bytes) {
    mwAuraBlockQueue_Init(&queue);
    for (MwAuraBlock& b : blocks) {
      mwAuraBlock_Init(&b, 1);
      mwAuraBlock_SetHome(&b, &queue, 0);
      mwAuraBlockQueue_Append(&queue, 0, &b);
    }
  }
  void Feed(int32_t at_most = 4) {
    for (int32_t fed = 0; fed < at_most && pos < stream.size(); ++fed) {
      MwAuraBlock* b = mwAuraBlockQueue_Take(&queue, 0);
      if (b == nullptr) return;
      const size_t n = std::min(stream.size() - pos, static_cast<size_t>(size));
      b->flags = pos + n == stream.size() ? MW_AURA_BLOCK_FLAG_END : 0;
      mwAuraBlock_SetPointer(b, 0, stream.data() + pos);
      mwAuraBlock_Reset(b, static_cast<int32_t>(n));
      mwAuraBlockQueue_Append(&queue, MW_AURA_DECODER_QUEUE_READY, b);
      pos += n;
    }
  }
  std::vector<uint8_t> stream;
  int32_t size;
  size_t pos = 0;
  MwAuraBlockQueue queue;
  MwAuraBlock blocks[4];
};

// The voice side: takes ready blocks, keeps their samples, hands them back.
struct Sink {
  explicit Sink(int32_t channels) : pcm(static_cast<size_t>(channels)) {
    mwAuraBlockQueue_Init(&queue);
  }
  void Drain() {
    while (MwAuraBlock* b = mwAuraBlockQueue_Take(&queue, MW_AURA_DECODER_QUEUE_READY)) {
      const int32_t n = b->remaining / 4;
      largest = std::max(largest, n);
      for (size_t c = 0; c < pcm.size(); ++c) {
        const float* data = reinterpret_cast<const float*>(b->data[c]);
        pcm[c].insert(pcm[c].end(), data, data + n);
      }
      if ((b->flags & MW_AURA_BLOCK_FLAG_END) != 0) ended = true;
      ++blocks;
      mwAuraBlock_Consume(b, b->remaining);
      EXPECT_EQ(mwAuraBlock_HandBack(b), MW_RESULT_OK);
    }
  }
  MwAuraBlockQueue queue;
  Planar pcm;
  bool ended = false;
  int32_t blocks = 0;
  int32_t largest = 0;
};

// A decoder in a vector the test owns.
struct Decoder {
  explicit Decoder(const MwAuraDecoderConfig& config = kStereo48k)
      : work(static_cast<size_t>(std::max(mwAuraDecoder_CalculateWorkSize(&config), 1))),
        d(mwAuraDecoder_Create(&config, work.data(), static_cast<int32_t>(work.size()))) {}
  ~Decoder() { mwAuraDecoder_Destroy(d); }
  std::vector<uint8_t> work;
  MwAuraDecoder* d;
};

// A player's codec slots with work for each attached instance.
struct Codecs {
  ~Codecs() { mwAuraCodecSlots_DetachAll(&slots, 0); }
  MwCodec* Attach(const MwCodecInterface* codec, int32_t channels) {
    const int32_t size = mwAuraCodec_CalculateWorkSize(codec, channels);
    if (size <= 0) return nullptr;
    work.emplace_back(static_cast<size_t>(size));
    if (mwAuraCodecSlots_Attach(&slots, 0, codec, channels, work.back().data(), size) != 1)
      return nullptr;
    for (const MwAuraCodecSlot& s : slots.slot)
      if (s.codec == codec) return s.instance;
    return nullptr;
  }
  MwAuraCodecSlots slots{};
  std::vector<std::vector<uint8_t>> work;
};

// Raw PCM gets its format; APX a key record of zeros (the test's streams are
// not scrambled, and without a record the engine's default key applies).
void Prepare(MwCodec* instance, int32_t raw_channels) {
  const MwCodecInterface* apx = nullptr;
  mwApxCodec_GetInterface(&apx);
  if (raw_channels > 0) mwRawPcmCodec_SetFormat(instance->handle, 0, raw_channels, 48000);
  if (instance->codec == apx) {
    static MwCodecKey plain{};
    plain.count = 1;
    mwCodec_SetKey(instance, &plain);
  }
}

// The whole stream decoded by a fresh instance in one buffer.
Planar Reference(const MwCodecInterface* codec, const std::vector<uint8_t>& s, int32_t channels,
                 int32_t raw_channels = 0) {
  Codecs c;
  MwCodec* instance = c.Attach(codec, channels);
  Prepare(instance, raw_channels);
  Planar out(static_cast<size_t>(channels), std::vector<float>(1 << 18));
  std::vector<float*> ptrs;
  size_t pos = 0;
  int32_t total = 0;
  for (int32_t calls = 0; calls < 100000; ++calls) {
    ptrs.clear();
    for (auto& ch : out) ptrs.push_back(ch.data() + total);
    int32_t used = 0, made = 0;
    EXPECT_EQ(mwCodec_Decode(instance, s.data() + pos, static_cast<int32_t>(s.size() - pos),
                             nullptr, 0, ptrs.data(), (1 << 18) - total, &used, &made),
              0);
    pos += static_cast<size_t>(used);
    total += made;
    if (used == 0 && made == 0) break;
  }
  for (auto& ch : out) ch.resize(static_cast<size_t>(total));
  return out;
}

std::vector<uint8_t> RawPcm16(const Planar& source) {
  std::vector<uint8_t> s;
  for (size_t i = 0; i < source[0].size(); ++i)
    for (const auto& ch : source) {
      const auto v = static_cast<int16_t>(std::lround(ch[i] * 32767.0f));
      s.push_back(static_cast<uint8_t>(v & 0xFF));
      s.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  return s;
}

// Runs server passes (feeding and draining around each) until the end block
// arrives; the bound is far above what any stream here needs.
void Play(mwtest::FakeAuraEngine& engine, Source& source, Sink& sink) {
  for (int32_t pass = 0; pass < 5000 && !sink.ended; ++pass) {
    source.Feed();
    ASSERT_TRUE(engine.RunServerPasses(1));
    sink.Drain();
  }
}

TEST(DecoderTest, SizeRulesQuotaAndSourceFormat) {
  struct Pcm {
    int32_t s, c, r, f, samples;
  } pcm[] = {{60, 2, 48000, 1, 2048}, {60, 1, 44100, 1, 1536}, {60, 8, 48000, 2, 3584},
             {30, 2, 48000, 1, 3584}, {60, 1, 100, 1, 512},    {0, 2, 48000, 1, 0},
             {60, 2, 48000, 0, 0},    {60, 2, -1, 1, 0}};
  for (const Pcm& p : pcm) {
    SCOPED_TRACE(std::to_string(p.s) + " Hz, " + std::to_string(p.c) + " ch, " +
                 std::to_string(p.r));
    EXPECT_EQ(mwAuraDecoder_CalculatePcmSamples(p.s, p.c, p.r, p.f), p.samples);
  }
  // The work grows by exactly the PCM area; a bad configuration has none.
  MwAuraDecoderConfig none = kStereo48k;
  none.buffering_factor = 0;
  EXPECT_EQ(mwAuraDecoder_CalculateWorkSize(&kStereo48k) - mwAuraDecoder_CalculateWorkSize(&none),
            2 * 2048 * 4);
  MwAuraDecoderConfig bad = kStereo48k;
  bad.max_channels = 9;
  EXPECT_EQ(mwAuraDecoder_CalculateWorkSize(&bad), -1);
  EXPECT_EQ(mwAuraDecoder_CalculateWorkSize(nullptr), -1);
  bad = kStereo48k;
  bad.max_sampling_rate = 2000000000;  // a PCM area of gigabytes
  bad.buffering_factor = 4;
  bad.max_channels = 8;
  EXPECT_EQ(mwAuraDecoder_CalculateWorkSize(&bad), -1);

  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  Decoder dec;
  ASSERT_NE(dec.d, nullptr);
  std::vector<uint8_t> small(static_cast<size_t>(mwAuraDecoder_CalculateWorkSize(&kStereo48k)) - 1);
  EXPECT_EQ(mwAuraDecoder_Create(&kStereo48k, small.data(), static_cast<int32_t>(small.size())),
            nullptr);

  struct Quota {
    int32_t n;
    uint8_t q[4];
  } quotas[] = {{-3, {4, 4, 4, 4}}, {0, {4, 4, 4, 4}}, {1, {2, 2, 2, 2}},
                {2, {2, 1, 1, 1}},  {3, {1, 1, 1, 1}}, {1000, {1, 1, 1, 1}}};
  uint8_t q[4];
  mwAuraDecoder_GetQuota(dec.d, q);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{4, 4, 4, 4}));
  for (const Quota& c : quotas) {
    mwAuraDecoder_SetQuota(dec.d, c.n);
    mwAuraDecoder_GetQuota(dec.d, q);
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), std::vector<uint8_t>(c.q, c.q + 4)) << c.n;
  }

  mwtest::ErrorCapture errors;
  struct Format {
    int32_t s, c, r;
    float ratio;
    int32_t samples;
    const char* warning;
  } formats[] = {
      {60, 2, 48000, 1.0f, 512, nullptr},
      {60, 2, 44100, 1.0f, 384, nullptr},
      {60, 1, 48000, 1.0f, 512, nullptr},
      {60, 2, 24000, 2.0f, 512, nullptr},  // scaled by the ratio
      {60, 2, 96000, 1.0f, 512,
       "W2010091302:The parameter of audio data exceeds the player's capability. (Increase "
       "max_sampling_rate of AuraPlayer or VoicePool up to 256000Hz.)"},
      {60, 2, 48000, 0.0f, 0, nullptr},
      {0, 2, 48000, 1.0f, 0, nullptr},
      {60, 0, 48000, 1.0f, 0, nullptr},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(std::to_string(f.r) + " Hz x " + std::to_string(f.ratio));
    errors.Clear();
    EXPECT_EQ(mwAuraDecoder_SetSourceFormat(dec.d, f.s, f.c, f.r, f.ratio), f.samples);
    if (f.warning != nullptr) {
      EXPECT_EQ(errors.Messages(), std::vector<std::string>{f.warning});
    } else {
      EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    }
  }
}

TEST(DecoderTest, DecodesEncodedStreamsThroughTheServerPass) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  const MwCodecInterface *hqa = nullptr, *apx = nullptr, *raw = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  mwApxCodec_GetInterface(&apx);
  mwRawPcmCodec_GetInterface(&raw);
  const Planar stereo = mwtest::TwoTones(2, 9000, 48000);
  const Planar mono = mwtest::TwoTones(1, 7001, 48000);
  std::vector<uint8_t> hqa_stream, apx_stereo, apx_mono;
  std::string error;
  ASSERT_TRUE(HqaEnc::Encode(stereo, HqaEnc::Options{}, &hqa_stream, &error)) << error;
  ASSERT_TRUE(ApxEnc::Encode(stereo, ApxEnc::Options{}, &apx_stereo, &error)) << error;
  ASSERT_TRUE(ApxEnc::Encode(mono, ApxEnc::Options{}, &apx_mono, &error)) << error;
  struct Case {
    const char* what;
    const MwCodecInterface* codec;
    const std::vector<uint8_t> stream;
    const Planar* source;
    int32_t block_bytes;  // input blocks the source hands over
    int32_t raw_channels;
    double min_snr;
  } cases[] = {
      {"HQA, frames across input blocks", hqa, hqa_stream, &stereo, 1000, 0, 20.0},
      {"APX stereo", apx, apx_stereo, &stereo, 333, 0, 20.0},
      {"APX mono", apx, apx_mono, &mono, 4096, 0, 20.0},
      {"raw PCM", raw, RawPcm16(stereo), &stereo, 4 * 700, 2, 80.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t channels = static_cast<int32_t>(c.source->size());
    const Planar reference = Reference(c.codec, c.stream, channels, c.raw_channels);
    ASSERT_EQ(reference[0].size(), (*c.source)[0].size());
    Codecs codecs;
    MwCodec* instance = codecs.Attach(c.codec, channels);
    ASSERT_NE(instance, nullptr);
    Prepare(instance, c.raw_channels);
    Decoder dec;
    Source source(c.stream, c.block_bytes);
    Sink sink(channels);
    ASSERT_EQ(mwAuraDecoder_SetCodec(dec.d, instance, channels), 0);
    mwAuraDecoder_SetInputQueue(dec.d, &source.queue);
    mwAuraDecoder_SetOutputQueue(dec.d, &sink.queue);
    EXPECT_EQ(mwAuraDecoder_SetSourceFormat(dec.d, 60, channels, 48000, 1.0f),
              2048 * 2 / channels / 4 * channels / 2);
    mwAuraDecoder_SetActive(dec.d, 1);
    Play(engine, source, sink);
    ASSERT_TRUE(sink.ended);
    EXPECT_TRUE(mwAuraDecoder_IsFinished(dec.d));
    EXPECT_FALSE(mwAuraDecoder_HasError(dec.d));
    EXPECT_LE(sink.largest, mwAuraDecoder_GetSamplesPerBlock(dec.d));
    // The shell hands over exactly what the codec makes of the whole stream.
    for (int32_t ch = 0; ch < channels; ++ch) {
      EXPECT_EQ(sink.pcm[static_cast<size_t>(ch)], reference[static_cast<size_t>(ch)]) << ch;
      EXPECT_GT(mwtest::SnrDb((*c.source)[static_cast<size_t>(ch)],
                              sink.pcm[static_cast<size_t>(ch)], sink.pcm[0].size()),
                c.min_snr);
    }
    EXPECT_EQ(mwAuraDecoder_GetTotalSamples(dec.d), static_cast<int64_t>(reference[0].size()));
    EXPECT_EQ(mwAuraDecoder_GetTotalConsumed(dec.d), static_cast<int64_t>(c.stream.size()))
        << "every input byte is used (or dropped at the end)";
    // All blocks are home again.
    EXPECT_EQ(mwAuraBlockQueue_GetCount(&sink.queue, MW_AURA_DECODER_QUEUE_FREE), 4);
    EXPECT_EQ(mwAuraBlockQueue_GetCount(&source.queue, 0), 4);
    mwAuraDecoder_SetActive(dec.d, 0);
  }
}

// A mono raw PCM stream of the 16-bit values 0, 1, 2, ... (exact floats).
std::vector<uint8_t> Ramp16(int32_t n, int32_t offset = 0) {
  std::vector<uint8_t> s;
  for (int32_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint16_t>(i + offset);
    s.push_back(static_cast<uint8_t>(v & 0xFF));
    s.push_back(static_cast<uint8_t>(v >> 8));
  }
  return s;
}
float RampValue(int32_t i) { return static_cast<float>(i) / 32768.0f; }

struct RawMono {
  explicit RawMono(const MwAuraDecoderConfig& config = kStereo48k) : dec(config) {
    const MwCodecInterface* raw = nullptr;
    mwRawPcmCodec_GetInterface(&raw);
    instance = codecs.Attach(raw, 1);
    mwRawPcmCodec_SetFormat(instance->handle, 0, 1, 48000);
    mwAuraDecoder_SetCodec(dec.d, instance, 1);
    mwAuraDecoder_SetOutputQueue(dec.d, &sink.queue);
    mwAuraDecoder_SetSourceFormat(dec.d, 60, 2, 48000, 1.0f);  // 512 a block
  }
  Codecs codecs;
  MwCodec* instance = nullptr;
  Decoder dec;
  Sink sink{1};
};

TEST(DecoderTest, StartQuotaThenEarlyDelivery) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  // Input for far more than four blocks and a voice that takes nothing: the
  // quota decides how many blocks each server step fills.
  struct Case {
    int32_t quota;
    std::vector<int32_t> delivered;  // after each server step
  } cases[] = {{0, {4, 4}}, {1, {2, 4, 4}}, {2, {2, 3, 4, 4}}, {3, {1, 2, 3, 4, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quota);
    RawMono player;
    Source source(Ramp16(8 * 512), 1024);
    mwAuraDecoder_SetInputQueue(player.dec.d, &source.queue);
    mwAuraDecoder_SetQuota(player.dec.d, c.quota);
    mwAuraDecoder_SetActive(player.dec.d, 1);
    for (int32_t want : c.delivered) {
      source.Feed();
      ASSERT_TRUE(engine.RunServerPasses(1));
      EXPECT_EQ(mwAuraDecoder_GetDeliveredBlocks(player.dec.d), want);
    }
    EXPECT_EQ(mwAuraBlockQueue_GetCount(&player.sink.queue, MW_AURA_DECODER_QUEUE_READY), 4);
    EXPECT_TRUE(mwAuraDecoder_IsOutputFull(player.dec.d));
  }

  // Input trickling in at 100 samples a step: the first blocks wait until
  // they are (nearly) full; after four, every step's samples go out at once.
  RawMono player;
  Source source(Ramp16(40 * 100), 200);
  mwAuraDecoder_SetInputQueue(player.dec.d, &source.queue);
  mwAuraDecoder_SetActive(player.dec.d, 1);
  std::vector<int32_t> sizes;
  for (int32_t step = 0; step < 40 && !player.sink.ended; ++step) {
    source.Feed(1);
    ASSERT_TRUE(engine.RunServerPasses(1));
    const size_t before = player.sink.pcm[0].size();
    player.sink.Drain();
    if (player.sink.pcm[0].size() > before)
      sizes.push_back(static_cast<int32_t>(player.sink.pcm[0].size() - before));
  }
  // Blocks of 400 (fewer than 128 of 512 left), then one block a step.
  ASSERT_GE(sizes.size(), 8u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sizes[i], 400) << i;
  for (size_t i = 4; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], 100) << i;
  ASSERT_EQ(player.sink.pcm[0].size(), 40u * 100u);
  for (int32_t i = 0; i < 4000; i += 37)
    EXPECT_EQ(player.sink.pcm[0][static_cast<size_t>(i)], RampValue(i));
}

// Filters record what they are shown.
struct Seen {
  std::vector<float> samples;
  int32_t calls = 0;
  int32_t bad = 0;
  static void Filter(void* user, int32_t one, int32_t channels, int32_t samples,
                     float* const* data) {
    auto* seen = static_cast<Seen*>(user);
    ++seen->calls;
    if (one != 1 || channels != 1) ++seen->bad;
    seen->samples.insert(seen->samples.end(), data[0], data[0] + samples);
  }
};

TEST(DecoderTest, SkipFiltersAndReset) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  RawMono player;
  Seen chunks, steps;
  mwAuraDecoder_SetChunkFilter(player.dec.d, Seen::Filter, &chunks);
  mwAuraDecoder_SetStepFilter(player.dec.d, Seen::Filter, &steps);
  for (int32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    chunks = Seen{};
    steps = Seen{};
    player.sink.pcm.assign(1, {});
    player.sink.ended = false;
    Source source(Ramp16(3000), 700);
    mwAuraDecoder_SetInputQueue(player.dec.d, &source.queue);
    mwAuraDecoder_SetSkipSamples(player.dec.d, 1300);  // more than two input blocks
    mwAuraDecoder_SetActive(player.dec.d, 1);
    Play(engine, source, player.sink);
    ASSERT_TRUE(player.sink.ended);
    ASSERT_EQ(player.sink.pcm[0].size(), 1700u);
    for (int32_t i = 0; i < 1700; ++i)
      ASSERT_EQ(player.sink.pcm[0][static_cast<size_t>(i)], RampValue(1300 + i)) << i;
    EXPECT_EQ(mwAuraDecoder_GetTotalSkipped(player.dec.d), 1300);
    EXPECT_EQ(mwAuraDecoder_GetTotalSamples(player.dec.d), 1700);
    EXPECT_EQ(mwAuraDecoder_GetTotalConsumed(player.dec.d), 6000);
    // The chunk filter sees every decoded sample, skipped ones included; the
    // step filter exactly what is delivered.
    ASSERT_EQ(chunks.samples.size(), 3000u);
    EXPECT_EQ(chunks.samples[1299], RampValue(1299));
    EXPECT_EQ(steps.samples, player.sink.pcm[0]);
    EXPECT_EQ(chunks.bad + steps.bad, 0);
    // A stop and a new start: everything back to the beginning.
    mwAuraDecoder_SetActive(player.dec.d, 0);
    mwAuraDecoder_Reset(player.dec.d);
    EXPECT_FALSE(mwAuraDecoder_IsFinished(player.dec.d));
    EXPECT_FALSE(mwAuraDecoder_IsInputEnded(player.dec.d));
    EXPECT_EQ(mwAuraDecoder_GetDeliveredBlocks(player.dec.d), 0);
    EXPECT_EQ(mwAuraDecoder_GetTotalSamples(player.dec.d), 0);
    EXPECT_EQ(mwAuraBlockQueue_GetCount(&player.sink.queue, MW_AURA_DECODER_QUEUE_FREE), 4);
  }

  // Reset while blocks are ready or partly filled brings all four home.
  Source source(Ramp16(850), 1700);
  mwAuraDecoder_SetInputQueue(player.dec.d, &source.queue);
  mwAuraDecoder_SetActive(player.dec.d, 1);
  source.Feed();
  ASSERT_EQ(mwAuraDecoder_ExecuteStep(player.dec.d), 1);  // a full block
  ASSERT_EQ(mwAuraDecoder_ExecuteStep(player.dec.d), 1);  // 338 kept back
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&player.sink.queue, MW_AURA_DECODER_QUEUE_READY), 1);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&player.sink.queue, MW_AURA_DECODER_QUEUE_PARTIAL), 1);
  mwAuraDecoder_Reset(player.dec.d);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&player.sink.queue, MW_AURA_DECODER_QUEUE_FREE), 4);
  EXPECT_EQ(mwAuraBlockQueue_GetBytes(&player.sink.queue, MW_AURA_DECODER_QUEUE_READY), 0);
}

TEST(DecoderTest, DecodingErrorsAndCutInputEnd) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  mwtest::ErrorCapture errors;
  const MwCodecInterface* hqa = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  std::vector<uint8_t> stream;
  std::string error;
  ASSERT_TRUE(HqaEnc::Encode(mwtest::TwoTones(1, 3000), HqaEnc::Options{}, &stream, &error));
  stream[5] ^= 0x5A;  // the header's CRC no longer holds
  Codecs codecs;
  MwCodec* instance = codecs.Attach(hqa, 1);
  ASSERT_NE(instance, nullptr);
  Decoder dec;
  Source source(stream, 4096);
  Sink sink(1);
  mwAuraDecoder_SetCodec(dec.d, instance, 1);
  mwAuraDecoder_SetInputQueue(dec.d, &source.queue);
  mwAuraDecoder_SetOutputQueue(dec.d, &sink.queue);
  mwAuraDecoder_SetActive(dec.d, 1);
  source.Feed();
  const int32_t ready = mwAuraBlockQueue_GetCount(&source.queue, MW_AURA_DECODER_QUEUE_READY);
  ASSERT_TRUE(engine.RunServerPasses(3));
  EXPECT_TRUE(mwAuraDecoder_HasError(dec.d));
  // Reported once: the server leaves a decoder in error alone.
  EXPECT_EQ(errors.Count("E2009051801:Decoding error occurred. (-2)"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&source.queue, MW_AURA_DECODER_QUEUE_READY), ready);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&sink.queue, MW_AURA_DECODER_QUEUE_FREE), 4);
  mwAuraDecoder_SetActive(dec.d, 0);
  EXPECT_FALSE(mwAuraDecoder_HasError(dec.d));

  // Raw PCM whose last frame is cut: the codec can use none of the last
  // bytes, yet the decoder ends (every whole frame delivered).
  RawMono player;
  std::vector<uint8_t> cut = Ramp16(1001);
  cut.pop_back();
  Source tail(cut, 600);
  mwAuraDecoder_SetInputQueue(player.dec.d, &tail.queue);
  mwAuraDecoder_SetActive(player.dec.d, 1);
  Play(engine, tail, player.sink);
  ASSERT_TRUE(player.sink.ended);
  EXPECT_EQ(player.sink.pcm[0].size(), 1000u);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&tail.queue, 0), 4);
}

TEST(DecoderTest, DecodeServerListFollowsTheVirtualVoices) {
  mwtest::ErrorCapture errors;
  {
    mwtest::FakeAuraEngine engine(60.0f, 2);
    ASSERT_TRUE(engine.ok());
    EXPECT_FALSE(mwAuraDecoder_IsServerRunning());
    auto a = std::make_unique<Decoder>();
    Decoder b;
    ASSERT_NE(a->d, nullptr);
    ASSERT_NE(b.d, nullptr);
    EXPECT_EQ(mwAuraDecoder_GetServerCapacity(), 2);
    {
      Decoder c;
      EXPECT_EQ(c.d, nullptr);
      EXPECT_EQ(errors.Messages(),
                std::vector<std::string>{"E2014062604:Registration of node item failed. (Increase "
                                         "max_virtual_voices of MwAuraExConfig.)"});
    }
    a.reset();  // a place is free again
    Decoder c;
    EXPECT_NE(c.d, nullptr);
  }
  EXPECT_FALSE(mwAuraDecoder_IsServerRunning());
  EXPECT_EQ(mwAuraDecoder_GetServerCapacity(), 0);
}

// A codec plug-in that cannot tell its work size.
int32_t NoWorkSize(const MwCodecConfig*, int32_t*) { return -1; }

TEST(CodecSlotsTest, AttachAndDetach) {
  mwtest::FakeAuraEngine engine;
  ASSERT_TRUE(engine.ok());
  mwtest::ErrorCapture errors;
  const MwCodecInterface *hqa = nullptr, *apx = nullptr, *raw = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  mwApxCodec_GetInterface(&apx);
  mwRawPcmCodec_GetInterface(&raw);
  MwCodecInterface broken = *raw;
  broken.calculate_work_size = NoWorkSize;
  EXPECT_EQ(mwAuraCodec_CalculateWorkSize(&broken, 2), -1);
  EXPECT_EQ(errors.Messages(),
            std::vector<std::string>{"E2009031612:Failed to calculate work size."});
  // The shell's size for the codec configuration, plus alignment slack.
  const MwCodecConfig config{0x00020002, 2, 48000};
  int32_t shell = 0;
  ASSERT_EQ(mwCodec_CalculateWorkSize(hqa, &config, &shell), 0);
  EXPECT_EQ(mwAuraCodec_CalculateWorkSize(hqa, 2), shell + 8);

  Codecs c;
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraCodec_CalculateWorkSize(raw, 2)));
  const int32_t size = static_cast<int32_t>(work.size());
  struct Step {
    const char* what;
    int32_t result;
    const char* message;  // null: none
  };
  auto check = [&](const Step& s, int32_t result) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(errors.Messages(), s.message != nullptr ? std::vector<std::string>{s.message}
                                                      : std::vector<std::string>{});
    errors.Clear();
  };
  errors.Clear();
  check({"first", 1, nullptr}, c.Attach(hqa, 2) != nullptr);
  check({"while playing", 0,
         "E2009011421:Attaching function has been called though the playback is still active."},
        mwAuraCodecSlots_Attach(&c.slots, 1, apx, 2, work.data(), size));
  check({"work too small", 0, "E2009011406:Failed to create decoder."},
        mwAuraCodecSlots_Attach(&c.slots, 0, apx, 2, work.data(), 8));
  check({"second", 1, nullptr}, c.Attach(apx, 2) != nullptr);
  check({"third", 0, "E2009011403:Too many codecs. Can not register decoders any more."},
        mwAuraCodecSlots_Attach(&c.slots, 0, raw, 2, work.data(), size));
  check({"null interface", 0, "E2009011412:Invalid parameter."},
        mwAuraCodecSlots_Attach(&c.slots, 0, nullptr, 2, work.data(), size));
  check({"detach while playing", 0,
         "E2009011425:Detaching function has been called though the playback is still active."},
        mwAuraCodecSlots_Detach(&c.slots, 1, hqa));
  check({"detach one not attached", 0, "E2009011407:Can not find specified codec."},
        mwAuraCodecSlots_Detach(&c.slots, 0, raw));
  check({"detach null", 0, "E2009011412:Invalid parameter."},
        mwAuraCodecSlots_Detach(nullptr, 0, hqa));
  check({"detach", 1, nullptr}, mwAuraCodecSlots_Detach(&c.slots, 0, hqa));
  EXPECT_EQ(mwAuraCodecSlots_Instance(&c.slots, 0), nullptr);
  EXPECT_NE(mwAuraCodecSlots_Instance(&c.slots, 1), nullptr);
  check({"the freed slot takes another", 1, nullptr},
        mwAuraCodecSlots_Attach(&c.slots, 0, raw, 2, work.data(), size));
  check({"detach all while playing", 0,
         "E2009011425:Detaching function has been called though the playback is still active."},
        mwAuraCodecSlots_DetachAll(&c.slots, 1));
  check({"detach all", 1, nullptr}, mwAuraCodecSlots_DetachAll(&c.slots, 0));
  EXPECT_EQ(mwAuraCodecSlots_Instance(&c.slots, 0), nullptr);
  EXPECT_EQ(mwAuraCodecSlots_Instance(&c.slots, 1), nullptr);
}

}  // namespace mwaura_decoder_test
