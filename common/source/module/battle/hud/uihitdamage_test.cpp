// The HUD's hit figure with its banners and flash, and its result
// display, over the HUD's own layout package and screen effects.
#include "common/source/module/battle/hud/uihitdamage.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/battle/hud/testsupport/hudfixture.h"
#include "common/source/module/battle/hud/uiability.h"
#include "common/source/module/battle/hud/uiresult.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace Btl {
namespace {

class BattleHudHitTest : public BattleHudPiecesTest {
 protected:
  // Side 1 strikes side 0's leader (drawn on the 1P side) in a scene
  // where every hit shows.
  Scene::SceneRecord& StrikeScene() {
    Scene::SceneRecord& record = *slate_.records.front();
    record.side = 1;
    record.sceneKind = 7;
    UiBeginScene(nullptr, &record);
    UiPrepareScene();
    return record;
  }
  static bool WordShown(const char* layout, int digits) {
    const std::string name = "damage_text_" + std::to_string(digits);
    return Package()->GetNodeEffectText(layout, name.c_str())->IsVisible();
  }
};

TEST_F(BattleHudHitTest, AHitShowsItsFigureBesideTheStruckSideWithItsBanner) {
  ASSERT_TRUE(StartHud());
  const struct {
    const char* name;
    int32_t damage;
    int32_t baseDamage;
    bool ability;
    uint32_t hitResult;
    const char* text;
    int digits;
    bool critical;
    bool superCritical;
  } cases[] = {
      {"no damage", 0, 0, false, 0, "０", 1, false, false},
      {"seven digits", 1234567, 1234567, false, 0, "１２３４５６７", 7, false, false},
      {"critical", 500, 500, false, 1, "５００", 3, true, false},
      {"super critical", 500, 500, false, 2, "５００", 3, false, true},
      // The figure before the modifiers, as wide as the final damage.
      {"modified", 12345, 450, true, 0, "４５０", 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StrikeScene();
    SceneRequest& q = slate_.requests[1][0];
    q.attackDamage = c.damage;
    q.baseDamage = c.baseDamage;
    q.fxDamage[0] = c.ability ? 50 : 0;
    q.hitResult = c.hitResult;
    OnSceneHit(0, 0);
    const UiHitDamage& figure = *GetUiHitDamage();
    ASSERT_TRUE(figure.IsShown());
    EXPECT_EQ(figure.GetDamageText(), c.text);
    EXPECT_EQ(figure.GetDigitCount(), c.digits);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(WordShown("hit_damage", n), n == c.digits) << n;
    EXPECT_EQ(EffectText("hit_damage", "hit_number"), "１");
    // Beside side 0's panel, on the 1P side; the digits step left, so the
    // loop stands right by the digits past the first.
    EXPECT_FLOAT_EQ(
        Package()->FindLayout("hit_damage")->GetRoot()->GetPosition().x,
        Package()->GetNodeFolder("btl_ui_no_external", "1P_hit_damage")->GetPosition().x);
    LayoutAnime::LayoutNodeLoop* loop = Package()->GetNodeLoop("hit_damage", "Loop");
    EXPECT_FLOAT_EQ(loop->GetPosition().x,
                    -static_cast<float>(c.digits - 1) * loop->GetItemInterval().x);
    EXPECT_EQ(figure.Critical().IsShown(false), c.critical);
    EXPECT_EQ(figure.Critical().IsShown(true), c.superCritical);
    EXPECT_EQ(figure.IsBlueFlashPending(), c.ability);
  }
  // The blue flash follows a modified figure of five digits after 32
  // frames at 30 per second and 12 more.
  const float due = 4.0f * kUiDigitDelay + kUiBlueFlashDelay;
  ASSERT_TRUE(Frames(static_cast<int>(due * 60.0f) - 2));
  EXPECT_FALSE(GetUiHitDamage()->IsBlueFlashPlaying());
  ASSERT_TRUE(Frames(4));
  EXPECT_TRUE(GetUiHitDamage()->IsBlueFlashPlaying());
  // A new scene takes the figure, its flash and its banners away: this one
  // once its ability modifier display has ended.
  StrikeScene();
  EXPECT_TRUE(GetUiHitDamage()->IsShown());
  ASSERT_TRUE(RunUntil([] { return !GetUiHitDamage()->IsShown(); }));
  EXPECT_FALSE(GetUiHitDamage()->IsBlueFlashPlaying());
  // A plain figure goes with the scene at once.
  SceneRequest& plain = slate_.requests[1][0];
  plain.attackDamage = plain.baseDamage = 500;
  plain.fxDamage = {};
  OnSceneHit(0, 0);
  ASSERT_TRUE(GetUiHitDamage()->IsShown());
  StrikeScene();
  EXPECT_FALSE(GetUiHitDamage()->IsShown());
}

// A defence's ability reduction names itself by the attack's weapon kind;
// an attack without one leaves the text as it was.
TEST_F(BattleHudHitTest, AReductionNamesItselfByTheAttacksWeapon) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import languages; languages.build('.')", &generated))
      << generated;
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  ASSERT_TRUE(StartHud());
  const struct {
    const char* unit;
    int32_t weaponNo;
    uint8_t fx;
    uint32_t message;
  } cases[] = {
      {"G1300U00100", 1, 1, 105801},  // a shooting weapon
      {"G1300U00200", 3, 1, 105802},  // guns
      {"G1300U00200", 4, 0, 105802},  // no reduction: unchanged
      {"G1300U00100", 2, 1, 105801},  // melee
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.weaponNo));
    StrikeScene();
    SceneRequest& q = slate_.requests[1][0];
    Database::PackedSpecId unit;
    ASSERT_TRUE(unit.Parse(c.unit));
    q.sceneUnitId = unit.value;
    q.weaponNo = c.weaponNo;
    q.abilityFx = {c.fx, 0, 0, 0};
    OnSceneHit(0, 0);
    const char* text = Language::FindTable("messagestring")->Find(c.message);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(EffectText("hit_damage", "reduction_effect_text"), text);
  }
}

