#pragma once
// Shows the change of a pilot's tension level on the map (no type id):
// the creator has already changed the level and passes the level the
// pilot had before. The unit's tension marks keep showing that level
// until the change's effect starts; then the cursor goes to the unit and
// the effects play one after another: the rise to the top level alone,
// or the rise or fall with the explanations the player has not seen yet
// and the effect of the level left, then the effects of the abilities
// the new level wakes. A change to the same level, or of a unit that is
// not on the map, shows nothing.
//
// Each step is added to the map's tasks in turn; the task suspends itself
// in between and goes on when it has the input focus again or when the
// change's effect ends. Effects that cannot play hold nothing up. The
// effects of the woken abilities stop when the player presses decide.
// When the stage deletes the unit while the change is shown, the change
// ends: the steps not yet started are dropped and none reads the unit
// again. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class Unit;

class ChangeTension final : public Task, public EffectPlayer::Listener, public Task::EventListener {
 public:
  // The effect of the change itself keeps the effect task's id; those of
  // the woken abilities take their own.
  static constexpr uint16_t kChangeEffectType = EffectPlayer::kType;
  static constexpr uint16_t kAbilityEffectType = 29;
  enum Direction : int32_t { kDown = 0, kUp = 1, kUnchanged = 2 };
  // `tensionFlags` bits.
  static constexpr uint8_t kFlagTopReached = 1u << 0;
  static constexpr uint8_t kFlagAlternative = 1u << 1;
  static constexpr int kTopLevel = 5;
  // Effects (numbers of the map's effect list).
  static constexpr uint32_t kTopEffect = 10013;
  static constexpr uint32_t kUpEffect = 10010;
  static constexpr uint32_t kDownEffect = 10009;
  static constexpr uint32_t kLeaveLowestEffect = 10006;
  static constexpr uint32_t kLeaveHighEffect = 10004;
  static constexpr uint32_t kLeaveTopEffect = 10005;
  static constexpr uint32_t kAwakeEffect = 10035;
  static constexpr uint32_t kAwakeEffectAlt = 40081;
  static constexpr uint32_t kConversionEffect = 10079;
  static constexpr uint32_t kConversionEffectAlt = 40084;
  static constexpr int32_t kEffectPriority = 210000;
  // The explanations of tension and of leaving the top level.
  static constexpr int32_t kTensionTutorial = 600040;
  static constexpr int32_t kTopEndTutorial = 600050;
  // The option (byte of the persisted settings) that speeds map effects.
  static constexpr size_t kFastEffectsOption = 2;

  // `previousLevel`: the pilot's level before the change (0..5);
  // `alternative`: the effects' second set.
  ChangeTension(Unit* unit, int previousLevel, bool alternative);
  ~ChangeTension() override;
  // The same, as the map's tension display factory.
  static Task* Make(Unit* unit, int previousLevel, bool alternative);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // Steps never started are dropped.
  void Terminate(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // ---- EffectPlayer::Listener: an effect's first playing frame ----
  void OnStart(EffectPlayer* effect) override;
  // ---- Task::EventListener: the change's effect ----
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetDirection() const { return direction_; }
  uint8_t GetTensionFlags() const { return tensionFlags_; }
  // A step: a task, or an explanation whose dialog is made when the step
  // starts (a dialog queues its explanation as it is made).
  struct Step {
    Task* task = nullptr;
    int32_t tutorial = 0;
  };
  // The steps not yet started, the next one last.
  const std::vector<Step>& GetSequence() const { return sequence_; }

  // The unit's high and top tension marks as for `level`.
  static void ShowLevelMarks(Unit* unit, int level);

 private:
  EffectPlayer* MakeEffect(uint32_t number, float speed, uint16_t typeId, bool told);
  void AddTutorial(int32_t id);
  void AddAbilityEffects();
  int CurrentLevel() const;
  // The stage is deleting `unit`.
  void OnUnitRemoved(const Unit* unit);

  Unit* unit_;
  int32_t removalListener_ = 0;
  // The step last handed to the map's tasks (it may be gone since).
  Task* started_ = nullptr;
  int32_t direction_ = kUnchanged;
  std::vector<Step> sequence_;
  uint8_t tensionFlags_ = 0;
  int previousLevel_;
};

}  // namespace TMap
