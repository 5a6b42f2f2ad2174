#include "middleware/mware/aura/mwaura_hqamx_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "middleware/mware/aura/mwaura_hqamx.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/fakeaura.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

// HQA-MX started on a test engine whose MXR slot is a capture output: one
// mixer of `inputs` input channels and two outputs at `rate`.
class HqaMxRig {
 public:
  HqaMxRig(int32_t inputs, int32_t rate, int32_t players = 4) : engine_(60.0f) {
    mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, output_.Interface());
    mwAuraHqaMx_SetDefaultConfig(&config_);
    config_.max_players = players;
    config_.max_input_channels = inputs;
    config_.output_channels = 2;
    config_.max_sampling_rate = rate;
    config_.output_sampling_rate = rate;
    const int32_t size = mwAuraHqaMx_CalculateWorkSize(&config_);
    work_.resize(static_cast<size_t>(size > 0 ? size : 8));
    ok_ = engine_.ok() && size > 0 &&
          mwAuraHqaMx_Initialize(&config_, work_.data(), size) == MW_RESULT_OK;
  }
  ~HqaMxRig() {
    for (auto& v : voices_) mwAuraHqaMxVoice_Destroy(v.first);
    if (ok_) mwAuraHqaMx_Finalize();
    mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, nullptr);
  }
  bool ok() const { return ok_; }
  mwtest::FakeAuraEngine& engine() { return engine_; }
  mwtest::CapturedVoice* Output() { return output_.Find(mwAuraHqaMx_GetOutputVoice(0)); }

  MwAuraHqaMxVoice* NewVoice() {
    const MwAuraVoicePoolOperations* ops = mwAuraHqaMx_GetVoicePoolOperations();
    const int32_t size = ops->calculate_voice_work_size(nullptr);
    if (size <= 0) return nullptr;
    auto work = std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(size));
    auto* v = static_cast<MwAuraHqaMxVoice*>(ops->create_voice(nullptr, work->data(), size));
    if (v != nullptr) voices_.emplace_back(v, std::move(work));
    return v;
  }

  // Prepares, feeds the whole stream as one block and starts the voice.
  bool Play(MwAuraHqaMxVoice* v, const std::vector<uint8_t>& stream, MwAuraHqaMxKey key = {},
            int64_t start = 0) {
    MwAuraHqaMxStartInfo info{0, start, key, 0};
    if (mwAuraHqaMxVoice_Prepare(v, 1, &info) != 1) return false;
    const float gains[2] = {0.0f, 1.0f};
    const float* rows[1] = {gains};
    mwAuraHqaMxVoice_SetSendLevels(v, 1, 2, rows);
    mwAuraHqaMxVoice_Start(v);
    blocks_.push_back(std::make_unique<MwAuraBlock>());
    MwAuraBlock* b = blocks_.back().get();
    mwAuraBlock_Init(b, 1);
    mwAuraBlock_SetPointer(b, 0, const_cast<uint8_t*>(stream.data()));
    mwAuraBlock_Reset(b, static_cast<int32_t>(stream.size()));
    mwAuraBlock_SetHome(b, &home_, 0);
    mwAuraHqaMxVoice_PutBlock(v, b);
    mwAuraHqaMxVoice_EndOfData(v);
    return true;
  }
  int32_t HandedBack() const { return mwAuraBlockQueue_GetCount(&home_, 0); }

 private:
  mwtest::FakeAuraEngine engine_;
  mwtest::CaptureVoiceOutput output_;
  MwAuraHqaMxConfig config_{};
  std::vector<uint8_t> work_;
  bool ok_ = false;
  std::vector<std::pair<MwAuraHqaMxVoice*, std::unique_ptr<std::vector<uint8_t>>>> voices_;
  std::vector<std::unique_ptr<MwAuraBlock>> blocks_;
  MwAuraBlockQueue home_{};
};

std::vector<float> Tones(std::initializer_list<double> hz, int32_t rate, int32_t length) {
  std::vector<float> x(static_cast<size_t>(length));
  for (size_t n = 0; n < x.size(); ++n)
    for (double f : hz) x[n] += float(0.3 * std::sin(2 * M_PI * f * double(n) / rate));
  return x;
}

std::vector<uint8_t> Stream(const std::vector<std::vector<float>>& channels, int32_t rate,
                            const std::vector<uint8_t>& cipher = {}) {
  HqaEnc::Options o;
  o.rate = rate;
  if (!cipher.empty()) {
    o.cipher_type = 1;
    o.cipher_table = cipher;
  }
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(HqaEnc::Encode(channels, o, &out, &error)) << error;
  return out;
}

