// The development panel on the sample package "DevelopBase" with its real
// External packages and a development table of three targets at levels
// 1, 10 and 20: targets listed and compared, out-of-reach targets dark and
// refused unless their profile is known, a chosen target coming back as a
// level-1 machine, a spec source, cancelling, and the unit status screen
// opening the panel and walking to the chosen target.

#include "common/source/module/commonlayout/unitdevelopbase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/testsupport/buttonword.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/fonteddevice.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using GameStateTest::kPilot;
using StatusTest::kCarrier;
using StatusTest::kHuge;
using StatusTest::kLarge;
using StatusTest::kUnit;
using StatusTest::Names;

using Input::kLeft;
using Input::kRight;
using TaskTest::kFrame;
constexpr uint32_t kDevelopDetailKey = 0x40;
using Input::kCancel;
constexpr const char* kDevelopLayout = UnitDevelopBase::kLayout;

// kUnit leads to kLarge (level 1), kHuge (level 10) and kCarrier (level
// 20); nothing else has targets.
std::string DevelopTable() {
  DatabaseTest::Image t = DatabaseTest::TableHeader(Database::kMachineDevelopList, 12 + 16 + 36);
  t.S32(8, 1);
  t.Id(12, kUnit).S32(20, 16).U8(26, 3);
  t.Id(28, kLarge).U8(36, 1);
  t.Id(40, kHuge).U8(48, 10);
  t.Id(52, kCarrier).U8(60, 20);
  return t.Bytes();
}

// The status machines, each its own profile.
std::string DevelopMachines() {
  std::string bytes = StatusTest::StatusMachines();
  for (size_t i = 0; i < 5; ++i) {
    const size_t at = 32 + 108 * i;
    bytes.replace(at + 8, 8, bytes, at, 8);
  }
  return bytes;
}

struct Line : InformationMessage {
  int32_t last = -100;
  void SetMessageId(int32_t id) override { last = id; }
};

