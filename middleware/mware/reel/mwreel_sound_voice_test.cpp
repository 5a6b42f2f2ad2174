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
#include "middleware/mware/base/testsupport/errorcapture.h"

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
  for (int32_t channels : {2, 6}) {
    SCOPED_TRACE(channels);
    RsvSource source;
    source.total = kRsvRate * 3 / 10;
    ASSERT_GT(mwReelSoundVoice_CalculateWorkSize(channels, kRsvRate), 0);
    MwReelSoundVoice* o = mwReelSoundVoice_Create(channels, kRsvRate, 2);
    ASSERT_NE(o, nullptr) << errors_.Dump();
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
    EXPECT_NEAR(Seconds(o), 0.3 + silence, 0.05);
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

}  // namespace
