// The completion bonus and the new-acquisition notice of the top menu,
// over the sample layouts, a small master data set, the campaign block,
// the message table and the resident sound bank.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/capturelist.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/testsupport/questtable.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/flowids.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/groupdispatch/capturelist.h"
#include "common/source/module/topmenu/allclearbonus.h"
#include "common/source/module/topmenu/getdirectly.h"
#include "common/source/module/topmenu/newgetinfo.h"
#include "common/source/module/topmenu/testsupport/glscreen.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "engine/font/testsupport/testfonts.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/sampleexs.h"

namespace TopMenu {
namespace {

using Database::SpecId;
using GameStateTest::kCarrier;
using GameStateTest::kHuge;
using GameStateTest::kLarge;
using GameStateTest::kPilot;
using GameStateTest::kShip;
using GameStateTest::kUnit;

using TaskTest::kFrame;
const SpecId kBonusUnit = GameFlow::kCompletionBonusUnit;
// Quests: 500 grants two rewards, 501 one; 502 grants two from content
// pack 5, which is delivered straight into the capture list.
constexpr uint16_t kTwoRewards = 500;
constexpr uint16_t kOneReward = 501;
constexpr uint16_t kDeliveredQuest = 502;
constexpr uint16_t kDeliveredPack = 5;
constexpr int32_t kQuestSource = 2;

// The sample machines and, last, the bonus unit (worth 10 hundreds);
// every machine is its own profile.
std::string MachinesWithBonusUnit() {
  struct Unit {
    SpecId id;
    uint8_t size;
    uint8_t flags106;
  };
  const Unit units[] = {{kUnit, 0, 1},    {GameStateTest::kUnitLeader, 0, 1},
                        {kLarge, 5, 0},   {kHuge, 6, 0},
                        {kCarrier, 3, 2}, {kBonusUnit, 0, 0}};
  const SpecId ships[] = {GameStateTest::kSmallShip, kShip};
  const size_t warshipsAt = 32 + 108 * std::size(units);
  const size_t capacityAt = warshipsAt + 2 * 108;
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kMachineSpecList, 32);
  t.S32(8, static_cast<int32_t>(std::size(units))).S32(12, 2);
  t.S32(16, static_cast<int32_t>(std::size(units))).S32(20, 2);
  t.U32(24, static_cast<uint32_t>(warshipsAt)).U32(28, static_cast<uint32_t>(capacityAt));
  for (size_t i = 0; i < std::size(units); ++i) {
    const size_t at = 32 + 108 * i;
    t.Id(at, units[i].id).Id(at + 8, units[i].id).Id(at + 16, units[i].id);
    t.S32(at + 24, 3000).U16(at + 60, 10);
    for (size_t a = 0; a < 5; ++a) t.U16(at + 80 + 2 * a, 0xFFFF);
    t.U8(at + 95, units[i].size).U8(at + 106, units[i].flags106);
  }
  for (size_t w = 0; w < 2; ++w) {
    const size_t at = warshipsAt + 108 * w;
    t.Id(at, ships[w]).Id(at + 8, ships[w]).U8(at + 95, 7).U16(at + 104, static_cast<uint16_t>(w));
    for (size_t a = 0; a < 5; ++a) t.U16(at + 80 + 2 * a, 0xFFFF);
  }
  t.S32(capacityAt, 2).U8(capacityAt + 4, 1).U8(capacityAt + 5, 3).U8(capacityAt + 6, 2);
  t.U8(capacityAt + 7, 4);
  return t.Bytes();
}

std::string Quests() {
  auto quest = [](uint16_t id, std::vector<uint16_t> rewards) {
    DatabaseTest::QuestSpec q{id, 0, {}, std::move(rewards), {}, 0, 0, {}, {}, {}, 0};
    return q;
  };
  std::string bytes = DatabaseTest::QuestTable(
      {quest(kTwoRewards, {1, 2}), quest(kOneReward, {1}), quest(kDeliveredQuest, {1, 2})});
  // The content pack of the third quest (offset 94 of its record).
  bytes[12 + DatabaseTest::kQuestSize * 2 + 94] = static_cast<char>(kDeliveredPack);
  return bytes;
}

// The tutorial page of the bonus.
std::string TutorialTable() {
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kTutorialList, 12 + 16);
  t.S32(8, 1).S32(12, TopAllClearBonus::kTutorialId).S32(16, 1);
  return t.Bytes();
}

