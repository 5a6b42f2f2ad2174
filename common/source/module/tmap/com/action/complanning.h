#pragma once
// The computer planner as the turn's control uses it: the planner's steps
// become the map actions that play them.

#include <memory>
#include <vector>

#include "common/source/module/tmap/com/comaction.h"
#include "common/source/module/tmap/com/plan/complanner.h"

namespace TMap {

// One action per step, in order. A move step without a calculation, or a
// step without its unit, gives an action that asks for a new plan (the
// turn drops it), never one that waits for nothing.
ComPlan MakeComActions(std::vector<ComPlanStep> steps);

class ComPlannerPlanning final : public ComPlanning {
 public:
  void Start(Unit* unit) override { planner_.Start(unit); }
  bool Update() override { return planner_.Update(); }
  ComPlan TakePlan() override { return MakeComActions(planner_.TakePlan()); }

  const ComPlanner& GetPlanner() const { return planner_; }

 private:
  ComPlanner planner_;
};

}  // namespace TMap
