#include "common/source/module/tmap/battle/play/battlepresentation.h"

#include <utility>

#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/play/abilityacquisition.h"
#include "common/source/module/tmap/battle/play/characterlevelup.h"
#include "common/source/module/tmap/battle/play/defeatsecretleadereffect.h"
#include "common/source/module/tmap/battle/play/simplebattle.h"
#include "common/source/module/tmap/battle/play/unitlevelup.h"
#include "common/source/module/tmap/playerturn/command/changeunit.h"
#include "common/source/module/tmap/playerturn/command/mapweaponbattle.h"
#include "common/source/module/tmap/playerturn/motion/changetension.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/window/score.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"

namespace TMap {

namespace {

// The cursor's distance-scaled move (one cell less than the distance).
constexpr float kCursorToUnitSeconds = -1.0f;

Task* ShowBattleOnMap(const Combat::CombatResolver& resolver) {
  return new SimpleBattle(resolver, false);
}

Task* FinishAttackerAction(Unit* unit, bool again, bool mayGainAction) {
  return new UnitSetFinishedAction(unit, again, mayGainAction);
}

Task* MoveCursorToBattleUnit(const Unit* unit) {
  return new MoveCursor(unit, kCursorToUnitSeconds, true, false, false, 0.0f);
}

Task* ShowCharacterLevelup(CellPos cell, Military::Character* character,
                           const std::array<int32_t, 12>& before,
                           std::vector<Military::SkillRef> learned, bool banner) {
  return new CharacterLevelup(cell, character, before, std::move(learned), banner);
}

Task* ShowUnitLevelup(Unit* unit, int32_t levelBefore) {
  return new UnitLevelup(unit, levelBefore);
}

Task* ShowAbilityAcquisition(Military::Character* character, const std::vector<uint16_t>& abilities,
                             std::vector<CellPos> sources) {
  return new CharacterAbilityAcquisition(character, abilities, std::move(sources));
}

Task* ShowSecretLeaderDefeat(Unit* unit) { return new DefeatSecretLeaderEffect(unit); }

Task* ShowTutorial(int32_t id) { return new TutorialDialog(id); }

void AddBattleScore(const BattleScoreGain& gain) {
  TaskRegistry* root = GetRoot();
  auto* panel = root != nullptr ? dynamic_cast<Score*>(root->FindTask(Score::kTypeId)) : nullptr;
  if (panel == nullptr) return;
  Score::Gain shown;
  shown.base = gain.base;
  shown.critical = gain.critical;
  shown.multiplier = gain.multiplier;
  shown.total = gain.total;
  panel->AddScore(shown);
}

}  // namespace

void InstallBattlePresentation() {
  BattlePresentation presentation;
  presentation.showOnMap = ShowBattleOnMap;
  presentation.showMapWeapon = ShowMapWeaponBattle;
  presentation.finishAction = FinishAttackerAction;
  presentation.moveCursor = MoveCursorToBattleUnit;
  presentation.unitLevelup = ShowUnitLevelup;
  presentation.characterLevelup = ShowCharacterLevelup;
  presentation.abilityAcquisition = ShowAbilityAcquisition;
  presentation.addScore = AddBattleScore;
  presentation.changeTension = &ChangeTension::Make;
  presentation.secretLeaderDefeat = ShowSecretLeaderDefeat;
  presentation.tutorial = ShowTutorial;
  presentation.changeUnit = [](Unit* unit, int32_t kind) -> Task* {
    return new ChangeUnit(unit, kind);
  };
  SetBattlePresentation(presentation);
}

}  // namespace TMap
