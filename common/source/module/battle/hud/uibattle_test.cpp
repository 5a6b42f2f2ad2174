// The HUD's lists and result in a real battle with several units a side,
// and what a hit tells of the weapon's armed effect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/battle/hud/testsupport/hudfixture.h"
#include "common/source/module/battle/hud/uihitdamage.h"
#include "common/source/module/battle/hud/uiresult.h"

namespace Btl {
namespace {

// The sample preset with three units a side, played through the battle
// loader: both sides list their two other units by machine name, and the
// result shows its panels, its banner and the over kill of the enemy's
// leader. (The sample's attack scenes are plain attacks, whose hits the
// HUD does not show.)
TEST_F(BattleHudTest, ABattleWithThreeUnitsASideListsTheOthersAndShowsItsResult) {
  ASSERT_TRUE(LoadPresetFile(PresetPath("sample_group").c_str(), &record_.preset));
  std::vector<std::string> names[2];
  bool panel = false;
  bool banner = false;
  bool overKill = false;
  ASSERT_TRUE(PlayBattle([&] {
    if (GetUiHudState() == kUiResult) {
      panel |= GetUiResultPanel(false) != nullptr && GetUiResultPanel(false)->IsShown();
      banner |= GetUiResultText() != nullptr && GetUiResultText()->IsShown();
      overKill |= GetUiOverKill() != nullptr && GetUiOverKill()->IsShown();
    }
    if (GetUiHudState() != kUiPlaying) return;
    for (int side = 0; side < 2; ++side) {
      const UiSubList* list = GetUiSubList(side);
      if (list == nullptr || !names[side].empty()) continue;
      EXPECT_TRUE(list->GetLayout()->IsVisible());
      for (const auto& entry : list->Entries()) {
        auto* name = dynamic_cast<LayoutAnime::LayoutNodeEffectText*>(
            entry->GetLayout()->FindNode("unit_name"));
        names[side].push_back(name != nullptr ? name->GetText() : "(no name node)");
      }
    }
  }));
  EXPECT_EQ(names[0], (std::vector<std::string>{"Sentinel", "Skyrider"}));
  EXPECT_EQ(names[1], (std::vector<std::string>{"Lancer Heavy", "Finale Dragon"}));
  EXPECT_TRUE(panel);
  EXPECT_TRUE(banner);
  EXPECT_TRUE(overKill);
  EXPECT_EQ(GetHandOverState(), kHandOverDone);
}

// A hit names its weapon's armed effect by the first of the weapon list's
// two texts, for the attributes that arm one.
TEST_F(BattleHudPiecesTest, AHitCarriesTheArmedEffectTextOfItsWeaponsAttribute) {
  ASSERT_TRUE(StartHud());
  Scene::SceneRecord& record = *slate_.records.front();
  record.side = 1;
  record.sceneKind = 7;  // every hit shows
  UiBeginScene(nullptr, &record);
  UiPrepareScene();
  const struct {
    uint8_t attribute;
    const char* text;
  } cases[] = {
      {2, "Physical"}, {3, "Beam"}, {6, "Wide beam"}, {1, nullptr},  // arms nothing
      {8, nullptr},                                                  // neither
      {31, nullptr},  // arms one, but the list keeps no text for it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    slate_.requests[1][0].weaponAttribute = c.attribute;
    OnSceneHit(0, 0);
    const HitInfo hit = GetUiLastHit();
    ASSERT_EQ(hit.hitCount, 1);
    EXPECT_EQ(hit.armedText != nullptr ? std::string(hit.armedText) : std::string("(none)"),
              c.text != nullptr ? std::string(c.text) : std::string("(none)"));
  }
}

}  // namespace
}  // namespace Btl
