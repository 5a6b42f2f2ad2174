#include "common/source/module/commonlayout/capturelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/capturelistframe.h"
#include "common/source/module/commonlayout/testsupport/scrollbarclick.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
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
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Input::kCancel;
using Input::kConfirm;
using Input::kRight;
constexpr uint32_t kJumpForward = 0x800;
constexpr const char* kList = CaptureList::kListLayout;

const Database::SpecId kMachine{0x410001, 0x00010055};  // series A1, kind 'U'
const Database::SpecId kPart{0, 12};                    // option part 12

// A list of `size` entries kept in memory.
class MemoryList final : public ICaptureListData {
 public:
  explicit MemoryList(int size) : entries_(static_cast<size_t>(size)) {}
  int GetSize() const override { return static_cast<int>(entries_.size()); }
  int GetMaxSize() const override { return 200; }
  Database::SpecId GetId(int index) const override { return GetEntry(index).id; }
  CaptureEntry GetEntry(int index) const override {
    return Inside(index) ? entries_[static_cast<size_t>(index)] : CaptureEntry{};
  }
  int AddList(const Database::SpecId& id) override {
    for (int i = 0; i < GetSize(); ++i)
      if (!Exists(i)) return SetSpecId(i, id, true) ? i : -1;
    return -1;
  }
  bool SetSpecId(int index, const Database::SpecId& id, bool isNew) override {
    if (!Inside(index)) return false;
    entries_[static_cast<size_t>(index)] = {id, isNew};
    return true;
  }
  bool IsNew(int index) const override { return GetEntry(index).isNew; }
  void SetNew(int index, bool isNew) override {
    if (Inside(index)) entries_[static_cast<size_t>(index)].isNew = isNew;
  }
  bool Exists(int index) const override { return !GetId(index).IsNone(); }
  bool IsOptionPart(int index) const override {
    const Database::SpecId id = GetId(index);
    return id.series == 0 && id.second != 0;
  }
  bool Remove(int index) override { return SetSpecId(index, Database::kNoSpecId, false); }
  int Count(int) const override {
    int count = 0;
    for (int i = 0; i < GetSize(); ++i) count += Exists(i) ? 1 : 0;
    return count;
  }
  void Sort(const std::vector<uint32_t>& keys, bool) override { sorts.push_back(keys); }
  // The keys of every Sort call.
  std::vector<std::vector<uint32_t>> sorts;

 private:
  bool Inside(int index) const { return index >= 0 && index < GetSize(); }
  std::vector<CaptureEntry> entries_;
};

