// The map switcher on the running sample map, driven by the frame input
// the game gives its tasks: a stage of one map shows no strip and opens no
// link view however long the switch key is held; the strip slides up out
// of the screen under the system menu and comes back when it closes; its
// key glyphs follow the options for the switch keys.

#include "common/source/module/tmap/window/minimap/mapswitcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace TMap {
namespace {

// The sample's one-map stage (the second of the first series).
constexpr int32_t kOneMapStage = 1021;
// The option bytes of the switch keys: the second pair, and with it the
// switch turned off.
constexpr size_t kSecondPairOption = 26;
constexpr size_t kSwitchOffOption = 27;

class MapSwitcherTest : public TMapTest::RunningMapTest {
 protected:
  void SetUp() override {
    keptStage_ = GameFlags::GetWord(1);
    TMapTest::RunningMapTest::SetUp();
    SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
    keptPair_ = options.Get(kSecondPairOption);
    keptOff_ = options.Get(kSwitchOffOption);
    options.Set(kSecondPairOption, 0);
    options.Set(kSwitchOffOption, 0);
  }
  void TearDown() override {
    SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
    options.Set(kSecondPairOption, keptPair_);
    options.Set(kSwitchOffOption, keptOff_);
    TMapTest::RunningMapTest::TearDown();
    GameFlags::SetWord(1, keptStage_);
  }
  MiniMiniMap* Strip() const {
    return dynamic_cast<MiniMiniMap*>(Map()->FindTask(MiniMiniMap::kTypeId));
  }
  Stage* CurrentStage() const { return dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)); }
  // The player's first command has the input.
  bool OnFirstCommand() const {
    const Task* focus = Map()->GetFocusTask();
    return focus != nullptr && focus->GetTypeId() == TaskType::kFirstCommandOperation;
  }
  int Glyph(const char* node) const {
    LayoutAnime::LayAniPackage* package = Strip()->GetPackage();
    const auto* glyph = package->GetNodeController(MiniMiniMap::kLayoutName, node);
    return glyph != nullptr ? glyph->GetButtonId() : -100;
  }
  // Frames of `seconds` (by the frames' own time) with `held` held.
  void Hold(uint32_t held, float seconds) {
    const int frames = static_cast<int>(std::ceil(seconds / kFrameSeconds));
    PadFrame(held, held, 0);
    for (int i = 1; i < frames; ++i) PadFrame(0, held, 0);
  }

  uint32_t keptStage_ = 0;
  uint8_t keptPair_ = 0;
  uint8_t keptOff_ = 0;
};

// A stage of one map: the strip fades to nothing and stays so, and the
// switch key held well over a second counts no time and opens nothing.
TEST_F(MapSwitcherTest, AOneMapStageShowsNoStripAndOpensNoLinkView) {
  GameFlags::SetWord(1, kOneMapStage);
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  ASSERT_EQ(CurrentStage()->GetMapCount(), 1);
  MiniMiniMap* strip = Strip();
  ASSERT_NE(strip, nullptr) << "the stage makes its switcher whatever its maps";
  ASSERT_TRUE(
      RunUntil([&] { return strip->GetState() == MiniMiniMap::kStrip && OnFirstCommand(); }));
  EXPECT_EQ(strip->GetShownMaps(), (std::vector<int32_t>{0}));
  ASSERT_TRUE(RunUntil([&] { return strip->GetAlpha() == 0.0f; }));
  Hold(Input::kRight1, 1.5f);
  EXPECT_EQ(strip->GetAlpha(), 0.0f);
  EXPECT_EQ(strip->GetHoldTime(), 0.0f);
  EXPECT_EQ(strip->GetState(), MiniMiniMap::kStrip);
  EXPECT_TRUE(strip->GetLinkedMaps().empty());
  PadFrame(0, 0, Input::kRight1);
  EXPECT_EQ(CurrentStage()->GetCurrentMapIndex(), 0);
}

// The strip of the two-map stage: shown on the first command, up out of
// the screen while the system menu is open, back when it closes; its key
// glyphs are the first pair's, the second pair's with that option, none
// with the switch off.
TEST_F(MapSwitcherTest, TheStripMakesWayForTheSystemMenuAndShowsTheKeysInUse) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  MiniMiniMap* strip = Strip();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(RunUntil([&] {
    return strip->GetState() == MiniMiniMap::kStrip && strip->GetAlpha() == 1.0f &&
           strip->GetSlideY() == 0.0f && OnFirstCommand();
  }));
  EXPECT_EQ(Glyph("L2Icon"), 6);
  EXPECT_EQ(Glyph("R2Icon"), 10);
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  options.Set(kSecondPairOption, 1);
  Frame();
  EXPECT_EQ(Glyph("L2Icon"), 7);
  EXPECT_EQ(Glyph("R2Icon"), 11);
  options.Set(kSwitchOffOption, 1);
  Frame();
  EXPECT_LT(Glyph("L2Icon"), 0);
  EXPECT_LT(Glyph("R2Icon"), 0);
  options.Set(kSecondPairOption, 0);
  options.Set(kSwitchOffOption, 0);

  // The system menu: confirm on an empty cell.
  for (int i = 0; i < 12 && Map()->GetCurrentMap()->GetUnitAtCursor(false) != nullptr; ++i) {
    ASSERT_TRUE(RunUntil([&] { return Map()->GetCurrentMap()->IsCursorIdle(true); }));
    Frame(Input::kLeft);
  }
  ASSERT_TRUE(RunUntil([&] { return Map()->GetCurrentMap()->IsCursorIdle(true); }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    auto* menu = dynamic_cast<SystemCommandMenu*>(Map()->FindTask(SystemCommandMenu::kTypeId));
    return menu != nullptr && menu->GetMenuState() == SystemCommandMenu::kCommands;
  }));
  ASSERT_TRUE(RunUntil([&] { return strip->GetSlideY() == MiniMiniMap::kHiddenY; }));
  EXPECT_EQ(strip->GetAlpha(), 1.0f) << "it slides, it does not fade";
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return Map()->FindTask(SystemCommandMenu::kTypeId) == nullptr && strip->GetSlideY() == 0.0f;
  }));
}

}  // namespace
}  // namespace TMap
