// Filing new captures: the new entries before the campaign's, the release
// marks that loading sets when they do not fit, marks moved and released
// in the snapshot and in the campaign list, sorting of the view, and the
// capture list panel running over the list.

#include "common/source/module/commonlayout/filingcapturelist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/testsupport/capturelistfixture.h"
#include "common/source/module/commonlayout/testsupport/capturelistframe.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using BriefingBuffer::BBCaptureID;
using GameStateTest::kCarrier;
using GameStateTest::kLarge;
using GameStateTest::kUnit;
using native::testing::LogCapture;

constexpr Database::SpecId kPart{0, 1000};
constexpr int kCapacity = 5;

std::shared_ptr<FilingCaptureList::Snapshot> Snapshot(const std::vector<Database::SpecId>& ids) {
  auto snapshot = std::make_shared<FilingCaptureList::Snapshot>();
  for (const Database::SpecId& id : ids) snapshot->push_back(BBCaptureID{id, 1, {}});
  return snapshot;
}

class FilingCaptureListTest : public CaptureListSupport::CampaignFixture {
 protected:
  // The campaign list holding `count` captured units from slot 0, seen.
  static void Hold(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(Briefing::BBCaptureList::AddList(kUnit), i);
    Briefing::BBCaptureList::ClearNewFlags();
  }
  static std::vector<bool> Marks(const FilingCaptureList& list) {
    std::vector<bool> marks;
    for (int i = 0; i < list.GetSize(); ++i) marks.push_back(list.IsMarked(i));
    return marks;
  }
};

TEST_F(FilingCaptureListTest, LoadingMarksExactlyTheFirstNewEntriesThatDoNotFit) {
  const struct {
    int held, incoming, marked;
  } cases[] = {
      {0, 3, 0},  // room for every new entry
      {2, 3, 0},  // exactly full afterwards
      {3, 4, 2},  // two over the capacity
      {5, 2, 2},  // a full list: every new entry
      {0, 7, 2},  // more new entries than the capacity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.held << " held, " << c.incoming << " new");
    resetBriefingBuffers();
    Hold(c.held);
    FilingCaptureList list;
    list.Load(Snapshot(std::vector<Database::SpecId>(static_cast<size_t>(c.incoming), kLarge)));
    ASSERT_EQ(list.GetSize(), c.incoming + kCapacity);
    EXPECT_EQ(list.CountMarked(), c.marked);
    std::vector<bool> expected(static_cast<size_t>(list.GetSize()), false);
    for (int i = 0; i < c.marked; ++i) expected[static_cast<size_t>(i)] = true;
    EXPECT_EQ(Marks(list), expected);
    // The new entries first, then the campaign's places.
    EXPECT_EQ(list.GetId(0), kLarge);
    EXPECT_TRUE(list.IsNew(0));
    EXPECT_EQ(list.Exists(c.incoming), c.held > 0);
    EXPECT_EQ(list.Count(ICaptureListData::kAll), c.incoming + c.held);
  }
}

TEST_F(FilingCaptureListTest, ReleasingMarkedEntriesEmptiesTheSnapshotAndTheCampaignList) {
  Hold(4);
  const auto snapshot = Snapshot({kLarge, kCarrier, kPart});
  FilingCaptureList list;
  list.Load(snapshot);
  ASSERT_EQ(list.CountMarked(), 2);  // 3 + 4 - 5

  // The player keeps the carrier and lets an old unit go instead.
  EXPECT_TRUE(list.SetMarked(1, false));
  EXPECT_TRUE(list.SetMarked(3 + 2, true));
  EXPECT_FALSE(list.SetMarked(3 + 4, true)) << "an empty place cannot be marked";
  EXPECT_FALSE(list.SetMarked(-1, true));
  EXPECT_FALSE(list.SetMarked(list.GetSize(), true));
  EXPECT_FALSE(list.IsMarked(3 + 4));
  EXPECT_EQ(list.CountMarked(), 2);

  list.RemoveMarked();
  EXPECT_EQ(list.CountMarked(), 0);
  EXPECT_TRUE((*snapshot)[0].id.IsNone()) << "the caller's copy loses the released entry";
  EXPECT_EQ((*snapshot)[0].isNew, 0);
  EXPECT_EQ((*snapshot)[1].id, kCarrier);
  EXPECT_EQ((*snapshot)[2].id, kPart);
  EXPECT_FALSE(Briefing::BBCaptureList::IsUsed(2)) << "the old entry itself is cleared";
  EXPECT_TRUE(Briefing::BBCaptureList::IsUsed(1));
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 3);

  // What is left of the new entries now fits.
  for (const BBCaptureID& entry : *snapshot) {
    if (!entry.id.IsNone()) {
      EXPECT_GE(Briefing::BBCaptureList::AddListDirect(entry.id), 0);
    }
  }
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), kCapacity);
}

