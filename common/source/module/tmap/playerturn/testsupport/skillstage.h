#pragma once
// Fixtures for the skill tests: a stage of the test's units on a plain
// (10 x 8 unless the test says) with the player's warship "W" and its captain, whose skills the
// tests use; and frames of pad bits in which the skill's unit picks run
// as the map's root runs them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace MoveTest {

class SkillStageTest : public MoveStageTest {
 protected:
  // Shows the stage of `units` (on a `width` x `height` plain), the
  // warship "W" with its captain among them.
  void ShowSkillStage(const std::vector<MoveUnitRecord>& units, int width = 10, int height = 8) {
    ASSERT_TRUE(ShowPlainStage(units, width, height));
    w_ = world_->Labelled("W");
    ASSERT_NE(w_, nullptr);
    ASSERT_NE(w_->GetCharacter(0), nullptr);
  }
  // The skill `code` as W's captain uses it.
  Military::SkillRef Skill(uint16_t code) const {
    return {Database::FindSkill(code), w_->GetCharacter(0)};
  }

  TMap::Unit* w_ = nullptr;
};

class SkillPickStageTest : public SkillStageTest {
 protected:
  static constexpr float kPickFrameSeconds = 1.0f / 30.0f;

  // One frame of the map with these pad bits pressed, the layouts
  // advanced. A pick made this frame gets the stage the map's root would
  // give it.
  void Frame(uint32_t pressed = 0) {
    buttons_ = {};
    buttons_.triggered = buttons_.held = buttons_.repeat = pressed;
    mouse_ = {};
    LayoutAnime::GetGlobalManager().UpdateNoInput(kPickFrameSeconds);
    for (TMap::Task* task : registry_.GetNewTasks()) {
      if (auto* pick = dynamic_cast<TMap::SelectSupportUnit*>(task)) {
        pick->SetStage(world_->GetStage());
      }
    }
    RunStageFrame(TMap::TaskParam{&buttons_, &mouse_, kPickFrameSeconds, 0});
  }
  // Frames until `done` holds, 30 seconds of wall time at most.
  template <typename Done>
  bool FramesUntil(Done done) {
    return testsupport::RunFramesUntil([&] { return static_cast<bool>(done()); },
                                       [this] { Frame(); }, std::chrono::seconds(30));
  }
  TMap::SelectSupportUnit* Pick() const {
    return dynamic_cast<TMap::SelectSupportUnit*>(
        registry_.FindTask(TMap::SelectSupportUnit::kTypeId));
  }
  // The cursor onto `unit`, settled, and the pick's decide.
  void PickUnit(const TMap::Unit* unit) {
    map_->SetCursorCell(unit->cell);
    ASSERT_TRUE(FramesUntil([&] { return Pick() != nullptr && Pick()->GetPicked() == unit; }));
    Frame(TMap::MapControllerOperation::kPadDecide);
  }
};

}  // namespace MoveTest
