#include "common/source/module/tmap/playerturn/command/captureunit.h"
#include "common/source/module/flow/testsupport/screenframe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/command/mapnotice.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"

namespace TMap {
namespace {

constexpr float kCaptureFrame = 1.0f / 60.0f;
constexpr auto kCaptureWaitLimit = std::chrono::seconds(60);
constexpr const char* kSkyrider = "G1300U00300";  // a carrier platform

std::vector<std::string> gNotices;
Task* RecordNotice(const char* key) {
  gNotices.emplace_back(key);
  return nullptr;
}

// The player's warship S (its captain Hale gives the capture range) on a
// 12 x 8 plain; opponents: E marked, N unmarked, R marked riding the
// carrier platform C of its group, F marked far away.
class CaptureUnitTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<std::vector<uint16_t>> cells(8,
                                                   std::vector<uint16_t>(16, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells,
                            {{0, true, false, MoveTest::kPlayerShip, 2, 3, "S", "G1300C00300"},
                             {3, true, false, MoveTest::kEnemyUnit, 4, 3, "E"},
                             {3, true, false, MoveTest::kEnemyUnit, 3, 5, "N"},
                             {3, true, false, MoveTest::kPlayerUnit, 5, 1, "R"},
                             {3, false, false, kSkyrider, 5, 2, "C"},
                             {3, true, false, MoveTest::kEnemyUnit, 15, 7, "F"}}),
              nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    for (const char* label : {"S", "E", "N", "R", "C", "F"}) {
      units_[label[0]] = world_->Labelled(label);
      ASSERT_NE(units_[label[0]], nullptr) << label;
    }
    Unit* r = units_['R'];
    units_['C']->SetRider(r);
    ASSERT_EQ(r->mount, units_['C']) << "R rides C";
    for (char label : {'E', 'R', 'F'}) units_[label]->state |= Unit::kStateStatusMarker;
    // The campaign block the capture list lives in.
    allocateBriefingBuffers();
    Briefing::BBCaptureList::Clear();
    gNotices.clear();
    SetMapNoticeFactory(&RecordNotice);
  }
  void TearDown() override {
    SetMapNoticeFactory(nullptr);
    MapControllerOperation::ClearCommandTaskFactories();
    resetBriefingBuffers();
    MoveStageTest::TearDown();
  }

  void Frame(uint32_t pressed = 0) {
    buttons_ = {};
    buttons_.triggered = pressed;
    buttons_.held = pressed;
    RunStageFrame(TaskParam{&buttons_, &mouse_, kCaptureFrame, 0});
  }
  void DecideAt(const Unit* unit) {
    map_->SetCursorCell(unit->cell);
    Frame(MapControllerOperation::kPadDecide);
    Frame();
  }
  CaptureUnit* FindCapture() const {
    for (Task* t : registry_.GetLiveTasks()) {
      if (auto* c = dynamic_cast<CaptureUnit*>(t); c != nullptr && c->GetState() != Task::kEnded) {
        return c;
      }
    }
    return nullptr;
  }
  std::vector<Database::SpecId> CaptureListIds() const {
    std::vector<Database::SpecId> ids;
    for (int32_t slot = 0; slot < Briefing::BBCaptureList::GetCapacity(); ++slot) {
      if (Briefing::BBCaptureList::IsUsed(slot))
        ids.push_back(Briefing::BBCaptureList::GetEntry(slot));
    }
    return ids;
  }
  static Database::SpecId ProductOf(const Unit* unit) {
    return Database::FindMachineSpec(unit->GetUnitRecord()->getSpecId()).GetId();
  }

