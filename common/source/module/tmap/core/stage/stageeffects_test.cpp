// The stage's standing map effects: made paused and hidden when the stage
// starts, looked up by the cursor's map-weapon looks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

class StageEffectsTest : public TMapTest::MapResourceFixture {
 protected:
  void SetUp() override {
    MapResourceFixture::SetUp();
    if (IsSkipped()) return;
    savedList_ = GetMapEffectList();
    folder_.Write(kMapConstantPath, "GridSize = 10\nMarkerOffsetG = 4\n");
    ASSERT_TRUE(::LoadMapConstants());
    for (const char* name : {"fx_aim", "fx_select", "fx_follow"}) {
      folder_.Write(std::string("data/effect/") + name + ".zip",
                    TMapTest::MapEffectPackage(1000, ""));
    }
  }
  void TearDown() override {
    map_.reset();
    MapResourceFixture::TearDown();
    SetMapEffectList(savedList_);
  }
  // Starts a stage (of a stage file that does not exist: the stage ends,
  // what it made stays) with the map's effect list `entries`.
  void StartStage(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    TMapTest::ListBytes image;
    image.Magic("TMEL").U32(static_cast<uint32_t>(entries.size()));
    for (const auto& [number, name] : entries) image.U32(number).Text(name);
    image.U32(0);
    ASSERT_TRUE(list_.ReadEffectList(image.Data(), image.Size()));
    SetMapEffectList(&list_);
    // Room under the manager for the tasks placed last.
    registry_.FindTask(TaskType::kResourceManager)->SetPriority(900);
    Stage::Options options;
    options.stageNumber = 77011;
    stage_ = new Stage(options);
    registry_.AddTask(stage_, Task::kPriorityLast);
    registry_.MergeNewTasks();
    stagePriority_ = stage_->GetPriority();
    ASSERT_TRUE(RunUntil([&] { return !registry_.IsTaskAlive(stage_); }));
  }
  EffectPlayer* Find(uint16_t type) {
    return dynamic_cast<EffectPlayer*>(registry_.FindTask(type));
  }

  const EffectList* savedList_ = nullptr;
  EffectList list_;
  Stage* stage_ = nullptr;
  int32_t stagePriority_ = 0;
  std::unique_ptr<Map> map_;
};

const std::vector<std::pair<uint32_t, std::string>> kFullList = {
    {10049, "fx_aim"}, {10050, "fx_select"}, {10051, "fx_follow"}};

TEST_F(StageEffectsTest, TheStageMakesItsThreeEffectsPausedHiddenAndLast) {
  native::testing::LogCapture logged;
  ASSERT_NO_FATAL_FAILURE(StartStage(kFullList));
  const struct {
    uint16_t type;
    const char* name;
  } cases[] = {{71, "fx_aim"}, {72, "fx_select"}, {83, "fx_follow"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EffectPlayer* effect = Find(c.type);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetName(), c.name);
    // Placed last, after the stage itself (not at a fixed priority).
    EXPECT_LT(effect->GetPriority(), stagePriority_);
    EXPECT_GE(effect->GetPriority(), stagePriority_ - 3);
    ASSERT_TRUE(RunUntil([&] { return effect->IsPlaying(); }));
    ASSERT_NE(effect->GetEnginePlayer(), nullptr);
    EXPECT_TRUE(effect->GetEnginePlayer()->IsPaused());
    EXPECT_EQ(effect->flags & EffectPlayer::kFlagVisible, 0);
  }
  EXPECT_EQ(logged.Text().find("[TMapEffectList]"), std::string::npos) << logged.Text();
  EXPECT_EQ(logged.Text().find("[TMapEffectPlayer]"), std::string::npos) << logged.Text();
}

// A list without one of the numbers: that one effect is missing, with
// the list's one line; the others are made as ever.
TEST_F(StageEffectsTest, ANumberMissingFromTheListLeavesOnlyItsEffectOut) {
  native::testing::LogCapture logged;
  ASSERT_NO_FATAL_FAILURE(StartStage({{10049, "fx_aim"}, {10051, "fx_follow"}}));
  EXPECT_NE(Find(71), nullptr);
  EXPECT_EQ(Find(72), nullptr);
  EXPECT_NE(Find(83), nullptr);
  EXPECT_NE(logged.Text().find("(10050)"), std::string::npos) << logged.Text();
  EXPECT_EQ(logged.Text().find("[TMapEffectPlayer]"), std::string::npos) << logged.Text();
}

TEST_F(StageEffectsTest, TheCursorsFirstWeaponLookShowsTheStagesEffectOnItsCell) {
  ASSERT_NO_FATAL_FAILURE(StartStage(kFullList));
  EffectPlayer* aim = Find(Cursor::kWeaponAimEffectType);
  EffectPlayer* follow = Find(Cursor::kWeaponFollowEffectType);
  ASSERT_NE(aim, nullptr);
  ASSERT_NE(follow, nullptr);
  ASSERT_TRUE(RunUntil([&] { return aim->IsPlaying() && follow->IsPlaying(); }));
  MapInfo info;
  info.width = 5;
  info.height = 4;
  info.cells.resize(20);
  map_ = std::make_unique<Map>(std::move(info));
  Cursor* cursor = map_->GetCursor();
  map_->SetCursorCell({2, 3});

  ASSERT_TRUE(cursor->SetMode(Cursor::kModeWeaponAim));
  EXPECT_NE(aim->flags & EffectPlayer::kFlagVisible, 0);
  EXPECT_FALSE(aim->GetEnginePlayer()->IsPaused());
  int16_t x = -1;
  int16_t y = -1;
  aim->GetCell(&x, &y);
  EXPECT_EQ((CellPos{x, y}), (CellPos{2, 3}));
  EXPECT_EQ(follow->flags & EffectPlayer::kFlagVisible, 0) << "the other look's stays hidden";
  EXPECT_TRUE(follow->GetEnginePlayer()->IsPaused());
  // Still looping a while later.
  RunRegistryFrame(kResourceFrameSeconds, 0);
  EXPECT_TRUE(aim->IsPlaying());
  EXPECT_GT(aim->GetPlayTime(), 0.0f);
}

}  // namespace
}  // namespace TMap
