#pragma once
// A running sound engine for the sound-player and playback tests: the
// AuraEx core on the pseudo output (no device, real timing) with the
// parameter blocks, the sound layer, the playback infos and the sound-player
// server stage, and one pool of raw-PCM voices. The server is stepped by the
// test; the AuraEx clock runs on the real counter plus a shift the test can
// add (to pass time without waiting).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/lowlevel/mwaura_lib.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"
#include "middleware/mware/aura/lowlevel/mwaura_voice.h"
#include "middleware/mware/aura/mwaura.h"
#include "middleware/mware/aura/sound/mwauraex_playback.h"
#include "middleware/mware/aura/sound/mwaurasound_player.h"
#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_timer.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace mwtest {

class SoundTestbed : public ::testing::Test {
 protected:
  // The first identifier the movie engine hands out (a float holds it exactly).
  static constexpr int32_t kPoolId = 0x10000000;
  static constexpr int32_t kRate = 48000;
  static constexpr int32_t kVoices = 3;
  static constexpr int32_t kMaxVirtualVoices = 6;

  static inline std::atomic<int64_t> shift_us{0};
  static uint64_t Counter(void*) {
    return mwTimer_GetCounter() +
           static_cast<uint64_t>(shift_us.load() * static_cast<int64_t>(mwTimer_GetFrequency()) /
                                 1000000);
  }

  static void* Allocate(void*, size_t size) { return std::malloc(size); }
  static void Release(void*, void* block) { std::free(block); }