TEST_F(FilingCaptureListTest, EntriesAreWrittenWhereverTheyLiveAndBadIndexesChangeNothing) {
  Hold(1);
  const auto snapshot = Snapshot({kPart, kLarge});
  FilingCaptureList list;
  list.Load(snapshot);
  EXPECT_EQ(list.GetMaxSize(), 200);

  EXPECT_TRUE(list.SetSpecId(2, kCarrier, false));  // the campaign's slot 0
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(0), kCarrier);
  list.SetNew(0, false);
  EXPECT_EQ((*snapshot)[0].isNew, 0);
  EXPECT_TRUE(list.IsOptionPart(0));
  EXPECT_TRUE(list.Remove(2));
  EXPECT_FALSE(Briefing::BBCaptureList::IsUsed(0));

  struct Count {
    int kind, count;
  };
  for (const Count& c :
       {Count{ICaptureListData::kAll, 2}, Count{ICaptureListData::kUnits, 1},
        Count{ICaptureListData::kOptionParts, 1}, Count{ICaptureListData::kCarriers, 0}})
    EXPECT_EQ(list.Count(c.kind), c.count) << c.kind;

  for (int bad : {-1, list.GetSize()}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(list.GetId(bad).IsNone());
    EXPECT_FALSE(list.GetEntry(bad).isNew);
    EXPECT_FALSE(list.IsNew(bad));
    EXPECT_FALSE(list.Exists(bad));
    EXPECT_FALSE(list.Remove(bad));
    EXPECT_FALSE(list.IsMarked(bad));
    list.SetNew(bad, true);
    LogCapture log;
    EXPECT_FALSE(list.SetSpecId(bad, kUnit, true));
    EXPECT_EQ(log.Text(), "FilingCaptureList::SetSpecId: indexが不正です。index=" +
                              std::to_string(bad) + " id=G1300U00100\n");
  }
  EXPECT_EQ(list.Count(ICaptureListData::kAll), 2);
}

TEST_F(FilingCaptureListTest, AddingSkipsAnIdThatDoesNotValidateAndReportsAFullList) {
  FilingCaptureList list;
  list.Load(Snapshot({Database::kNoSpecId, kLarge}));
  {
    LogCapture log;
    EXPECT_EQ(list.AddList(kUnit), 0) << "the first empty place";
    EXPECT_TRUE(list.IsNew(0));
    EXPECT_EQ(list.AddList(Database::MakeSpecId("G1300U09900")), -1);
    const std::vector<std::string> lines = log.Messages();
    // Each empty place refuses the unknown id, then the list reports it full.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kCapacity + 1));
    EXPECT_EQ(lines.front(),
              "BBCaptureList::SafeSetId: 不正なIDです。Military:Buffers id=G1300U09900\n");
    EXPECT_EQ(lines.back(),
              "FilingCaptureList::AddList: 空き枠がありません。Military:Buffers id=G1300U09900\n");
  }
  for (int i = 0; i < kCapacity; ++i) EXPECT_EQ(list.AddList(kPart), 2 + i);
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(2), kCapacity) << "stored in the campaign list";
  LogCapture log;
  EXPECT_EQ(list.AddList(kUnit), -1);
  EXPECT_EQ(log.Text(),
            "FilingCaptureList::AddList: 空き枠がありません。Military:Buffers id=G1300U00100\n");
}