// The panel on the sample packages "ListCapture", "command" and "dialog",
// with the sounds it plays in the resident bank, the placeholder and the
// release question in the message table and a campaign capacity of 20.
class CaptureListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00050.hqa", "HQA-back"},
                                                                   {"sa00080.hqa", "HQA-move"},
                                                                   {"sa00100.hqa", "HQA-open"},
                                                                   {"sa00110.hqa", "HQA-sort"}}));
    Sound::LoadSystemBank();
    folder_.Write(
        "data/language/japanese/messagestring.tbl",
        LanguageTest::BuildTable(
            {{100922, "--"}, {1080, "Release this unit?"}, {107120, "Kind"}, {107072, "Value"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    folder_.Write(Briefing::kSystemConstantsPath, "Capture_ListMax = 20");
    ASSERT_TRUE(BriefingConstants());
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    for (const char* external : LayoutSample::kCaptureListExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    Register(CaptureList::kPackageName, LayoutSample::BuildCaptureListPackage());
    for (const char* external : LayoutSample::kCommandExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    Register("command", LayoutSample::BuildCommandPackage("command"));
    Register(CommonDialog::kPackageName, LayoutSample::BuildDialogPackage());
    Register(BriefingRoom::BriefingSortTab::kPackageName, LayoutSample::BuildSortTabPackage());
    SetSharedSortKeys({0, 0, 0});
  }
  static void SetSharedSortKeys(std::array<int32_t, 3> keys) {
    std::copy(keys.begin(), keys.end(), Briefing::BBCaptureList::SortSettings());
  }
  static std::array<int32_t, 3> SharedSortKeys() {
    const int32_t* keys = Briefing::BBCaptureList::SortSettings();
    return {keys[0], keys[1], keys[2]};
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Briefing::ResetConstants();
    SetSharedSortKeys({0, 0, 0});
    Sound::Finalize();
  }
  static void Register(const char* name, const std::string& zip) {
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(name); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(name)) << name;
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(CaptureList::kPackageName);
  }
  static std::string Text(const char* layout, const char* node) {
    return Package()->GetNodeText(layout, node)->GetText();
  }
  static bool Visible(const char* node) { return Package()->GetNodeBase(kList, node)->IsVisible(); }
  static bool Step(CaptureList& panel, uint32_t pad = 0, uint32_t pointer = 0) {
    return CaptureListSupport::Step(panel, pad, pointer);
  }
  // Frames until the panel takes input.
  static void Open(CaptureList& panel) {
    for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame)
      ASSERT_TRUE(Step(panel));
    ASSERT_EQ(panel.GetState(), CaptureList::kInput);
  }
  // Fills cell (column, row) as the layout engine does before drawing it.
  static void FillCell(int column, int row) {
    Package()->GetNodeLoop(kList, "LoopY")->SetCurrentIndex(row);
    LayoutAnime::LayoutNodeLoop* cells = Package()->GetNodeLoop(kList, "LoopX");
    cells->SetCurrentIndex(column);
    cells->CallItemCallback();
  }
  // The release path up to the question: decide opens the menu, decide
  // again picks "release".
  static void AskRelease(CaptureList& panel) {
    Step(panel, kConfirm);
    ASSERT_EQ(panel.GetState(), CaptureList::kCommandMenu);
    ASSERT_NE(panel.GetCommandMenu(), nullptr);
    Step(panel, kConfirm);
    ASSERT_EQ(panel.GetState(), CaptureList::kDialog);
    ASSERT_NE(panel.GetDialog(), nullptr);
    EXPECT_EQ(panel.GetDialog()->GetText(), CaptureList::kReleaseQuestion);
    EXPECT_EQ(panel.GetCommandMenu(), nullptr);
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(CaptureListTest, CellsShowMachinesPartsAndEmptyPlaces) {
  auto list = std::make_shared<MemoryList>(7);  // the second row ends after two cells
  list->SetSpecId(0, kMachine, true);
  list->SetSpecId(1, kPart, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  EXPECT_EQ(Package()->GetNodeBase(kList, "Root")->GetPriority(), 150);
  EXPECT_EQ(Text(kList, "PossessionMax"), "\u3000２０");
  EXPECT_EQ(Text(kList, "PossessionNum"), "\u3000\u3000２");
  EXPECT_TRUE(Visible("PossessionNum"));
  EXPECT_FALSE(Visible("PossessionNumRed"));

  struct Case {
    const char* what;
    int column, row;
    int chipType;
    bool large, small, isNew, cursor;
    const char* level;
  };
  const Case cases[] = {
      {"a new machine under the cursor", 0, 0, 0, true, false, true, true, "\u3000１"},
      {"an option part", 1, 0, 1, false, true, false, false, ""},
      {"an empty entry", 2, 0, 0, false, false, false, false, "--"},
      {"a place past the source's size", 3, 1, 0, false, false, false, false, "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillCell(c.column, c.row);
    EXPECT_EQ(Package()->GetNodeSwitch(kList, "ChipType")->GetSwitchIndex(), c.chipType);
    EXPECT_EQ(Package()->GetNodeSwitch(kList, "SwitchName")->GetSwitchIndex(), c.cursor ? 0 : 1);
    EXPECT_EQ(Visible("ListLChip"), c.large);
    EXPECT_EQ(Visible("ListSChip"), c.small);
    EXPECT_EQ(Visible("NEW"), c.isNew);
    EXPECT_EQ(Visible("Cursor"), c.cursor);
    EXPECT_EQ(Text(kList, "ChipLV"), c.level);
  }
}

TEST_F(CaptureListTest, ReleasingAsksFirstAndOnlyTheFirstAnswerRemovesTheEntry) {
  struct Case {
    const char* what;
    uint32_t answer;
    bool kept;
  };
  const Case cases[] = {{"yes", kConfirm, false}, {"no", kCancel, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = std::make_shared<MemoryList>(10);
    list->SetSpecId(1, kMachine, false);
    list->SetSpecId(4, kPart, false);
    CaptureList panel(100, nullptr, list);
    Open(panel);
    Step(panel, 0, 0);
    Step(panel, kRight);  // onto entry 1
    ASSERT_EQ(panel.GetCursorIndex(), 1);
    AskRelease(panel);
    ASSERT_FALSE(panel.IsCursorShown());
    for (int frame = 0; frame < 30 && panel.GetDialog()->GetState() != CommonDialog::kWaiting;
         ++frame)
      Step(panel);
    Step(panel, c.answer);
    for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
    EXPECT_EQ(panel.GetState(), CaptureList::kInput);
    EXPECT_EQ(panel.GetDialog(), nullptr);
    EXPECT_EQ(list->Exists(1), c.kept);
    EXPECT_TRUE(list->Exists(4));
    EXPECT_EQ(Text(kList, "PossessionNum"), c.kept ? "\u3000\u3000２" : "\u3000\u3000１");
  }
}

TEST_F(CaptureListTest, TheCommandMenuOpensBesideTheCursorCellAndClosesOnCancel) {
  auto list = std::make_shared<MemoryList>(10);
  list->SetSpecId(0, kMachine, false);
  list->SetSpecId(4, kPart, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  Step(panel, kConfirm);
  ASSERT_NE(panel.GetCommandMenu(), nullptr);
  EXPECT_EQ(panel.GetCommandMenu()->GetCommand(0), CaptureList::kReleaseCommand);
  EXPECT_EQ(panel.GetCommandMenu()->GetTextId(0), CaptureList::kReleaseTextId);
  EXPECT_EQ(panel.GetCommandMenu()->GetCommand(1), CaptureList::kDetailsCommand);
  EXPECT_FALSE(panel.AreButtonsEnabled());
  Step(panel, kCancel);
  EXPECT_EQ(panel.GetCommandMenu(), nullptr);
  EXPECT_EQ(panel.GetState(), CaptureList::kFadingIn);
  Step(panel);
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_TRUE(list->Exists(0));
  EXPECT_TRUE(panel.IsCursorShown());
  // The second pointer button closes an open menu as well.
  Step(panel, kJumpForward);  // to the part in the last column
  ASSERT_EQ(panel.GetCursorIndex(), 4);
  Step(panel, kConfirm);
  ASSERT_NE(panel.GetCommandMenu(), nullptr);
  EXPECT_EQ(panel.GetCommandMenu()->GetEntryCount(), 1u);  // no details for a part
  Step(panel, 0, 0x2);
  EXPECT_EQ(panel.GetCommandMenu(), nullptr);
  EXPECT_TRUE(list->Exists(4));
}

TEST_F(CaptureListTest, DetailsOpenOnlyForMachinesAndTheListReturnsWhenTheSpecIsUnknown) {
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, kMachine, false);  // no spec table: the spec is unknown
  list->SetSpecId(1, kPart, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  LayoutAnime::LayoutNodeBase* root = Package()->GetNodeBase(kList, "Root");
  Step(panel, 0x40);
  EXPECT_EQ(panel.GetState(), CaptureList::kStep);
  EXPECT_FALSE(panel.AreButtonsEnabled());
  Step(panel);
  Step(panel);
  EXPECT_LT(root->GetColor().a, 1.0f);  // the list fades out for the details
  for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_EQ(panel.GetDetailWindow(), nullptr);
  for (int frame = 0; frame < 10; ++frame) Step(panel);
  EXPECT_FLOAT_EQ(root->GetColor().a, 1.0f);

  Step(panel, kRight);  // the option part
  ASSERT_EQ(panel.GetCursorIndex(), 1);
  Step(panel, 0x40);
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_TRUE(panel.AreButtonsEnabled());
}

TEST_F(CaptureListTest, AClickMovesTheCursorToTheHoveredCellAndDecidesTheCursorCell) {
  auto list = std::make_shared<MemoryList>(10);
  list->SetSpecId(7, kMachine, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  panel.SetHovered(2, 1);  // the pointer over entry 7
  panel.OnListButton(2);   // only the first pointer button acts
  EXPECT_EQ(panel.GetCursorIndex(), 0);
  panel.OnListButton(1);
  EXPECT_EQ(panel.GetCursorIndex(), 7);
  EXPECT_EQ(panel.GetCommandMenu(), nullptr);
  panel.OnListButton(1);  // the cursor cell itself
  EXPECT_EQ(panel.GetState(), CaptureList::kCommandMenu);
  ASSERT_NE(panel.GetCommandMenu(), nullptr);
  Step(panel, kCancel);
  Step(panel);
  ASSERT_EQ(panel.GetState(), CaptureList::kInput);
  panel.SetHovered(-1, -1);  // the pointer left the cells
  panel.OnListButton(1);     // no hovered cell
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_EQ(panel.GetCommandMenu(), nullptr);
}

TEST_F(CaptureListTest, TheScrollBarSpansTheVisibleRowsAndScrollsTheWindow) {
  // The shared bar's layout, as the common package makes it resident.
  Register(LayoutSample::kScrollBarLayoutName, LayoutSample::BuildScrollBarPackage());
  auto list = std::make_shared<MemoryList>(58);  // 12 rows, the last one short
  CaptureList panel(100, nullptr, list);
  Open(panel);
  CommonScrollBar* bar = panel.GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetTotal(), 12);
  EXPECT_EQ(bar->GetVisible(), 7);
  // Rows 96 apart, the rectangle 8 high: 6 gaps of 88 and 7 rows of 8.
  EXPECT_FLOAT_EQ(bar->GetLength(), 6 * 88.0f + 7 * 8.0f);
  EXPECT_FLOAT_EQ(bar->x, 1100.0f);
  EXPECT_FALSE(Visible("ScrollBar"));
  Step(panel, 0x10);  // the cursor to row 1
  ASSERT_EQ(panel.GetCursorIndex(), 5);
  ScrollBarSupport::Click(bar, "LowerBarButton");
  Step(panel);
  EXPECT_EQ(panel.GetGrid().GetTop(), 5);
  EXPECT_EQ(panel.GetCursorIndex(), 25);  // the window's first row
}

TEST_F(CaptureListTest, AnEmptyListOpensNoMenuAndDoesNotJump) {
  for (int size : {0, 5}) {
    SCOPED_TRACE(size);
    auto list = std::make_shared<MemoryList>(size);
    CaptureList panel(100, nullptr, list);
    Open(panel);
    EXPECT_EQ(Text(kList, "PossessionNum"), "\u3000\u3000０");
    EXPECT_EQ(Text(CaptureList::kDetailLayout, "TargetName"), "--");
    for (uint32_t pad : {kJumpForward, uint32_t{kConfirm}}) {
      Step(panel, pad);
      EXPECT_EQ(panel.GetCursorIndex(), 0);
      EXPECT_EQ(panel.GetState(), CaptureList::kInput);
      EXPECT_EQ(panel.GetCommandMenu(), nullptr);
    }
  }
}

TEST_F(CaptureListTest, APlacePastTheSourcesSizeBehavesAsEmpty) {
  auto list = std::make_shared<MemoryList>(7);
  list->SetSpecId(6, kMachine, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  Step(panel, kJumpForward);
  ASSERT_EQ(panel.GetCursorIndex(), 6);
  Step(panel, kRight);  // index 7: outside the source
  ASSERT_EQ(panel.GetCursorIndex(), 7);
  Step(panel, kConfirm);
  EXPECT_EQ(panel.GetCommandMenu(), nullptr);
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_EQ(Text(CaptureList::kDetailLayout, "TargetName"), "--");
}

TEST_F(CaptureListTest, ACountAboveTheCapacityShowsTheRedCount) {
  Briefing::ResetConstants();  // capacity 0
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(2, kMachine, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  EXPECT_TRUE(Visible("PossessionNumRed"));
  EXPECT_FALSE(Visible("PossessionNum"));
  EXPECT_EQ(Text(kList, "PossessionNumRed"), "\u3000\u3000１");
}

TEST_F(CaptureListTest, CancelFadesOutAndFinishesAndAMissingPackageLeavesThePanelInert) {
  CaptureList panel(100, nullptr, std::make_shared<MemoryList>(5));
  Open(panel);
  Step(panel, kCancel);
  EXPECT_EQ(panel.GetState(), CaptureList::kClosing);
  bool running = true;
  for (int frame = 0; frame < 30 && running; ++frame) running = Step(panel);
  EXPECT_FALSE(running);
  EXPECT_EQ(panel.GetState(), CaptureList::kFinished);
  EXPECT_FLOAT_EQ(panel.GetFadeRate(), 0.0f);

  LayoutAnime::GetGlobalManager().ResetTextureCache();
  CaptureList inert(100, nullptr, std::make_shared<MemoryList>(5));
  EXPECT_FALSE(Step(inert));
  EXPECT_FALSE(Step(inert, kConfirm));
  EXPECT_EQ(inert.GetCommandMenu(), nullptr);
}

TEST_F(CaptureListTest, TheSortTabChoosesTheKeyKeepsItForEveryListAndSortsTheSource) {
  auto list = std::make_shared<MemoryList>(10);
  list->SetSpecId(0, kMachine, false);
  CaptureList panel(100, nullptr, list);
  EXPECT_EQ(SharedSortKeys(), (std::array<int32_t, 3>{107120, 0, 0})) << "the default key";
  Open(panel);
  EXPECT_EQ(Text(kList, "Text_1"), "Kind");
  SoundTest::TakePlayedEffects();
  Step(panel, 0x1);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>({"sa00110.hqa"}));
  EXPECT_EQ(panel.GetState(), CaptureList::kStep);
  EXPECT_FALSE(panel.IsCursorShown());
  EXPECT_FALSE(panel.AreButtonsEnabled());
  ASSERT_NE(panel.GetSortTab(), nullptr);
  Step(panel);  // the tab builds on the key in use
  EXPECT_EQ(panel.GetSortTab()->GetCursor(), 2);
  Step(panel, 0x10);  // down to 107072
  Step(panel, kConfirm);
  EXPECT_EQ(SharedSortKeys(), (std::array<int32_t, 3>{107072, 0, 0}));
  EXPECT_EQ(list->sorts, std::vector<std::vector<uint32_t>>({{107072}}));
  EXPECT_EQ(Text(kList, "Text_1"), "Value");
  EXPECT_EQ(Package()->GetNodeSwitch(kList, "Switch_box")->GetSwitchIndex(), 0);
  EXPECT_TRUE(panel.IsCursorShown());
  for (int frame = 0; frame < 5 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_EQ(panel.GetSortTab(), nullptr);
  EXPECT_TRUE(panel.AreButtonsEnabled());

  // A later list starts on the shared key; cancelling its tab sorts nothing.
  CaptureList second(100, nullptr, list);
  EXPECT_EQ(second.GetSortKeys()[0], 107072);
  Open(second);
  Step(second, 0x1);
  Step(second);
  Step(second, kCancel);
  for (int frame = 0; frame < 5 && second.GetState() != CaptureList::kInput; ++frame) Step(second);
  EXPECT_EQ(second.GetState(), CaptureList::kInput);
  EXPECT_EQ(list->sorts.size(), 1u);
  EXPECT_EQ(SharedSortKeys(), (std::array<int32_t, 3>{107072, 0, 0}));
}

TEST_F(CaptureListTest, TheSortTabTextsNameTheKeyInUse) {
  struct Case {
    std::array<int32_t, 3> keys;
    const char* text;
    int box;
  };
  const Case cases[] = {
      {{107072, 107120, 0}, "Value", 0}, {{-1, 107120, 107072}, "Kind", 1}, {{-1, 0, 0}, "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetSharedSortKeys(c.keys);
    CaptureList panel(100, nullptr, std::make_shared<MemoryList>(5));
    Open(panel);
    EXPECT_EQ(Text(kList, "Text_1"), c.text);
    EXPECT_EQ(Package()->GetNodeSwitch(kList, "Switch_box")->GetSwitchIndex(), c.box);
  }
}

// A list package that embeds the sort tab as a package of its own: the
// key's text and the box are written into the embedded package's layout.
TEST_F(CaptureListTest, AnEmbeddedSortTabPackageShowsTheKeyInUse) {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  ASSERT_TRUE(manager.RemoveLayout(CaptureList::kPackageName, true));
  folder_.Write(
      std::string("data/layout/external/") + LayoutSample::kCaptureListSortTabName + ".zip",
      LayoutSample::BuildExternalPackage(LayoutSample::kCaptureListSortTabName));
  Register(CaptureList::kPackageName, LayoutSample::BuildCaptureListPackage(true));
  LayoutAnime::LayAniPackage* tab =
      Package()->FindSubPackage(LayoutSample::kCaptureListSortTabName);
  ASSERT_NE(tab, nullptr);
  const char* layout = LayoutSample::kCaptureListSortTabName;
  SetSharedSortKeys({-1, 107120, 0});
  CaptureList panel(100, nullptr, std::make_shared<MemoryList>(5));
  Open(panel);
  EXPECT_EQ(std::string(tab->GetNodeText(layout, "Text_1")->GetText()), "Kind");
  EXPECT_EQ(tab->GetNodeSwitch(layout, "Switch_box")->GetSwitchIndex(), 1);
  EXPECT_TRUE(tab->GetNodeButton(layout, "Button")->IsHitTestEnabled());
  panel.SetButtonsEnabled(false);
  EXPECT_FALSE(tab->GetNodeButton(layout, "Button")->IsHitTestEnabled());
}

// The panel over the sample master data: machines and option parts with
// their names, stats and prices.
class CaptureListValueTest : public CaptureListTest {
 protected:
  void SetUp() override {
    CaptureListTest::SetUp();
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(), "import languages, masterdata; languages.build('.'); masterdata.build('.')",
        &generated))
        << generated;
    for (const char* name : {"MachineSpecList", "AbilitySpecList", "messagestring"})
      ASSERT_TRUE(Language::ReloadTable(name) || Language::LoadTable(name)) << name;
    ASSERT_TRUE(Database::loadResidentData());
    // The ability bonuses are capped by the correction maximums.
    folder_.Write(Briefing::kSystemConstantsPath,
                  "Capture_ListMax = 20 CorrectionATK_Max = 200 "
                  "CorrectionDEF_Max = 200 CorrectionEN_Max = 200 "
                  "CorrectionAGI_Max = 200 CorrectionHP_Max = 20000");
    ASSERT_TRUE(BriefingConstants());
  }
  void TearDown() override {
    Database::ReleaseResidentData();
    CaptureListTest::TearDown();
  }
};

TEST_F(CaptureListValueTest, OutOfNameModeCellsShowTheValueOfTheKeyInUse) {
  const Database::SpecId vanguard = Database::MakeSpecId("G1300U00100");
  const Database::SpecId skyrider = Database::MakeSpecId("G1300U00300");  // a carrier platform
  const Database::MachineSpec sky = Database::FindMachineSpec(skyrider);
  const Database::MachineSpec van = Database::FindMachineSpec(vanguard);
  ASSERT_TRUE(sky && van);
  // A carrier platform counts HP, EN and movement with their bonuses only.
  const int32_t skyTotal = 2000 + sky.GetAbilityHpBonus(2000) + 80 + sky.GetAbilityEnBonus(80) + 7;
  const int32_t vanTotal = 3200 + van.GetAbilityHpBonus(3200) + 120 + van.GetAbilityEnBonus(120) +
                           140 + van.GetAbilityAttackBonus(140) + 110 +
                           van.GetAbilityDefenseBonus(110) + 105 +
                           van.GetAbilityMobilityBonus(105) + 5;
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, vanguard, false);
  list->SetSpecId(1, skyrider, false);
  list->SetSpecId(2, Database::SpecId{0, 110}, false);  // "Output Booster", price 8
  struct Case {
    int32_t key;
    int column;
    std::string value;  // empty: the name shows
    const char* name;
  };
  const Case cases[] = {
      {107071, 0, Language::ToFullWidthNumber(vanTotal, 5, false, false), "Vanguard"},
      {107071, 1, Language::ToFullWidthNumber(skyTotal, 5, false, false), "Skyrider"},
      {107071, 2, "", "Output Booster"},
      {107072, 0, "\u3000６０００", "Vanguard"},                // price 120 x 50
      {107072, 2, "\u3000\u3000\u3000８０", "Output Booster"},  // price 8 x 10
      {107120, 0, "", "Vanguard"},
      {101000, 2, "", "Output Booster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " column " << c.column);
    SetSharedSortKeys({c.key, 0, 0});
    CaptureList panel(100, nullptr, list);
    Open(panel);
    FillCell(c.column, 0);
    EXPECT_EQ(Text(kList, "ChipName_T"), c.name);
    EXPECT_TRUE(Visible("ChipName_T")) << "name mode shows names";
    Step(panel, 0x4000);
    ASSERT_FALSE(panel.GetNameMode());
    EXPECT_TRUE(Visible("Text_sort"));
    FillCell(c.column, 0);
    EXPECT_EQ(Visible("ChipName_T"), c.value.empty());
    EXPECT_EQ(Visible("ChipStatus_T"), !c.value.empty());
    EXPECT_EQ(Text(kList, "ChipStatus_T"), c.value);
    Step(panel, 0x4000);
    FillCell(c.column, 0);
    EXPECT_TRUE(Visible("ChipName_T"));
    EXPECT_FALSE(Visible("ChipStatus_T"));
  }
}

TEST_F(CaptureListValueTest, TheDetailPanelShowsStatsBonusesIconsAndPartDescriptions) {
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, Database::MakeSpecId("G1300U00100"), false);  // defense +10 %
  list->SetSpecId(1, Database::MakeSpecId("G1300U01000"), false);  // an extra action, size 5
  list->SetSpecId(2, Database::SpecId{0, 110}, false);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  const char* ms = CaptureList::kDetailLayout;
  auto color = [&](const char* node) { return Package()->GetNodeBase(ms, node)->GetColor(); };
  auto shown = [&](const char* node) { return Package()->GetNodeBase(ms, node)->IsVisible(); };
  EXPECT_EQ(Text(ms, "TargetName"), "Vanguard");
  EXPECT_EQ(Text(ms, "ParamHP"), "３２００");
  EXPECT_EQ(Text(ms, "ParamEN"), "１２０");
  EXPECT_EQ(Text(ms, "ParamAtk"), "１４０");
  EXPECT_FALSE(shown("SubAtk"));
  EXPECT_FLOAT_EQ(color("AttackParam").r, 1.0f);
  EXPECT_EQ(Text(ms, "ParamDef"), "１２１");
  EXPECT_TRUE(shown("SubDef"));
  EXPECT_EQ(Text(ms, "ParamSubDef"), "+\u3000１１");
  EXPECT_FLOAT_EQ(color("DefenseParam").r, 0.392f);
  EXPECT_FLOAT_EQ(color("DefenseParam").g, 0.784f);
  EXPECT_EQ(Text(ms, "ParamMov"), "５");
  EXPECT_EQ(Text(ms, "ParamSize"), "M");
  EXPECT_EQ(panel.GetStatusIcons(), std::vector<int>({1, 4}))
      << "it changes form (to the Sentinel) and can carry a platform";
  LayoutAnime::LayoutNodeLoop* icons = Package()->GetNodeLoop(ms, "IconStatusLoop");
  EXPECT_EQ(icons->GetLoopCount(), 2);
  for (const int icon : {0, 1}) {
    icons->SetCurrentIndex(icon);
    icons->CallItemCallback();
    EXPECT_EQ(Package()->GetNodeSwitch(ms, "SWIcon")->GetSwitchIndex(), icon == 0 ? 1 : 4);
  }

  Step(panel, kRight);
  EXPECT_EQ(Text(ms, "TargetName"), "Titan");
  EXPECT_EQ(Text(ms, "ParamDef"), "１６５");  // 150 + 15
  EXPECT_EQ(Text(ms, "ParamAtk"), "１７０");
  EXPECT_EQ(Text(ms, "ParamSize"), "XL");
  EXPECT_EQ(panel.GetStatusIcons(), std::vector<int>({2}));

  Step(panel, kRight);
  EXPECT_TRUE(shown("OPartsDetail"));
  EXPECT_FALSE(shown("Image"));
  EXPECT_EQ(Text(ms, "OPName"), "Output Booster");
  EXPECT_EQ(Text(ms, "TargetName"), "Output Booster");
  EXPECT_FALSE(Text(ms, "OPDetail").empty());
  EXPECT_TRUE(panel.GetStatusIcons().empty());

  Step(panel, kRight);  // an empty place
  EXPECT_FALSE(shown("OPartsDetail"));
  for (const char* node : {"TargetName", "ParamHP", "ParamDef", "ParamSize", "ParamEXP"})
    EXPECT_EQ(Text(ms, node), "--") << node;
  EXPECT_FALSE(shown("HPGauge"));
  EXPECT_EQ(icons->GetLoopCount(), 0);
}

TEST_F(CaptureListValueTest, TheDetailShowsFullGaugesAptitudeRowsThePictureAndMarquees) {
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, Database::MakeSpecId("G1300U00100"), false);  // aptitudes 4 4 3 2 1
  list->SetSpecId(1, Database::SpecId{0, 110}, false);
  SetSharedSortKeys({107072, 0, 0});  // out of name mode the cells show values
  CaptureList panel(100, nullptr, list);
  Open(panel);
  const char* ms = CaptureList::kDetailLayout;
  auto gauge = [&](const char* external) {
    LayoutAnime::LayAniPackage* sub = Package()->GetNodeExternal(ms, external)->GetPackage();
    EXPECT_NE(sub, nullptr) << external;
    return sub != nullptr ? sub->GetNodeFillRect(external, "GaugeRect")->GetSize().width : -1.0f;
  };
  EXPECT_FLOAT_EQ(gauge("HPGauge"), 96.0f) << "a captured machine is whole";
  EXPECT_FLOAT_EQ(gauge("ENGauge"), 96.0f);
  EXPECT_TRUE(panel.GetPictures()->HasDictionary("G1300U00100_status"));
  EXPECT_EQ(CaptureList::PictureName(Database::MakeSpecId("G1300U00100")), "G1300U00100_status");

  LayoutAnime::LayoutNodeLoop* rows = Package()->GetNodeLoop(ms, "AptiLoop");
  auto row = [&](int terrain) {
    rows->SetCurrentIndex(terrain);
    rows->CallItemCallback();
    return std::make_pair(Text(ms, "AptiName") + " " + Text(ms, "AptiRank"),
                          Package()->GetNodeBase(ms, "Aptitude")->GetColor().a);
  };
  struct Case {
    int terrain;
    const char* text;
  };
  const Case cases[] = {{0, "Space A"}, {1, "Air A"}, {2, "Land B"}, {3, "Sea C"}, {4, "Under D"}};
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.terrain).first, c.text);
    EXPECT_FLOAT_EQ(row(c.terrain).second, 1.0f);
  }

  // The name marquee starts from x 0 at full alpha; the value marquee runs
  // on the cursor cell's shown text.
  LayoutAnime::LayoutNodeText* name = Package()->GetNodeText(ms, "TargetName");
  ASSERT_NE(panel.GetNameMarquee(), nullptr);
  EXPECT_FLOAT_EQ(name->GetPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(name->GetColor().a, 1.0f);
  auto node = [](const char* n) { return Package()->GetNodeText(kList, n); };
  EXPECT_EQ(panel.GetValueMarqueeNode(), node("ChipName_T"));
  Step(panel, 0x4000);  // values: the machine's price shows
  EXPECT_EQ(panel.GetValueMarqueeNode(), node("ChipStatus_T"));

  Step(panel, kRight);  // an option part: no aptitudes, no machine picture
  EXPECT_EQ(row(2), std::make_pair(std::string("Land --"), 0.5f));
  EXPECT_FALSE(Package()->GetNodeBase(ms, "Image")->IsVisible());
  EXPECT_FALSE(Visible("Image")) << "no icon cache: no option part icon";
  EXPECT_EQ(panel.GetValueMarqueeNode(), node("ChipStatus_T"));
  ASSERT_NE(panel.GetValueMarquee(), nullptr);
  // The cursor cell's text stands where the marquee has it; the other
  // cells' at rest.
  const float restX = node("ChipStatus_T")->GetPosition().x;
  FillCell(1, 0);
  EXPECT_FLOAT_EQ(node("ChipStatus_T")->GetPosition().x, panel.GetValueMarquee()->GetCurrentX());
  FillCell(0, 0);
  EXPECT_FLOAT_EQ(node("ChipStatus_T")->GetPosition().x, restX);
  EXPECT_FLOAT_EQ(node("ChipStatus_T")->GetColor().a, panel.GetValueMarquee()->GetRestAlpha());

  Step(panel, kRight);  // an empty place
  EXPECT_FLOAT_EQ(gauge("HPGauge"), 0.0f);
  EXPECT_FLOAT_EQ(gauge("ENGauge"), 0.0f);
  EXPECT_EQ(row(0), std::make_pair(std::string("Space --"), 0.5f));
}

TEST_F(CaptureListTest, CellsClipByTheirOwnStencilAndTheCursorAndNewMarksLoopOnTheirOwn) {
  auto list = std::make_shared<MemoryList>(10);
  list->SetSpecId(7, kMachine, true);
  CaptureList panel(100, nullptr, list);
  Open(panel);
  const std::pair<int, int> cells[] = {{0, 0}, {2, 1}, {4, 6}};
  for (const auto& [column, row] : cells) {
    FillCell(column, row);
    for (const char* n : {"ChipName_T", "ChipName_F", "ChipStatus_T", "ChipStatus_F",
                          "StencilBase_T", "StencilBase_F"})
      EXPECT_EQ(Package()->GetNodeBase(kList, n)->GetStencilRef(),
                static_cast<uint32_t>(row * 5 + column + 1))
          << n << " " << column << "," << row;
  }
  for (int frame = 0; frame < 5; ++frame) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.5f);
    Step(panel);
  }
  for (const char* mark : {"Cursor", "NEW"}) {
    LayoutAnime::LayAniPackage* sub = Package()->GetNodeExternal(kList, mark)->GetPackage();
    ASSERT_NE(sub, nullptr) << mark;
    EXPECT_FALSE(sub->FollowsHost()) << mark;
    EXPECT_TRUE(sub->IsAnimePlaying(nullptr)) << mark << " loops";
  }
}

TEST_F(CaptureListTest, DialogsInformationIdsAndTheDeleteFlag) {
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, kMachine, false);
  CaptureList panel(100, nullptr, list);
  EXPECT_EQ(panel.FindListLayout(), nullptr) << "no package before the set-up";
  Open(panel);
  ASSERT_NE(panel.FindListLayout(), nullptr);
  EXPECT_EQ(panel.FindListLayout(), Package()->FindLayout(kList));
  EXPECT_EQ(panel.GetInformationId(), 304770);
  EXPECT_FALSE(Visible("delete_container"));
  panel.SetDeleteFlag(true);
  EXPECT_TRUE(Visible("delete_container"));
  Step(panel, kConfirm);
  ASSERT_NE(panel.GetCommandMenu(), nullptr);
  EXPECT_EQ(panel.GetInformationId(), CaptureList::kReleaseTextId);
  Step(panel, kCancel);
  Step(panel);
  panel.ShowDialog("d01080");
  EXPECT_EQ(panel.GetState(), CaptureList::kDialog);
  EXPECT_EQ(panel.GetInformationId(), -1);
  for (int frame = 0; frame < 30 && panel.GetDialog()->GetState() != CommonDialog::kWaiting;
       ++frame)
    Step(panel);
  Step(panel, kCancel);  // one button: only decide answers
  EXPECT_NE(panel.GetDialog(), nullptr);
  Step(panel, kConfirm);
  for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
  EXPECT_EQ(panel.GetDialog(), nullptr);
  EXPECT_TRUE(list->Exists(0)) << "no confirm action runs";
}

// The panel beside the unit status screen's layouts and master data, so
// that the details open on a spec the tables know.
class CaptureListDetailsTest : public StatusTest::StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* external : LayoutSample::kCaptureListExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    Register(CaptureList::kPackageName, LayoutSample::BuildCaptureListPackage());
  }
  static bool Step(CaptureList& panel, uint32_t pad = 0) {
    return CaptureListSupport::Step(panel, pad);
  }
};