  std::map<char, Unit*> units_;
};

TEST_F(CaptureUnitTest, TheMenuOffersCaptureAndEachChoiceTakesItsMachinesOffTheMap) {
  Unit* s = units_['S'];
  const uint8_t range = GetCaptureRange(*s);
  ASSERT_GE(range, 3) << "the captain reaches R";
  ASSERT_LT(range, 13) << "F stays out of reach";
  UnitCommandList menu;
  UnitCommandFacts facts;
  ASSERT_TRUE(
      BuildUnitCommandList(0, s, facts, UnitCommandServices(), false, false, false, false, &menu));
  EXPECT_TRUE(menu.Has(UnitCommand::kCapture));

  // The menu's decide starts the command.
  CaptureUnit::InstallCommandTask();
  auto* input = new MapControllerOperation(TaskType::kNone);
  registry_.AddTask(input, Task::kPriorityLast);
  registry_.MergeNewTasks();
  input->OnCommandDecide(nullptr, UnitCommand::kCapture, s, 0);
  registry_.MergeNewTasks();
  CaptureUnit* capture = FindCapture();
  ASSERT_NE(capture, nullptr);
  testsupport::RunFramesUntil([&] { return capture->IsRangeComplete(); }, [&] { Frame(); },
                              kCaptureWaitLimit);
  ASSERT_TRUE(capture->IsRangeComplete());
  Frame();
  EXPECT_EQ(capture->GetCandidates(), (std::vector<Unit*>{units_['E'], units_['R']}));
  ASSERT_NE(capture->GetLockon(), nullptr);
  EXPECT_TRUE(capture->GetLockon()->HasTarget(units_['R']));
  EXPECT_FALSE(capture->GetLockon()->HasTarget(units_['N']));
  EXPECT_EQ(units_['N']->drawFlags & Unit::kDrawBright, 0) << "non-candidates are dimmed";

  // Refusals change nothing: an unmarked opponent, and a list with room
  // for one machine when R and its platform need two.
  const Database::SpecId filler = ProductOf(units_['N']);
  for (int32_t i = 0; i + 1 < Briefing::BBCaptureList::GetCapacity(); ++i) {
    ASSERT_GE(Briefing::BBCaptureList::AddList(filler), 0);
  }
  const size_t filled = CaptureListIds().size();
  DecideAt(units_['N']);
  DecideAt(units_['C']);  // the cursor on the platform means its rider
  EXPECT_EQ(CaptureListIds().size(), filled);
  EXPECT_EQ(gNotices, std::vector<std::string>{"d01220"});
  EXPECT_EQ(units_['R']->placement, Unit::kPlaced);
  EXPECT_NE(units_['R']->drawFlags & Unit::kDrawVisible, 0);
  EXPECT_EQ(capture->GetCandidates().size(), 2u);

  // With room, R and the platform it rides go into the list and off the
  // map (the capture effect cannot play here, which holds nothing up).
  Briefing::BBCaptureList::Clear();
  DecideAt(units_['C']);  // the cursor on the platform means its rider
  EXPECT_EQ(CaptureListIds(),
            (std::vector<Database::SpecId>{ProductOf(units_['R']), ProductOf(units_['C'])}));
  for (int i = 0; i < 3; ++i) Frame();
  for (char label : {'R', 'C'}) {
    EXPECT_EQ(units_[label]->placement, 2) << label;
    EXPECT_EQ(units_[label]->map, nullptr) << label;
  }
  EXPECT_EQ(capture->GetCandidates(), std::vector<Unit*>{units_['E']});
  EXPECT_EQ(FindCapture(), capture) << "a candidate is left";

  // The last candidate: the command ends with its effect.
  DecideAt(units_['E']);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(CaptureListIds().size(), 3u);
  EXPECT_EQ(units_['E']->map, nullptr);
  EXPECT_EQ(FindCapture(), nullptr);
  EXPECT_NE(units_['N']->drawFlags & Unit::kDrawBright, 0) << "every unit bright again";
}

TEST_F(CaptureUnitTest, NoRangeNoCandidatesAndCancelEndTheCommand) {
  // A unit without raid range or range parts has capture range 0.
  Unit* e = units_['E'];
  EXPECT_EQ(GetCaptureRange(*e), 0);
  std::vector<Unit*> candidates;
  CollectCaptureCandidates(*e, &candidates);
  EXPECT_TRUE(candidates.empty());
  auto* none = new CaptureUnit(e);
  registry_.AddTask(none, Task::kPriorityLast);
  Frame();
  EXPECT_FALSE(registry_.HoldsTask(none) && none->GetState() != Task::kEnded);

  // Cancel leaves the map as it was.
  auto* capture = new CaptureUnit(units_['S']);
  registry_.AddTask(capture, Task::kPriorityLast);
  testsupport::RunFramesUntil([&] { return capture->IsRangeComplete(); }, [&] { Frame(); },
                              kCaptureWaitLimit);
  Frame(MapControllerOperation::kPadCancel);
  Frame();
  EXPECT_FALSE(registry_.HoldsTask(capture));
  EXPECT_TRUE(CaptureListIds().empty());
  EXPECT_NE(units_['N']->drawFlags & Unit::kDrawBright, 0);
}

}  // namespace
}  // namespace TMap
