// The sample data's dialog texts and help lines: every message key a
// screen hands to the standard dialog (a layout string id such as
// "d01220") and every help line a map screen puts under the map (message
// 300000 + its number) reads as text in every language a player may pick.
// A key without its text opens a dialog with an empty box, and a help
// line without one shows its bare number, which a player cannot read.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/unitlevelup.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/title/title.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/play/abilityacquisition.h"
#include "common/source/module/tmap/core/root/gameover.h"
#include "common/source/module/tmap/playerturn/command/captureunit.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/playerturn/input/rdowninformation.h"
#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/skill/executesalvage.h"
#include "common/source/module/tmap/playerturn/skill/selectskilltarget.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/sourcedir.h"

namespace {

struct DialogKey {
  const char* who;
  const char* key;
};

constexpr DialogKey kDialogKeys[] = {
    {"title: no save to load", Title::Title::kNoSaveText},
    {"top menu: game completed", TopMenu::TopMenuTop::kCompletionMessage},
    {"top menu: rewards delivered", TopMenu::TopMenuTop::kRewardsDeliveredMessage},
    {"capture list: release", CommonLayout::CaptureList::kReleaseQuestion},
    {"level-up: cancel", CommonLayout::UnitLevelup::kCancelQuestion},
    {"level-up: reset", CommonLayout::UnitLevelup::kResetQuestion},
    {"level-up: too little capital", CommonLayout::UnitLevelup::kNoCapitalNotice},
    {"map: capture list full", TMap::CaptureUnit::kListFullMessage},
    {"map: salvage stopped", TMap::ExecuteSalvage::kListFullMessage},
    {"map: no free cell", TMap::MapMoveUnit::kFailureMessage},
    {"sortie: displace a group", TMap::kSortieDisplaceGroupKey},
    {"sortie: move the group", TMap::kSortieMoveGroupKey},
};

struct HelpLine {
  const char* who;
  int32_t number;
};

constexpr HelpLine kMapHelpLines[] = {
    {"map: empty cell", TMap::FirstCommandOperation::kHelpEmptyCell},
    {"map: finished unit", TMap::FirstCommandOperation::kHelpFinishedUnit},
    {"map: another army's unit", TMap::FirstCommandOperation::kHelpOtherArmy},
    {"map: own unit", TMap::FirstCommandOperation::kHelpOwnUnit},
    {"range display", TMap::DisplayMapRange::kHelpMessage},
    {"unit information", TMap::RDownInformation::kHelpMessage},
    {"condition window", TMap::ConditionWindow::kHelpLine},
    {"destination", TMap::SelectUnitDestination::kHelpMessage},
    {"weapon window", TMap::SelectWeaponWindow::kHelpLine},
    {"attack target", TMap::SelectAttackTarget::kHelpChooseTarget},
    {"attack supporter", TMap::SelectAttackTarget::kHelpChooseSupporter},
    {"forecast", TMap::BattleConfirmation::kHelpForecast},
    {"capture", TMap::CaptureUnit::kHelpMessage},
    {"skill: pick one", TMap::SelectSkillTarget::kPickMessage},
    {"skill: all in range", TMap::SelectSkillTarget::kAllMessage},
    {"skill: raid pick", TMap::SelectSkillTarget::kRaidPickMessage},
    {"ability acquisition", TMap::CharacterAbilityAcquisition::kHelpLine},
    {"game over: retry", TMap::GameOver::kHelpRetry},
    {"sortie: group row", TMap::PlayerSally::kHelpGroupRow},
    {"sortie: stage start", TMap::PlayerSally::kHelpStageStart},
    {"sortie: briefing", TMap::PlayerSally::kHelpBriefing},
    {"sortie placement: off a point", TMap::PlayerSallyOperation::kHelpOffPoint},
    {"sortie placement: on a point", TMap::PlayerSallyOperation::kHelpOnPoint},
    {"sortie placement: own unit", TMap::PlayerSallyOperation::kHelpOwnUnit},
    {"sortie placement: other unit", TMap::PlayerSallyOperation::kHelpOtherUnit},
    {"sortie placement: confirm menu", TMap::PlayerSallyOperation::kConfirmText},
    {"game over: load", TMap::GameOver::kHelpLoad},
    {"game over: give up", TMap::GameOver::kHelpGiveUp},
    {"tutorial list", TMap::Tutorial::kHelpId},
};

class SampleDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(native::testing::CopyBuiltSampleData(folder_.Root(), "language"))
        << "the build writes the sample data's language tables";
    language_ = Language::GetLanguage();
  }
  void TearDown() override {
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(language_);
  }

  ScriptTest::DataFolder folder_;
  Language::Type language_ = Language::kJapanese;
};

TEST_F(SampleDialogsTest, EveryDialogKeyReadsInEveryLanguage) {
  for (const Language::Type language : Language::GetSelectableLanguages()) {
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(language);
    ASSERT_TRUE(Language::LoadTable("messagestring")) << Language::GetFolderName(language);
    for (const DialogKey& d : kDialogKeys) {
      ASSERT_TRUE(Database::IsLayStringId(d.key)) << d.who << ": " << d.key;
      const std::string text = Database::GetLayStringById(d.key);
      EXPECT_FALSE(text.empty()) << d.who << " (" << d.key << ") has no text in "
                                 << Language::GetFolderName(language);
    }
  }
}

TEST_F(SampleDialogsTest, EveryMapHelpLineReadsInEveryLanguage) {
  for (const Language::Type language : Language::GetSelectableLanguages()) {
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(language);
    ASSERT_TRUE(Language::LoadTable("messagestring")) << Language::GetFolderName(language);
    for (const HelpLine& line : kMapHelpLines) {
      const std::string text =
          Database::GetMessageText(CommonLayout::InformationMessage::kMessageBase + line.number);
      EXPECT_FALSE(text.empty()) << line.who << " (help line " << line.number << ") has no text in "
                                 << Language::GetFolderName(language);
    }
  }
}

}  // namespace