TEST_F(CaptureListDetailsTest, DetailsShowTheCapturedSpecAndTheListComesBackWhenTheyClose) {
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, StatusTest::kUnit, false);
  CaptureList panel(100, nullptr, list);
  for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
  ASSERT_EQ(panel.GetState(), CaptureList::kInput);
  LayoutAnime::LayoutNodeBase* root =
      Package(CaptureList::kPackageName)->GetNodeBase(CaptureList::kListLayout, "Root");
  Step(panel, 0x40);
  for (int frame = 0; frame < 30 && panel.GetDetailWindow() == nullptr; ++frame) Step(panel);
  const StatusBase* window = panel.GetDetailWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->GetHistory().size(), 1u);
  ASSERT_NE(window->GetHistory()[0].GetMachine(), nullptr);
  EXPECT_EQ(window->GetHistory()[0].GetMachine()->spec.GetId(), StatusTest::kUnit);
  EXPECT_EQ(window->GetHistory()[0].GetCharacter(), nullptr);
  EXPECT_FLOAT_EQ(root->GetColor().a, 0.0f) << "the list is faded out behind the details";
  for (int frame = 0; frame < 30 && window->GetState() != StatusBase::kInput; ++frame) Step(panel);
  Step(panel, 0x100);
  for (int frame = 0; frame < 60 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
  EXPECT_EQ(panel.GetState(), CaptureList::kInput);
  EXPECT_EQ(panel.GetDetailWindow(), nullptr);
  EXPECT_FLOAT_EQ(root->GetColor().a, 1.0f);
  EXPECT_TRUE(panel.AreButtonsEnabled());
  EXPECT_NE(panel.GetScrollBar(), nullptr);
}