TEST_F(FilingCaptureListTest, SortingReordersTheViewOnlyAndMarksFollowTheirEntries) {
  Hold(4);
  ASSERT_EQ(Briefing::BBCaptureList::AddList(kPart), 4);
  Briefing::BBCaptureList::SetNew(4, 0);
  const auto snapshot = Snapshot({kPart, kLarge});
  FilingCaptureList list;
  list.Load(snapshot);
  ASSERT_EQ(Marks(list), (std::vector<bool>{true, true, false, false, false, false, false}));
  ASSERT_TRUE(list.SetMarked(1, false));
  ASSERT_TRUE(list.SetMarked(2, true));  // an old unit

  // Without keys: machines before option parts, equal ones in view order.
  list.Sort({}, true);
  EXPECT_EQ(list.GetId(0), kLarge);
  EXPECT_FALSE(list.IsMarked(0));
  EXPECT_EQ(list.GetId(1), kUnit);
  EXPECT_TRUE(list.IsMarked(1)) << "the marked old unit";
  EXPECT_FALSE(list.IsMarked(2));
  EXPECT_EQ(list.GetId(5), kPart);
  EXPECT_TRUE(list.IsNew(5) && list.IsMarked(5)) << "the new option part";
  EXPECT_EQ(list.GetId(6), kPart);
  EXPECT_FALSE(list.IsNew(6) || list.IsMarked(6));
  // The key "new": new entries first, machines before option parts.
  list.Sort({101000}, true);
  EXPECT_EQ(list.GetId(0), kLarge);
  EXPECT_EQ(list.GetId(1), kPart);
  EXPECT_TRUE(list.IsNew(1) && list.IsMarked(1));
  EXPECT_EQ(list.GetId(2), kUnit);
  EXPECT_TRUE(list.IsMarked(2));
  EXPECT_EQ(list.CountMarked(), 2);

  // The entries themselves stayed where they were.
  EXPECT_EQ((*snapshot)[0].id, kPart);
  EXPECT_EQ((*snapshot)[1].id, kLarge);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(4), kPart);
  list.RemoveMarked();
  EXPECT_TRUE((*snapshot)[0].id.IsNone());
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 4);
}

// The capture list panel over the filing list, on the sample packages
// "ListCapture", "command" and "dialog".
class FilingCapturePanelTest : public FilingCaptureListTest {
 protected:
  void SetUp() override {
    FilingCaptureListTest::SetUp();
    if (HasFatalFailure()) return;
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00100.hqa", "HQA-open"}}));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{100922, "--"}, {1080, "Release this unit?"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    WriteExternals();
    RegisterResident(PanelPackages());
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Finalize();
    FilingCaptureListTest::TearDown();
  }
  static bool Step(CaptureList& panel, uint32_t pad = 0) {
    return CaptureListSupport::Step(panel, pad);
  }
  static LayoutAnime::LayAniPackage* Package() {
    return LayoutAnime::GetGlobalManager().FindPackage(CaptureList::kPackageName);
  }
  static void FillCell(int column, int row) {
    Package()->GetNodeLoop(CaptureList::kListLayout, "LoopY")->SetCurrentIndex(row);
    LayoutAnime::LayoutNodeLoop* cells = Package()->GetNodeLoop(CaptureList::kListLayout, "LoopX");
    cells->SetCurrentIndex(column);
    cells->CallItemCallback();
  }
  static bool Visible(const char* node) {
    return Package()->GetNodeBase(CaptureList::kListLayout, node)->IsVisible();
  }
};

TEST_F(FilingCapturePanelTest, ThePanelShowsTheNewEntriesFirstAndReleasesFromTheSnapshot) {
  Hold(4);
  const auto snapshot = Snapshot({kLarge, kPart});
  auto list = std::make_shared<FilingCaptureList>();
  list->Load(snapshot);
  CaptureList panel(100, nullptr, list);
  for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame)
    ASSERT_TRUE(Step(panel));
  ASSERT_EQ(panel.GetState(), CaptureList::kInput);
  // Six held against a capacity of five: the count is red.
  EXPECT_TRUE(Visible("PossessionNumRed"));
  EXPECT_EQ(
      std::string(Package()->GetNodeText(CaptureList::kListLayout, "PossessionNumRed")->GetText()),
      "\u3000\u3000６");
  FillCell(0, 0);
  EXPECT_TRUE(Visible("NEW")) << "a new capture in the first cell";
  EXPECT_TRUE(Visible("ListLChip"));
  FillCell(2, 0);
  EXPECT_FALSE(Visible("NEW")) << "an old capture after the new ones";
  EXPECT_TRUE(Visible("ListLChip"));

  // Release the new machine through the command menu and the question.
  Step(panel, 0x80);
  ASSERT_NE(panel.GetCommandMenu(), nullptr);
  Step(panel, 0x80);
  ASSERT_NE(panel.GetDialog(), nullptr);
  for (int frame = 0; frame < 30 && panel.GetDialog()->GetState() != CommonDialog::kWaiting;
       ++frame)
    Step(panel);
  Step(panel, 0x80);
  for (int frame = 0; frame < 30 && panel.GetState() != CaptureList::kInput; ++frame) Step(panel);
  EXPECT_TRUE((*snapshot)[0].id.IsNone());
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 4) << "the campaign list is untouched";
  EXPECT_TRUE(Visible("PossessionNum"));
  EXPECT_FALSE(Visible("PossessionNumRed"));
}

}  // namespace
}  // namespace CommonLayout
