#include "common/source/module/commonlayout/skillset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using GameStateTest::kCrew;
using GameStateTest::kPilot;
using GameStateTest::kSmallShip;
using GameStateTest::kUnit;
using Names = std::vector<std::string>;

using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
// The fixture's learned skills: slot 0 from level 1, slot 1 from level 10.
constexpr uint16_t kFirstSkill = 2100;
constexpr uint16_t kSecondSkill = 2200;

// The panel over the game-state fixture's characters (both learn skill
// 2100 at level 1 and 2200 at level 10) with the sample "skillSelection"
// package in the generated sample data's common layouts, the area texts in the
// message table and the panel's sounds in the resident bank.
class SkillSetTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    folder_.Write(
        "data/language/japanese/messagestring.tbl",
        LanguageTest::BuildTable({{100163, "Raid"}, {100164, "Crew"}, {100165, "Group"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Root()));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    ASSERT_TRUE(CommonDataManager::Initialize());
    ASSERT_NE(CommonDataManager::FindCommonZipData("skillSelection.zip"), nullptr);
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {"sa00010.hqa", "sa00030.hqa", "sa00040.hqa", "sa00060.hqa", "sa00070.hqa", "sa00140.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    Sound::Finalize();
    Language::ReleaseAllTables();
    GameStateFixture::TearDown();
  }

  // One frame of 1/30 s with `pressed` newly pressed; the layout manager
  // runs as the game's frame does.
  static bool Step(SkillSet& panel, uint32_t pressed = 0, uint32_t released = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = buttons.held = pressed;
    Input::MouseState mouse{};
    mouse.released = released;
    LayoutAnime::GetGlobalManager().UpdateNoInput(1.0f / 30.0f);
    return panel.Update(1.0f / 30.0f, buttons, mouse);
  }
  // Frames until the rows take input.
  static void Show(SkillSet& panel) {
    for (int frame = 0;
         frame < 30 && (panel.GetMode() != SkillSet::kChoosingRow || panel.IsTimingActive(0));
         ++frame)
      ASSERT_TRUE(Step(panel));
    ASSERT_EQ(panel.GetMode(), SkillSet::kChoosingRow);
    SoundTest::TakePlayedEffects();
  }
  static void Run(SkillSet& panel, int frames) {
    for (int i = 0; i < frames; ++i) Step(panel);
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(SkillSet::kPackageName);
  }
  static std::string Text(const char* layout, const char* node) {
    return Package()->GetNodeText(layout, node)->GetText();
  }
  static bool Visible(const char* layout, const char* node) {
    return Package()->GetNodeBase(layout, node)->IsVisible();
  }
  static std::vector<uint16_t> Codes(const std::vector<SkillSetRow>& rows) {
    std::vector<uint16_t> codes;
    for (const SkillSetRow& row : rows) codes.push_back(row.skill.getEffectCode());
    return codes;
  }

  // A group whose master flies kUnit with `master` as pilot, with a team
  // member piloted by `teamPilot`.
  Military::Member* MasterGroup(Military::Character** master, Military::Character** teamPilot) {
    Military::Group* group = Pool(0)->getGroup(0);
    Military::Member* leader = NewMember(kUnit, kPilot);
    Military::Member* member = NewMember(kUnit, kCrew);
    EXPECT_TRUE(group->setMaster(leader));
    EXPECT_TRUE(group->teams[0].setMember(1, member));
    *master = leader->getPilot();
    *teamPilot = member->getPilot();
    return leader;
  }
};

TEST_F(SkillSetTest, AGroupMasterListsItselfAndTheTeamPilotsAndChangesItsSetSkill) {
  Military::Character* master = nullptr;
  Military::Character* pilot = nullptr;
  MasterGroup(&master, &pilot);
  master->level = 10;  // both skills learned
  SkillSet panel(master, 100, true);
  std::vector<uint16_t> decided;
  panel.SetDecideCallback(
      [&](const Military::SkillRef& skill) { decided.push_back(skill.getEffectCode()); });
  panel.Open();
  EXPECT_EQ(Codes(panel.GetRows()), (std::vector<uint16_t>{kFirstSkill, kFirstSkill}));
  EXPECT_EQ(panel.GetRows()[1].skill.holder, pilot);
  Show(panel);
  EXPECT_EQ(panel.GetHelpMessageId(), 300980);
  EXPECT_EQ(Text(SkillSet::kTeamLayout, "AreaLabel"), "Group");
  EXPECT_EQ(Text(SkillSet::kTeamLayout, "UCCount"), "９／９");
  EXPECT_EQ(Package()->GetNodeLoop(SkillSet::kTeamLayout, "SkillList")->GetLoopCount(), 2);
  EXPECT_TRUE(Package()->FindLayout(SkillSet::kTeamLayout)->IsVisible());
  EXPECT_FALSE(Package()->FindLayout(SkillSet::kRaidLayout)->IsVisible());

  // Decide opens the master's learned skills with the set one marked.
  ASSERT_TRUE(Step(panel, kConfirm));
  EXPECT_EQ(panel.GetMode(), SkillSet::kChoosingCandidate);
  EXPECT_EQ(panel.GetCandidates().size(), 2u);
  EXPECT_EQ(panel.GetSetIndex(), 0);
  EXPECT_EQ(panel.GetCandidateCursor(), 0);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00010.hqa"});
  EXPECT_EQ(panel.GetHelpMessageId(), 301000);
  Run(panel, 10);  // the list slides in
  EXPECT_FALSE(panel.IsTimingActive(5));
  EXPECT_TRUE(Package()->FindLayout(SkillSet::kChangeLayout)->IsVisible());

  // The skill already set is refused; another one becomes the set skill.
  ASSERT_TRUE(Step(panel, kConfirm));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00070.hqa"});
  EXPECT_TRUE(decided.empty());
  ASSERT_TRUE(Step(panel, kDown));
  EXPECT_EQ(panel.GetCandidateCursor(), 1);
  ASSERT_TRUE(Step(panel, kConfirm));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), (Names{"sa00140.hqa", "sa00030.hqa"}));
  EXPECT_EQ(master->selectedSkill, 1);
  EXPECT_EQ(panel.GetSetIndex(), 1);
  EXPECT_EQ(decided, std::vector<uint16_t>{kSecondSkill});
  EXPECT_EQ(panel.GetRows()[0].skill.getEffectCode(), kSecondSkill);
  panel.DrawCandidateItem(1);
  EXPECT_TRUE(Visible(SkillSet::kChangeLayout, "SCSet"));
  panel.DrawCandidateItem(0);
  EXPECT_FALSE(Visible(SkillSet::kChangeLayout, "SCSet"));

  // Cancel fades the list out over 0.2 s and returns to the rows.
  ASSERT_TRUE(Step(panel, kCancel));
  EXPECT_EQ(panel.GetMode(), SkillSet::kChoosingRow);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00040.hqa"});
  EXPECT_TRUE(panel.IsTimingActive(7));
  Run(panel, 4);
  EXPECT_TRUE(Package()->FindLayout(SkillSet::kChangeLayout)->IsVisible());
  Run(panel, 4);
  EXPECT_FALSE(Package()->FindLayout(SkillSet::kChangeLayout)->IsVisible());
}

