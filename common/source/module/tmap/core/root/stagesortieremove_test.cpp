// Taking a placed group off the map again from its unit's menu during the
// sortie on the running sample stage, as the player does it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagesortie.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplecampaignmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/simplestatus.h"
#include "common/source/system/sound/sound.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

class StageSortieRemoveTest : public TMapTest::SampleCampaignMapTest {
 protected:
  CommandMenu* OpenMenu() const {
    auto* menu = dynamic_cast<CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
    return menu != nullptr && menu->IsOpened() ? menu : nullptr;
  }
};

// The warship's menu removes its group: the warship and every unit aboard
// leave the map and the stage, the status window lets go of the unit at
// once, the stage may no longer start, the sortie music is back, and the
// placement goes on.
TEST_F(StageSortieRemoveTest, TheUnitMenuTakesTheGroupOffAndTheSortieGoesOn) {
  Military::Member* warshipMember = nullptr;
  PlayerSallyOperation* op = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlaceFirstShipGroup(&warshipMember, &op));
  auto* warship = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(warship, nullptr);
  std::vector<Unit*> groupUnits;
  warship->CollectGroupUnits(&groupUnits);
  ASSERT_GT(groupUnits.size(), 1u);
  const std::vector<const MapObject*> groupObjects(groupUnits.begin(), groupUnits.end());
  const Military::Character* pilot = warshipMember->getPilot();
  ASSERT_NE(pilot, nullptr);
  ASSERT_GT(pilot->getBgmNo(), 0) << "the sample warship's captain has a theme";
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), pilot->getBgmNo());

  // Confirm on the warship opens its menu; the status window shows it.
  TMap::Map* map = warship->map;
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->GetCursorCell(), warship->cell);
  Frame(Input::kConfirm);
  CommandMenu* menu = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (menu = OpenMenu()) != nullptr; }));
  const auto* status = dynamic_cast<SimpleStatus*>(Map()->FindTask(SimpleStatus::kTypeId));
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(RunUntil([&] { return status->GetUnit() == warship; }));
  for (int i = 0; i < 8 && menu->GetCurrentCommand() != PlayerSallyOperation::kCommandUndeploy;
       ++i) {
    Frame(Input::kDown);
    Frame();
  }
  ASSERT_EQ(menu->GetCurrentCommand(), PlayerSallyOperation::kCommandUndeploy);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return warshipMember->unit == nullptr; }));
  // Checked in the frame the group went: the window holds no pointer to
  // the unit, so it draws nothing of it.
  EXPECT_NE(status->GetUnit(), warship);
  for (const MapObject* object : groupObjects) EXPECT_FALSE(map->ContainsObject(object));
  // Nothing placed: the banner shows no start prompt.
  EXPECT_EQ(op->GetSallyFlags() & SortieHost::kPlaced, 0);
  const auto* header =
      dynamic_cast<PlayerSallyHeader*>(Map()->FindTask(PlayerSallyOperation::kHeaderType));
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(header->IsStageStartVisible());
  EXPECT_EQ(Sound::Specific::GetBgm().CurrentTrack(), PlayerSallyOperation::kSortieBgm);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(status->GetUnit(), nullptr);
  EXPECT_EQ(Map()->FindTask(PlayerSallyOperation::kTypeId), op);
  // Start is refused: nothing stands placed.
  Frame(Input::kStart);
  Frame();
  EXPECT_NE(op->GetStep(), PlayerSallyOperation::kStepFinishing);
  EXPECT_FALSE(StageStarted());
}

// The stage deleting the unit the status window shows, by whatever path:
// the window lets go of it at once, so a draw before its next update
// reads nothing of the deleted unit.
TEST_F(StageSortieRemoveTest, TheStatusWindowLetsGoOfAUnitTheStageDeletes) {
  Military::Member* warshipMember = nullptr;
  PlayerSallyOperation* op = nullptr;
  ASSERT_NO_FATAL_FAILURE(PlaceFirstShipGroup(&warshipMember, &op));
  auto* warship = dynamic_cast<Unit*>(warshipMember->unit);
  ASSERT_NE(warship, nullptr);
  ASSERT_EQ(warship->map->GetCursorCell(), warship->cell);
  auto* status = dynamic_cast<SimpleStatus*>(Map()->FindTask(SimpleStatus::kTypeId));
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(RunUntil([&] { return status->GetUnit() == warship; }));
  ASSERT_TRUE(RemoveMapUnit(warship));
  EXPECT_EQ(warshipMember->unit, nullptr);
  EXPECT_EQ(status->GetUnit(), nullptr);
  // The window's own draw (its gauges read the shown unit) before any
  // update: under the address checker a kept pointer fails here.
  const TaskParam drawing{};
  status->Draw(drawing);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(status->GetUnit(), nullptr);
  EXPECT_EQ(Map()->FindTask(PlayerSallyOperation::kTypeId), op);
}

}  // namespace
}  // namespace TMap