class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LayoutSample::PutSampleData(folder_.Root()));
    ASSERT_TRUE(ModelSample::WriteSampleExs(folder_.Root()));
    // The series select's two dictionaries (the sample data set draws them
    // per series; any texture serves here).
    for (const char* dictionary : {TopMenuTask::kLogoDictionary, TopMenuTask::kSeriesDictionary})
      folder_.Write(dictionary, LayoutSample::BuildTextureDictionary());
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultDefault);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00070.hqa", "HQA-refused"},
                                                                   {"sa00140.hqa", "HQA-move"},
                                                                   {"sa00260.hqa", "HQA-open"},
                                                                   {"sf91250.hqa", "HQA-reveal"}}));
    Sound::LoadSystemBank();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{103222, "Dispatch items x%d"},
                                            {TopAllClearBonus::kTutorialId, "The bonus"},
                                            {1, "A bonus unit joins."}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    folder_.Write(Briefing::kSystemConstantsPath,
                  "MS_ListMax = 2 WS_ListMax = 4 SFS_ListMax = 4 "
                  "Chara_ListMax = 6 OParts_ListMax = 6 "
                  "Capture_ListMax = 200 StartCapital = 500");
    ASSERT_TRUE(BriefingConstants());
    DatabaseTest::WriteResidentFiles(
        folder_, {{Database::kMachineSpecList, MachinesWithBonusUnit()},
                  {Database::kMachineConversionList, GameStateTest::Conversions()},
                  {Database::kCharacterSpecList, GameStateTest::Characters()},
                  {Database::kCharacterGrowthList, GameStateTest::Growth()},
                  {Database::kSaqList, GameStateTest::SkillAcquisition()},
                  {Database::kAbilitySpecList, GameStateTest::Abilities()},
                  {Database::kCalcTable, GameStateTest::Formulas()},
                  {Database::kQuestList, Quests()},
                  {Database::kTutorialList, TutorialTable()}});
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    // Content pack 5 is delivered directly (kind 2).
    const uint8_t packs[] = {0x12, 0x04, 0x08, kDeliveredPack, 0x18, 0x02};
    ASSERT_TRUE(DlcList::LoadFromImage(packs, sizeof(packs)));
    PendingDirectAcquisitions().clear();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    dialogZip_ = LayoutSample::BuildDialogPackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(dialogZip_.data()), dialogZip_.size(),
        CommonLayout::CommonDialog::kPackageName);
    infoZip_ = LayoutSample::BuildInformationMessagePackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(infoZip_.data()), infoZip_.size(),
        CommonLayout::InformationMessage::kPackageName);
  }
  void TearDown() override {
    task_.reset();
    PendingDirectAcquisitions().clear();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    DlcList::Release();
    resetBriefingBuffers();
    GameState::SetEnvironment(nullptr);
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    Language::ReleaseAllTables();
    Sound::Finalize();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    GameFlags::Clear(false);
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  TopMenuTask& StartTask() {
    task_ = std::make_unique<TopMenuTask>();
    task_->Start();
    return *task_;
  }
  template <typename T>
  T* Screen(int16_t id) const {
    return static_cast<T*>(task_->GetTask(id));
  }
  TopMenuTop* Top() const { return Screen<TopMenuTop>(kScreenTop); }
  NewGetInfo* Notice() const { return Screen<NewGetInfo>(kScreenNewGetInfo); }
  TopAllClearBonus* Bonus() const { return Screen<TopAllClearBonus>(kScreenAllClearBonus); }
  int32_t HelpCode() const { return Screen<TopMenuBG>(kScreenBG)->GetBackgroundCode(); }

  void Frame(uint32_t pressed = 0) {
    testsupport::RunScreenFrame(*task_, kFrame, pressed);
    // Not shown: what the frame drew is dropped instead of piling up for
    // the next drawn frame (nothing when there is no draw manager).
    dav::DrawManager::DiscardFrame();
    Sound::Update(kFrame);
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool RunUntilTopInput() {
    return RunUntil([this] { return Top() != nullptr && Top()->GetState() == TopMenuTop::kInput; });
  }
  bool RunUntilNoticeInput() {
    return RunUntil(
        [this] { return Notice() != nullptr && Notice()->GetState() == NewGetInfo::kInput; });
  }

  ScriptTest::DataFolder folder_;
  GameStateTest::FakeEnvironment environment_;
  std::string dialogZip_;
  std::string infoZip_;
  std::unique_ptr<TopMenuTask> task_;
};

std::vector<uint8_t> Kinds(const std::vector<NewGetInfo::Entry>& entries) {
  std::vector<uint8_t> kinds;
  for (const NewGetInfo::Entry& e : entries) kinds.push_back(e.kind);
  return kinds;
}

// ---- Taking the pending acquisitions ---------------------------------------------

TEST_F(NoticesTest, PendingAcquisitionsAreRegisteredSortedOntoTheirPagesAndEmptied) {
  ASSERT_TRUE(Briefing::AddPendingSpec(kUnit, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingSpec(kShip, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingSpec(kPilot, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingSpec(kCarrier, 4, 7));
  // A quest with one reward keeps its unit on the unit page; the two
  // rewards of a multi-reward quest go to the quest page, units first.
  ASSERT_TRUE(Briefing::AddPendingSpec(kHuge, kQuestSource, kOneReward));
  ASSERT_TRUE(Briefing::AddPendingOptionPart(9, kQuestSource, kTwoRewards, false));
  ASSERT_TRUE(Briefing::AddPendingSpec(kLarge, kQuestSource, kTwoRewards));
  ASSERT_TRUE(Briefing::AddPendingOptionPart(7, 1, 0, false));
  // Dispatch items stop at 999.
  Briefing::SetTimeItems(500);
  ASSERT_TRUE(Briefing::AddPendingItems(300, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingItems(400, kQuestSource, kTwoRewards));
  EXPECT_TRUE(NewGetInfo::HasNewAcquisitions());

  NewGetInfo::Pages pages;
  EXPECT_TRUE(NewGetInfo::TakePendingAcquisitions(&pages)) << "base-game entries";
  ASSERT_EQ(pages[NewGetInfo::kUnitPage].size(), 3u);
  EXPECT_EQ(pages[NewGetInfo::kUnitPage][0].specId, kUnit);
  EXPECT_EQ(pages[NewGetInfo::kUnitPage][1].specId, kCarrier);
  EXPECT_EQ(pages[NewGetInfo::kUnitPage][1].sourceKind, 4);
  EXPECT_EQ(pages[NewGetInfo::kUnitPage][1].sourceValue, 7);
  EXPECT_EQ(pages[NewGetInfo::kUnitPage][2].specId, kHuge);
  ASSERT_EQ(pages[NewGetInfo::kWarshipPage].size(), 1u);
  ASSERT_EQ(pages[NewGetInfo::kCharacterPage].size(), 1u);
  ASSERT_EQ(pages[NewGetInfo::kOptionPartPage].size(), 1u);
  EXPECT_EQ(pages[NewGetInfo::kOptionPartPage][0].item, 7);
  ASSERT_EQ(pages[NewGetInfo::kItemPage].size(), 1u);
  EXPECT_EQ(pages[NewGetInfo::kItemPage][0].item, 300);
  EXPECT_TRUE(pages[4].empty());
  EXPECT_EQ(Kinds(pages[NewGetInfo::kQuestRewardPage]),
            (std::vector<uint8_t>{NewGetInfo::kUnit, NewGetInfo::kOptionPart, NewGetInfo::kItems}));
  EXPECT_EQ(pages[NewGetInfo::kQuestRewardPage][0].specId, kLarge);

  // Registered for good: products, profiles and the stock.
  for (const SpecId& unit : {kUnit, kHuge, kLarge})
    EXPECT_TRUE(Briefing::IsUnitInProductList(unit));
  EXPECT_TRUE(Briefing::IsSfsInProductList(kCarrier));
  EXPECT_TRUE(Briefing::ProductListWSs::Get().Contains(kShip));
  EXPECT_TRUE(Briefing::ProductListCharas::Get().Contains(kPilot));
  EXPECT_TRUE(Briefing::ProfileListUnits::Get().ContainsMachine(kUnit));
  EXPECT_NE(environment_.words[45] & 1u, 0u) << "a base-game unit profile";
  EXPECT_TRUE(Briefing::IsOptionPartInProductList(7));
  EXPECT_FALSE(Briefing::IsOptionPartInProductList(9)) << "a quest reward not delivered directly";
  EXPECT_EQ(Briefing::GetTimeItems(), 999);
  EXPECT_TRUE(PendingDirectAcquisitions().empty());

  // Nothing waits any more: the next visit shows nothing.
  EXPECT_FALSE(Briefing::GetPendingSpec(0, nullptr, nullptr));
  EXPECT_FALSE(Briefing::GetPendingOptionPart(0, nullptr, nullptr));
  EXPECT_FALSE(Briefing::GetPendingItems(0, nullptr, nullptr));
  EXPECT_FALSE(NewGetInfo::HasNewAcquisitions());
  NewGetInfo::Pages again;
  EXPECT_FALSE(NewGetInfo::TakePendingAcquisitions(&again));
  for (const auto& page : again) EXPECT_TRUE(page.empty());
}

TEST_F(NoticesTest, DirectlyDeliveredRewardsReachTheCaptureListOnlyWhenAllFit) {
  ASSERT_TRUE(Briefing::AddPendingSpec(kLarge, kQuestSource, kDeliveredQuest));
  ASSERT_TRUE(Briefing::AddPendingOptionPart(9, kQuestSource, kDeliveredQuest, false));
  NewGetInfo::Pages pages;
  NewGetInfo::TakePendingAcquisitions(&pages);
  EXPECT_EQ(pages[NewGetInfo::kQuestRewardPage].size(), 2u);
  EXPECT_TRUE(Briefing::IsOptionPartInProductList(9));
  const SpecId part{0, 9};
  ASSERT_EQ(PendingDirectAcquisitions(), (std::vector<SpecId>{kLarge, part}));

  // With one free entry the two do not fit: nothing moves.
  for (int i = 0; i < Briefing::BBCaptureList::kCount - 1; ++i)
    ASSERT_GE(Briefing::BBCaptureList::AddListDirect(kUnit), 0);
  EXPECT_FALSE(DeliverDirectAcquisitions());
  EXPECT_EQ(PendingDirectAcquisitions().size(), 2u);
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), Briefing::BBCaptureList::kCount - 1);

  Briefing::BBCaptureList::Remove(0);
  Briefing::BBCaptureList::Remove(1);
  EXPECT_TRUE(DeliverDirectAcquisitions());
  EXPECT_TRUE(PendingDirectAcquisitions().empty());
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(0), kLarge);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(1), part);
  EXPECT_TRUE(Briefing::ProfileListUnits::Get().ContainsMachine(kLarge));
}

// ---- The notice on entering the top menu ------------------------------------------

TEST_F(NoticesTest, TheNoticePagesThroughTheAcquisitionsAndTheTopMenuFollows) {
  for (const char* embedded : {"return_button", "Xmark_button"})
    folder_.Write(std::string("data/layout/external/") + embedded + ".zip",
                  LayoutSample::BuildExternalPackage(embedded));
  ASSERT_TRUE(Briefing::AddPendingSpec(kUnit, 1, 0));
  // Ten option parts: one more than the rows shown.
  for (uint16_t part = 100; part < 110; ++part)
    ASSERT_TRUE(Briefing::AddPendingOptionPart(part, 1, 0, false));
  ASSERT_TRUE(Briefing::AddPendingItems(12, 1, 0));
  StartTask();
  ASSERT_TRUE(RunUntilNoticeInput());
  NewGetInfo* notice = Notice();
  EXPECT_EQ(Top(), nullptr) << "the top screen waits for the notice";
  EXPECT_EQ(GameFlags::GetWord(TopMenuTop::kNoticeShownWord), 1u);
  EXPECT_EQ(notice->GetPageList(), (std::vector<int32_t>{0, 3, 5}));
  EXPECT_EQ(notice->GetPage(), 0);
  EXPECT_EQ(HelpCode(), 3900);
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(NewGetInfo::kPackageName);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->GetNodeSwitch(NewGetInfo::kLayoutName, "HeadingTextSwitch")->GetSwitchIndex(),
            1);
  EXPECT_EQ(package->GetNodeLoop(NewGetInfo::kLayoutName, "ListLoop")->GetLoopCount(), 1);
  EXPECT_EQ(package->GetNodeSwitch(NewGetInfo::kLayoutName, "IsButtonNext")->GetSwitchIndex(), 0);
  // The return button and the close mark are the buttons of their own
  // embedded packages' layouts, and the notice listens to both.
  for (const char* embedded : {"return_button", "Xmark_button"}) {
    LayoutAnime::LayAniPackage* sub = package->FindSubPackage(embedded);
    ASSERT_NE(sub, nullptr) << embedded;
    LayoutAnime::LayoutNodeButton* button = sub->GetNodeButton(embedded, "Button");
    ASSERT_NE(button, nullptr) << embedded;
    EXPECT_TRUE(button->HasPointerCallback()) << embedded;
  }
  SoundTest::TakePlayedEffects();

  // Cancel on the first page does nothing.
  Frame(Input::kCancel);
  EXPECT_EQ(notice->GetState(), NewGetInfo::kInput);
  EXPECT_TRUE(SoundTest::TakePlayedEffects().empty());

  // Decide slides to the option parts: nine rows of ten.
  Frame(Input::kConfirm);
  EXPECT_EQ(notice->GetState(), NewGetInfo::kPageOut);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00010.hqa"});
  ASSERT_TRUE(RunUntil([&] { return notice->GetState() == NewGetInfo::kInput; }));
  EXPECT_EQ(notice->GetPage(), 3);
  EXPECT_EQ(HelpCode(), 3930);
  EXPECT_EQ(package->GetNodeSwitch(NewGetInfo::kLayoutName, "HeadingTextSwitch")->GetSwitchIndex(),
            4);
  EXPECT_EQ(package->GetNodeLoop(NewGetInfo::kLayoutName, "ListLoop")->GetLoopCount(), 9);
  ASSERT_EQ(notice->GetShownEntries().size(), 10u);
  // Below the last visible row the list scrolls by one; past the last
  // entry the cursor wraps to the first.
  for (int i = 0; i < 9; ++i) Frame(Input::kDown);
  EXPECT_EQ(notice->GetCursor(), 9);
  EXPECT_EQ(notice->GetTopRow(), 1);
  EXPECT_EQ(SoundTest::TakePlayedEffects().size(), 9u);
  Frame(Input::kDown);
  EXPECT_EQ(notice->GetCursor(), 0);
  EXPECT_EQ(notice->GetTopRow(), 0);
  Frame(Input::kUp);
  EXPECT_EQ(notice->GetCursor(), 9);
  EXPECT_EQ(notice->GetTopRow(), 1);

  // Cancel goes back a page; decide twice more reaches the last page.
  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});
  ASSERT_TRUE(RunUntil([&] { return notice->GetState() == NewGetInfo::kInput; }));
  EXPECT_EQ(notice->GetPage(), 0);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return notice->GetState() == NewGetInfo::kInput; }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return notice->GetState() == NewGetInfo::kInput; }));
  EXPECT_EQ(notice->GetPage(), 5);
  EXPECT_EQ(HelpCode(), 3931);
  EXPECT_EQ(package->GetNodeSwitch(NewGetInfo::kLayoutName, "IsButtonNext")->GetSwitchIndex(), 1);
  EXPECT_STREQ(package->GetNodeText(NewGetInfo::kLayoutName, "UnitName")->GetText(),
               "Dispatch items x12");

  // Decide on the last page closes the notice; the top menu comes up and
  // hears that the collection changed.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(Notice(), nullptr);
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(NewGetInfo::kPackageName), nullptr);
  EXPECT_EQ(GameFlags::GetWord(TopMenuTop::kNoticeShownWord), 0u);
  EXPECT_EQ(GameFlags::GetWord(NewGetInfo::kCollectionChangedWord), 0u);
  EXPECT_TRUE(Briefing::IsUnitInProductList(kUnit));
  EXPECT_EQ(Briefing::GetTimeItems(), 12);

  // Entering again announces nothing.
  task_.reset();
  StartTask();
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(Notice(), nullptr);
  EXPECT_EQ(GameFlags::GetWord(TopMenuTop::kNoticeShownWord), 0u);
}

