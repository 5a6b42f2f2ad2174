// The voice sound output on the real audio engine (its server thread on
// SDL's dummy driver): the server pass pulls a movie's PCM through the
// callback block by block until the sound has played out, the clock follows
// the played sound, a pause holds the clock, and refused outputs report.
#include "middleware/mware/reel/mwreel_sound_voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/lowlevel/mwaura_device_output.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/reel/mwreel_soundif.h"

namespace {

using RsvClock = std::chrono::steady_clock;
constexpr auto kRsvLimit = std::chrono::seconds(30);  // generous; a hang still fails
constexpr int32_t kRsvRate = 48000;

void* RsvTestAlloc(void*, size_t size) { return std::malloc(size); }
void RsvTestFree(void*, void* block) { std::free(block); }

// A movie's decoded sound: a ramp per channel (channel c holds c + i / 2^20
// at sample i) of `total` samples; counts the calls made off the test's
// thread and any sample written to the wrong channel.
struct RsvSource {
  int32_t total = 0;
  std::atomic<int32_t> next{0};
  std::atomic<int32_t> server_calls{0};
  std::thread::id test_thread = std::this_thread::get_id();
  static int32_t OnPcm(void* user, int32_t channels, float* const* data, int32_t samples) {
    auto* s = static_cast<RsvSource*>(user);
    if (std::this_thread::get_id() != s->test_thread) s->server_calls.fetch_add(1);
    const int32_t at = s->next.load();
    const int32_t n = std::min(samples, s->total - at);
    for (int32_t c = 0; c < channels; ++c)
      for (int32_t i = 0; i < n; ++i)
        data[c][i] = static_cast<float>(c) + static_cast<float>(at + i) / 1048576.0f;
    s->next.store(at + n);
    return n;
  }
};

class ReelSoundVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
    mwAura_SetUserAllocator(RsvTestAlloc, RsvTestFree, nullptr);
    mwAuraDeviceOutput_Install(nullptr);
    mwAuraEx_InstallStandardModules();
    MwAuraExPlatformConfig config{};
    mwAuraEx_SetDefaultPlatformConfig(&config);
    ASSERT_EQ(mwAuraEx_Initialize(&config, nullptr, 0), 1) << errors_.Dump();
  }
  void TearDown() override {
    mwAuraEx_Finalize();
    mwAuraVoiceOutput_SetDefault(nullptr);
    mwAuraEx_RemoveStandardModules();
    if (mwAura_IsInitialized()) mwAura_Finalize();
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
  }
  template <typename Done>
  static bool Until(Done done) {
    const auto deadline = RsvClock::now() + kRsvLimit;
    while (RsvClock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static double Seconds(MwReelSoundVoice* o) {
    int64_t t = 0, unit = 1;
    mwReelSoundVoice_GetTime(o, &t, &unit);
    return static_cast<double>(t) / static_cast<double>(unit);
  }
  mwtest::ErrorCapture errors_;
};

// Stereo and six-channel sounds play to their end: every sample goes
// through the callback on the audio server's thread, the output then
// reports the end, and the clock ran on steadily to about the sound's
// length (plus the three blocks of silence the voice starts with).
TEST_F(ReelSoundVoiceTest, TheServerPassPullsTheWholeSoundAndTheClockFollowsIt) {
  for (const auto& [channels, speed] : {std::pair{2, 1}, std::pair{6, 1}, std::pair{2, 2}}) {
    SCOPED_TRACE(testing::Message() << channels << " channels at speed " << speed);
    RsvSource source;
    source.total = kRsvRate * 3 / 10;
    ASSERT_GT(mwReelSoundVoice_CalculateWorkSize(channels, kRsvRate), 0);
    MwReelSoundVoice* o = mwReelSoundVoice_New();
    ASSERT_NE(o, nullptr);
    // At a double speed the sound plays in half the time while the clock
    // still reads the sound's own time (the played time times the speed).
    mwReelSoundVoice_SetSpeed(o, speed, 1);
    ASSERT_EQ(mwReelSoundVoice_Build(o, channels, kRsvRate), 1) << errors_.Dump();
    mwReelSoundVoice_SetFloatCallback(o, RsvSource::OnPcm, &source);
    EXPECT_EQ(Seconds(o), 0.0);  // nothing fed yet
    mwReelSoundVoice_Start(o);
    double last = 0.0;
    bool steady = true;
    const bool ended = Until([&] {
      const double now = Seconds(o);
      steady = steady && now >= last;
      last = now;
      return mwReelSoundVoice_GetStatus(o) != 1;
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(mwReelSoundVoice_GetStatus(o), 0);
    EXPECT_TRUE(steady);
    EXPECT_EQ(source.next.load(), source.total);
    EXPECT_EQ(mwReelSoundVoice_GetSamplesFed(o), source.total);
    EXPECT_GT(source.server_calls.load(), 0);
    const double silence = 3.0 * mwReelSoundVoice_CalculateBlockSamples(kRsvRate) / kRsvRate;
    EXPECT_NEAR(Seconds(o), 0.3 + silence, 0.05 * speed);  // coarser steps at speed 2
    mwReelSoundVoice_Destroy(o);
  }
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
}

// A pause holds the clock and the sound; resuming runs both on.
TEST_F(ReelSoundVoiceTest, APauseHoldsTheClock) {
  RsvSource source;
  source.total = kRsvRate * 2;
  MwReelSoundVoice* o = mwReelSoundVoice_Create(2, kRsvRate, 2);
  ASSERT_NE(o, nullptr) << errors_.Dump();
  mwReelSoundVoice_SetFloatCallback(o, RsvSource::OnPcm, &source);
  mwReelSoundVoice_Start(o);
  ASSERT_TRUE(Until([&] { return Seconds(o) > 0.1; }));
  mwReelSoundVoice_Pause(o, 1);
  const double held = Seconds(o);
  const int32_t fed = source.next.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Seconds(o), held);
  EXPECT_EQ(source.next.load(), fed);
  mwReelSoundVoice_Pause(o, 0);
  EXPECT_TRUE(Until([&] { return Seconds(o) > held + 0.05; }));
  mwReelSoundVoice_Stop(o);
  EXPECT_EQ(mwReelSoundVoice_GetStatus(o), 0);
  mwReelSoundVoice_Destroy(o);
}

// Outputs that cannot be made report and give null.
TEST_F(ReelSoundVoiceTest, RefusedOutputsReport) {
  EXPECT_EQ(mwReelSoundVoice_Create(9, kRsvRate, 2), nullptr);
  EXPECT_EQ(errors_.Count("E2012031601M"), 1) << errors_.Dump();
  EXPECT_EQ(mwReelSoundVoice_Create(0, kRsvRate, 2), nullptr);
  EXPECT_EQ(mwReelSoundVoice_CalculateWorkSize(9, kRsvRate), -1);
  mwReelSoundVoice_Destroy(nullptr);
}

// The settings of the voice output, on a capture plugged into the MXR's
// slot (7.1, so no gain is folded): made before the voice exists they are
// applied when it is built, made afterwards at once.
class ReelSoundVoiceSettingsTest : public ReelSoundVoiceTest {
 protected:
  void SetUp() override {
    ReelSoundVoiceTest::SetUp();
    mxr_ = mwAuraVoiceOutput_Get(MW_AURA_VOICE_OUTPUT_MXR);
    ASSERT_NE(mxr_, nullptr);
    mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, capture_.Interface());
  }
  void TearDown() override {
    mwAuraVoiceOutput_Register(MW_AURA_VOICE_OUTPUT_MXR, mxr_);
    ReelSoundVoiceTest::TearDown();
  }
  // The gains of the last voice made once a server pass has applied them.
  std::vector<std::vector<float>> Matrix() {
    EXPECT_TRUE(Until([&] {
      MwAuraLockGuard engine;
      return capture_.voice_count() > 0 &&
             capture_.voice(capture_.voice_count() - 1).matrix_calls > matrix_seen_;
    }));
    MwAuraLockGuard engine;
    const mwtest::CapturedVoice& v = capture_.voice(capture_.voice_count() - 1);
    matrix_seen_ = v.matrix_calls;
    std::vector<std::vector<float>> m;
    for (int32_t i = 0; i < v.matrix_in; ++i)
      m.emplace_back(std::begin(v.matrix[i]), std::end(v.matrix[i]));
    return m;
  }
  std::vector<mwtest::CapturedVoice::Call> Calls() {
    MwAuraLockGuard engine;
    return capture_.voice(capture_.voice_count() - 1).calls;
  }
  mwtest::CaptureVoiceOutput capture_{5};
  const MwAuraVoiceOutputInterface* mxr_ = nullptr;
  int32_t matrix_seen_ = 0;
};

// The speaker layout a voice is built with: the default placement of its
// channel count, pans set beforehand, or the send levels once one was set.
TEST_F(ReelSoundVoiceSettingsTest, TheLayoutFollowsTheChannelsPansAndSendLevels) {
  constexpr float kHalf = 0.70710677f;
  using Rows = std::vector<std::vector<float>>;
  const struct {
    const char* name;
    int32_t channels;
    void (*settings)(MwReelSoundVoice*);
    Rows expected;
  } cases[] = {
      {"mono centred", 1, [](MwReelSoundVoice*) {}, {{kHalf, kHalf, 0, 0, 0, 0, 0, 0}}},
      {"stereo hard left and right",
       2,
       [](MwReelSoundVoice*) {},
       {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}}},
      {"stereo with a pan set",
       2,
       [](MwReelSoundVoice* o) { mwReelSoundVoice_SetPan(o, 1, -1.0f); },
       {{1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}}},
      {"quad to the surrounds",
       4,
       [](MwReelSoundVoice*) {},
       {{1, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 1, 0, 0, 0},
        {0, 0, 0, 0, 0, 1, 0, 0}}},
      {"send levels replace the layout",
       2,
       [](MwReelSoundVoice* o) {
         mwReelSoundVoice_SetSendLevel(o, 0, 2, 0.5f);
         mwReelSoundVoice_SetSendLevel(o, 1, 7, 0.25f);
       },
       {{0, 0, 0.5f, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0.25f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MwReelSoundVoice* o = mwReelSoundVoice_New();
    ASSERT_NE(o, nullptr);
    matrix_seen_ = 0;  // a new voice
    c.settings(o);
    ASSERT_EQ(mwReelSoundVoice_Build(o, c.channels, kRsvRate), 1) << errors_.Dump();
    mwReelSoundVoice_Start(o);  // the voice takes its settings as it starts
    const Rows m = Matrix();
    ASSERT_EQ(m.size(), c.expected.size());
    for (size_t i = 0; i < m.size(); ++i)
      for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(m[i][k], c.expected[i][k], 1e-5) << i << "," << k;
    // A reset goes back to the default placement (which keeps the pans).
    mwReelSoundVoice_ResetSendLevels(o);
    if (c.channels == 2) {
      EXPECT_NEAR(Matrix()[0][0], 1.0f, 1e-5);
      EXPECT_EQ(mwReelSoundVoice_GetPan(o, 1), c.expected[1][0] == 1.0f ? -1.0f : 0.0f);
    }
    mwReelSoundVoice_Destroy(o);
  }
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();
}

// Speed, volume and bus sends reach the voice; the bus table keeps one
// entry per bus, and bad buses report.
TEST_F(ReelSoundVoiceSettingsTest, SpeedVolumeAndBusSends) {
  MwReelSoundVoice* o = mwReelSoundVoice_New();
  ASSERT_NE(o, nullptr);
  mwReelSoundVoice_SetSpeed(o, 3, 2);
  mwReelSoundVoice_SetVolume(o, 1.5f);  // clamped
  mwReelSoundVoice_SetBusSendLevel(o, 7, 0.5f);
  ASSERT_EQ(mwReelSoundVoice_Build(o, 2, kRsvRate), 1) << errors_.Dump();
  mwReelSoundVoice_Start(o);
  EXPECT_EQ(mwReelSoundVoice_GetVolume(o), 1.0f);
  Matrix();
  {
    MwAuraLockGuard engine;
    const mwtest::CapturedVoice& v = capture_.voice(0);
    ASSERT_FALSE(v.frequencies.empty());
    EXPECT_NEAR(v.frequencies.back(), 1.5f * kRsvRate, 1.0f);
  }
  // Built with bus 0 at 1.0 (after a reset) and bus 7 at 0.5.
  auto sends = [&] {
    std::vector<std::pair<int32_t, float>> out;
    for (const auto& call : Calls()) {
      if (call.operation == 27) out.clear();
      if (call.operation == 26) out.emplace_back(call.a, call.value);
    }
    return out;
  };
  EXPECT_EQ(sends(), (std::vector<std::pair<int32_t, float>>{{0, 1.0f}, {7, 0.5f}}));

  mwReelSoundVoice_ResetBusSendLevels(o);
  for (const char* name : {"BUS1", "BUS2", "BUS3", "BUS4", "BUS5", "BUS6", "BUS7"})
    mwReelSoundVoice_SetBusSendLevelByName(o, name, 0.25f);
  mwReelSoundVoice_SetBusSendLevelByName(o, "BUS3", 0.75f);  // the same entry again
  MwReelSoundVoiceBusSend entry{};
  for (int32_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(mwReelSoundVoice_GetBusSend(o, i, &entry));
    EXPECT_EQ(entry.in_use, 1);
    EXPECT_EQ(entry.bus, i);
    EXPECT_EQ(entry.level, i == 0 ? 1.0f : i == 3 ? 0.75f : 0.25f);
  }
  EXPECT_EQ(sends().back(), (std::pair<int32_t, float>{3, 0.75f}));
  EXPECT_EQ(errors_.Count("E"), 0) << errors_.Dump();

  mwReelSoundVoice_SetBusSendLevelByName(o, "NoSuchBus", 1.0f);
  EXPECT_EQ(errors_.Count("E2016011222:Bus name(NoSuchBus) is not found."), 1) << errors_.Dump();
  mwReelSoundVoice_SetBusSendLevel(o, 8, 1.0f);
  EXPECT_EQ(errors_.Count("E2018121403:bus index(8) is out of range"), 1) << errors_.Dump();
  mwReelSoundVoice_ResetBusSendLevels(o);
  ASSERT_TRUE(mwReelSoundVoice_GetBusSend(o, 1, &entry));
  EXPECT_EQ(entry.in_use, 0);
  EXPECT_EQ(sends(), (std::vector<std::pair<int32_t, float>>{{0, 1.0f}}));
  mwReelSoundVoice_Destroy(o);
}

// What the voice output cannot do reports each time it is asked.
TEST_F(ReelSoundVoiceTest, OperationsWithoutAnEnginePlaybackReport) {
  alignas(8) static uint8_t heap_work[4096];
  MwHeap* heap = mwHeap_Create(heap_work, sizeof heap_work);
  ASSERT_NE(heap, nullptr);
  MwReelSound* output = mwReelSound_NewOutput(&heap->interface, nullptr);
  ASSERT_NE(dynamic_cast<MwReelSoundAuraVoice_Float32*>(output), nullptr);
  EXPECT_EQ(output->GetPlayer(), nullptr);
  EXPECT_EQ(output->GetPlaybackId(), MW_AURAEX_PLAYBACK_ID_NONE);
  output->SetCategoryByName("Voice");
  output->ClearCategory();
  for (const char* id :
       {"E2017060301:Function not implemented.", "E2017060302:Function not implemented.",
        "E2018061251:Function not implemented.", "E2018061252:Function not implemented."})
    EXPECT_EQ(errors_.Count(id), 1) << id << errors_.Dump();
  output->SetAmbisonics(1);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(output->GetStatus(), 2);
  EXPECT_EQ(errors_.Count("E2017062790:Ambisonics audio playback is not supported."), 2);
  delete output;
}

}  // namespace
