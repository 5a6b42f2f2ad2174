#include "middleware/mware/aura/lowlevel/mwaura_pseudo_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "middleware/mware/aura/lowlevel/mwaura_block.h"
#include "middleware/mware/aura/testsupport/capturevoice.h"
#include "middleware/mware/aura/testsupport/homedpacket.h"
#include "middleware/mware/base/mw_timer.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace mwaura_pseudo_output_test {

// The middleware clock, by default one count a sample at 48 kHz, moved by
// the test.
struct ManualClock {
  explicit ManualClock(uint64_t frequency = 48000) {
    mwTimer_SetCounterSource(Read, this, frequency);
  }
  ~ManualClock() { mwTimer_SetCounterSource(nullptr, nullptr, 0); }
  static uint64_t Read(void* self) { return static_cast<ManualClock*>(self)->now; }
  uint64_t now = 1000;
};

using Packet = mwtest::HomedPacket;

TEST(AuraPseudoOutputTest, TakesPacketsAtThePaceOfTheClockAndDropsThem) {
  ManualClock clock;
  const MwAuraVoiceOutputInterface* out = mwAuraPseudoOutput_GetInterface();
  const int32_t references = mwAuraPseudoOutput_GetReferenceCount();
  ASSERT_EQ(out->initialize(nullptr, nullptr, 0), 1);
  EXPECT_EQ(mwAuraPseudoOutput_GetReferenceCount(), references + 1);
  EXPECT_EQ(out->speaker_layout(nullptr), 5);
  const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
  const int32_t size = out->calculate_voice_work_size(&config);
  std::vector<uint8_t> work(static_cast<size_t>(size) + 3);
  void* voice = out->create_voice(&config, work.data() + 3, size);  // any alignment
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(mwAuraPseudoOutput_GetVoiceCount(), 1);
  EXPECT_EQ(mwAuraPseudoOutput_GetRingSize(voice), 48000 * 8 * 8 / 60) << "eight channels";
  ASSERT_EQ(out->set_format(voice, 2, 48000, nullptr), 1);
  out->set_frequency(voice, 48000.0f);
  EXPECT_EQ(mwAuraPseudoOutput_GetRingSize(voice), 12800) << "two periods of 800 samples";
  out->start(voice);
  EXPECT_EQ(out->is_active(voice), 1);

  // 1600 samples fill the ring; the rest of a packet waits for the clock.
  Packet first(2, 1000), second(2, 1000);
  EXPECT_EQ(out->put_first_block(voice, &first.block), nullptr);
  EXPECT_TRUE(first.home_again());
  EXPECT_EQ(out->put_block(voice, &second.block), &second.block);
  EXPECT_EQ(second.block.remaining, 400 * 4) << "taken as far as there was room";
  EXPECT_EQ(out->put_block(voice, &second.block), &second.block);
  EXPECT_EQ(second.block.remaining, 400 * 4) << "a full ring takes nothing";
  clock.now += 250;
  EXPECT_EQ(out->update(voice), 1);
  int64_t played = 0;
  int32_t rate = 0;
  out->get_played_samples(voice, &played, &rate);
  EXPECT_EQ(played, 250);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(out->put_block(voice, &second.block), &second.block);
  EXPECT_EQ(second.block.remaining, 150 * 4);

  // Paused, time does not count.
  out->pause(voice, 1);
  clock.now += 5000;
  out->update(voice);
  out->get_played_samples(voice, &played, &rate);
  EXPECT_EQ(played, 250);
  out->pause(voice, 0);
  clock.now += 400;
  EXPECT_EQ(out->put_block(voice, &second.block), nullptr);
  EXPECT_TRUE(second.home_again());

  // At the end of the data the voice plays out what it holds, never more.
  out->end_of_data(voice);
  clock.now += 100000;
  out->update(voice);
  out->get_played_samples(voice, &played, &rate);
  EXPECT_EQ(played, 2000);
  EXPECT_EQ(out->is_active(voice), 0);
  out->stop(voice);
  out->destroy_voice(voice);
  EXPECT_EQ(mwAuraPseudoOutput_GetVoiceCount(), 0);
  out->finalize();
  EXPECT_EQ(mwAuraPseudoOutput_GetVoiceCount(), -1);
  EXPECT_EQ(mwAuraPseudoOutput_GetReferenceCount(), references);
}

