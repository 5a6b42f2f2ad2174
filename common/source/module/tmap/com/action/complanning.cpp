#include "common/source/module/tmap/com/action/complanning.h"

#include <utility>

#include "common/source/module/tmap/com/action/comactions.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"

namespace TMap {

ComPlan MakeComActions(std::vector<ComPlanStep> steps) {
  ComPlan plan;
  plan.reserve(steps.size());
  for (ComPlanStep& step : steps) {
    std::unique_ptr<ComAction> action;
    switch (step.kind) {
      case ComPlanStep::Kind::kMoveCursor:
        if (step.unit != nullptr) action = std::make_unique<ComMoveCursor>(step.unit);
        break;
      case ComPlanStep::Kind::kMove:
      case ComPlanStep::Kind::kPlayerMove:
        if (step.moveCalc != nullptr && step.moveCalc->IsDone()) {
          ComMoveOption option;
          option.direction = step.direction;
          option.enterWarship = step.toWarship;
          option.sortie = step.sortie;
          option.warship = step.warship;
          option.launchCell = step.sortieCell;
          if (step.kind == ComPlanStep::Kind::kPlayerMove) {
            action = std::make_unique<PlayerAllMoveAction>(*step.moveCalc, step.cell, option);
          } else {
            action = std::make_unique<ComMoveUnit>(*step.moveCalc, step.cell, option);
          }
        }
        break;
      case ComPlanStep::Kind::kCheckAttackTarget:
        action = std::make_unique<ComCheckAttackTarget>(step.target);
        break;
      case ComPlanStep::Kind::kAttack:
        if (step.unit != nullptr && step.target != nullptr) {
          action = std::make_unique<ComAttackUnit>(step.unit, step.target, step.weapon);
        }
        break;
      case ComPlanStep::Kind::kTransform:
        if (step.unit != nullptr) action = std::make_unique<ComTransform>(step.unit);
        break;
      case ComPlanStep::Kind::kNotTargetEffect:
        action = std::make_unique<ComNotTargetAbilityEffect>(std::move(step.units));
        break;
      case ComPlanStep::Kind::kFinish:
        action = std::make_unique<ComFinishedActionUnit>(step.unit);
        break;
      case ComPlanStep::Kind::kMapWeapon:
        if (step.unit != nullptr && step.mapWeaponArea != nullptr) {
          action = std::make_unique<ComMapWeapon>(step.unit, *step.mapWeaponArea,
                                                  std::move(step.route), step.weaponNumber);
        }
        break;
      case ComPlanStep::Kind::kVerticalMove:
        if (step.unit != nullptr && step.link != nullptr) {
          action = std::make_unique<ComVerticalMove>(step.unit, step.link, step.cell);
        }
        break;
      case ComPlanStep::Kind::kGroupAttack:
        if (step.unit != nullptr && !step.groupTargets.empty()) {
          action = std::make_unique<ComGroupAttack>(step.unit, std::move(step.units),
                                                    std::move(step.groupTargets));
        }
        break;
      case ComPlanStep::Kind::kReschedule:
        action = std::make_unique<ComRescheduler>();
        break;
    }
    if (action == nullptr) action = std::make_unique<ComRescheduler>();
    plan.push_back(std::move(action));
  }
  return plan;
}

}  // namespace TMap
