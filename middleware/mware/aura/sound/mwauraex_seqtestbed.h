#pragma once
// A running engine for the parameter-command, beat-sync and sequencer
// tests: the sound testbed (AuraEx core on the pseudo output, a raw-PCM
// voice pool, sound players) plus the cue parameter pool, the play config
// pool, beat sync and the sequencer as core modules with their server
// stages and hooks. The AuraEx clock can be driven by the test (exact frame
// times) and the player block's start path is a real sound player that
// starts a sound of a short PCM block for every note.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/sound/mwauraex_beatsync.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_sequencer.h"
#include "middleware/mware/aura/sound/mwaurasound_testbed.h"

namespace mwtest {

class SequencerTestbed : public SoundTestbed {
 protected:
  static inline std::atomic<int64_t> clock_us{1000000};
  static int64_t UserClock(void*) { return clock_us.load(); }

  // One note start as the player block saw it.
  struct NoteStart {
    int32_t target;
    int32_t sound_number;
    int32_t track_index;
    int32_t offset;
    int64_t clock_ms;
    int32_t sound_id;
    uint32_t selector_name_index;  // of the item's initial commands
  };
  static inline SequencerTestbed* current = nullptr;

  void SetUp() override {
    current = this;
    clock_us.store(1000000);
    mwAuraEx_SetModule(MW_AURAEX_MODULE_SEQUENCER, mwAuraExSequencer_GetModuleOperations());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_CUE_PARAMETERS,
                       mwAuraCueParameterPool_GetModuleOperations());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_CUE_PLAY_CONFIGS,
                       mwAuraCuePlayConfig_GetModuleOperations());
    mwAuraEx_SetModule(MW_AURAEX_MODULE_BEAT_SYNC, mwAuraExBeatSync_GetModuleOperations());
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_TWEENS, mwAuraExTween_ServerStage);
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_SEQUENCER, mwAuraExSequencer_ServerStage);
    mwAuraEx_SetServerStage(MW_AURAEX_STAGE_RECYCLE_PLAY_CONFIGS, mwAuraCuePlayConfig_ServerStage);
    playback_hooks_ = MwAuraExPlaybackHooks{};
    mwAuraExBeatSync_FillPlaybackHooks(&playback_hooks_);
    mwAuraExSequencer_FillPlaybackHooks(&playback_hooks_);
    mwAuraExPlaybackInfo_SetHooks(&playback_hooks_);
    command_hooks_ = MwAuraExParameterCommandHooks{};
    mwAuraExBeatSync_FillCommandHooks(&command_hooks_);
    mwAuraExSequencer_FillCommandHooks(&command_hooks_);
    mwAuraExParameterCommand_SetHooks(&command_hooks_);
    sequencer_hooks_ = MwAuraExSequencerHooks{};
    sequencer_hooks_.start_target = StartTarget;
    mwAuraExSequencer_SetHooks(&sequencer_hooks_);
    SoundTestbed::SetUp();
    MakePlayer(&box_);
    ASSERT_NE(box_.player, nullptr);
    mwAuraEx_Lock();
    mwAuraSoundPlayer_JoinServerList(box_.player);
    mwAuraEx_Unlock();
    pcm_ = Pcm(200);
  }

  void TearDown() override {
    mwAuraEx_Lock();
    if (box_.player != nullptr) {
      mwAuraSoundPlayer_LeaveServerList(box_.player);
      mwAuraSoundPlayer_Destroy(box_.player, 0);
    }
    box_.player = nullptr;
    mwAuraEx_Unlock();
    SoundTestbed::TearDown();
    mwAuraExClock_SetUserClock(nullptr, nullptr);
    mwAuraExSequencer_SetHooks(nullptr);
    mwAuraExSequencer_SetSequenceCallback(nullptr, nullptr);
    mwAuraExSequencer_SetEventCallback(nullptr, nullptr);
    mwAuraExSequencer_SetBlockCallback(nullptr, nullptr);
    mwAuraExBeatSync_SetCallback(nullptr, nullptr);
    mwAuraExBeatSync_SetBlockTransitionCallback(nullptr, nullptr);
    mwAuraExParameterCommand_SetHooks(nullptr);
    mwAuraExPlaybackInfo_SetHooks(nullptr);
    current = nullptr;
  }

  // Drives the AuraEx clock from here on (exact frame steps).
  static void UseTestClock() { mwAuraExClock_SetUserClock(UserClock, nullptr); }
  // Advances the test clock by ms, then one full server step.
  static void Frame(int32_t ms) {
    clock_us.fetch_add(static_cast<int64_t>(ms) * 1000);
    mwAuraEx_ExecuteServer();
  }

  // Starts a real sound for the info (its parameters, owned by it).
  int32_t StartSound(MwAuraExPlaybackInfo* info, int32_t pause = 0) {
    mwAuraExPlaybackInfo_SetParameter(info, MW_AURAEX_PARAM_VOICE_POOL, kPoolId);
    MwAuraExPlaybackSound* node = mwAuraExPlaybackSound_Allocate();
    if (node == nullptr) return -1;
    mwAuraSoundPlayer_SetOwnerPlayback(box_.player, info, mwAuraExPlaybackInfo_GetId(info));
    AddPcmSlot(box_.player, pcm_);
    node->sound_id = mwAuraSoundPlayer_CreateSound(
        box_.player, mwAuraExPlaybackInfo_GetParameterSet(info), 1, pause);
    mwAuraSoundPlayer_ReturnAllSlots(box_.player);
    mwAuraExPlaybackInfo_AddSound(info, node);
    return node->sound_id;
  }

  static int32_t StartTarget(MwAuraCuePlayConfig* config, MwAuraExBlockSequence*,
                             int32_t target_index, int32_t start_offset_ms, int32_t* sounds,
                             int32_t max, MwAuraExPlaybackId*) {
    SequencerTestbed* self = current;
    if (self == nullptr || max < 1) return 0;
    NoteStart n{target_index,
                config->sound_number,
                config->track_index,
                start_offset_ms,
                clock_us.load() / 1000,
                -1,
                config->selector_name_index};
    if (config->info != nullptr && self->start_sounds_) n.sound_id = self->StartSound(config->info);
    self->notes_.push_back(n);
    if (n.sound_id < 0) return 0;
    sounds[0] = n.sound_id;
    return 1;
  }

  PlayerBox box_;
  std::vector<int16_t> pcm_;
  std::vector<NoteStart> notes_;
  bool start_sounds_ = true;
  MwAuraExPlaybackHooks playback_hooks_{};
  MwAuraExParameterCommandHooks command_hooks_{};
  MwAuraExSequencerHooks sequencer_hooks_{};
};

}  // namespace mwtest