TEST_F(NoticesTest, DirectDeliveriesAreAnnouncedAndHandedToTheCaptureListByTheTopScreen) {
  ASSERT_TRUE(Briefing::AddPendingSpec(kLarge, kQuestSource, kDeliveredQuest));
  ASSERT_TRUE(Briefing::AddPendingSpec(kHuge, kQuestSource, kDeliveredQuest));
  StartTask();
  ASSERT_TRUE(RunUntilNoticeInput());
  EXPECT_EQ(Notice()->GetPageList(), std::vector<int32_t>{6});
  EXPECT_EQ(HelpCode(), 3934);
  EXPECT_EQ(PendingDirectAcquisitions().size(), 2u);
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return Top() != nullptr && Top()->GetDialog() != nullptr &&
           Top()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  EXPECT_EQ(Top()->GetDialog()->GetText(), "d01224");
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), 0) << "after the message";
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_TRUE(PendingDirectAcquisitions().empty());
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(0), kLarge);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(1), kHuge);

  // When they do not all fit, the player first lets some go in the
  // capture panel (here with its command menu, beside the fixture's
  // dialog).
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  for (const char* external : LayoutSample::kCaptureListExternals)
    folder_.Write(std::string("data/layout/external/") + external + ".zip",
                  LayoutSample::BuildExternalPackage(external));
  const std::string listZip = LayoutSample::BuildCaptureListPackage();
  for (const char* external : LayoutSample::kCommandExternals)
    folder_.Write(std::string("data/layout/external/") + external + ".zip",
                  LayoutSample::BuildExternalPackage(external));
  const std::string commandZip = LayoutSample::BuildCommandPackage("command");
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(listZip.data()), listZip.size(),
                            CommonLayout::CaptureList::kPackageName);
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(commandZip.data()), commandZip.size(),
                            "command");
  // One free entry for two deliveries (left waiting by an earlier notice).
  while (Briefing::BBCaptureList::CountByKind(0) < Briefing::BBCaptureList::kCount - 1)
    ASSERT_GE(Briefing::BBCaptureList::AddListDirect(kUnit), 0);
  PendingDirectAcquisitions() = {kCarrier, kHuge};
  task_.reset();
  StartTask();
  ASSERT_TRUE(RunUntil([&] {
    return Top() != nullptr && Top()->GetDialog() != nullptr &&
           Top()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  EXPECT_EQ(Top()->GetDialog()->GetText(), "d01224");
  Frame(Input::kConfirm);
  auto* screen = Screen<TopMenuGetDirectly>(TopMenuGetDirectly::kScreenId);
  ASSERT_TRUE(RunUntil([&] {
    screen = Screen<TopMenuGetDirectly>(TopMenuGetDirectly::kScreenId);
    return screen != nullptr && screen->GetPanel() != nullptr &&
           screen->GetPanel()->GetDialog() != nullptr &&
           screen->GetPanel()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  EXPECT_EQ(HelpCode(), TopMenuGetDirectly::kHelpCode);
  EXPECT_EQ(Top()->GetState(), TopMenuTop::kWaitDialog) << "the top screen waits";
  // The explanation; then leaving releases the first delivery, which does
  // not fit.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetPanel()->AreButtonsEnabled(); }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return screen->GetPanel()->GetDialog() != nullptr &&
           screen->GetPanel()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_EQ(Screen<TopMenuGetDirectly>(TopMenuGetDirectly::kScreenId), nullptr);
  EXPECT_TRUE(PendingDirectAcquisitions().empty());
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), Briefing::BBCaptureList::kCount);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(Briefing::BBCaptureList::kCount - 1), kHuge);
}

// The room is that of the list's configured capacity, not of its storage:
// with 150 entries in use and one of them free, two deliveries go to the
// player's choice, and the one kept lands in the last usable entry.
TEST_F(NoticesTest, DirectDeliveriesWaitForRoomInTheCaptureListsOwnCapacity) {
  folder_.Write(Briefing::kSystemConstantsPath,
                "MS_ListMax = 2 WS_ListMax = 4 SFS_ListMax = 4 "
                "Chara_ListMax = 6 OParts_ListMax = 6 "
                "Capture_ListMax = 150 StartCapital = 500");
  ASSERT_TRUE(BriefingConstants());
  constexpr int32_t kCapacity = 150;
  ASSERT_EQ(Briefing::BBCaptureList::GetCapacity(), kCapacity);
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  for (const char* external : LayoutSample::kCaptureListExternals)
    folder_.Write(std::string("data/layout/external/") + external + ".zip",
                  LayoutSample::BuildExternalPackage(external));
  const std::string listZip = LayoutSample::BuildCaptureListPackage();
  for (const char* external : LayoutSample::kCommandExternals)
    folder_.Write(std::string("data/layout/external/") + external + ".zip",
                  LayoutSample::BuildExternalPackage(external));
  const std::string commandZip = LayoutSample::BuildCommandPackage("command");
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(listZip.data()), listZip.size(),
                            CommonLayout::CaptureList::kPackageName);
  manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(commandZip.data()), commandZip.size(),
                            "command");
  while (Briefing::BBCaptureList::CountByKind(0) < kCapacity - 1)
    ASSERT_GE(Briefing::BBCaptureList::AddListDirect(kUnit), 0);
  PendingDirectAcquisitions() = {kCarrier, kHuge};
  StartTask();
  ASSERT_TRUE(RunUntil([&] {
    return Top() != nullptr && Top()->GetDialog() != nullptr &&
           Top()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  Frame(Input::kConfirm);
  auto* screen = Screen<TopMenuGetDirectly>(TopMenuGetDirectly::kScreenId);
  ASSERT_TRUE(RunUntil([&] {
    screen = Screen<TopMenuGetDirectly>(TopMenuGetDirectly::kScreenId);
    return screen != nullptr && screen->GetPanel() != nullptr &&
           screen->GetPanel()->GetDialog() != nullptr &&
           screen->GetPanel()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  })) << "two deliveries for one free entry go to the player's choice";
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), kCapacity - 1) << "nothing delivered yet";
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->GetPanel()->AreButtonsEnabled(); }));
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] {
    return screen->GetPanel()->GetDialog() != nullptr &&
           screen->GetPanel()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  }));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilTopInput());
  EXPECT_TRUE(PendingDirectAcquisitions().empty());
  EXPECT_EQ(Briefing::BBCaptureList::CountByKind(0), kCapacity);
  EXPECT_EQ(Briefing::BBCaptureList::GetEntry(kCapacity - 1), kHuge);
  EXPECT_TRUE(Briefing::ProfileListUnits::Get().ContainsMachine(kHuge));
}