// An attack whose damage abilities changed lists the modifiers after its
// figure (up to the first zero entry, in the row group of every non-zero
// one), totals them on the attacker's side, then counts from the damage
// before the modifiers to the final damage; a new scene meanwhile leaves
// the figure until the display ends. When the modifiers cancel out the
// display ends with its list.
TEST_F(BattleHudHitTest, AbilityModifiersAreListedThenTheDamageCountsToItsFinalFigure) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_.Root(), "import languages; languages.build('.')", &generated))
      << generated;
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  ASSERT_TRUE(StartHud());
  StrikeScene();
  SceneRequest& q = slate_.requests[1][0];
  q.baseDamage = 1900;
  q.attackDamage = 1700;
  q.fxDamage = {300, -500, 0, 40};
  q.fxIds = {0xFFFFu, 0x1FFFEu};
  OnSceneHit(0, 0);
  const UiHitDamage& figure = *GetUiHitDamage();
  ASSERT_NE(figure.Ability(), nullptr);
  const UiAbilityDisplay& ability = *figure.Ability();
  EXPECT_FALSE(ability.IsRunning()) << "it waits eight frames per digit past the first";
  ASSERT_TRUE(RunUntil([&] { return ability.IsListShown(); }));
  const char* layout = "chara_ability";
  EXPECT_TRUE(Shown(layout, "damage_3")) << "three non-zero modifiers";
  EXPECT_FALSE(Shown(layout, "damage_2"));
  const char* unknown = Language::FindTable("messagestring")->Find(105855);
  ASSERT_NE(unknown, nullptr);
  LayoutAnime::LayoutNodeBase* group = Package()->FindNode(layout, "damage_3");
  ASSERT_NE(group, nullptr);
  ASSERT_GE(group->GetChildren().size(), 3u);
  auto child = [](LayoutAnime::LayoutNodeBase* row, const char* name) {
    for (LayoutAnime::LayoutNodeBase* c : row->GetChildren()) {
      if (std::string(c->GetName()) == name) {
        return LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeEffectText>(c);
      }
    }
    return static_cast<LayoutAnime::LayoutNodeEffectText*>(nullptr);
  };
  LayoutAnime::LayoutNodeBase* raising = group->GetChildren()[0];
  LayoutAnime::LayoutNodeBase* lowering = group->GetChildren()[1];
  ASSERT_NE(child(raising, "damage_number_1"), nullptr);
  EXPECT_TRUE(child(raising, "damage_number_1")->IsVisible());
  EXPECT_FALSE(child(raising, "damage_number_2")->IsVisible());
  EXPECT_EQ(std::string(child(raising, "damage_number_1")->GetText()), "＋３００");
  EXPECT_EQ(std::string(child(raising, "ability_name_1")->GetText()), unknown);
  EXPECT_TRUE(child(lowering, "damage_number_2")->IsVisible());
  EXPECT_FALSE(child(lowering, "ability_name_1")->IsVisible());
  EXPECT_EQ(std::string(child(lowering, "damage_number_2")->GetText()), "－５００");
  // Side 0 is struck (1P): the attacker's total is the 2P one, -200.
  EXPECT_TRUE(Shown(layout, "total_damage_2P"));
  EXPECT_FALSE(Shown(layout, "total_damage_1P"));
  EXPECT_TRUE(Package()->GetNodeBase(layout, "minus_tex_1")->IsVisible());
  EXPECT_FALSE(Package()->GetNodeBase(layout, "plus_tex_1")->IsVisible());
  const char* digits[] = {
      "Number_1_2",         "Number_1_1_2",         "Number_1_1_1_2",        "Number_1_1_1_1_2",
      "Number_1_1_1_1_1_2", "Number_1_1_1_1_1_1_2", "Number_1_1_1_1_1_1_1_1"};
  for (int d = 0; d < 4; ++d)
    EXPECT_FALSE(Package()->GetNodeNumber(layout, digits[d])->IsVisible());
  EXPECT_EQ(Package()->GetNodeNumber(layout, digits[4])->GetValue(), 0);
  EXPECT_EQ(Package()->GetNodeNumber(layout, digits[5])->GetValue(), 0);
  EXPECT_EQ(Package()->GetNodeNumber(layout, digits[6])->GetValue(), 2);
  EXPECT_TRUE(Package()->GetNodeNumber(layout, digits[6])->IsVisible());

  // The decision counts from 1900 down to 1700 on the 2P side; the
  // figure's own digits give way to it.
  ASSERT_TRUE(RunUntil([&] { return ability.IsDecisionShown(); }));
  EXPECT_TRUE(Shown("chara_ability_decision", "2P"));
  EXPECT_EQ(EffectText("chara_ability_decision", "glow1_2p"), "１７００");
  EXPECT_FALSE(Package()->GetNodeLoop("hit_damage", "Loop")->IsVisible());
  ASSERT_TRUE(RunUntil([&] { return ability.GetDisplayed() == 1700.0f; }));
  EXPECT_EQ(EffectText("chara_ability_decision", "base_2p"), "１７００");
  StrikeScene();
  EXPECT_TRUE(figure.IsShown()) << "kept while the display runs";
  EXPECT_TRUE(figure.IsHideDeferred());
  ASSERT_TRUE(RunUntil([&] { return !figure.IsShown(); }));
  EXPECT_FALSE(ability.IsRunning());

  // Modifiers that cancel out: the list ends the display.
  q.baseDamage = q.attackDamage = 800;
  q.fxDamage = {100, -100};
  OnSceneHit(0, 0);
  ASSERT_TRUE(RunUntil([&] { return ability.IsListShown(); }));
  EXPECT_TRUE(Shown(layout, "damage_2"));
  EXPECT_TRUE(Package()->GetNodeBase(layout, "plus_tex_1")->IsVisible()) << "a zero sum";
  EXPECT_TRUE(Package()->GetNodeNumber(layout, digits[6])->IsVisible());
  EXPECT_EQ(Package()->GetNodeNumber(layout, digits[6])->GetValue(), 0);
  ASSERT_TRUE(RunUntil([&] { return !ability.IsRunning(); }));
  EXPECT_FALSE(ability.IsDecisionShown());
}

