// The map's start-up over sample data that lacks one of the packages or
// the script it asks for: the map still comes up (the file named in the
// log), or it ends back to the menu with one diagnostic; it never waits
// for good.
#include <gtest/gtest.h>

#include <string>

#include "common/source/module/flow/scene.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/initialization.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/testsupport/mapstartup.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

// Each case brings up its own sample data.
class MapStartUpFilesTest : public TMapTest::MapStartUpFixture {
 protected:
  MapStartUpFilesTest() : MapStartUpFixture(false) {}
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
    UseDataWithout(c.file);
    native::testing::LogCapture logged;
    StartRoot();
    // The player has the map or the map ends within a minute.
    const auto upOrEnded = [&] {
      return Started() || root_->GetEndState() != BaseTaskHandler::kRunning;
    };
    ASSERT_TRUE(RunUntil(upOrEnded)) << "held: " << logged.Text();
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
