#include "common/source/module/tmap/battle/play/unitlevelup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/unitlevelup.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/play/battlepresentation.h"
#include "common/source/module/tmap/battle/play/testsupport/levelupbattle.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// A minute of the game's clock at most: far more than the screen needs
// (the effect is stopped at once, the panel closed as soon as it takes
// keys), and still an end when it hangs.
constexpr int kUnitLevelupFrameLimit = 3600;
constexpr uint32_t kDecide = 0x80;
// Enough experience for several of the sample machine's levels.
constexpr int32_t kMachineExperience = 5000;
// The level-up effect: a minute long, so only a decide press ends it.
constexpr int16_t kLongEffectFrames = 600;

// The battles of P against E on a graphics device with the map's resource
// manager and the map's presentation of machine level-ups (nothing else
// of the battle is shown).
class UnitLevelupTest : public TMapTest::LevelupBattleTest {
 protected:
  void SetUp() override {
    LevelupBattleTest::SetUp();
    if (HasFatalFailure()) return;
    DecompressionPool::Start();
    pool_ = true;
    window_ = std::make_unique<dav::Window>(320, 180, "map");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    registry_.AddTask(new ResourceManager, 0);
    InstallBattlePresentation();
    BattlePresentation levelupOnly;
    levelupOnly.unitLevelup = GetBattlePresentation().unitLevelup;
    SetBattlePresentation(levelupOnly);
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    LevelupBattleTest::TearDown();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(CommonLayout::UnitLevelup::kPackageName, true);
    layouts.RemoveLayout(CommonLayout::UnitLevelup::kEffectPackageName, true);
    layouts.ResetTextureCache();
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    if (pool_) DecompressionPool::Stop();
  }
  // The panel's resident packages, as the program holds them from its
  // start.
  static void ProvidePanel() {
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    const struct {
      const char* name;
      std::string zip;
    } packages[] = {
        {CommonLayout::UnitLevelup::kPackageName, LayoutSample::BuildUnitLevelupPackage()},
        {CommonLayout::UnitLevelup::kEffectPackageName,
         LayoutSample::BuildUnitLevelupEffectPackage()}};
    for (const auto& package : packages) {
      layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(package.zip.data()),
                                package.zip.size(), package.name);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!layouts.IsPackageReady(package.name) && std::chrono::steady_clock::now() < until) {
        layouts.UpdateNoInput(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(layouts.IsPackageReady(package.name)) << package.name;
    }
  }
  // The map's effect list naming the level-up effect, and its package.
  void ProvideEffect() {
    std::filesystem::create_directories("data/effect");
    std::ofstream("data/effect/fx10007.zip", std::ios::binary)
        << TMapTest::MapEffectPackage(kLongEffectFrames, "");
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(1);
    list.U32(UnitLevelup::kEffect).Text("fx10007");
    list.U32(0);
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
  }
  // A frame, the time given to the loader's thread.
  void Frame(uint32_t held = 0) {
    LevelupFrame(held);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  static std::string PanelText(const char* node) {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::UnitLevelup::kPackageName);
    auto* text = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
                                          CommonLayout::UnitLevelup::kPackageName, node)
                                    : nullptr;
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }

  // Runs the battle to its end: a decide press stops the playing effect,
  // and two close the panel once it takes keys (the first moves its
  // cursor to Next). Answers the screen's states as they came, and checks
  // the panel's levels when it shows.
  std::set<int32_t> PlayThrough(BattleControlTask* control, int32_t levelBefore) {
    std::set<int32_t> states;
    const auto screen = [&] {
      return dynamic_cast<UnitLevelup*>(registry_.FindTask(UnitLevelup::kTypeId));
    };
    // A frame, and the state the screen is left in.
    const auto step = [&](uint32_t held) {
      Frame(held);
      if (const UnitLevelup* shown = screen()) states.insert(shown->GetState());
    };
    int closePresses = 0;
    for (int i = 0; i < kUnitLevelupFrameLimit && registry_.HoldsTask(control); ++i) {
      uint32_t press = 0;
      if (const UnitLevelup* shown = screen()) {
        const CommonLayout::UnitLevelup* panel = shown->GetPanel();
        if (shown->GetState() == UnitLevelup::kEffectPlaying) {
          press = kDecide;
        } else if (panel != nullptr && panel->GetState() == CommonLayout::UnitLevelup::kInput) {
          if (closePresses++ == 0) {
            const Military::Machine* machine = world_->Labelled("P")->GetUnitRecord();
            EXPECT_EQ(PanelText("BeforeLevel"), ToFullWidthNumber(levelBefore, 0));
            EXPECT_EQ(PanelText("AfterLevel"), ToFullWidthNumber(machine->level, 0));
          }
          press = kDecide;
        }
      }
      step(press);
      step(0);  // the release
    }
    EXPECT_FALSE(registry_.HoldsTask(control)) << "the battle waits for ever";
    return states;
  }

  EffectList effects_;
  std::unique_ptr<dav::Window> window_;
  bool pool_ = false;
};

