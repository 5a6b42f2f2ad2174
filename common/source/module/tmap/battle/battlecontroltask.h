#pragma once
// The map's battle control: runs one decided battle from the music choice
// and the script's "BeforeBattle" to the applied results, "AfterBattle",
// the rewards and the end of the attacker's action. The exchange is
// resolved completely before the control exists; the control owns that
// resolver and only reads it. Presentations it queues (gauges, damage
// numbers, cursor moves, level-ups) are shown one at a time in front of
// everything while the control waits suspended; nothing resumes the control
// while the task it shows is alive. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/battle/battlecontrol.h"
#include "common/source/module/tmap/core/utility/cellpos.h"

namespace Military {
struct Character;
struct SkillRef;
}  // namespace Military

namespace Combat {
class CombatResolver;
struct BattleParticipant;
}  // namespace Combat

namespace TMap {

class BattleUnitStack;
class Unit;

// One battle's score gain as the score panel shows it: the base score,
// the critical bonus, the overkill multiplier (tenths above 1.0) and the
// total added to the stage score.
struct BattleScoreGain {
  int32_t base = 0;
  int32_t critical = 0;
  uint8_t multiplier = 0;
  int32_t total = 0;
};

// The player turn's tasks the control shows (the map installs them; a
// missing one skips what it would show, and the battle goes on).
struct BattlePresentation {
  // The battle played on the map.
  Task* (*showOnMap)(const Combat::CombatResolver& resolver) = nullptr;
  // A map weapon's resolved attack over its area cells, played on the map.
  Task* (*showMapWeapon)(const Combat::CombatResolver& resolver,
                         const std::vector<CellPos>& cells) = nullptr;
  // The battle shown as a battle scene (the launcher that hands the map
  // over to it); null: every battle is played on the map.
  Task* (*showScene)(const Combat::CombatResolver& resolver) = nullptr;
  // The end of the attacker's action (`again`: it may act once more).
  Task* (*finishAction)(Unit* unit, bool again, bool mayGainAction) = nullptr;
  // The cursor brought to a unit before something is shown on it.
  Task* (*moveCursor)(const Unit* unit) = nullptr;
  // A machine's level-up screen (`levelBefore`: its level before the
  // battle).
  Task* (*unitLevelup)(Unit* unit, int32_t levelBefore) = nullptr;
  // A crew character's level-up screen: `before` holds the level and the
  // eleven stats before the level-up (ReadLevelupStats' order),
  // `learned` the abilities it brought; `banner` plays the level-up banner.
  Task* (*characterLevelup)(CellPos cell, Military::Character* character,
                            const std::array<int32_t, 12>& before,
                            std::vector<Military::SkillRef> learned, bool banner) = nullptr;
  // The abilities a player-side pilot acquired from the units it
  // destroyed (`sources`: their cells), to equip or stock.
  Task* (*abilityAcquisition)(Military::Character* character,
                              const std::vector<uint16_t>& abilities,
                              std::vector<CellPos> sources) = nullptr;
  // The battle's score added to the stage score on the score panel (a map
  // without the panel keeps its score as it was).
  void (*addScore)(const BattleScoreGain& gain) = nullptr;
  // A pilot's tension change from `previousLevel` to its current level.
  Task* (*changeTension)(Unit* unit, int previousLevel, bool alternative) = nullptr;
  // The experience a player's pilot gained, added to the stage's total
  // (the stage results' experience bonus); a map without one keeps none.
  void (*addStageExperience)(int32_t experience) = nullptr;
  // The fall of a destroyed leader shown on a unit of the SECRET army.
  Task* (*secretLeaderDefeat)(Unit* unit) = nullptr;
  // A first-time explanation shown in turn with the other presentations.
  Task* (*tutorial)(int32_t id) = nullptr;
  // A unit's change of the given kind (19: its change gauge filled up).
  Task* (*changeUnit)(Unit* unit, int32_t kind) = nullptr;
};
void SetBattlePresentation(const BattlePresentation& presentation);
const BattlePresentation& GetBattlePresentation();

// The terrain text the battle scene chooses its motions by, from a map
// terrain layer (0 space, 1 air, 2 ground, 3 water surface, 4 under water).
const char* TerrainCodeOfLayer(uint8_t layer);

// A character's eleven base stats (without bonuses) in the order the
// level-up screen shows them: Command, Shot, Martial, Defense, Response,
// Awake, Assistance, Communication, Steering, Maintenance, Charm.
std::array<int32_t, 11> ReadLevelupStats(const Military::Character& character);

class BattleControlTask final : public BattleControl, public Task::EventListener {
 public:
  // An ordinary battle; `onMap` shows it on the map instead of the battle
  // scene. The resolver has been resolved with kWithAftermath.
  BattleControlTask(std::unique_ptr<Combat::CombatResolver> resolver, bool onMap);
  // A map-weapon battle over `area`; `removeAbility700` takes extra
  // ability 700 from the attacker afterwards.
  BattleControlTask(std::unique_ptr<Combat::CombatResolver> resolver, std::vector<CellPos> area,
                    bool removeAbility700);
  ~BattleControlTask() override;