class UnitDevelopTest : public StatusTest::StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (HasFatalFailure()) return;
    GameState::releasePools();
    Database::ReleaseResidentData();
    DatabaseTest::WriteResidentFiles(
        folder_, {{Database::kMachineSpecList, DevelopMachines()},
                  {Database::kMachineConversionList, StatusTest::StatusConversions()},
                  {Database::kMachineDevelopList, DevelopTable()},
                  {Database::kCharacterSpecList, GameStateTest::Characters()},
                  {Database::kCharacterGrowthList, GameStateTest::Growth()},
                  {Database::kSaqList, GameStateTest::SkillAcquisition()},
                  {Database::kAbilitySpecList, GameStateTest::Abilities()},
                  {Database::kCalcTable, GameStateTest::Formulas()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    folder_.Write("data/language/japanese/messagestring.tbl",
                  LanguageTest::BuildTable({{103370, "？？？"}, {109082, "＋"}, {103207, "Back"}}));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    Sound::Finalize();
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {"sa00010.hqa", "sa00040.hqa", "sa00080.hqa", "sa00110.hqa", "sa00180.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    for (const char* external : {"develop_lv", "cursor_anime", "return_button"})
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    Register(UnitDevelopBase::kPackageName, LayoutSample::BuildDevelopPackage());
    Sounds();
  }
  void TearDown() override {
    StatusBase::SetDevelopPanelFactory(nullptr);
    resetBriefingBuffers();
    Language::ReleaseAllTables();
    StatusFixture::TearDown();
  }

  static bool Step(UnitDevelopBase& panel, uint32_t pad = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = pad;
    Input::MouseState mouse{};
    return panel.Update(buttons, mouse, kFrame);
  }
  static void Open(UnitDevelopBase& panel) {
    for (int frame = 0; frame < 30 && panel.GetState() != UnitDevelopBase::kInput; ++frame)
      ASSERT_TRUE(Step(panel));
    ASSERT_EQ(panel.GetState(), UnitDevelopBase::kInput);
  }
  static LayoutAnime::LayAniPackage* Develop() { return Package(UnitDevelopBase::kPackageName); }
  static std::string Text(const char* node) {
    return Develop()->GetNodeText(kDevelopLayout, node)->GetText();
  }
  static bool Visible(const char* node) {
    return Develop()->GetNodeBase(kDevelopLayout, node)->IsVisible();
  }
  static void FillItem(int index) {
    LayoutAnime::LayoutNodeLoop* loop = Develop()->GetNodeLoop(kDevelopLayout, "ItemListLoop");
    loop->SetCurrentIndex(index);
    loop->CallItemCallback();
  }
  Military::Machine* MachineAt(int level) {
    Military::Machine* machine = NewMachine(kUnit);
    machine->level = static_cast<int16_t>(level);
    return machine;
  }
};

TEST_F(UnitDevelopTest, TheSharedTestsReadTheDevelopmentTable) {
  EXPECT_TRUE(HasDevelopTargets(MachineAt(1)));
  EXPECT_FALSE(HasDevelopTargets(NewMachine(kHuge)));
  EXPECT_FALSE(HasDevelopTargets(nullptr));
  EXPECT_TRUE(HasDevelopTargetsForSpec(Database::FindMachineSpec(kUnit)));
  EXPECT_FALSE(HasDevelopTargetsForSpec(Database::MachineSpec()));
  EXPECT_TRUE(CanDevelopAny(MachineAt(1)));
  EXPECT_FALSE(CanDevelopAny(NewMachine(kLarge)));
  EXPECT_FALSE(CanDevelopAny(nullptr));
  const LayoutAnime::Color4 colour = MakeColor(255, 0, 51, 255);
  EXPECT_FLOAT_EQ(colour.r, 1.0f);
  EXPECT_FLOAT_EQ(colour.b, 0.2f);
  EXPECT_FLOAT_EQ(colour.a, 1.0f);
  EXPECT_EQ(UnitDevelopBase::GetSizeLabel(7), UnitDevelopBase::GetSizeLabel(2));
  // kUnit: the chain (icon 1) and an alternative form (icon 5) in the
  // status conversions, the extra action (icon 2), the linked form (icon
  // 3) and a carrier platform it can carry (icon 4).
  EXPECT_EQ(DevelopStatusIcons(Database::FindMachineSpec(kUnit), nullptr),
            (std::vector<int>{1, 5, 2, 3, 4}));
  EXPECT_TRUE(DevelopStatusIcons(Database::FindMachineSpec(kHuge), nullptr).empty());
}

TEST_F(UnitDevelopTest, TargetsAreListedComparedAndDarkWhenOutOfReach) {
  Line line;
  UnitDevelopBase panel(MachineAt(10), 30, &line, 1);
  Open(panel);
  EXPECT_EQ(panel.GetTargetCount(), 3);
  EXPECT_EQ(Develop()->GetNodeLoop(kDevelopLayout, "ItemListLoop")->GetLoopCount(), 3);
  EXPECT_EQ(Develop()->GetNodeSwitch(kDevelopLayout, "SWBG")->GetSwitchIndex(), 1)
      << "the map's look";
  EXPECT_EQ(Develop()->GetNodeBase(kDevelopLayout, "Root")->GetPriority(), 30);
  EXPECT_EQ(Text("SrcLV"), "１０");
  // Each name stands over its own side once the panel has placed it for
  // its marquee: the source's at the left, the target's at the right.
  const auto sideX = [](const char* node) {
    const LayoutAnime::LayoutNodeBase* name = Develop()->GetNodeBase(kDevelopLayout, node);
    float x = name->GetPosition().x;
    for (const LayoutAnime::LayoutNodeBase* p = name->GetParent(); p != nullptr; p = p->GetParent())
      x += p->GetPosition().x;
    return x;
  };
  EXPECT_LT(sideX("SrcName"), 960.0f);
  EXPECT_GT(sideX("DstName"), 960.0f);
  EXPECT_EQ(line.last, UnitDevelopBase::kLevelReached);
  EXPECT_EQ(panel.GetSourceIcons(), (std::vector<int>{1, 5, 2, 3, 4}));
  EXPECT_FALSE(Develop()->GetNodeBase(kDevelopLayout, "SrcAtkSubFolder")->IsVisible())
      << "no bonus";

  Step(panel, kRight);
  Step(panel, kRight);
  ASSERT_EQ(panel.GetCursor(), 2);
  EXPECT_EQ(Sounds(), (Names{"sa00080.hqa", "sa00080.hqa"}));
  EXPECT_EQ(line.last, UnitDevelopBase::kLevelTooLow);
  EXPECT_EQ(Text("DstName"), "？？？") << "neither reached, known nor producible";
  EXPECT_EQ(Text("DstLV"), "\u3000１");
  EXPECT_TRUE(Visible("DstIsNew"));
  EXPECT_TRUE(panel.GetTargetIcons().empty());

  const struct {
    int index;
    int buttonState;
    const char* number;
    const char* level;
    bool profileFolder;
  } items[] = {
      {0, 0, "０１", "０１", false},  // reached, not under the cursor
      {1, 0, "０２", "１０", false},  // exactly reached
      {2, 3, "０３", "２０", false},  // under the cursor, out of reach, profile unknown
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.index);
    FillItem(item.index);
    EXPECT_EQ(Develop()->GetNodeButton(kDevelopLayout, "ItemBtn")->GetStateIndex(),
              item.buttonState);
    EXPECT_EQ(Text("ItemNum"), item.number);
    EXPECT_EQ(std::string(Develop()
                              ->FindSubPackage("develop_lv")
                              ->GetNodeText("develop_lv", "Text_develop_lv_num")
                              ->GetText()),
              item.level);
    EXPECT_EQ(Visible("ItemCursor"), item.index == 2);
    EXPECT_TRUE(Visible("ItemNew"));
    EXPECT_EQ(Visible("ItemProfileFolder"), item.profileFolder);
    EXPECT_FLOAT_EQ(Develop()->GetNodeBase(kDevelopLayout, "ItemProduct")->GetColor().a,
                    100.0f / 255.0f);
  }
  // The list wraps only on a fresh press.
  Input::ButtonState held{};
  held.repeat = kRight;
  Input::MouseState mouse{};
  panel.Update(held, mouse, kFrame);
  EXPECT_EQ(panel.GetCursor(), 2);
  Step(panel, kRight);
  EXPECT_EQ(panel.GetCursor(), 0);
  Step(panel, kLeft);
  EXPECT_EQ(panel.GetCursor(), 2);
}

TEST_F(UnitDevelopTest, AnOutOfReachTargetIsRefusedUntilItsProfileIsKnownThenComesBackAtLevelOne) {
  Military::Machine* machine = MachineAt(10);
  UnitDevelopBase panel(machine, 30, nullptr, 0);
  Open(panel);
  Step(panel, kLeft);  // wraps to kCarrier at level 20
  ASSERT_EQ(panel.GetCursor(), 2);
  Sounds();
  Step(panel, kDevelopDetailKey);
  EXPECT_EQ(Sounds(), Names{"sa00180.hqa"});
  EXPECT_EQ(panel.GetState(), UnitDevelopBase::kInput);

  ASSERT_TRUE(Briefing::ProfileListUnits::AddList(kCarrier));
  FillItem(2);
  EXPECT_TRUE(Visible("ItemProfileFolder"));
  Step(panel, kDevelopDetailKey);
  EXPECT_EQ(panel.GetState(), UnitDevelopBase::kOpening);
  int frames = 0;
  while (Step(panel) && frames++ < 60) {
  }
  EXPECT_LT(frames, 60) << "the panel fades out and ends";
  Military::Machine* chosen = panel.GetChosenMachine();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->getSpecId(), kCarrier);
  EXPECT_EQ(chosen->level, 1);
  EXPECT_EQ(machine->getSpecId(), kUnit) << "the source stays as it is";
  EXPECT_EQ(machine->level, 10);
}