TEST(AuraHqaMxVoiceTest, StreamDecodesThroughItsMixerIntoTheOutputVoiceAndEnds) {
  mwtest::ErrorCapture capture;
  HqaMxRig rig(1, 24000);
  ASSERT_TRUE(rig.ok()) << capture.Dump();
  mwtest::CapturedVoice* out = rig.Output();
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->started);
  EXPECT_EQ(out->format_channels, 2);
  EXPECT_EQ(out->sampling_rate, 24000);
  EXPECT_EQ(out->matrix[0][0], 1.0f);
  EXPECT_EQ(out->matrix[1][1], 1.0f);
  EXPECT_EQ(out->matrix[0][1], 0.0f);

  const int32_t length = 24000 / 2;
  const std::vector<uint8_t> stream = Stream({Tones({1000.0}, 24000, length)}, 24000);
  MwAuraHqaMxVoice* v = rig.NewVoice();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(rig.Play(v, stream));
  EXPECT_EQ(mwAuraHqaMxVoice_GetMixer(v), 0);
  EXPECT_EQ(mwAuraHqaMxVoice_GetSlot(v), 0);
  // 0.5 s at 60 passes a second, with room for the stream's lead-in.
  for (int32_t pass = 0; pass < 90 && mwAuraHqaMxVoice_GetState(v) != MW_AURA_HQA_MX_VOICE_ENDED;
       ++pass)
    ASSERT_TRUE(rig.engine().RunServerPasses(1));
  EXPECT_EQ(mwAuraHqaMxVoice_GetState(v), MW_AURA_HQA_MX_VOICE_ENDED);
  EXPECT_EQ(mwAuraHqaMxVoice_IsHealthy(v), 1);
  EXPECT_EQ(rig.HandedBack(), 1);
  int64_t played = 0;
  int32_t rate = 0;
  mwAuraHqaMxVoice_GetPlayedSamples(v, &played, &rate);
  EXPECT_EQ(rate, 24000);
  EXPECT_GE(played, length - 1024);
  EXPECT_LE(played, mwAuraHqaMx_GetPlayedSamples(0));

  ASSERT_EQ(out->input.size(), 2u);
  const std::vector<float>& left = out->input[0];
  const std::vector<float>& right = out->input[1];
  EXPECT_EQ(left.size() % 128, 0u);
  double left_energy = 0;
  for (float s : left) left_energy += double(s) * s;
  EXPECT_EQ(left_energy, 0.0);  // nothing is sent to output 0
  ASSERT_GE(right.size(), size_t(length));
  EXPECT_GT(mwtest::GoertzelLevel(right, 2048, 4096, 1000.0, 24000), 0.05);
  // After the stream the mixer goes on with silence.
  const size_t before = right.size();
  ASSERT_TRUE(rig.engine().RunServerPasses(5));
  ASSERT_GT(right.size(), before + 9 * 128);
  for (size_t n = before + 9 * 128; n < right.size(); ++n) ASSERT_EQ(right[n], 0.0f);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(AuraHqaMxVoiceTest, StartPositionSkipsWholeFramesAndTheRestInsideOne) {
  mwtest::ErrorCapture capture;
  const int32_t length = 12000;
  const std::vector<uint8_t> stream = Stream({Tones({1000.0}, 24000, length)}, 24000);
  for (const int64_t start : {int64_t{0}, int64_t{5000}, int64_t{11000}, int64_t{50000}}) {
    SCOPED_TRACE(start);
    HqaMxRig rig(1, 24000);
    MwAuraHqaMxVoice* v = rig.NewVoice();
    ASSERT_TRUE(rig.Play(v, stream, {}, start));
    ASSERT_TRUE(rig.engine().RunServerPasses(60));
    EXPECT_EQ(mwAuraHqaMxVoice_GetState(v), MW_AURA_HQA_MX_VOICE_ENDED);
    int64_t played = 0;
    mwAuraHqaMxVoice_GetPlayedSamples(v, &played, nullptr);
    const int64_t expected = std::max<int64_t>(length - start, 0);
    // Played samples count whole mixed blocks once the first block is in.
    EXPECT_LE(played, expected + 1024);
    EXPECT_GE(played, expected - 1024);
    EXPECT_EQ(rig.HandedBack(), 1);
  }
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(AuraHqaMxVoiceTest, StreamsTheMixerCannotPlayOrDamagedDataAreRefusedWithTheirReports) {
  const std::vector<float> tone = Tones({500.0}, 24000, 4096);
  std::vector<uint8_t> damaged_header = Stream({tone}, 24000);
  damaged_header[10] ^= 0x40;
  std::vector<uint8_t> cut = Stream({tone}, 24000);
  cut.resize(cut.size() / 2 + 7);
  const std::vector<uint8_t> noise = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x03};
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    bool healthy;
    std::string report;  // "" none
  };
  const std::vector<Case> cases = {
      {"stereo on a mono mixer", Stream({tone, tone}, 24000), false,
       "E2010031001:The number of audio channels (2 ch) is not same as mixer's (1 ch)."},
      {"another rate", Stream({Tones({500.0}, 22050, 4096)}, 22050), false,
       "E2010031002:The sampling rate of audio data (22050 Hz) is not same as mixer's (24000 Hz)."},
      {"damaged header", damaged_header, false, ""},
      {"no header", noise, false, "E2009051801:Decoding error occurred. (6)"},
      {"cut stream", cut, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mwtest::ErrorCapture capture;
    HqaMxRig rig(1, 24000);
    ASSERT_TRUE(rig.ok());
    MwAuraHqaMxVoice* v = rig.NewVoice();
    ASSERT_TRUE(rig.Play(v, c.stream));
    ASSERT_TRUE(rig.engine().RunServerPasses(20));
    EXPECT_EQ(mwAuraHqaMxVoice_IsHealthy(v), c.healthy ? 1 : 0);
    if (c.healthy) {
      EXPECT_EQ(mwAuraHqaMxVoice_GetState(v), MW_AURA_HQA_MX_VOICE_ENDED);
      EXPECT_EQ(rig.HandedBack(), 1);
      EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
    } else if (!c.report.empty()) {
      EXPECT_EQ(capture.Messages(), std::vector<std::string>{c.report});
    } else {
      ASSERT_EQ(capture.Messages().size(), 1u) << capture.Dump();
      EXPECT_EQ(
          capture.Messages()[0].rfind("E2010020850:Failed to decode HQA-MX header. (err = ", 0),
          0u);
    }
  }
}