// ---- The completion bonus ---------------------------------------------------------

TEST_F(NoticesTest, TheCompletionBonusIsGrantedOnceAndThenAnnounced) {
  struct Case {
    const char* name;
    int listed;     // units already in the list (of 2)
    bool produced;  // the bonus unit is already a product
    bool paidOut;
  };
  const Case cases[] = {
      {"room in the unit list", 0, false, false},
      {"a full unit list pays out", 2, false, true},
      {"already produced: nothing twice", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetBriefingBuffers();
    PendingDirectAcquisitions().clear();
    GameFlags::Clear(false);
    Tutorials::ResetFlags();  // a campaign that has not seen the bonus page
    for (int i = 0; i < c.listed; ++i)
      ASSERT_GE(Briefing::BBUnitList::CreateAddList(Database::FindMachineSpec(kUnit), -1, false),
                0);
    if (c.produced) {
      ASSERT_TRUE(Briefing::RegisterUnitProduct(kBonusUnit, true));
    }
    const int32_t capital = Briefing::GetCapital();
    GameFlags::SetWord(TopAllClearBonus::kBonusWord, 1);
    StartTask();
    ASSERT_TRUE(RunUntil([&] { return Bonus() != nullptr && Bonus()->GetDialog() != nullptr; }));
    EXPECT_EQ(GameFlags::GetWord(TopAllClearBonus::kBonusWord), 2u) << "given as it starts";
    EXPECT_EQ(HelpCode(), -3);
    EXPECT_EQ(Top(), nullptr);
    // Two messages with the tutorial page between them.
    for (const char* message : {"d00540", "d00532"}) {
      ASSERT_TRUE(RunUntil([&] {
        return Bonus()->GetDialog() != nullptr &&
               Bonus()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
      }));
      EXPECT_EQ(Bonus()->GetDialog()->GetText(), message);
      Frame(Input::kConfirm);
      if (std::string(message) == "d00540") {
        ASSERT_TRUE(RunUntil([&] {
          return Bonus()->GetTutorial() != nullptr &&
                 Bonus()->GetTutorial()->GetState() == CommonLayout::TutorialDialog::kShown;
        }));
        Frame(Input::kConfirm);
      }
    }
    SoundTest::TakePlayedEffects();
    // The reveal: decide counts only once it has stopped; the sound at its
    // start, the jingle 60 frames in.
    ASSERT_TRUE(RunUntil([&] { return Bonus()->GetState() == TopAllClearBonus::kJingleWait; }));
    EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sf91250.hqa"});
    LayoutAnime::LayAniPackage* package = task_->GetPackage();
    int jingleFrame = -1;
    ASSERT_TRUE(RunUntil([&] {
      if (jingleFrame < 0 && Sound::Specific::GetBgm().CurrentTrack() == -1) {
        for (int i = 0; i < Sound::kChannelCount; ++i)
          if (Sound::Owners()[i].kind == Sound::ChannelKind::kBgm &&
              std::filesystem::path(Sound::Channels()[i].path).filename().string() ==
                  std::filesystem::path(TopAllClearBonus::kJingle).filename().string())
            jingleFrame = package->GetPlayedFrames(TopAllClearBonus::kRevealLayout);
      }
      return Bonus()->GetState() == TopAllClearBonus::kWaitDecide;
    }));
    EXPECT_GE(jingleFrame, TopAllClearBonus::kJingleFrame);
    EXPECT_LT(jingleFrame, TopAllClearBonus::kJingleFrame + 3);
    Frame(Input::kConfirm);
    EXPECT_EQ(Bonus()->GetState(), TopAllClearBonus::kWaitDecide) << "still revealing";
    ASSERT_TRUE(
        RunUntil([&] { return !package->IsAnimePlaying(TopAllClearBonus::kRevealLayout); }));
    Frame(Input::kConfirm);
    if (c.paidOut) {
      EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00070.hqa"});
      ASSERT_NE(Bonus()->GetDialog(), nullptr);
      EXPECT_EQ(Bonus()->GetDialog()->GetText(), "d00023");
      EXPECT_EQ(Briefing::GetCapital(), capital + 1000);
      ASSERT_TRUE(RunUntil([&] {
        return Bonus()->GetDialog() != nullptr &&
               Bonus()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
      }));
      Frame(Input::kConfirm);
    } else {
      EXPECT_EQ(Briefing::GetCapital(), capital);
    }
    int bonusUnits = 0;
    for (int slot = 0; slot < 2; ++slot) {
      const Military::Machine* m = Briefing::BBUnitList::GetMachine(slot);
      if (m != nullptr && m->getSpecId() == kBonusUnit) ++bonusUnits;
    }
    EXPECT_EQ(bonusUnits, c.listed == 0 && !c.produced ? 1 : 0);

    // The notice announces the new unit; an already produced one is not
    // announced, and the menu comes up by itself.
    if (c.produced) {
      ASSERT_TRUE(RunUntilTopInput());
      EXPECT_EQ(Notice(), nullptr);
    } else {
      ASSERT_TRUE(RunUntilNoticeInput());
      ASSERT_EQ(Notice()->GetShownEntries().size(), 1u);
      EXPECT_EQ(Notice()->GetShownEntries()[0].specId, kBonusUnit);
      Frame(Input::kConfirm);
      ASSERT_TRUE(RunUntilTopInput());
      EXPECT_TRUE(Briefing::IsUnitInProductList(kBonusUnit));
    }
    EXPECT_EQ(Bonus(), nullptr);
    EXPECT_FALSE(package->FindLayout(TopAllClearBonus::kBackdropLayout)->IsVisible());
    ASSERT_TRUE(RunUntil([&] { return task_->IsFadeDone(); }));
    EXPECT_FLOAT_EQ(task_->GetFadeAlpha(), 0.0f) << "the menu is not left black";

    // Only once.
    task_.reset();
    StartTask();
    ASSERT_TRUE(RunUntilTopInput());
    EXPECT_EQ(Bonus(), nullptr);
    task_.reset();
  }
}

// ---- On screen --------------------------------------------------------------------

class NoticesGlTest : public NoticesTest {
 protected:
  void SetUp() override {
    NoticesTest::SetUp();
    if (HasFatalFailure()) return;
    if (!screen_.Open("notices")) GTEST_SKIP() << "no graphics device";
  }
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    screen_.Close();
    NoticesTest::TearDown();
  }
  // The colour at a design position after one drawn frame (the frame
  // before it is drawn too, so that what the updates queued is flushed).
  std::array<int, 3> RenderedPixel(float x, float y) {
    return TopMenuScreenTest::GlScreen::Pixel([this] { task_->Draw(); }, static_cast<int>(x),
                                              static_cast<int>(y), 1);
  }
  static ::testing::AssertionResult IsColour(const std::array<int, 3>& pixel, uint32_t rgb) {
    return TopMenuScreenTest::IsColour(pixel, rgb);
  }

  TopMenuScreenTest::GlScreen screen_;
};

