#pragma once
// A unit's form change on the map (type 13): the change's effects play on
// the unit and hold still while the new form's piece package loads, the
// old piece fades out over 0.1 s (kind 19 holds 1.3 s instead, without a
// fade), the machine switches to its new form at the end of that, and
// once the new piece is ready it fades in over 0.15 s after 0.1 s; the
// task ends when the effects have finished. A unit aboard its warship
// switches at once without any of it.
//
// Started by the transform commands (1012, 1013), and by the battles,
// the computer players, the stage script and the unit removal, which
// may hold the change (SetHeld) before its fade. Effects that cannot
// play, and a piece package that fails, hold nothing up. Main thread
// only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace TMap {

class EffectPlayer;
class PkdLoader;
class Unit;

class ChangeUnit final : public Task, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 13;
  enum Phase : int32_t {
    kWaitLoad = 0,
    kStartFade = 1,
    kFadedOut = 2,
    kFadeIn = 3,
  };
  // Timing ids.
  static constexpr int32_t kTimingFadeOut = 0;
  static constexpr int32_t kTimingFadeIn = 1;
  static constexpr int32_t kTimingHold = 2;
  static constexpr float kFadeOutSeconds = 0.1f;
  static constexpr float kFadeInDelay = 0.1f;
  static constexpr float kFadeInSeconds = 0.15f;
  static constexpr float kHoldSeconds = 1.3f;
  // The kind that holds instead of fading.
  static constexpr int32_t kKindHold = 19;

  ChangeUnit(Unit* unit, int32_t kind);
  ~ChangeUnit() override;

  // The maker of commands 1012 and 1013 (the kind is the command's data).
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);
  static void InstallCommandTasks();

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // The effects stopped, the piece back to opaque white.
  void Terminate(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // Fade-out and hold: the piece's alpha, and the switch at their end;
  // fade-in: the piece's alpha.
  void OnTiming(TimingParameter* timing) override;

  // While held the fade does not start and the effects stay paused.
  void SetHeld(bool held);
  bool IsHeld() const { return held_; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetKind() const { return kind_; }
  const EffectPlayer* GetMainEffect() const { return mainEffect_.get(); }
  const EffectPlayer* GetSecondEffect() const { return secondEffect_.get(); }

 private:
  // Whether the effect still has to start playing before the fade.
  static bool IsStarting(const EffectPlayer* effect);
  static bool IsRunning(const EffectPlayer* effect);
  void MakeEffects();

  Unit* unit_;
  int32_t kind_;
  int32_t phase_ = kWaitLoad;
  std::shared_ptr<PkdLoader> piecePackage_;
  std::unique_ptr<EffectPlayer> mainEffect_;
  std::unique_ptr<EffectPlayer> secondEffect_;
  bool held_ = false;
};

}  // namespace TMap
