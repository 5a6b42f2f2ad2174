#include "common/source/module/tmap/battle/play/characterlevelup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/combatresolver.h"
#include "common/source/module/tmap/battle/battlecontrolimpl.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/play/battlepresentation.h"
#include "common/source/module/tmap/battle/play/testsupport/levelupbattle.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr int kLevelupFrameLimit = 600;
constexpr uint32_t kPadDecide = 0x80;
// Enough experience for several of the sample pilot's levels.
constexpr int32_t kBigExperience = 5000;

// The battles of P against E with the map's presentation of level-ups
// (nothing else of the battle is shown).
class CharacterLevelupTest : public TMapTest::LevelupBattleTest {
 protected:
  void SetUp() override {
    LevelupBattleTest::SetUp();
    if (HasFatalFailure()) return;
    InstallBattlePresentation();
    BattlePresentation levelupOnly;
    levelupOnly.characterLevelup = GetBattlePresentation().characterLevelup;
    SetBattlePresentation(levelupOnly);
  }
  void TearDown() override {
    LevelupBattleTest::TearDown();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(CharacterLevelup::kLayoutName, true);
    layouts.ResetTextureCache();
  }
  // The panel as the map's layout package would give it, with the
  // packages it embeds in the external folder.
  static void ProvideLayout() {
    std::filesystem::create_directories("data/layout/external");
    std::ofstream("data/layout/external/Xmark_button.zip", std::ios::binary)
        << LayoutSample::BuildExternalPackage("Xmark_button");
    std::ofstream("data/layout/external/scrollBar.zip", std::ios::binary)
        << LayoutSample::BuildScrollBarPackage();
    const std::string zip = LayoutSample::BuildCharacterLevelupPackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                      CharacterLevelup::kLayoutName);
    // The embedded packages are read on the loader's thread: real time, a
    // minute at most on a loaded machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!layouts.IsPackageReady(CharacterLevelup::kLayoutName) &&
           std::chrono::steady_clock::now() < until) {
      layouts.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(layouts.IsPackageReady(CharacterLevelup::kLayoutName));
  }
  static std::string Text(const char* node) {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(CharacterLevelup::kLayoutName);
    auto* text = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
                                          CharacterLevelup::kLayoutName, node)
                                    : nullptr;
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }
};

TEST_F(CharacterLevelupTest, APilotsLevelUpShowsTheScreenUntilThePlayerClosesIt) {
  ASSERT_NO_FATAL_FAILURE(ProvideLayout());
  Military::Character* pilot = world_->Labelled("P")->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  const int16_t levelBefore = pilot->level;
  const std::array<int32_t, 11> statsBefore = ReadLevelupStats(*pilot);
  BattleControlTask* control = StartBattle(kBigExperience);
  CharacterLevelup* screen = nullptr;
  bool closed = false;
  std::vector<int32_t> steps;
  for (int i = 0; i < kLevelupFrameLimit && registry_.HoldsTask(control); ++i) {
    auto* live = dynamic_cast<CharacterLevelup*>(registry_.FindTask(CharacterLevelup::kTypeId));
    if (live != nullptr) {
      screen = live;
      if (steps.empty() || steps.back() != live->GetStep()) steps.push_back(live->GetStep());
    }
    if (live != nullptr && live->GetStep() == CharacterLevelup::kWaiting && !closed) {
      ASSERT_GT(pilot->level, levelBefore);
      EXPECT_EQ(Text("BeforeLevel"), ToFullWidthNumber(levelBefore, 0));
      EXPECT_EQ(Text("AfterLevel"), ToFullWidthNumber(pilot->level, 0));
      EXPECT_EQ(Text("CharacterName"), pilot->getName());
      const std::array<int32_t, 11> after = ReadLevelupStats(*pilot);
      for (size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(live->GetDelta()[k], after[k] - statsBefore[k]) << "stat " << k;
      }
      // Every pop has run its course.
      EXPECT_FLOAT_EQ(live->GetPop(10).alpha, 0.0f);
      // Both buttons show their focus under the pointer by themselves.
      LayoutAnime::LayAniPackage* package =
          LayoutAnime::GetGlobalManager().FindPackage(CharacterLevelup::kLayoutName);
      ASSERT_NE(package, nullptr);
      const auto* next = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(
          CharacterLevelup::kLayoutName, "NextButton");
      LayoutAnime::LayAniPackage* mark = package->FindSubPackage("Xmark_button");
      const auto* close = mark != nullptr ? mark->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(
                                                "Xmark_button", "Button")
                                          : nullptr;
      ASSERT_NE(next, nullptr);
      ASSERT_NE(close, nullptr);
      EXPECT_TRUE(next->IsAutoState());
      EXPECT_TRUE(close->IsAutoState());
      LevelupFrame(kPadDecide);
      closed = true;
      continue;
    }
    LevelupFrame();
  }
  EXPECT_FALSE(registry_.HoldsTask(control)) << "the battle waits for ever";
  ASSERT_NE(screen, nullptr) << "no level-up screen";
  EXPECT_TRUE(closed);
  // Set-up, picture, banner, fade-in and pops, waiting, fading out.
  const std::vector<int32_t> expected = {
      CharacterLevelup::kSetUp, CharacterLevelup::kPortrait, CharacterLevelup::kBannerStart,
      CharacterLevelup::kPops,  CharacterLevelup::kWaiting,  CharacterLevelup::kFadingOut,
      CharacterLevelup::kEnd};
  EXPECT_EQ(steps, expected);
  EXPECT_FALSE(LayoutAnime::GetGlobalManager().FindPackage(CharacterLevelup::kLayoutName))
      << "the panel's package stays loaded";
}

TEST_F(CharacterLevelupTest, WithoutItsPanelOrWithoutALevelUpTheBattleGoesOn) {
  struct Case {
    bool layout;
    int32_t experience;
    bool screen;
  } cases[] = {{false, kBigExperience, true}, {true, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    if (c.layout) {
      ASSERT_NO_FATAL_FAILURE(ProvideLayout());
    }
    BattleControlTask* control = StartBattle(c.experience);
    bool seen = false;
    for (int i = 0; i < kLevelupFrameLimit && registry_.HoldsTask(control); ++i) {
      if (registry_.FindTask(CharacterLevelup::kTypeId) != nullptr) seen = true;
      LevelupFrame();
    }
    EXPECT_FALSE(registry_.HoldsTask(control));
    EXPECT_EQ(seen, c.screen);
  }
}

}  // namespace
}  // namespace TMap
