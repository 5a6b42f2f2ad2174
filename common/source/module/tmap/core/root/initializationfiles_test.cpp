// The map's start-up over sample data that lacks one of the packages or
// the script it asks for: the map still comes up (the file named in the
// log), or it ends back to the menu with one diagnostic; it never waits
// for good.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/initialization.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

class MapStartUpFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameFlags::Clear(false);
    GameFlags::SetWord(1, TMapTest::SampleMapData::kStage);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    EndRoot();
    GetCurrentStageRecord().stageNumber = 0;
    CommonLayout::Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    Language::ReleaseAllTables();
    data_.reset();
  }
  void EndRoot() {
    if (root_ == nullptr) return;
    root_->End();
    root_.reset();
  }
  // Frames as the program runs them until the player has the map or the
  // map ends; false when neither happens within a minute.
  bool RunToPlayerOrEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (TMapTest::IsPlayerPhaseUnderWay(*root_)) return true;
      if (root_->GetEndState() != BaseTaskHandler::kRunning) return true;
      LayoutAnime::GetGlobalManager().UpdateNoInput(1.0f / 60.0f);
      root_->Update(TaskUpdateParam{&buttons_, &mouse_, 1.0f / 60.0f});
      root_->Draw();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::optional<TMapTest::SampleMapData> data_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  std::unique_ptr<RootTask> root_;
};

TEST_F(MapStartUpFilesTest, APackageOrScriptTheStageLacksNeverHoldsTheMap) {
  const struct {
    const char* file;
    bool comesUp;     // else: back to the menu
    const char* tag;  // the one diagnostic naming the file
  } cases[] = {
      // The common textures: the map comes up; the cursor and the marks
      // draw nothing they lack.
      {"data/tmap/txds/TMapCommon.txd", true, "TMapCommon"},
      // The map's layouts: its windows stay away, the map comes up.
      {"data/layout/map/tmapLayout.pkd", true, "tmapLayout.pkd"},
      // The stage's script: the stage cannot load, back to the menu.
      {"data/tmap/stage/001_011/script.luac", false, "script.luac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    data_.reset();
    data_.emplace();
    data_->Remove(c.file);
    GetCurrentStageRecord().stageNumber = 0;
    Scene::SetSceneResultCode(Scene::kResultTitle);
    native::testing::LogCapture logged;
    root_ = std::make_unique<RootTask>();
    root_->Start();
    ASSERT_TRUE(RunToPlayerOrEnd()) << "held: " << logged.Text();
    const std::string text = logged.Text();
    if (c.comesUp) {
      EXPECT_TRUE(TMapTest::IsPlayerPhaseUnderWay(*root_)) << text;
      EXPECT_EQ(text.find("[TMapInitialize]"), std::string::npos) << text;
      const Map* map = root_->GetCurrentMap();
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(map->GetCursor()->mode, Cursor::kModeNormal);
    } else {
      const size_t at = text.find("[TMapInitialize]");
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_EQ(text.find("[TMapInitialize]", at + 1), std::string::npos) << "once: " << text;
      EXPECT_EQ(root_->GetEndState(), BaseTaskHandler::kEndRequested) << text;
      EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault) << "back to the menu";
    }
    EXPECT_NE(text.find(c.tag), std::string::npos) << "the file is named: " << text;
    EndRoot();
  }
}

}  // namespace
}  // namespace TMap
