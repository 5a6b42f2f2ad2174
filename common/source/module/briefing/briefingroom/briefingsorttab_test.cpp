#include "common/source/module/briefing/briefingroom/briefingsorttab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingRoom {
namespace {

using Entry = BriefingSortTab::Entry;
constexpr const char* kLayout = BriefingSortTab::kPackageName;

// What the result callable was handed, and the information line's ids.
struct Recorder {
  int calls = 0;
  std::vector<int32_t> keys;
  int32_t count = -1;
  std::vector<int32_t> help;

  BriefingSortTab::Result Result() {
    return [this](const int32_t* k, int32_t n) {
      ++calls;
      keys.assign(k, k + BriefingSortTab::kMaxKeys);
      count = n;
    };
  }
  BriefingSortTab::Information Information() {
    return [this](int32_t id) { help.push_back(id); };
  }
};

// The capture list's five keys: the second one cannot be chosen here.
const std::vector<Entry> kEntries = {{101000, 301262, 1},
                                     {107071, 302111, 0},
                                     {107120, 302281, 1},
                                     {107072, 301272, 1},
                                     {101040, 301883, 1}};

// The tab on the sample package "Sort", with its key names in the message
// table and its sounds in the resident bank.
class BriefingSortTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00070.hqa", "HQA-refuse"},
                                                                   {"sa00080.hqa", "HQA-move"}}));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{101000, "New"},
                                            {107071, "Total"},
                                            {107120, "Kind"},
                                            {107072, "Value"},
                                            {101040, "Series"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    const std::string zip = LayoutSample::BuildSortTabPackage();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), kLayout);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(kLayout); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(kLayout));
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
  }
  static void Step(BriefingSortTab& tab, uint32_t pad = 0, uint32_t held = 0,
                   uint32_t pointer = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = pad;
    buttons.repeat = pad | held;
    buttons.held = pad | held;
    Input::MouseState mouse{};
    mouse.triggered = pointer;
    tab.Update(TaskUpdateParam{&buttons, &mouse, 1.0f / 30.0f});
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  }
  // Fills row `row` as the layout engine does before drawing it.
  static void FillRow(int row) {
    LayoutAnime::LayoutNodeLoop* loop = Package()->GetNodeLoop(kLayout, "SortLoop");
    loop->SetCurrentIndex(row);
    loop->CallItemCallback();
  }

  ScriptTest::DataFolder folder_;
  Recorder recorder_;
};

TEST_F(BriefingSortTabTest, RowsShowKeyNamesCursorCurrentAndDisabledKeys) {
  const int32_t keys[3] = {107072, 0, 0};
  BriefingSortTab tab(kEntries, keys, 1, 1000, recorder_.Result(), recorder_.Information());
  Step(tab);
  ASSERT_EQ(tab.GetState(), BriefingSortTab::kInput);
  EXPECT_TRUE(Package()->FindLayout(kLayout)->IsVisible());
  EXPECT_EQ(Package()->GetNodeLoop(kLayout, "SortLoop")->GetLoopCount(), 5);
  EXPECT_EQ(tab.GetCursor(), 3);
  EXPECT_EQ(recorder_.help, std::vector<int32_t>({1272}));
  struct Row {
    int row;
    const char* name;
    bool cursor, disabled, current;
  };
  for (const Row& r : {Row{0, "New", false, false, false}, Row{1, "Total", false, true, false},
                       Row{3, "Value", true, false, true}}) {
    SCOPED_TRACE(r.row);
    FillRow(r.row);
    EXPECT_EQ(std::string(Package()->GetNodeText(kLayout, "SortName")->GetText()), r.name);
    EXPECT_EQ(Package()->GetNodeBase(kLayout, "Cursor")->IsVisible(), r.cursor);
    EXPECT_EQ(Package()->GetNodeBase(kLayout, "Disable")->IsVisible(), r.disabled);
    EXPECT_EQ(Package()->GetNodeBase(kLayout, "Current")->IsVisible(), r.current);
  }
}

