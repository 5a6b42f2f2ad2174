#pragma once
// Takes a unit off the map (type 22): the stage script plays its
// destruction ("DisappearExplodeEffect") or its withdrawal
// ("DisappearNonExplodeEffect"), the unit leaves the map and, after a
// short pause, the task ends. A destroyed unit with a defeat form does not
// leave: its change to that form waits, held, for the script, then plays. A unit with the escape
// ability that may escape stays on the map instead: the script is told of the escape, a destroyed
// one plays the escape effect, and the unit gets HP back.
//
// Kinds: 0 removed at once without a script; 1 and 2 withdrawals; 3 a
// destruction; 4 the destruction of a unit that counts as a master.
// Without the stage script runner the unit is removed at once too. A
// script function that is missing or fails counts as played (a failure
// prints one "[TMapDisappear]" line), so the task always ends.
//
// Runs its escape effect as its own children one after another
// (TMap::SimpleTaskManager). Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"

struct lua_State;

namespace TMap {

class ChangeUnit;
class Unit;

class DisappearUnit final : public SimpleTaskManager, public Task::EventListener {
 public:
  static constexpr uint16_t kTypeId = 22;
  // `disappearFlags` bits.
  static constexpr uint8_t kFlagKeepPlacement = 1u << 0;  // off with placement 3, not 2
  static constexpr uint8_t kFlagNoDefeatForm = 1u << 1;
  static constexpr uint8_t kFlagNoEscape = 1u << 2;
  static constexpr uint8_t kFlagInBattle = 1u << 3;
  static constexpr uint8_t kFlagTutorial = 1u << 5;
  static constexpr uint8_t kFlagEscapes = 1u << 6;  // set by Initialize
  static constexpr uint8_t kFlagKeepAbilities = 1u << 7;
  // `raidFlags` bits.
  static constexpr uint8_t kRaidMember = 1u << 0;
  // Kinds.
  static constexpr int32_t kKindAtOnce = 0;
  static constexpr int32_t kKindDestroyed = 3;
  static constexpr int32_t kKindMasterDestroyed = 4;
  // Phases.
  enum Phase : int32_t {
    kScript = 0,
    kEscape = 1,
    kRemove = 2,
    kPause = 3,
    kFinish = 4,
    kTutorial = 5,  // waiting for the removal's first-time explanation
  };
  // The explanation a removal with kFlagTutorial shows once.
  static constexpr int32_t kRemovalTutorial = 600120;
  // The effect a destroyed unit that escapes plays, after a pause.
  static constexpr uint32_t kEscapeEffect = 10041;
  static constexpr float kEscapePause = 0.5f;
  // The pause after the script, by hook.
  static constexpr float kWithdrawalPause = 0.3f;
  static constexpr float kDestructionPause = 0.7f;
  static constexpr float kLargeDestructionPause = 1.2f;
  static constexpr const char* kDestructionHook = "DisappearExplodeEffect";
  static constexpr const char* kWithdrawalHook = "DisappearNonExplodeEffect";

  // The form a destroyed unit that has one changes to instead of leaving.
  static constexpr uint8_t kDefeatForm = 6;

  DisappearUnit(Unit* unit, int32_t kind, bool noDefeatForm, bool noEscape);
  ~DisappearUnit() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetPhase() const { return phase_; }
  int32_t GetKind() const { return kind_; }
  float GetWaitTime() const { return waitTime_; }
  // Null once the unit has been taken off.
  Unit* GetUnit() const { return unit_; }
  // The change to the defeat form, held until the script has played.
  const ChangeUnit* GetFormChange() const { return formChange_.get(); }

  // Callers set further bits before the task runs (battles bit 3; a
  // removal that keeps the unit for later bits 0 and 7; raids the raid
  // bit); scriptValue is handed to the destruction hook.
  uint8_t disappearFlags = 0;
  uint8_t raidFlags = 0;
  int32_t scriptValue = -1;

 private:
  void StartScript();
  void FinishScript();
  void RemoveFromMap();
  void RestoreHp();

  Unit* unit_;
  int32_t kind_;
  float waitTime_ = 0.0f;
  int32_t phase_ = kScript;
  lua_State* thread_ = nullptr;
  int32_t argumentCount_ = 0;
  std::unique_ptr<ChangeUnit> formChange_;
};

// The unit's id in the stage script: its place in the stage's unit list;
// -1 when the running map does not list it.
int32_t GetUnitScriptId(const Unit* unit);

}  // namespace TMap