TEST_F(UnitDevelopTest, RequestsAreRefusedWhenGoingDeeperIsForbiddenOrThereIsNoTarget) {
  UnitDevelopBase forbidden(MachineAt(50), 30, nullptr, 0);
  forbidden.SetMayGoDeeper(false);
  Open(forbidden);
  Sounds();
  EXPECT_FALSE(forbidden.RequestTarget());
  FillItem(0);
  EXPECT_FALSE(Visible("ItemProfileFolder"));
  EXPECT_EQ(Sounds(), Names{"sa00180.hqa"});

  // A source without targets (owners check first): nothing is read past
  // the record, and a request is refused like any other.
  UnitDevelopBase empty(NewMachine(kHuge), 30, nullptr, 0);
  Open(empty);
  EXPECT_EQ(empty.GetTargetCount(), 0);
  Sounds();
  Step(empty, kRight);
  EXPECT_FALSE(empty.RequestTarget());
  EXPECT_EQ(Sounds(), Names{"sa00180.hqa"});
  EXPECT_EQ(empty.GetState(), UnitDevelopBase::kInput);
}

TEST_F(UnitDevelopTest, ASpecSourceStandsAtLevelOneWithoutInformation) {
  Line line;
  UnitDevelopBase panel(Database::FindMachineSpec(kUnit), 30, &line, 0);
  Open(panel);
  EXPECT_EQ(line.last, 0);
  EXPECT_EQ(Text("SrcLV"), "\u3000１");
  EXPECT_EQ(Develop()->GetNodeSwitch(kDevelopLayout, "SWBG")->GetSwitchIndex(), 0);
  Step(panel, kRight);  // kHuge at level 10: out of reach from level 1
  EXPECT_FALSE(panel.IsReachable(1));
  EXPECT_EQ(line.last, 0);
  Sounds();
  Step(panel, kDevelopDetailKey);
  EXPECT_EQ(Sounds(), Names{"sa00180.hqa"});
}