TEST(AuraPseudoOutputTest, StopCountsEverythingWrittenAndNullsAreReported) {
  ManualClock clock;
  mwtest::ErrorCapture errors;
  const MwAuraVoiceOutputInterface* out = mwAuraPseudoOutput_GetInterface();
  const MwAuraVoiceConfig config{30, 1, 48000, 0, 0, nullptr};
  const int32_t size = out->calculate_voice_work_size(&config);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  EXPECT_EQ(out->create_voice(&config, nullptr, size), nullptr);
  EXPECT_EQ(out->create_voice(&config, work.data(), size - 1), nullptr);
  void* voice = out->create_voice(&config, work.data(), size);
  ASSERT_NE(voice, nullptr);
  out->set_format(voice, 1, 48000, nullptr);
  out->set_frequency(voice, 44100.0f);
  EXPECT_EQ(mwAuraPseudoOutput_GetRingSize(voice), 44100 * 8 / 30);
  out->start(voice);
  Packet packet(1, 300);
  EXPECT_EQ(out->put_first_block(voice, &packet.block), nullptr);
  out->stop(voice);
  int64_t played = 0;
  int32_t rate = 0;
  out->get_played_samples(voice, &played, &rate);
  EXPECT_EQ(played, 300);
  EXPECT_EQ(rate, 44100);
  out->destroy_voice(voice);

  EXPECT_EQ(out->set_format(nullptr, 2, 48000, nullptr), 0);
  out->start(nullptr);
  out->stop(nullptr);
  out->end_of_data(nullptr);
  EXPECT_EQ(out->update(nullptr), 0);
  EXPECT_EQ(out->put_block(nullptr, &packet.block), &packet.block);
  out->pause(nullptr, 1);
  EXPECT_EQ(out->is_active(nullptr), 0);
  out->get_played_samples(nullptr, &played, &rate);
  EXPECT_EQ(played, 0);
  std::vector<std::string> expected = {"E2010120811:Invalid parameter.",
                                       "E2010120822:Invalid parameter."};
  for (const char* id : {"E2010120828", "E2010120829", "E2010120830", "E2010120831", "E2010120832",
                         "E2010120833", "E2010120808", "E2010120809", "E2010120810"})
    expected.push_back(std::string(id) + ":Invalid parameter.");
  EXPECT_EQ(errors.Messages(), expected);
}