TEST(AuraHqaMxVoiceTest, CipheredDataDecodesWithItsKeyOrTheDefaultKeySetting) {
  MwAuraHqaMxKey zero{};
  mwAuraHqaMx_GetDefaultKey(&zero);
  EXPECT_EQ(zero.words[0], 0u);
  EXPECT_EQ(zero.words[1], 0u);
  const MwAuraHqaMxKey key{{0x1234567u, 0x89ABCDEFu}};
  uint8_t table[256];
  mwAuraHqaMx_KeyTable(&key, table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  std::vector<int> seen(256);
  for (uint8_t b : table) ++seen[b];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);  // a permutation
  const std::vector<float> tone = Tones({700.0, 3000.0}, 24000, 8192);
  const std::vector<uint8_t> plain = Stream({tone}, 24000);
  const std::vector<uint8_t> ciphered =
      Stream({tone}, 24000, std::vector<uint8_t>(table, table + 256));

  auto play = [](const std::vector<uint8_t>& stream, MwAuraHqaMxKey k) {
    HqaMxRig rig(1, 24000);
    MwAuraHqaMxVoice* v = rig.NewVoice();
    EXPECT_TRUE(rig.Play(v, stream, k));
    EXPECT_TRUE(rig.engine().RunServerPasses(20));
    EXPECT_EQ(mwAuraHqaMxVoice_IsHealthy(v), 1);
    return rig.Output()->input[1];
  };
  mwtest::ErrorCapture capture;
  const std::vector<float> reference = play(plain, {});
  ASSERT_GT(reference.size(), 8192u);
  EXPECT_EQ(play(ciphered, key), reference);
  EXPECT_NE(play(ciphered, {}), reference);  // the engine's default table
  mwAuraHqaMx_SetDefaultKey(&key);
  EXPECT_EQ(play(ciphered, {}), reference);
  mwAuraHqaMx_SetDefaultKey(nullptr);
  mwAuraHqaMx_GetDefaultKey(&zero);
  EXPECT_EQ(zero.words[0] | zero.words[1], 0u);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(AuraHqaMxVoiceTest, ExplicitBandCutsTheMixAndResetGivesTheWholeRangeBack) {
  mwtest::ErrorCapture capture;
  const std::vector<uint8_t> stream = Stream({Tones({1500.0, 9000.0}, 24000, 24000)}, 24000);
  auto levels = [&](bool band, bool reset) {
    HqaMxRig rig(1, 24000);
    MwAuraHqaMxVoice* v = rig.NewVoice();
    EXPECT_TRUE(rig.Play(v, stream));
    if (band) {
      mwAuraHqaMxVoice_SetBandMode(v, MW_AURA_HQA_MX_FEATURE_BAND, 1);
      mwAuraHqaMxVoice_SetBandValue(v, MW_AURA_HQA_MX_FEATURE_BAND, 1, 0.0f);
      mwAuraHqaMxVoice_SetBandValue(v, MW_AURA_HQA_MX_FEATURE_BAND, 2, 6000.0f);
      mwAuraHqaMxVoice_ApplyBand(v, MW_AURA_HQA_MX_FEATURE_BAND);
    }
    if (reset) {
      mwAuraHqaMxVoice_ResetBand(v);
      mwAuraHqaMxVoice_ApplyBand(v, MW_AURA_HQA_MX_FEATURE_BAND);
    }
    EXPECT_TRUE(rig.engine().RunServerPasses(20));
    const std::vector<float>& out = rig.Output()->input[1];
    EXPECT_GT(out.size(), 8192u);
    return std::pair{mwtest::GoertzelLevel(out, 2048, 4096, 1500.0, 24000),
                     mwtest::GoertzelLevel(out, 2048, 4096, 9000.0, 24000)};
  };
  const auto full = levels(false, false);
  const auto cut = levels(true, false);
  const auto reset = levels(true, true);
  EXPECT_GT(full.second, 0.05);
  EXPECT_NEAR(cut.first, full.first, full.first * 0.2);
  EXPECT_LT(cut.second, full.second * 0.01);
  EXPECT_EQ(reset, full);
  EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
}

TEST(AuraHqaMxVoiceTest, VoicesOutsideAMixerReportAndTurnUnhealthy) {
  mwtest::ErrorCapture capture;
  {
    uint8_t work[64];
    EXPECT_EQ(mwAuraHqaMxVoice_Create(1, work, sizeof(work)), nullptr);
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"E2010042011:Need to initialize HQA-MX."});
  }
  HqaMxRig rig(1, 24000, 1);
  ASSERT_TRUE(rig.ok());
  MwAuraHqaMxVoice* a = rig.NewVoice();
  MwAuraHqaMxVoice* b = rig.NewVoice();
  ASSERT_NE(b, nullptr);
  const float one = 1.0f;
  const float* rows[1] = {&one};
  struct Step {
    std::function<int32_t()> call;
    int32_t result;
    std::string report;
  };
  MwAuraHqaMxStartInfo to_zero{0, 0, {}, 0}, to_five{5, 0, {}, 0};
  const std::vector<Step> steps = {
      {[&] {
         mwAuraHqaMxVoice_SetParameter(b, 1);
         return 0;
       },
       0, "E2011020421:Specified voice is not connected to mixer."},
      {[&] {
         mwAuraHqaMxVoice_SetSendLevels(b, 1, 1, rows);
         return 0;
       },
       0, "E2011020422:Specified voice is not connected to mixer."},
      {[&] { return mwAuraHqaMxVoice_Prepare(b, 1, nullptr); }, 0,
       "E2012031301:Invalid parameter."},
      {[&] { return mwAuraHqaMxVoice_Prepare(a, 2, &to_zero); }, 0,
       "E2010062910:The number of voice's channels is greater than mixer's. (Increase "
       "max_input_channels of MwAuraExHqaMxConfig.)"},
      {[&] { return mwAuraHqaMxVoice_Prepare(b, 1, &to_zero); }, 0,
       "E2010020413:Failed to connect to mixer. (Increase max_players of MwAuraHqaMxConfig)"},
      {[&] { return mwAuraHqaMxVoice_Prepare(b, 1, &to_five); }, 0,
       "E2011020410:Invalid parameter."},
      {[&] { return mwAuraHqaMxVoice_Prepare(a, 1, &to_zero); }, 1, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.report);
    capture.Clear();
    EXPECT_EQ(s.call(), s.result);
    if (s.report.empty()) {
      EXPECT_TRUE(capture.Messages().empty()) << capture.Dump();
    } else {
      ASSERT_FALSE(capture.Messages().empty());
      EXPECT_EQ(capture.Messages()[0], s.report);
    }
  }
  EXPECT_EQ(mwAuraHqaMxVoice_IsHealthy(b), 0);
  EXPECT_EQ(mwAuraHqaMxVoice_IsHealthy(a), 1);
  // Destroying a voice frees its slot for another.
  mwAuraHqaMxVoice_Destroy(a);
  EXPECT_EQ(mwAuraHqaMxVoice_Prepare(b, 1, &to_zero), 1);
}

TEST(AuraHqaMxVoiceTest, StepSizesFollowTheServerFrequencyAndRates) {
  EXPECT_EQ(mwAuraHqaMx_FramesPerStep(60.0f, 24000), 1);
  EXPECT_EQ(mwAuraHqaMx_FramesPerStep(60.0f, 48000), 2);
  EXPECT_EQ(mwAuraHqaMx_FramesPerStep(10.0f, 192000), 4);
  EXPECT_EQ(mwAuraHqaMx_FramesPerStep(0.0f, 48000), 4);
  EXPECT_EQ(mwAuraHqaMx_PacketsPerServerCall(48000, 60.0f), 10);
  EXPECT_EQ(mwAuraHqaMx_PacketBytes(1, 48000, 60.0f), 512);
  EXPECT_EQ(mwAuraHqaMx_PacketBytes(2, 48000, 60.0f), 1536);
  EXPECT_EQ(mwAuraHqaMx_PacketBytes(2, 24000, 60.0f), 1024);
}

}  // namespace