TEST_F(BriefingSortTabTest, CursorSkipsDisabledKeysAndWrapsOnlyOnAFreshPress) {
  // The first key unused: the second is the key in use.
  const int32_t keys[3] = {-1, 107120, 101040};
  BriefingSortTab tab(kEntries, keys, 3, 1000, recorder_.Result(), recorder_.Information());
  Step(tab);
  ASSERT_EQ(tab.GetCursor(), 2);
  EXPECT_EQ(tab.GetCurrentRow(), 2);
  SoundTest::TakePlayedEffects();
  Step(tab, Input::kUp);
  EXPECT_EQ(tab.GetCursor(), 0) << "row 1 cannot be chosen";
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>({"sa00080.hqa"}));
  Step(tab, 0, Input::kUp);
  EXPECT_EQ(tab.GetCursor(), 0) << "a held button stops at the end";
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty());
  Step(tab, Input::kUp);
  EXPECT_EQ(tab.GetCursor(), 4);
  Step(tab, Input::kUp | Input::kDown);
  EXPECT_EQ(tab.GetCursor(), 4) << "both directions cancel out";
  EXPECT_EQ(recorder_.help, std::vector<int32_t>({2281, 1262, 1883}));
  EXPECT_EQ(recorder_.calls, 0);
}

TEST_F(BriefingSortTabTest, DecideHandsBackTheChosenKeyWithTheOwnersFurtherKeys) {
  const int32_t keys[3] = {-1, 107120, 101040};
  BriefingSortTab tab(kEntries, keys, 3, 1000, recorder_.Result(), recorder_.Information());
  Step(tab);
  Step(tab, Input::kDown);
  SoundTest::TakePlayedEffects();
  Step(tab, Input::kConfirm);
  EXPECT_TRUE(tab.IsFinished());
  EXPECT_FALSE(Package()->FindLayout(kLayout)->IsVisible());
  EXPECT_EQ(recorder_.calls, 1);
  EXPECT_EQ(recorder_.keys, std::vector<int32_t>({107072, 107120, 101040}));
  EXPECT_EQ(recorder_.count, 3);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>({"sa00010.hqa"}));
  Step(tab, Input::kConfirm);
  EXPECT_EQ(recorder_.calls, 1) << "the result is handed over once";
}

TEST_F(BriefingSortTabTest, ClosingWithoutAChoiceHandsBackAFirstKeyOfZero) {
  struct Case {
    const char* name;
    uint32_t pad;
    uint32_t pointer;
  };
  for (const Case& c : {Case{"cancel", Input::kCancel, 0}, Case{"second pointer", 0, 0x2}}) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    const int32_t keys[3] = {101000, 0, 0};
    BriefingSortTab tab(kEntries, keys, 1, 1000, recorder.Result(), recorder.Information());
    Step(tab);
    SoundTest::TakePlayedEffects();
    Step(tab, c.pad, 0, c.pointer);
    EXPECT_TRUE(tab.IsFinished());
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.keys[0], 0);
    EXPECT_EQ(recorder.count, 0);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>({"sa00040.hqa"}));
  }
}

TEST_F(BriefingSortTabTest, AClickChoosesTheHoveredRowAndADisabledRowIsRefused) {
  const int32_t keys[3] = {101000, 0, 0};
  BriefingSortTab tab(kEntries, keys, 1, 1000, recorder_.Result(), recorder_.Information());
  Step(tab);
  SoundTest::TakePlayedEffects();
  tab.SetHovered(1);
  tab.OnRowButton(1);
  Step(tab);
  EXPECT_FALSE(tab.IsFinished());
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>({"sa00070.hqa"}));
  tab.SetHovered(4);
  tab.OnRowButton(2);  // not the first pointer button
  Step(tab);
  EXPECT_FALSE(tab.IsFinished());
  tab.SetHovered(-1);
  tab.OnRowButton(1);  // over no row
  Step(tab);
  EXPECT_FALSE(tab.IsFinished());
  tab.SetHovered(4);
  tab.OnRowButton(1);
  Step(tab);
  ASSERT_TRUE(tab.IsFinished());
  EXPECT_EQ(recorder_.keys[0], 101040);
  EXPECT_EQ(recorder_.count, 1);
}

TEST_F(BriefingSortTabTest, WithoutPackageOrChoosableKeyTheTabClosesWithNothingChosen) {
  {
    const std::vector<Entry> none = {{101000, 301262, 0}};
    BriefingSortTab tab(none, nullptr, 1, 1000, recorder_.Result(), recorder_.Information());
    Step(tab);
    EXPECT_TRUE(tab.IsFinished());
    EXPECT_EQ(recorder_.calls, 1);
    EXPECT_EQ(recorder_.keys[0], 0);
  }
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  native::testing::LogCapture log;
  Recorder recorder;
  BriefingSortTab tab(kEntries, nullptr, 1, 1000, recorder.Result(), recorder.Information());
  Step(tab);
  EXPECT_TRUE(tab.IsFinished());
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.keys[0], 0);
  EXPECT_EQ(log.Messages(),
            std::vector<std::string>({"[BriefingSortTab] レイアウト Sort がありません。\n"}));
}

}  // namespace
}  // namespace BriefingRoom