TEST_F(SkillSetTest, AWarshipListsItsCrewAndARaidCharacterItsOwnSkills) {
  Military::Member* ship = NewMember(kSmallShip, kPilot);
  ship->setCharacter(NewCharacter(kCrew), 3, false);
  ASSERT_TRUE(Pool(0)->getGroup(0)->setWarship(ship));
  Military::Character* captain = ship->getCharacter(0);
  {
    SkillSet panel(captain, 0, true);
    panel.Open();
    ASSERT_EQ(panel.GetRows().size(), 2u);
    EXPECT_EQ(panel.GetRows()[1].skill.holder, ship->getCharacter(3));
    Show(panel);
    EXPECT_EQ(Text(SkillSet::kTeamLayout, "AreaLabel"), "Crew");
  }

  Military::Group* raid = Pool(0)->getGroup(1);
  raid->setRaid(true);
  Military::Member* member = NewMember(kUnit, kPilot);
  ASSERT_TRUE(raid->teams[0].setMember(0, member));
  Military::Character* raider = member->getPilot();
  raider->level = 10;
  SkillSet panel(raider, 0, true);
  panel.Open();
  EXPECT_EQ(Codes(panel.GetRows()), (std::vector<uint16_t>{kFirstSkill, kSecondSkill}));
  Show(panel);
  EXPECT_STREQ(panel.GetRowLayout(), SkillSet::kRaidLayout);
  EXPECT_TRUE(Package()->FindLayout(SkillSet::kRaidLayout)->IsVisible());
  EXPECT_FALSE(Package()->FindLayout(SkillSet::kTeamLayout)->IsVisible());
  EXPECT_EQ(Text(SkillSet::kRaidLayout, "AreaLabel"), "Raid");
  EXPECT_EQ(Text(SkillSet::kRaidLayout, "UCCount"), "５／５");
  EXPECT_FALSE(Visible(SkillSet::kInfoLayout, "TALabel"));
}

