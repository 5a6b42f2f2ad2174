#pragma once
// Fixture for the tests of the supporting unit's pick: the player's
// candidates A and B and a unit X that is not one on a 10 x 8 plain (with
// the test's other units), and the pick over A and B, its end heard as an
// owner hears it.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"

namespace MoveTest {

// Hears the pick's end as an owner does.
struct PickListener final : TMap::Task::EventListener {
  int ends = 0;
  TMap::Unit* picked = nullptr;
  bool OnTaskEnd(TMap::Task* task) override {
    ++ends;
    picked = static_cast<TMap::SelectSupportUnit*>(task)->GetPicked();
    return true;
  }
  void OnTaskRemoved(TMap::Task*) override {}
};

class SupportPickTest : public MoveStageTest {
 protected:
  // Shows the stage of A, B and X (the player's own units) at these cells
  // and `others`.
  void ShowCandidates(TMap::CellPos a, TMap::CellPos b, TMap::CellPos x,
                      const std::vector<MoveUnitRecord>& others = {}) {
    std::vector<MoveUnitRecord> units;
    for (const auto& [label, cell] : {std::pair{"A", a}, std::pair{"B", b}, std::pair{"X", x}}) {
      units.push_back({0, true, false, kPlayerUnit, static_cast<uint8_t>(cell.x),
                       static_cast<uint8_t>(cell.y), label});
    }
    units.insert(units.end(), others.begin(), others.end());
    ASSERT_TRUE(ShowPlainStage(units));
    a_ = world_->Labelled("A");
    b_ = world_->Labelled("B");
    x_ = world_->Labelled("X");
  }
  // The pick over A and B with its help line and voice, heard by
  // listener_, joined to the registry (it joins the live tasks in the
  // next frame).
  TMap::SelectSupportUnit* AddPick() {
    auto* pick = new TMap::SelectSupportUnit({a_, b_}, 5160, "sb10140.hqa", 0);
    pick->SetStage(world_->GetStage());
    pick->SetEventListener(&listener_);
    registry_.AddTask(pick, TMap::Task::kPriorityLast);
    return pick;
  }

  TMap::Unit* a_ = nullptr;
  TMap::Unit* b_ = nullptr;
  TMap::Unit* x_ = nullptr;
  PickListener listener_;
};

}  // namespace MoveTest