// A pitch change resizes the ring without dropping what it holds (a voice
// whose pitch moved every step used to lose two periods a step); a rate that
// is not a number or out of range is refused; a gap of days on a
// nanosecond clock plays out everything instead of overflowing to nothing.
TEST(AuraPseudoOutputTest, RateChangesKeepTheQueueAndBadRatesAndLongGapsAreSafe) {
  ManualClock clock(1000000000);
  const MwAuraVoiceOutputInterface* out = mwAuraPseudoOutput_GetInterface();
  const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
  std::vector<uint8_t> work(static_cast<size_t>(out->calculate_voice_work_size(&config)));
  void* voice = out->create_voice(&config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(out->set_format(voice, 2, 48000, nullptr), 1);
  out->set_frequency(voice, 48000.0f);
  out->start(voice);
  Packet first(2, 1000), second(2, 3000);
  EXPECT_EQ(out->put_first_block(voice, &first.block), nullptr);

  out->set_frequency(voice, 96000.0f);
  EXPECT_EQ(mwAuraPseudoOutput_GetRingSize(voice), 25600) << "3200 samples";
  EXPECT_EQ(out->put_block(voice, &second.block), &second.block);
  EXPECT_EQ(second.block.remaining, 800 * 4) << "the 1000 samples held still count";

  mwtest::ErrorCapture errors;
  out->set_frequency(voice, std::nanf(""));
  out->set_frequency(voice, 1e12f);
  out->set_frequency(voice, -48000.0f);
  EXPECT_EQ(errors.Count("E2017060632:Specified sampling rate is not available."), 3)
      << errors.Dump();
  EXPECT_EQ(mwAuraPseudoOutput_GetRingSize(voice), 25600);

  // Shrinking to 800 samples keeps 800 queued; the 2400 that no longer fit
  // count as played.
  out->set_frequency(voice, 24000.0f);
  int64_t played = 0;
  int32_t rate = 0;
  out->get_played_samples(voice, &played, &rate);
  EXPECT_EQ(played, 2400);
  EXPECT_EQ(out->put_block(voice, &second.block), &second.block);
  EXPECT_EQ(second.block.remaining, 800 * 4) << "full";

  // 2^64 / 24000 counts, rounded up: counts x rate wraps to almost 0.
  clock.now += 768614336404565ull;
  out->update(voice);
  out->get_played_samples(voice, &played, &rate);
  EXPECT_EQ(played, 3200) << "everything written has played";
  EXPECT_EQ(rate, 24000);
  out->stop(voice);
  out->destroy_voice(voice);
}

// A default output that cannot open its device leaves the voices playing,
// in time, on the pseudo output.
TEST(AuraPseudoOutputTest, VoicesPlayOnThePseudoOutputWhenTheDeviceFails) {
  ManualClock clock;
  mwtest::CaptureVoiceOutput device(1);
  device.set_initialize_result(0);
  mwAuraVoiceOutput_SetDefault(device.Interface());
  const MwAuraVoiceLibraryConfig library{60, 2, 0};
  std::vector<uint8_t> library_work(
      static_cast<size_t>(mwAuraVoice_CalculateLibraryWorkSize(&library)));
  ASSERT_EQ(mwAuraVoice_Initialize(&library, library_work.data(),
                                   static_cast<int32_t>(library_work.size())),
            MW_RESULT_OK);
  EXPECT_EQ(mwAuraVoiceOutput_Get(1), mwAuraPseudoOutput_GetInterface());
  const MwAuraVoiceConfig config{60, 2, 48000, 0, 0, nullptr};
  std::vector<uint8_t> work(static_cast<size_t>(mwAuraVoice_CalculateWorkSize(1, &config)));
  MwAuraVoice* voice =
      mwAuraVoice_Create(1, &config, work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(voice, nullptr);
  ASSERT_EQ(mwAuraVoice_SetFormat(voice, 2, 48000, nullptr), MW_RESULT_OK);

  MwAuraBlockQueue queues;
  mwAuraBlockQueue_Init(&queues);
  std::vector<float> plane(800, 0.25f);
  MwAuraBlock blocks[3];
  for (int32_t b = 0; b < 3; ++b) {
    mwAuraBlock_Init(&blocks[b], 2);
    mwAuraBlock_SetPointer(&blocks[b], 0, plane.data());
    mwAuraBlock_SetPointer(&blocks[b], 1, plane.data());
    mwAuraBlock_Reset(&blocks[b], 800 * 4);
    mwAuraBlock_SetHome(&blocks[b], &queues, 0);
    blocks[b].flags = b == 2 ? MW_AURA_VOICE_BLOCK_END : 0;
    mwAuraBlockQueue_Append(&queues, 1, &blocks[b]);
  }
  mwAuraVoice_SetSource(voice, &queues);
  mwAuraVoice_RequestStart(voice);
  int32_t steps = 0;
  for (; steps < 100 && mwAuraVoice_GetState(voice) != MW_AURA_VOICE_STATE_DATA_ENDED; ++steps) {
    mwAuraVoice_ExecuteServer();
    clock.now += 800;  // one server period at 60 Hz
  }
  EXPECT_EQ(mwAuraVoice_GetStatus(voice), MW_AURA_VOICE_STATUS_PLAY_END);
  EXPECT_GE(steps, 4) << "2400 samples take three periods to play";
  int64_t played = 0;
  int32_t rate = 0;
  mwAuraVoice_GetPlayedSamples(voice, &played, &rate);
  EXPECT_EQ(played, 2400);
  EXPECT_EQ(mwAuraBlockQueue_GetCount(&queues, 0), 3);

  mwAuraVoice_Destroy(voice);
  mwAuraVoice_Finalize();
  mwAuraVoiceOutput_SetDefault(nullptr);
  EXPECT_EQ(device.finalize_calls(), 0);
}

}  // namespace mwaura_pseudo_output_test