// The effect plays on the unit until a decide press stops it, then the
// panel shows the level before and after until the player closes it; the
// battle goes on after.
TEST_F(UnitLevelupTest, AMachinesLevelUpPlaysItsEffectThenThePanelUntilClosed) {
  ASSERT_NO_FATAL_FAILURE(ProvidePanel());
  ASSERT_NO_FATAL_FAILURE(ProvideEffect());
  const int32_t levelBefore = world_->Labelled("P")->GetUnitRecord()->level;
  native::testing::LogCapture log;
  BattleControlTask* control = StartBattle(kMachineExperience);
  const std::set<int32_t> states = PlayThrough(control, levelBefore);
  EXPECT_GT(world_->Labelled("P")->GetUnitRecord()->level, levelBefore);
  EXPECT_EQ(states, (std::set<int32_t>{UnitLevelup::kEffectLoading, UnitLevelup::kEffectPlaying,
                                       UnitLevelup::kOpenPanel, UnitLevelup::kPanelShown}))
      << "the effect was not stopped by the press, or the panel never showed";
  EXPECT_FALSE(log.Contains("[UnitLevelup]")) << log.Text();
  EXPECT_EQ(registry_.FindTask(UnitLevelup::kTypeId), nullptr);
}

// Every wait ends: without its effect the panel follows at once (one
// line), without the panel's packages the screen ends (one line more), and
// a battle without a level-up shows no screen.
TEST_F(UnitLevelupTest, WithoutItsEffectOrPanelTheBattleGoesOn) {
  struct Case {
    const char* name;
    bool panel;
    int32_t experience;
    std::set<int32_t> states;
    std::vector<std::string> lines;
  } cases[] = {
      // (No effect list either: the effect's line comes first.)
      {"no panel",
       false,
       kMachineExperience,
       {UnitLevelup::kEffectLoading, UnitLevelup::kOpenPanel},
       {"[UnitLevelup] SSAの読み込みに失敗しました。\n",
        "[UnitLevelup] レベルアップ画面を開けません。\n"}},
      {"no effect",
       true,
       kMachineExperience,
       {UnitLevelup::kEffectLoading, UnitLevelup::kOpenPanel, UnitLevelup::kPanelShown},
       {"[UnitLevelup] SSAの読み込みに失敗しました。\n"}},
      {"no level-up", true, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.panel && LayoutAnime::GetGlobalManager().FindPackage(
                       CommonLayout::UnitLevelup::kPackageName) == nullptr) {
      ASSERT_NO_FATAL_FAILURE(ProvidePanel());
    }
    const int32_t levelBefore = world_->Labelled("P")->GetUnitRecord()->level;
    native::testing::LogCapture log;
    EXPECT_EQ(PlayThrough(StartBattle(c.experience), levelBefore), c.states);
    std::string expected;
    for (const std::string& line : c.lines) expected += line;
    std::string shown;
    std::string text = log.Text();
    for (size_t at = text.find("[UnitLevelup]"); at != std::string::npos;
         at = text.find("[UnitLevelup]", at + 1)) {
      shown += text.substr(at, text.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(shown, expected);
  }
}

}  // namespace
}  // namespace TMap