  // What a confirmed forecast does: resolves the stack's exchange
  // completely, creates the control and adds it to the running map after
  // every other task. Null (nothing resolved) without a running map.
  static BattleControlTask* Start(const BattleUnitStack& stack, bool onMap);
  // The control of the battle running on the map; null without a map or
  // a battle.
  static BattleControlTask* Running();

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // Nothing while the task the control shows (its presentation or a queued
  // task) is alive: each is shown alone, and the control goes on only once
  // it is over, whoever asks it to.
  void Resume() override;
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;
  // Whether the control waits for a task it shows.
  bool IsShowing() const;

  // The gain of the resolver's five score words: base = word 0, critical
  // = word 2, multiplier = (word 4 - 100) / 10 (a percentage of 100 or
  // less is no multiplier), total = words 0 + 2 + 3.
  static BattleScoreGain MakeScoreGain(const int32_t (&words)[5]);

  // The computer player's stays and half-moves of the units of army
  // index 2 and up in `units` that wait for a battle: release kind 5 for
  // a battle between the units numbered `a` and `b` (either way round),
  // release kind 4 for the destruction of a unit whose number is in
  // `destroyed`.
  static void ReleaseBattleWaits(const std::vector<Unit*>& units, int32_t a, int32_t b);
  static void ReleaseDestroyWaits(const std::vector<Unit*>& units,
                                  const std::vector<int32_t>& destroyed);

  const Combat::CombatResolver& GetResolver() const { return *resolver_; }
  // The script cancels the battle from its "BeforeBattle" hook: nothing is
  // shown or applied, the attacker's action ends.
  void Cancel() { flags_ |= kFlagCancelled; }
  bool IsCancelled() const { return (flags_ & kFlagCancelled) != 0; }
  bool IsOnMap() const { return (flags_ & kFlagOnMap) != 0; }
  bool IsMapWeapon() const { return (flags_ & kFlagMapWeapon) != 0; }
  int32_t GetStep() const { return step_; }
  // The units the battle destroyed (other armies and carrier platforms;
  // the player's own), filled once its results are applied.
  const std::vector<Unit*>& GetDestroyedUnits() const;
  const std::vector<Unit*>& GetDestroyedOwnUnits() const;

  // The role flag of a leader unit, the army whose units lose theirs when
  // a leader falls, and the explanation shown after the first such fall.
  static constexpr uint32_t kRoleLeader = 1u << 9;
  // The role flag of a unit the stage keeps when it is destroyed: it is
  // listed with the player's own losses and no battle takes it off the map.
  static constexpr uint32_t kRoleKeptWhenDestroyed = 1u << 2;
  // A participant that becomes another machine when destroyed (its defeat
  // form) is left out of the results: its form change takes its place.
  static bool IsExcluded(const Combat::BattleParticipant& p);
  static constexpr uint8_t kSecretArmy = 5;
  static constexpr int32_t kSecretLeaderTutorial = 90;

 private:
  static constexpr uint8_t kFlagOnMap = 1u << 0;
  static constexpr uint8_t kFlagLeaderDestroyed = 1u << 1;
  static constexpr uint8_t kFlagMapWeapon = 1u << 2;
  static constexpr uint8_t kFlagCancelled = 1u << 3;
  static constexpr uint8_t kFlagRemoveAbility700 = 1u << 4;

  struct Impl;

  void PrepareBattle();
  void ChooseMusic();
  void StartHook(const char* name);
  bool HookRunning() const;
  bool RunNextSubTask();
  void Present();
  void CollectAbilityAcquisitions();
  void ApplyResults();
  void ApplyParticipantCosts(Combat::BattleParticipant& p, bool main);
  void SortDestroyedUnit(const Combat::BattleParticipant& p);
  void ApplyRewards();
  void ApplyGetGauge(const Combat::BattleParticipant& p, int32_t points);
  void ApplyParticipantResults(Combat::BattleParticipant& p, bool main);
  // Queues the display of the pilot's tension change from level `before`
  // to `after` (or tops a high pilot up after a kill).
  void ShowTensionChange(Unit& unit, const Combat::BattleParticipant& p, int before, int after,
                         int32_t kills);
  void StirUnitRandomWords();
  void Queue(Task* task);
  // Adds `task` after every other task and waits suspended until it is over.
  void Show(Task* task);
  // After a leader fell: one defeat effect per SECRET unit on a map.
  void CheckSecretLeaders();

  int32_t step_ = 0;
  std::unique_ptr<Combat::CombatResolver> resolver_;
  uint8_t flags_ = 0;
  std::vector<CellPos> mapWeaponArea_;
  // The task shown now; the control listens for its end when the task had
  // no listener, else it asks the root whether the task is still alive.
  Task* shown_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

}  // namespace TMap
