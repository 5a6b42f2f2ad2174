#include "common/source/module/commonlayout/characterabilitylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Names = std::vector<std::string>;
namespace Stock = Briefing::BBAbilityStockList;

using Input::kCancel;
using Input::kDown;
using Input::kUp;
constexpr uint32_t kPreviousStocked = 0x400;
constexpr uint32_t kNextStocked = 0x800;
constexpr const char* kLayout = CharacterAbilityList::kLayoutName;
constexpr int kAbilities = 20;

// Abilities 101..120, each with a stock of up to 99, the name
// "Ability <n>" and the description "Text <n>".
std::string AbilityTable() {
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kAbilitySpecList, 48);
  const size_t effectsAt = 48;
  const size_t descriptionsAt = effectsAt + kAbilities * 34;
  t.S32(16, kAbilities).S32(20, 0).S32(24, kAbilities);
  t.U32(32, static_cast<uint32_t>(effectsAt)).U32(36, static_cast<uint32_t>(effectsAt));
  t.U32(40, static_cast<uint32_t>(descriptionsAt)).U32(44, static_cast<uint32_t>(descriptionsAt));
  for (size_t i = 0; i < kAbilities; ++i) {
    const size_t at = effectsAt + 34 * i;
    t.U16(at, static_cast<uint16_t>(101 + i)).U16(at + 2, static_cast<uint16_t>(2 * i));
    t.U16(at + 4, static_cast<uint16_t>(i)).U8(at + 31, 99);
    t.U16(descriptionsAt + 132 * i, static_cast<uint16_t>(2 * i + 1));
  }
  t.U8(descriptionsAt + kAbilities * 132 - 1, 0);
  return t.Bytes();
}

std::string AbilityTexts() {
  std::vector<LanguageTest::TableEntry> texts;
  for (uint32_t i = 0; i < kAbilities; ++i) {
    texts.push_back({2 * i, "Ability " + std::to_string(101 + i)});
    texts.push_back({2 * i + 1, "Text " + std::to_string(101 + i)});
  }
  return LanguageTest::BuildTable(texts);
}

