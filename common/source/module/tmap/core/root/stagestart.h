#pragma once
// The stage's opening sequence (map task type 105). The stage script adds
// it with System.StageStart, normally as the last call of its "Startup"
// hook; one step a frame, children one after another:
//   0    waits while an event skip runs
//   1, 2 the sortie, whenever the player has groups to place (never for
//        a stage's opening event, which goes from 0 straight to 10 with
//        no change of music): music 14 over 0.8 s, the sortie's opening
//        effect, then the placement operation; the task sleeps while each
//        has the focus
//   10   the stage-start state is kept for a retry or a give-up (an
//        opening event keeps the one from before it and only the capture
//        list), the player's standing units are marked, the banner
//        (effect 50001, or 50002 for an opening event) shows
//   11   once the banner has played half a second: its jingle; a banner
//        that ends before (or never loads) has none
//   12   the jingle stops with the banner
//   13   the victory conditions' window
//   14   the conditions' explanation (once per campaign)
//   15   the explanation of several maps, on a stage of two or more
//   16   the stage counts as started and "StartPhase" runs with the phase
//        the map is in (the player's, entered here)
//   100  once the hook is over: the units' turn-start effects, shown as
//        this task's children
//   101  the children play
//   102  the quest check (again while it finds something), the quest
//        buffer's two free words cleared, the first turn counted, the
//        auto-save; the task ends
// A stage that only plays its opening event, replayed while the root asks
// to skip that event, goes on with the stage's main part at once. Missing
// pieces (script runner, stage, banner package) skip their step; nothing
// waits for ever. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

// The current stage only plays its opening event (its number ends in 1).
bool IsStartEventStage();

class StageStart final : public SimpleTaskManager {
 public:
  static constexpr uint16_t kTypeId = 105;
  enum Step : uint8_t {
    kWaitSkip = 0,
    kSortieEffect = 1,
    kSortie = 2,
    kBanner = 10,
    kBannerPlaying = 11,
    kJingle = 12,
    kConditions = 13,
    kConditionTutorial = 14,
    kMapsTutorial = 15,
    kFirstPhase = 16,
    kTurnStartEffects = 100,
    kPresentation = 101,
    kFinish = 102,
  };
  static constexpr int32_t kBannerEffect = 50001;
  static constexpr int32_t kEventBannerEffect = 50002;
  static constexpr const char* kJinglePath = "data/sound/jingle/QZ2JIN027.hqa";
  static constexpr const char* kEventJinglePath = "data/sound/jingle/QZ2JIN025.hqa";
  // The banner's jingle starts once it has played this long.
  static constexpr float kJingleAfterSeconds = 0.5f;
  static constexpr int32_t kConditionsTutorialId = 600020;
  static constexpr int32_t kMapsTutorialId = 600130;
  // The help line while the first explanation is asked for.
  static constexpr int32_t kHelpLine = 4621;
  static constexpr const char* kStartPhaseHook = "StartPhase";

  StageStart();

  // A replayed opening event the root skips: the main part starts now.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  uint8_t GetStep() const { return step_; }
  bool IsEventStage() const { return eventStage_; }

 private:
  // One step; false when it waits for the next frame.
  bool RunStep(const TaskParam& param);
  void ShowBanner();

  bool eventStage_;
  uint8_t step_ = kWaitSkip;
  EffectHandle banner_;
};

}  // namespace TMap