// The panel on a graphics device, where the status pictures become
// textures and texts are measured in the language fonts. The placeholder
// (the name of a machine the tables do not know) is too long for its box.
class CaptureListOnScreenTest : public LayoutTest::ScreenTest {
 protected:
  static constexpr const char* kLongName =
      "An unlisted machine with a name far too long for its box";

  void SetUp() override {
    LanguageTest::LinkResidentTestFonts();
    LayoutTest::ScreenTest::SetUp();
    if (IsSkipped()) return;
    Language::SetupFonts(Language::kJapanese);
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100922, kLongName}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    for (const char* external : LayoutSample::kCaptureListExternals)
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    folder_.Write("data/images/unit_status/G1300U00100_status.txd",
                  LayoutSample::BuildConsentPage("G1300U00100_status", 0, 1));
    // The resident icon cache with option part 12's icon.
    folder_.Write(Drawing::TextureCache::kDictionaryPath,
                  LayoutSample::BuildConsentPage("op0012", 0, 2));
    ASSERT_TRUE(Drawing::TextureCache::Initialize());
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    const std::string zip = LayoutSample::BuildCaptureListPackage();
    manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              CaptureList::kPackageName);
    for (int frame = 0; frame < 10 && !manager.IsPackageReady(CaptureList::kPackageName); ++frame)
      manager.UpdateNoInput(0.0f);
    ASSERT_TRUE(manager.IsPackageReady(CaptureList::kPackageName));
  }
  void ReleaseDeviceObjects() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Drawing::TextureCache::Finalize();
    Language::ReleaseAllTables();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
  }
  static void Step(CaptureList& panel, uint32_t pad = 0, float seconds = 1.0f / 30.0f) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = pad;
    Input::MouseState mouse{};
    TaskUpdateParam param{&buttons, &mouse, seconds};
    panel.Update(&param);
    Drawing::TextureCache::Update(seconds);
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(CaptureListOnScreenTest, PicturesAndIconsFollowTheCursorAndALongNameScrollsInDetailAndCell) {
  const Database::SpecId id = Database::MakeSpecId("G1300U00100");
  auto list = std::make_shared<MemoryList>(5);
  list->SetSpecId(0, id, false);
  list->SetSpecId(1, kPart, false);
  auto panel = std::make_unique<CaptureList>(100, nullptr, list);
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(CaptureList::kPackageName);
  auto sprite = [&](const char* name) {
    return package->GetNodeSprite(CaptureList::kDetailLayout, name);
  };
  Step(*panel);
  // The dictionary is read on the file thread.
  int frames = 0;
  for (; frames < 2000 &&
         (sprite("ImageL")->GetTexture() == nullptr || panel->GetState() != CaptureList::kInput);
       ++frames) {
    std::this_thread::yield();
    Step(*panel);
  }
  dav::Texture* picture =
      panel->GetPictures()->FindTexture(CaptureList::PictureName(id).c_str(), nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(sprite("ImageL")->GetTexture(), picture);
  EXPECT_EQ(sprite("ImageL_Shadow")->GetTexture(), picture);
  LayoutAnime::LayoutNodeBase* image = package->GetNodeBase(CaptureList::kDetailLayout, "Image");
  EXPECT_TRUE(image->IsVisible());
  EXPECT_GT(image->GetColor().a, 0.0f);
  for (int frame = 0; frame < 3; ++frame) Frame([&] { panel->Draw(); });

  // The long name waits 2 s, then slides left at 100 units a second, in
  // the detail and in the cursor cell (and only there).
  LayoutAnime::LayoutNodeText* name =
      package->GetNodeText(CaptureList::kDetailLayout, "TargetName");
  EXPECT_EQ(std::string(name->GetText()), kLongName);
  EXPECT_EQ(panel->GetNameMarquee()->GetState(), ScrollText::kWaitStart);
  Step(*panel, 0, 2.1f);
  Step(*panel, 0, 0.5f);
  EXPECT_EQ(panel->GetNameMarquee()->GetState(), ScrollText::kSliding);
  EXPECT_NEAR(name->GetPosition().x, -50.0f, 0.5f);
  LayoutAnime::LayoutNodeText* cell = package->GetNodeText(CaptureList::kListLayout, "ChipName_T");
  ASSERT_EQ(panel->GetValueMarqueeNode(), cell);
  const float restX = panel->GetValueMarquee()->GetRestX();
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(CaptureList::kListLayout, "LoopY");
  LayoutAnime::LayoutNodeLoop* columns = package->GetNodeLoop(CaptureList::kListLayout, "LoopX");
  rows->SetCurrentIndex(0);
  columns->SetCurrentIndex(0);
  columns->CallItemCallback();
  EXPECT_NEAR(cell->GetPosition().x, restX - 50.0f, 0.5f);
  columns->SetCurrentIndex(1);
  columns->CallItemCallback();
  EXPECT_FLOAT_EQ(cell->GetPosition().x, restX);

  Step(*panel, 0x8);  // the option part: its icon from the icon cache
  EXPECT_EQ(sprite("ImageL")->GetTexture(), nullptr) << "the picture goes at once";
  EXPECT_FALSE(image->IsVisible());
  LayoutAnime::LayoutNodeSprite* icon = package->GetNodeSprite(CaptureList::kListLayout, "OPIcon");
  for (int frame = 0; frame < 2000 && icon->GetTexture() == nullptr; ++frame) {
    std::this_thread::yield();
    Step(*panel);
  }
  dav::Texture* partIcon = Drawing::TextureCache::GetOptionPartIcon(12).texture;
  ASSERT_NE(partIcon, nullptr);
  EXPECT_EQ(icon->GetTexture(), partIcon);
  EXPECT_TRUE(package->GetNodeBase(CaptureList::kListLayout, "Image")->IsVisible());
  columns->SetCurrentIndex(1);
  columns->CallItemCallback();
  EXPECT_EQ(package->GetNodeSprite(CaptureList::kListLayout, "ListSChip")->GetTexture(), partIcon);
  Frame([&] { panel->Draw(); });

  Step(*panel, 0x8);  // an empty place
  EXPECT_EQ(icon->GetTexture(), nullptr);
  EXPECT_FALSE(package->GetNodeBase(CaptureList::kListLayout, "Image")->IsVisible());
  Frame([&] { panel->Draw(); });
  panel.reset();
}

}  // namespace
}  // namespace CommonLayout