// The panel drawn with fonts on a graphics device, its words read from the
// message table.
class UnitDevelopScreenTest : public UnitDevelopTest {
 protected:
  void SetUp() override {
    if (!device_.Start(1920.0f, 1080.0f, "development")) GTEST_SKIP() << "no graphics device";
    UnitDevelopTest::SetUp();
    if (HasFatalFailure()) return;
    CommonDataManager::Initialize();
  }
  void TearDown() override {
    CommonDataManager::Release();
    if (dav::DrawManager::IsInitialized()) UnitDevelopTest::TearDown();
  }
  LanguageTest::FontedDevice device_;
};

// The common return button is a bare hit area: the panel shows its word
// over it.
TEST_F(UnitDevelopScreenTest, TheReturnButtonCarriesItsWord) {
  UnitDevelopBase panel(MachineAt(1), 30, nullptr, 0);
  Open(panel);
  const LayoutTest::ButtonWord back = LayoutTest::WordOnButton(
      [&] {
        Step(panel);
        panel.Draw();
      },
      "return_button", "Button");
  EXPECT_TRUE(back.drawn && back.acts);
  EXPECT_EQ(back.word, "Back");
}

TEST_F(UnitDevelopTest, CancelFadesOutWithoutAChoiceAndAMissingPackageEndsAtOnce) {
  UnitDevelopBase panel(MachineAt(1), 30, nullptr, 0);
  Open(panel);
  Sounds();
  Step(panel, kCancel);
  EXPECT_EQ(Sounds(), Names{"sa00040.hqa"});
  EXPECT_EQ(panel.GetState(), UnitDevelopBase::kClosing);
  int frames = 0;
  while (Step(panel) && frames++ < 60) {
  }
  EXPECT_LT(frames, 60);
  EXPECT_EQ(panel.GetChosenMachine(), nullptr);

  LayoutAnime::GetGlobalManager().ResetTextureCache();
  UnitDevelopBase orphan(MachineAt(1), 30, nullptr, 0);
  EXPECT_FALSE(Step(orphan));
  orphan.Draw();
}

TEST_F(UnitDevelopTest, TheStatusScreenOpensThePanelAndWalksToTheChosenTarget) {
  Military::Member* member = NewMember(kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  machine->level = 5;
  StatusBase screen;
  screen.Open(machine, member->getPilot(), nullptr, 10, false, StatusBaseMode::kList);
  Input::ButtonState none{};
  Input::MouseState mouse{};
  for (int frame = 0; frame < 120 && screen.GetState() != StatusBase::kInput; ++frame)
    screen.Update(none, mouse, kFrame);
  for (int frame = 0; frame < 30; ++frame) screen.Update(none, mouse, kFrame);
  Input::ButtonState develop{};
  develop.triggered = develop.repeat = kDevelopDetailKey;
  screen.Update(develop, mouse, kFrame);
  ASSERT_EQ(screen.GetState(), StatusBase::kDevelop);
  ASSERT_TRUE(screen.HasDevelopPanel());
  // The panel takes input, then chooses its first target (kLarge).
  for (int frame = 0; frame < 30; ++frame) screen.Update(none, mouse, kFrame);
  screen.Update(develop, mouse, kFrame);
  for (int frame = 0; frame < 60 && screen.GetState() == StatusBase::kDevelop; ++frame)
    screen.Update(none, mouse, kFrame);
  EXPECT_EQ(screen.GetState(), StatusBase::kInput);
  ASSERT_EQ(screen.GetDevelopHistory().size(), 2u);
  EXPECT_EQ(screen.GetDevelopHistory().back().GetMachine()->getSpecId(), kLarge);
  EXPECT_EQ(machine->getSpecId(), kUnit);
  screen.Close();
}

}  // namespace
}  // namespace CommonLayout