TEST_F(SkillSetTest, OnTheMapARowNeedsAPlacedUnitAndATargetAndADecideHandsItsSkillOver) {
  Military::Character* master = nullptr;
  Military::Character* pilot = nullptr;
  MasterGroup(&master, &pilot);
  Military::Member* third = NewMember(kUnit, kCrew);
  ASSERT_TRUE(Pool(0)->getGroup(0)->teams[0].setMember(2, third));
  GameStateTest::FakeUnit masterUnit, pilotUnit, thirdUnit;
  master->getMember()->setUnit(&masterUnit);
  pilot->getMember()->setUnit(&pilotUnit);
  third->setUnit(&thirdUnit);
  thirdUnit.placed = false;  // not on the map: not listed
  masterUnit.usedSkills = 3;
  // Only the master's own skill finds a target.
  masterUnit.skillTargets = [&](const Military::SkillRef& skill,
                                std::vector<GameState::MapUnit*>* list) {
    if (skill.holder == master) list->push_back(&pilotUnit);
  };

  SkillSet panel(master, 3000, false);
  Military::SkillRef handed;
  panel.SetDecideCallback([&](const Military::SkillRef& skill) { handed = skill; });
  panel.Open();
  ASSERT_EQ(panel.GetRows().size(), 2u);
  EXPECT_TRUE(panel.GetRows()[0].usable);
  EXPECT_FALSE(panel.GetRows()[1].usable);
  Show(panel);
  EXPECT_EQ(panel.GetHelpMessageId(), 305140);
  EXPECT_EQ(Text(SkillSet::kTeamLayout, "UCCount"), "６／９");

  // The row without a target is drawn disabled and refused.
  ASSERT_TRUE(Step(panel, kDown));
  panel.DrawRowItem(1);
  EXPECT_TRUE(Visible(SkillSet::kTeamLayout, "SLDisabledFill"));
  EXPECT_EQ(Package()->GetNodeButton(SkillSet::kTeamLayout, "SLItemBg")->GetStateIndex(), 3);
  ASSERT_TRUE(Step(panel, kConfirm));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), (Names{"sa00140.hqa", "sa00070.hqa"}));
  EXPECT_EQ(panel.GetMode(), SkillSet::kChoosingRow);
  panel.DrawRowItem(0);
  EXPECT_FALSE(Visible(SkillSet::kTeamLayout, "SLDisabledFill"));

  // The usable row goes to the owner and the panel closes; Reopen brings
  // it back.
  ASSERT_TRUE(Step(panel, kDown));
  ASSERT_TRUE(Step(panel, kConfirm));
  EXPECT_EQ(handed.holder, master);
  EXPECT_EQ(handed.getEffectCode(), kFirstSkill);
  EXPECT_EQ(panel.GetMode(), SkillSet::kClosing);
  panel.Reopen();
  Show(panel);
  EXPECT_TRUE(Package()->FindLayout(SkillSet::kTeamLayout)->IsVisible());

  // Cancel closes after the 0.1 s fade.
  ASSERT_TRUE(Step(panel, 0, 0x2));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00040.hqa"});
  int frames = 0;
  while (Step(panel) && frames < 30) ++frames;
  EXPECT_GE(frames, 2);
  EXPECT_LT(frames, 30);
  master->getMember()->clearUnit();
  pilot->getMember()->clearUnit();
  third->clearUnit();
}

TEST_F(SkillSetTest, APanelWithoutRowsOrPackageEndsAtOnceAndTheDestructorRemovesThePackage) {
  Military::Character* loner = NewCharacter(kPilot);  // in no group
  {
    SkillSet panel(loner, 0, true);
    panel.Open();
    EXPECT_TRUE(panel.GetRows().empty());
    EXPECT_FALSE(Step(panel));
  }
  EXPECT_EQ(Package(), nullptr);

  Military::Character* master = nullptr;
  Military::Character* pilot = nullptr;
  MasterGroup(&master, &pilot);
  CommonDataManager::Release();  // no common data: no package
  SkillSet panel(master, 0, true);
  panel.Open();
  EXPECT_FALSE(Step(panel));
}

}  // namespace
}  // namespace CommonLayout
