#pragma once
// The on-map battle: a resolved exchange shown directly on the tactical
// map instead of the 3-D battle scene. For each attack the cursor goes to
// the attacker and to the receiver, the attack and hit effects play, the
// receiver shakes, its damage number pops up and its gauges run down;
// destroyed units leave the map. The whole timeline is built as child
// tasks when the battle is made; the manager then plays them and ends
// itself once the last one is done.
//
// Two modes: the normal one (the battle control shows the battle this way
// when battle animation is off) and the after-scene one (the battle-scene
// launcher runs it once the map is back, mainly to take destroyed units off
// the map). Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"

namespace Combat {
class CombatResolver;
}

namespace TMap {

class Unit;

class SimpleBattle : public SimpleTaskManager {
 public:
  // Builds the timeline from the resolver's attack records; the resolver
  // is read here only, so it may go once the battle has been made. The
  // creator adds the battle to the root task (lowest priority, so that it
  // takes the focus).
  SimpleBattle(const Combat::CombatResolver& resolver, bool afterScene);
  ~SimpleBattle() override;

  // Starts the schedule; ends at once without children. Brings the
  // battle's first cell into view unless the after-scene replay is off.
  void Initialize(const TaskParam& param) override;
  // The help line is hidden while the battle plays.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool IsAfterScene() const { return afterScene_; }

 private:
  bool afterScene_;
};

}  // namespace TMap