  void SetUp() override {
    shift_us.store(0);
    ErrorCapture setup_errors;
    mwAura_SetUserAllocator(Allocate, Release, nullptr);
    mwAuraExClock_SetCounter(Counter, nullptr, mwTimer_GetFrequency());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_PARAMETER_BLOCKS, mwAuraExParameter_GetModuleOperations());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_SOUND_LAYER, mwAuraSound_GetModuleOperations());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_PLAYBACK_INFOS, mwAuraExPlaybackInfo_GetModule());
    mwAuraSound_SetPlayerPoolOperations(mwAuraSoundPlayer_GetPoolOperations());
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_SOUND_PLAYER_LIST, mwAuraSoundPlayer_ServerStage);
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_CLEAR_PARAMETER_MARKS,
                            mwAuraExParameter_ClearMarksStage);
    MwAuraExConfig c{};
    mwAuraEx_SetDefaultConfig(&c);
    c.thread_model = 1;  // no server thread: the test steps the server
    c.output_kind = 1;   // the pseudo output
    c.max_virtual_voices = max_virtual_voices_;
    c.categories_per_playback = 4;
    const int32_t size = mwAuraEx_NormalizeConfig(&c, &normalized_);
    ASSERT_GT(size, 0);
    core_work_.assign(static_cast<size_t>(size), 0);
    ASSERT_EQ(mwAuraEx_InitializeCore(&c, core_work_.data(), size), 1);
    core_up_ = true;
    MwAuraSoundVoicePoolConfig pc{kVoices};
    pool_work_.assign(static_cast<size_t>(mwAuraSoundVoicePool_CalculateWorkSize(&pc)), 0);
    pool_ = mwAuraSoundVoicePool_Create(&pc, pool_work_.data(),
                                        static_cast<int32_t>(pool_work_.size()));
    ASSERT_NE(pool_, nullptr);
    const MwAuraRawPcmPlayerConfig vc{0, 2, kRate, MW_AURA_VOICE_OUTPUT_DEFAULT, 0};
    for (int32_t i = 0; i < kVoices; ++i) {
      MwAuraPlayer* voice = mwAuraPlayer_CreateRawPcmPlayer(&vc, nullptr, 0);
      ASSERT_NE(voice, nullptr) << setup_errors.Dump();
      ASSERT_NE(mwAuraSoundVoicePool_AddVoice(pool_, voice), 0);
    }
    mwAuraSoundVoicePool_SetIdentity(
        pool_, kPoolId, MW_AURA_FORMAT_BIT_RAW_PCM,
        mwAuraSoundSpec_Pack(kRate, MW_AURA_VOICE_OUTPUT_DEFAULT, 2, 0));
    mwAuraSoundVoicePool_Register(pool_);
  }

  void TearDown() override {
    if (pool_ != nullptr) {
      mwAuraEx_Lock();
      mwAuraSoundVoicePool_StopAll(pool_);
      mwAuraSoundVoicePool_Unregister(pool_);
      mwAuraEx_Unlock();
      mwAuraSoundVoicePool_FreeVoices(pool_);
    }
    if (core_up_) mwAuraEx_FinalizeCore();
    for (int32_t m = 0; m < MW_AURAEX_MODULE_COUNT; ++m) mwAuraEx_SetModule(m, nullptr);
    for (int32_t s = 0; s < MW_AURAEX_STAGE_COUNT; ++s) mwAuraEx_SetServerStage(s, nullptr);
    mwAuraSound_SetPlayerPoolOperations(nullptr);
    mwAuraExClock_SetCounter(nullptr, nullptr, 0);
    mwAura_SetUserAllocator(nullptr, nullptr, nullptr);
    EXPECT_EQ(mwAuraEx_IsInitialized(), 0);
    EXPECT_EQ(mwAura_IsInitialized(), 0);
  }

  // One full server step, then a little real time for the pseudo output.
  static void Step() {
    mwAuraEx_ExecuteServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  // Steps until done() holds, at most for `seconds` of real time.
  template <typename Done>
  static bool StepUntil(Done done, double seconds = 10.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Step();
      mwAuraEx_Lock();
      const bool ok = done();
      mwAuraEx_Unlock();
      if (ok) return true;
    }
    return false;
  }

  // Interleaved 16-bit stereo, `ms` long: a quiet ramp.
  static std::vector<int16_t> Pcm(int32_t ms) {
    std::vector<int16_t> pcm(static_cast<size_t>(kRate / 1000 * ms * 2));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i % 200) * 50);
    return pcm;
  }

  // A memory slot for raw PCM of the pool's format.
  static int32_t AddPcmSlot(MwAuraSoundPlayer* player, const std::vector<int16_t>& pcm) {
    MwAuraSoundSourceArgs args{};
    args.memory.data = pcm.data();
    args.memory.size = static_cast<int32_t>(pcm.size() * sizeof(int16_t));
    const int32_t slot = mwAuraSoundPlayer_AddSlot(player, MW_AURA_SOUND_SOURCE_MEMORY, &args);
    mwAuraSoundPlayer_SetSlotFormat(slot, MW_AURA_FORMAT_BIT_RAW_PCM);
    mwAuraSoundPlayer_SetSlotChannels(slot, 2);
    mwAuraSoundPlayer_SetSlotSamplingRate(slot, kRate);
    return slot;
  }

  // A sound player in its own work, with the given sample-synced flag.
  struct PlayerBox {
    std::vector<uint8_t> work;
    MwAuraSoundPlayer* player = nullptr;
  };
  static void MakePlayer(PlayerBox* box, int32_t retry = 0) {
    box->work.assign(static_cast<size_t>(mwAuraSoundPlayer_CalculateWorkSize()), 0);
    box->player = mwAuraSoundPlayer_Create(box->work.data(), static_cast<int32_t>(box->work.size()),
                                           mwAuraEx_GetRng(), retry);
  }

  // Fixtures that need more playbacks raise this before SetUp.
  int32_t max_virtual_voices_ = kMaxVirtualVoices;
  MwAuraExConfig normalized_{};
  std::vector<uint8_t> core_work_;
  std::vector<uint8_t> pool_work_;
  MwAuraSoundVoicePoolHn pool_ = nullptr;
  bool core_up_ = false;
};

}  // namespace mwtest
