// The sample data's dialog texts: every message key a screen hands to the
// standard dialog (a layout string id such as "d01220") reads as text in
// every language a player may pick. A key without its text opens a dialog
// with an empty box, which a player cannot read.

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/unitlevelup.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/title/title.h"
#include "common/source/module/tmap/playerturn/command/captureunit.h"
#include "common/source/module/tmap/playerturn/motion/mapmoveunit.h"
#include "common/source/module/tmap/playerturn/skill/executesalvage.h"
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

}  // namespace
