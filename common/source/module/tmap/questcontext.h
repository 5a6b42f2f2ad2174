#pragma once
// The running map as the quest conditions see it: its units, the battle
// the battle control resolved last, the stage task's stage and turn,
// whether the stage results screen is up, and the message log that
// records an achieved quest. The map's root task owns one for the length
// of a stage; while it lives it is the quest check's map. The map's tasks
// report to it as they come and go. Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/source/module/database/questconditions.h"

namespace GameState {
class Map;
class MapUnit;
}  // namespace GameState

namespace TMap {

class QuestContext final : public Quests::MapContext {
 public:
  // The message log's entry for a quest achieved on the map: the quest id
  // and the entry kind (1: achieved).
  using AchievedLog = std::function<void(uint16_t questId, int kind)>;
  static constexpr int kAchievedEntry = 1;

  // Appends the units the quests see, in map order, at each check (the
  // running stage's units, whichever of its maps they stand on).
  using MapSource = std::function<void(std::vector<GameState::MapUnit*>* units)>;

  // Installs itself as the quest check's map; `map` (null: no units) must
  // outlive it.
  explicit QuestContext(const GameState::Map* map);
  explicit QuestContext(MapSource source);
  ~QuestContext() override;
  QuestContext(const QuestContext&) = delete;
  QuestContext& operator=(const QuestContext&) = delete;

  // What the running map answers when asked, in place of the values set
  // below: the live battle control's resolver (null: none), the stage
  // task's stage and turn (false: no stage task), whether the results
  // screen exists. Asked at each check, so they never outlive their tasks.
  using BattleSource = std::function<const Combat::CombatResolver*()>;
  using StageSource = std::function<bool(int32_t* stageId, int32_t* turn)>;
  using ResultsSource = std::function<bool()>;
  void SetSources(BattleSource battle, StageSource stage, ResultsSource results) {
    battleSource_ = std::move(battle);
    stageSource_ = std::move(stage);
    resultsSource_ = std::move(results);
  }

  // The battle control's resolver while the task exists (null: none).
  void SetBattle(const Combat::CombatResolver* resolver) { battle_ = resolver; }
  // The stage task's stage id and turn counter; ClearStage while there is
  // no stage task.
  void SetStage(int32_t stageId, int32_t turn);
  void ClearStage() { hasStage_ = false; }
  // The stage results screen opened or closed.
  void SetResultsShown(bool shown) { resultsShown_ = shown; }
  // The message log that records achieved quests (empty: no log).
  void SetAchievedLog(AchievedLog log) { log_ = std::move(log); }

  const Combat::CombatResolver* GetLastBattle() const override {
    return battleSource_ ? battleSource_() : battle_;
  }
  bool GetStage(int32_t* stageId, int32_t* turn) const override;
  bool IsResultsShown() const override { return resultsSource_ ? resultsSource_() : resultsShown_; }
  // Every unit of the map in map order; force is the army index of the
  // unit's member (0: the player's).
  void CollectUnits(std::vector<Quests::MapUnitView>* units) const override;
  void RecordAchieved(uint16_t questId) override;

 private:
  MapSource source_;
  BattleSource battleSource_;
  StageSource stageSource_;
  ResultsSource resultsSource_;
  const Combat::CombatResolver* battle_ = nullptr;
  bool hasStage_ = false;
  int32_t stageId_ = 0;
  int32_t turn_ = 0;
  bool resultsShown_ = false;
  AchievedLog log_;
};

}  // namespace TMap