TEST_F(NoticesGlTest, TheBonusRevealAndTheNoticeListAreDrawnWhereTheirLayoutsPutThem) {
  GameFlags::SetWord(TopAllClearBonus::kBonusWord, 1);
  ASSERT_TRUE(Briefing::AddPendingSpec(kUnit, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingSpec(kHuge, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingItems(3, 1, 0));
  ASSERT_TRUE(Briefing::AddPendingItems(4, 1, 0));
  folder_.Write("data/language/japanese/messagestring.tbl",
                LanguageTest::BuildTable({{103222,
                                           "Time-reduction items for group dispatch, "
                                           "a stack of %d, kept in the shared stock"}}));
  Language::ReleaseAllTables();
  ASSERT_TRUE(Language::LoadTable("messagestring"));
  StartTask();
  // Through the ceremony's messages and tutorial page to the revealed
  // unit.
  ASSERT_TRUE(RunUntil([&] {
    TopAllClearBonus* bonus = Bonus();
    if (bonus == nullptr) return false;
    if (bonus->GetDialog() != nullptr &&
        bonus->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting)
      Frame(Input::kConfirm);
    if (bonus->GetTutorial() != nullptr &&
        bonus->GetTutorial()->GetState() == CommonLayout::TutorialDialog::kShown)
      Frame(Input::kConfirm);
    return bonus->GetState() == TopAllClearBonus::kWaitDecide &&
           !task_->GetPackage()->IsAnimePlaying(TopAllClearBonus::kRevealLayout);
  }));
  // The plate of the reveal over its backdrop.
  EXPECT_TRUE(
      IsColour(RenderedPixel(LayoutSample::kGetDragonX + 16.0f, LayoutSample::kGetDragonY + 16.0f),
               LayoutSample::kGetDragonPlate));
  EXPECT_TRUE(IsColour(RenderedPixel(40.0f, 1060.0f), LayoutSample::kGetDragonBackdrop));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntilNoticeInput());
  ASSERT_TRUE(RunUntil([&] { return task_->IsFadeDone(); }));
  // The unit page: the bonus unit joined the two pending units; the
  // cursor row is lit, the next row not.
  EXPECT_EQ(Notice()->GetShownEntries().size(), 3u);
  const float rowX = LayoutSample::kGetInfoListX + LayoutSample::kGetInfoRowWidth - 10.0f;
  const float rowY = LayoutSample::kGetInfoFirstRowY + LayoutSample::kGetInfoRowHeight - 6.0f;
  EXPECT_TRUE(IsColour(RenderedPixel(rowX, rowY), LayoutSample::kTitleRowFocused));
  EXPECT_TRUE(IsColour(RenderedPixel(rowX, rowY + LayoutSample::kGetInfoRowStep),
                       LayoutSample::kTitleRowNormal));
  Frame(Input::kDown);
  EXPECT_TRUE(IsColour(RenderedPixel(rowX, rowY), LayoutSample::kTitleRowNormal));
  EXPECT_TRUE(IsColour(RenderedPixel(rowX, rowY + LayoutSample::kGetInfoRowStep),
                       LayoutSample::kTitleRowFocused));

  // The return button shows from the second page on, as a plate with its
  // label under the shared hit area.
  const float backX = LayoutSample::kGetInfoListX + 4.0f;
  const float backY = LayoutSample::kGetInfoOkY + 4.0f;
  EXPECT_TRUE(IsColour(RenderedPixel(backX, backY), LayoutSample::kGetInfoPanel));

  // A name too long for its row scrolls on the cursor row once its wait
  // is over; moving the cursor starts it again.
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return Notice()->GetState() == NewGetInfo::kInput; }));
  ASSERT_EQ(Notice()->GetPage(), NewGetInfo::kItemPage);
  EXPECT_TRUE(IsColour(RenderedPixel(backX, backY), LayoutSample::kTitleRowNormal));
  {
    LayoutAnime::LayAniPackage* notice =
        LayoutAnime::GetGlobalManager().FindPackage(NewGetInfo::kPackageName);
    ASSERT_NE(notice, nullptr);
    const LayoutAnime::LayoutNodeText* label =
        notice->GetNodeText(NewGetInfo::kLayoutName, "return_button_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetStringId(), LayoutSample::kSaveLoadBackTextId);
  }
  ASSERT_NE(Notice()->GetMarquee(0), nullptr);
  for (int i = 0; i < 150; ++i) Frame();
  EXPECT_EQ(Notice()->GetMarquee(0)->GetState(), CommonLayout::ScrollText::kSliding);
  Frame(Input::kDown);
  Frame();
  ASSERT_NE(Notice()->GetMarquee(0), nullptr);
  EXPECT_EQ(Notice()->GetMarquee(0)->GetState(), CommonLayout::ScrollText::kWaitStart);
}

}  // namespace
}  // namespace TopMenu