// The list over the campaign's real ability stock, with the sample
// "AbilityList" package, the abilities' names and descriptions in the
// ability text table, the placeholder in the message table and the
// list's sounds in the resident bank.
class CharacterAbilityListTest : public GameStateTest::GameStateFixture {
 protected:
  void SetUp() override {
    GameStateFixture::SetUp();
    if (HasFatalFailure()) return;
    GameState::releasePools();
    Database::ReleaseResidentData();
    folder_.Write("data/language/japanese/AbilitySpecList.tbl", AbilityTexts());
    ASSERT_TRUE(Language::LoadTable("AbilitySpecList"));
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100922, "--"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    DatabaseTest::WriteResidentFiles(folder_, {{Database::kAbilitySpecList, AbilityTable()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"sa00010.hqa", "sa00040.hqa", "sa00080.hqa", "sa00140.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildAbilityListPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CharacterAbilityList::kPackageName);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(CharacterAbilityList::kPackageName);
         ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(CharacterAbilityList::kPackageName));
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
    resetBriefingBuffers();
    Language::ReleaseAllTables();
    GameStateFixture::TearDown();
  }

  // Stocks abilities 101, 102, ... with these counts, all seen.
  static void Fill(const std::vector<int>& counts) {
    for (size_t i = 0; i < counts.size(); ++i)
      ASSERT_TRUE(Stock::SetAbilityNum(static_cast<uint16_t>(101 + i), counts[i]));
    Stock::ClearNew();
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(CharacterAbilityList::kPackageName);
  }
  static std::string Text(const char* node) {
    return Package()->GetNodeText(kLayout, node)->GetText();
  }
  static bool Visible(const char* node) {
    return Package()->GetNodeBase(kLayout, node)->IsVisible();
  }
  static int Child(const char* node) {
    return Package()->GetNodeSwitch(kLayout, node)->GetSwitchIndex();
  }
  static bool Step(CharacterAbilityList& list, uint32_t pressed = 0, uint32_t pointer = 0,
                   uint32_t repeat = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed | repeat;
    buttons.held = pressed | repeat;
    Input::MouseState mouse{};
    mouse.triggered = pointer;
    TaskUpdateParam param{&buttons, &mouse, 1.0f / 30.0f};
    return list.Update(&param);
  }
  static void Open(CharacterAbilityList& list) {
    for (int frame = 0; frame < 30 && list.GetState() != CharacterAbilityList::kInput; ++frame)
      ASSERT_TRUE(Step(list));
    ASSERT_EQ(list.GetState(), CharacterAbilityList::kInput);
    SoundTest::TakePlayedEffects();
  }
  static void FillRow(int row) {
    LayoutAnime::LayoutNodeLoop* rows = Package()->GetNodeLoop(kLayout, "AbilityLoopY");
    rows->SetCurrentIndex(row);
    rows->CallItemCallback();
  }
};

TEST_F(CharacterAbilityListTest, RowsShowNameCountAndNewMarkAndTheCursorRowIsDescribed) {
  Fill({3, 0, 12});
  ASSERT_TRUE(Stock::AddAbilityNum(104, 1));  // stocked last: still new
  CharacterAbilityList list(100, nullptr, 1);
  Open(list);
  EXPECT_EQ(Package()->GetNodeBase(kLayout, "Root")->GetPriority(), 155);
  EXPECT_EQ(Child("SWBG"), 1);
  EXPECT_EQ(Package()->GetNodeLoop(kLayout, "AbilityLoopY")->GetLoopCount(), 4);
  EXPECT_TRUE(Visible("bromide"));

  struct Case {
    int row;
    const char* name;
    const char* stock;
    bool red, isNew, cursor;
  };
  const Case cases[] = {
      {0, "Ability 101", "\u3000３", false, false, true},
      {1, "Ability 102", "\u3000０", true, false, false},
      {2, "Ability 103", "１２", false, false, false},
      {3, "Ability 104", "\u3000１", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillRow(c.row);
    EXPECT_EQ(Text("AbilityName"), c.name);
    EXPECT_EQ(Text("AbilityStock"), c.stock);
    const LayoutAnime::Color4 color = Package()->GetNodeText(kLayout, "AbilityStock")->GetColor();
    EXPECT_EQ(color.g, c.red ? 0.0f : 1.0f);
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(Visible("NEW"), c.isNew);
    EXPECT_EQ(Visible("AbilityCursor"), c.cursor);
    EXPECT_EQ(Child("NameSwitch"), c.cursor ? 0 : 1);
  }
  EXPECT_EQ(Child("AbilityInfoSwitch"), 0);
  EXPECT_EQ(Text("TargetName"), "Ability 101");
  EXPECT_EQ(Text("AbilityInfoName"), "Ability 101");
  EXPECT_EQ(Text("AbilityInfo"), "Text 101");

  ASSERT_TRUE(Step(list, kDown));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00080.hqa"});
  EXPECT_EQ(list.GetCursorIndex(), 1);
  EXPECT_EQ(list.GetPreviousIndex(), 0);
  EXPECT_EQ(Text("TargetName"), "Ability 102");
  EXPECT_EQ(Text("AbilityInfo"), "Text 102");
}

TEST_F(CharacterAbilityListTest, AnEmptyStockShowsThePlaceholderAndNoRows) {
  CharacterAbilityList list(0, nullptr, 0);
  Open(list);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(Package()->GetNodeLoop(kLayout, "AbilityLoopY")->GetLoopCount(), 0);
  EXPECT_EQ(Text("TargetName"), "--");
  EXPECT_EQ(Text("AbilityInfoName"), "");
  EXPECT_EQ(Child("AbilityInfoSwitch"), 1);
  EXPECT_FALSE(Visible("bromide"));
  EXPECT_EQ(Child("SWBG"), 0);
  // Nothing to move to.
  ASSERT_TRUE(Step(list, kDown));
  ASSERT_TRUE(Step(list, kNextStocked));
  EXPECT_EQ(list.GetCursorIndex(), 0);
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty());
}

TEST_F(CharacterAbilityListTest, TheStockKeysStepOverAbilitiesWithNoneLeftAndWrap) {
  Fill({2, 0, 0, 5, 0});
  CharacterAbilityList list(0, nullptr, 0);
  Open(list);
  struct Move {
    uint32_t key;
    int to;
  };
  const Move moves[] = {
      {kNextStocked, 3}, {kNextStocked, 0}, {kPreviousStocked, 3}, {kPreviousStocked, 0}};
  for (const Move& m : moves) {
    ASSERT_TRUE(Step(list, m.key));
    EXPECT_EQ(list.GetCursorIndex(), m.to);
    EXPECT_EQ(Text("TargetName"), "Ability " + std::to_string(101 + m.to));
  }
  // The row keys stop on every row, stocked or not.
  ASSERT_TRUE(Step(list, kDown));
  EXPECT_EQ(list.GetCursorIndex(), 1);
}

TEST_F(CharacterAbilityListTest, NineteenAbilitiesShowEighteenRowsUnderAScrollBar) {
  Fill(std::vector<int>(19, 1));
  CharacterAbilityList list(0, nullptr, 0);
  Open(list);
  EXPECT_EQ(Package()->GetNodeLoop(kLayout, "AbilityLoopY")->GetLoopCount(), 18);
  ASSERT_NE(list.GetScrollBar(), nullptr);
  EXPECT_EQ(list.GetScrollBar()->GetTotal(), 19);
  EXPECT_EQ(list.GetScrollBar()->GetVisible(), 18);
  EXPECT_FALSE(Visible("ScrollBar"));

  // A fresh press wraps from the first row to the last, scrolling the
  // window; a repeat at the end stops there.
  ASSERT_TRUE(Step(list, kUp));
  EXPECT_EQ(list.GetCursorIndex(), 18);
  EXPECT_EQ(list.GetTop(), 1);
  EXPECT_EQ(list.GetCursorRow(), 17);
  ASSERT_TRUE(Step(list, 0, 0, kDown));
  EXPECT_EQ(list.GetCursorIndex(), 18);
  FillRow(17);
  EXPECT_EQ(Text("AbilityName"), "Ability 119");
  EXPECT_TRUE(Visible("AbilityCursor"));
}

TEST_F(CharacterAbilityListTest, APointerClickPicksTheHoveredRowAndCancelClosesTheList) {
  Fill({1, 1, 1});
  CharacterAbilityList list(0, nullptr, 0);
  Open(list);
  EXPECT_TRUE(list.AreButtonsEnabled());
  // A click with no row under the pointer does nothing.
  list.OnAbilityButton(nullptr, 1);
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty());
  list.SetHoveredRow(2);
  list.OnAbilityButton(nullptr, 2);  // not the first pointer button
  EXPECT_EQ(list.GetCursorIndex(), 0);
  list.OnAbilityButton(nullptr, 1);
  EXPECT_EQ(list.GetCursorIndex(), 2);
  EXPECT_EQ(list.GetPreviousIndex(), 0);
  EXPECT_EQ(Text("AbilityInfo"), "Text 103");
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00010.hqa"});

  struct Case {
    const char* what;
    uint32_t pad, pointer;
  };
  for (const Case& c : {Case{"cancel", kCancel, 0}, Case{"second pointer button", 0, 2}}) {
    SCOPED_TRACE(c.what);
    CharacterAbilityList other(0, nullptr, 0);
    Open(other);
    ASSERT_TRUE(Step(other, c.pad, c.pointer));
    EXPECT_EQ(other.GetState(), CharacterAbilityList::kClosing);
    EXPECT_FALSE(other.AreButtonsEnabled());
    EXPECT_EQ(SoundTest::TakePlayedEffects(), Names{"sa00040.hqa"});
    int frames = 0;
    while (Step(other) && frames < 30) ++frames;
    EXPECT_EQ(other.GetState(), CharacterAbilityList::kFinished);
    EXPECT_GE(frames, 8);  // the 0.3 s fade
  }
}

TEST_F(CharacterAbilityListTest, WithoutItsPackageTheListEndsAtOnce) {
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  CharacterAbilityList list(0, nullptr, 0);
  EXPECT_FALSE(Step(list));
}

}  // namespace
}  // namespace CommonLayout