TEST_F(BattleHudHitTest, ABannerShowsOnceAScene) {
  ASSERT_TRUE(StartHud());
  StrikeScene();
  slate_.requests[1][0].hitResult = 1;
  OnSceneHit(0, 0);
  ASSERT_TRUE(GetUiHitDamage()->Critical().IsShown(false));
  // The banner's effect runs out; a second critical hit of the scene
  // leaves it so.
  ASSERT_TRUE(RunUntil([] { return !GetUiHitDamage()->Critical().IsShown(false); }));
  OnSceneHit(0, 0);
  EXPECT_FALSE(GetUiHitDamage()->Critical().IsShown(false));
  StrikeScene();
  OnSceneHit(0, 0);
  EXPECT_TRUE(GetUiHitDamage()->Critical().IsShown(false));
}

TEST_F(BattleHudHitTest, TheResultShowsThePanelsTheBannerTheTotalsAndTheOverKill) {
  // Side 0 (drawn on 1P) made 5 hits and took no damage; side 1 made 2
  // and took 1234 on its leader and 300 on its second unit, whose leader
  // fell to more than its HP.
  slate_.hitTotals[0] = 5;
  slate_.hitTotals[1] = 2;
  slate_.counterFlag = true;
  slate_.requests[0][0].hitCount = 4;
  slate_.requests[1][0].damage = 1234;
  slate_.requests[1][0].stateFlagA = 1;
  slate_.requests[1][1].damage = 300;
  for (auto& side : slate_.requests) {
    for (SceneRequest& q : side) q.unitId = 1;
  }
  const struct {
    const char* name;
    uint32_t battleKind;
    int32_t hudMode;
    int32_t hits2P;
    bool total;
  } cases[] = {
      {"an attack", 0, 0, 5, false},
      {"a group attack", 1, 0, 4, true},
      {"the HUD hidden", 0, 1, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    slate_.battleKind = c.battleKind;
    SetCurrentHudMode(c.hudMode);
    ASSERT_TRUE(StartHud());
    const UiResultPanel* panel1P = GetUiResultPanel(true);
    const UiResultPanel* panel2P = GetUiResultPanel(false);
    ASSERT_NE(panel1P, nullptr) << "side 1's leader survived to answer";
    ASSERT_NE(panel2P, nullptr);
    EXPECT_EQ(GetUiResultTotal() != nullptr, c.total);
    EXPECT_FALSE(panel1P->IsShown());
    EXPECT_FALSE(GetUiResultText()->IsShown());
    // Not drawn either: the layout draws from its root in the animation
    // it stands at.
    EXPECT_FALSE(Package()->FindLayout("result_text")->GetRootNode()->IsVisible());
    OnSceneResult();
    ASSERT_TRUE(Frames(2));
    const bool shown = c.hudMode == 0;
    EXPECT_EQ(panel1P->IsShown(), shown);
    EXPECT_EQ(panel2P->IsShown(), shown);
    EXPECT_EQ(GetUiResultText()->IsShown(), shown);
    EXPECT_EQ(Package()->FindLayout("result_text")->GetRootNode()->IsVisible(), shown);
    EXPECT_EQ(GetUiOverKill()->IsShown(), shown);
    if (shown) {
      // The 1P panel: side 1's hits on side 0, which took nothing.
      EXPECT_EQ(panel1P->GetHits(), 2);
      EXPECT_TRUE(Package()->GetNodeEffectText("result", "no_damage")->IsVisible());
      EXPECT_FALSE(Package()->GetNodeFolder("result", "damage")->IsVisible());
      EXPECT_EQ(EffectText("result", "hit_number"), "２");
      // The 2P panel: side 0's hits (its leader's own in a group attack)
      // and side 1's leader's damage.
      EXPECT_EQ(panel2P->GetHits(), c.hits2P);
      EXPECT_TRUE(Package()->GetNodeFolder("result_2", "damage")->IsVisible());
      EXPECT_EQ(EffectText("result_2", "damage_number"), "１２３４");
      for (int n = 1; n <= 7; ++n) EXPECT_EQ(WordShown("result_2", n), n == 4) << n;
    }
    EXPECT_EQ(Package()->FindLayout("result_total")->IsVisible(), c.total);
    if (c.total) {
      EXPECT_TRUE(GetUiResultTotal()->IsShown());
      EXPECT_EQ(GetUiResultTotal()->GetHits(), 5);
      EXPECT_EQ(GetUiResultTotal()->GetDamage(), 1534);
      EXPECT_EQ(EffectText("result_total", "damage_number"), "１５３４");
    }
    UiTaskEnd();
  }
}

}  // namespace
}  // namespace Btl
