#pragma once
// What the map's root task asks of the battle control (type 5), the task
// that plays a battle: the battle data it hands to the battle scene's
// loader. The battle control itself (forecast, results, simple on-map
// battles) builds on this base.

#include "common/source/module/tmap/core/task/maptask.h"

namespace Btl {
struct BattleData;
}

namespace TMap {

class BattleControl : public Task {
 public:
  // The battle context the battle scene is built from; null before the
  // control has one.
  const Btl::BattleData* GetBattleData() const { return battleData_; }

 protected:
  BattleControl() : Task(TaskType::kBattleControl, true) {}
  void SetBattleData(const Btl::BattleData* data) { battleData_ = data; }

 private:
  const Btl::BattleData* battleData_ = nullptr;
};

}  // namespace TMap
