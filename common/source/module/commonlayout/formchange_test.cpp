// The form-change pop-up on the sample package "transformExchange" with its
// real External packages: the rows each conversion group offers, the
// clamped placement, deciding (off the map and on it), cancelling, the
// detail preview that leaves the machine and its unit alone, and the
// direct step through the switching chain.

#include "common/source/module/commonlayout/formchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/statusfixture.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/splitnodes.h"

namespace CommonLayout {
namespace {

using GameStateTest::FakeMap;
using GameStateTest::FakeUnit;
using GameStateTest::kPilot;
using StatusTest::kCarrier;
using StatusTest::kHuge;
using StatusTest::kLarge;
using StatusTest::kUnit;
using StatusTest::kUnitLeader;
using StatusTest::Names;

using Input::kDown;
using Input::kUp;
using TaskTest::kFrame;
constexpr uint32_t kDetailKey = 0x40;
using Input::kCancel;
using Input::kConfirm;
constexpr const char* kLayout = FormChange::kPackageName;

// An information line that keeps the last message id it was given.
struct Line : InformationMessage {
  int32_t last = 0;
  void SetMessageId(int32_t id) override { last = id; }
};

// kUnit: alternatives of kinds 2 and 3, the chain's kind 16 and the
// linked form of kind 5 (never offered); kLarge: only kind 17 of the
// chain; kHuge: kind 18 and kind 4.
std::string Conversions() {
  const struct {
    Database::SpecId from, to;
    uint32_t kind;
  } records[] = {{kUnit, kLarge, 2},    {kUnit, kHuge, 3},   {kUnit, kUnitLeader, 5},
                 {kUnit, kCarrier, 16}, {kLarge, kUnit, 17}, {kHuge, kLarge, 4},
                 {kHuge, kCarrier, 18}};  // sorted by machine and kind
  DatabaseTest::Image t =
      DatabaseTest::TableHeader(Database::kMachineConversionList, 12 + 20 * std::size(records));
  t.S32(8, static_cast<int32_t>(std::size(records)));
  for (size_t i = 0; i < std::size(records); ++i) {
    const size_t at = 12 + 20 * i;
    t.Id(at, records[i].from).Id(at + 8, records[i].to).U32(at + 16, records[i].kind);
  }
  return t.Bytes();
}

class FormChangeTest : public StatusTest::StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (HasFatalFailure()) return;
    GameState::releasePools();
    Database::ReleaseResidentData();
    DatabaseTest::WriteResidentFiles(folder_,
                                     {{Database::kMachineSpecList, StatusTest::StatusMachines()},
                                      {Database::kMachineConversionList, Conversions()},
                                      {Database::kMachineDevelopList, StatusTest::StatusDevelop()},
                                      {Database::kCharacterSpecList, GameStateTest::Characters()},
                                      {Database::kCharacterGrowthList, GameStateTest::Growth()},
                                      {Database::kSaqList, GameStateTest::SkillAcquisition()},
                                      {Database::kAbilitySpecList, GameStateTest::Abilities()},
                                      {Database::kCalcTable, GameStateTest::Formulas()}});
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    Sound::Finalize();
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name :
         {"sa00010.hqa", "sa00040.hqa", "sa00110.hqa", "sa00140.hqa", "sb10240.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    for (const char* external : {"Xmark_button", "popupName", "cursor_anime"})
      folder_.Write(std::string("data/layout/external/") + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    Register(kLayout, LayoutSample::BuildFormChangePackage());
    Sounds();
  }

  static void Step(FormChange& panel, uint32_t pad = 0, uint32_t released = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.repeat = pad;
    Input::MouseState mouse{};
    mouse.released = released;
    panel.Update(buttons, mouse, kFrame);
  }
  // Frames until the list takes input.
  static void Open(FormChange& panel) {
    for (int frame = 0; frame < 30 && panel.GetState() != FormChange::kInput; ++frame) Step(panel);
    ASSERT_EQ(panel.GetState(), FormChange::kInput);
  }
  static void Finish(FormChange& panel) {
    for (int frame = 0; frame < 30 && panel.GetState() != FormChange::kFinished; ++frame)
      Step(panel);
    ASSERT_EQ(panel.GetState(), FormChange::kFinished);
  }
  static std::vector<int32_t> Kinds(const FormChange& panel) {
    std::vector<int32_t> kinds;
    for (const FormChange::Row& row : panel.GetRows()) kinds.push_back(row.kind);
    return kinds;
  }
  static LayoutAnime::LayoutNodeBase* Node(const char* name) {
    return Package(kLayout)->GetNodeBase(kLayout, name);
  }
};

TEST_F(FormChangeTest, EachGroupOffersItsFormsAndAListWithoutRowsFinishesAtOnce) {
  const struct {
    const char* what;
    Database::SpecId spec;
    uint8_t groups;
    std::vector<int32_t> kinds;
  } cases[] = {
      {"both groups: the chain's form first", kUnit, 3, {16, 2, 3}},
      {"the chain only", kUnit, FormChange::kChain, {16}},
      {"the alternatives only", kUnit, FormChange::kAlternatives, {2, 3}},
      {"kind 17 alone gives no row", kLarge, 3, {}},
      {"kind 18 alone gives no row, kind 4 does", kHuge, 3, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Military::Machine* machine = NewMachine(c.spec);
    FormChange panel(machine, 0.0f, 0.0f, 10, nullptr, c.groups);
    panel.Refresh();
    EXPECT_EQ(Kinds(panel), c.kinds);
    EXPECT_EQ(panel.GetState() == FormChange::kFinished, c.kinds.empty());
    EXPECT_EQ(panel.GetSavedSpecId(), c.spec);
  }
  FormChange none(nullptr, 0.0f, 0.0f, 10, nullptr, 3);
  none.Refresh();
  EXPECT_EQ(none.GetState(), FormChange::kFinished);

  // The shared tests: kLarge is in the chain although the list offers
  // nothing for it.
  EXPECT_TRUE(HasSpecConversionB(kLarge));
  EXPECT_FALSE(HasSpecConversionA(kLarge));
  EXPECT_TRUE(HasSpecConversionA(kHuge));
  EXPECT_FALSE(HasSpecConversionB(kCarrier));
  EXPECT_FALSE(HasUnitConversionA(nullptr));
  EXPECT_FALSE(HasUnitConversionB(nullptr));
  EXPECT_TRUE(HasUnitConversionA(NewMachine(kUnit)));
}

// Without its layout (never registered, or failed to load) the list
// closes at once and converts nothing.
TEST_F(FormChangeTest, WithoutItsLayoutTheListClosesAtOnce) {
  const std::string damaged = "PK\x03\x04 cut short";
  for (bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    ASSERT_TRUE(manager.RemoveLayout(kLayout, true) || registered);
    if (registered) {
      manager.AddResidentLayout(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(),
                                kLayout);
      for (int frame = 0; frame < 10 && !manager.IsPackageFailed(kLayout); ++frame)
        manager.UpdateNoInput(0.0f);
      ASSERT_TRUE(manager.IsPackageFailed(kLayout));
    }
    Military::Machine* machine = NewMachine(kUnit);
    FormChange panel(machine, 0.0f, 0.0f, 10, nullptr, 3);
    panel.Refresh();
    ASSERT_EQ(Kinds(panel), (std::vector<int32_t>{16, 2, 3}));
    Step(panel, kConfirm);
    EXPECT_EQ(panel.GetState(), FormChange::kFinished);
    panel.Draw();
    EXPECT_EQ(machine->getSpecId(), kUnit);
  }
}

TEST_F(FormChangeTest, TheListIsKeptOnScreenAndTheNameFollowsTheCursor) {
  {
    // Asked to stand left of and above the screen (a window near the
    // left edge opens it at its left), it stands at the screen's corner.
    FormChange left(NewMachine(kUnit), -268.0f, -40.0f, 40, nullptr, 3);
    left.Refresh();
    Step(left);
    EXPECT_FLOAT_EQ(Node("Root")->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(Node("Root")->GetPosition().y, 0.0f);
  }
  Line line;
  FormChange panel(NewMachine(kUnit), 1800.0f, 900.0f, 40, &line, 3);
  panel.Refresh();
  Step(panel);
  EXPECT_FLOAT_EQ(panel.GetHeight(), 3 * 79.0f + 64.0f);
  const LayoutAnime::Vec2 at = Node("Root")->GetPosition();
  EXPECT_FLOAT_EQ(at.x, 1920.0f - 267.0f);
  EXPECT_FLOAT_EQ(at.y, 1080.0f - 90.0f - 301.0f);
  EXPECT_EQ(Node("Root")->GetPriority(), 40);
  EXPECT_EQ(Package(kLayout)->GetNodeLoop(kLayout, "UnitLoop")->GetLoopCount(), 3);
  EXPECT_FLOAT_EQ(Package(kLayout)->GetNodeMiddleExtend(kLayout, "BaseTex")->GetSize().height,
                  301.0f);
  EXPECT_EQ(line.last, FormChange::kInformationId);
  Open(panel);
  EXPECT_FLOAT_EQ(panel.GetAlpha(), 1.0f);

  Step(panel, kUp);  // wraps to the last row
  EXPECT_EQ(panel.GetCursor(), 2);
  EXPECT_FLOAT_EQ(Node("NameOffset")->GetPosition().y, 2 * 79.0f);
  EXPECT_EQ(Sounds(), Names{"sa00140.hqa"});
  Step(panel, kDown);
  EXPECT_EQ(panel.GetCursor(), 0);
  EXPECT_FLOAT_EQ(Node("NameOffset")->GetPosition().y, 0.0f);

  // Rows show their button state: focused on the cursor row.
  LayoutAnime::LayoutNodeLoop* loop = Package(kLayout)->GetNodeLoop(kLayout, "UnitLoop");
  for (int row : {0, 1}) {
    loop->SetCurrentIndex(row);
    loop->CallItemCallback();
    EXPECT_EQ(Package(kLayout)->GetNodeButton(kLayout, "UnitButton")->GetStateIndex(),
              row == 0 ? 2 : 1);
  }
}

TEST_F(FormChangeTest, DecideConvertsTheMachineAndCancelLeavesItAlone) {
  Military::Machine* machine = NewMachine(kUnit);
  FormChange decided(machine, 0.0f, 0.0f, 10, nullptr, 3);
  decided.Refresh();
  Open(decided);
  Sounds();
  Step(decided, kDown);  // kind 2
  Step(decided, kConfirm);
  EXPECT_EQ(machine->getSpecId(), kLarge);
  EXPECT_EQ(decided.GetState(), FormChange::kFadingOut);
  Finish(decided);
  EXPECT_EQ(Sounds(), (Names{"sa00140.hqa", "sb10240.hqa"})) << "no cancel sound";

  const struct {
    const char* what;
    uint32_t pad, released;
  } cancels[] = {{"cancel key", kCancel, 0}, {"second pointer button", 0, 0x2}};
  for (const auto& c : cancels) {
    SCOPED_TRACE(c.what);
    Military::Machine* kept = NewMachine(kUnit);
    FormChange panel(kept, 0.0f, 0.0f, 10, nullptr, 3);
    panel.Refresh();
    Open(panel);
    Sounds();
    Step(panel, c.pad, c.released);
    Finish(panel);
    EXPECT_EQ(kept->getSpecId(), kUnit);
    EXPECT_EQ(Sounds(), Names{"sa00040.hqa"});
  }

  // The close button of "Xmark_button" and a release on a row.
  ASSERT_NE(Package(kLayout)->FindSubPackage("Xmark_button"), nullptr);
  ASSERT_NE(Package(kLayout)->FindSubPackage("popupName"), nullptr);
  Military::Machine* clicked = NewMachine(kUnit);
  FormChange panel(clicked, 0.0f, 0.0f, 10, nullptr, FormChange::kChain);
  panel.Refresh();
  Open(panel);
  panel.OnCloseRelease(2);  // not the first pointer button
  panel.OnRowRelease(2);
  Step(panel);
  EXPECT_EQ(panel.GetState(), FormChange::kInput);
  panel.OnRowRelease(1);
  Step(panel);
  EXPECT_EQ(clicked->getSpecId(), kCarrier) << "a click on the row decides";
  Military::Machine* kept = NewMachine(kUnit);
  FormChange closed(kept, 0.0f, 0.0f, 10, nullptr, FormChange::kAlternatives);
  closed.Refresh();
  Open(closed);
  closed.OnCloseRelease(1);
  Step(closed);
  EXPECT_EQ(closed.GetState(), FormChange::kFadingOut);
  EXPECT_EQ(kept->getSpecId(), kUnit);
}

TEST_F(FormChangeTest, OnTheMapTheUnitChangesFormAndIsRefilledButNotByTheChainStep) {
  Military::Member* member = NewMember(kUnit, kPilot);
  FakeMap map;
  FakeUnit unit;
  map.Place(&unit, 3, 4);
  unit.maxHp = 5000;
  unit.maxEn = 200;
  unit.hp = 100;
  unit.en = 10;
  member->setUnit(&unit);
  FormChange panel(member->getMachine(), 0.0f, 0.0f, 10, nullptr, FormChange::kAlternatives);
  panel.Refresh();
  Open(panel);
  Step(panel, kConfirm);
  EXPECT_EQ(unit.formChanges, std::vector<uint8_t>{2});
  EXPECT_EQ(member->getMachine()->getSpecId(), kLarge);
  EXPECT_EQ(unit.hp, 5000);
  EXPECT_EQ(unit.en, 200);

  // kLarge steps through the chain by kind 17 without a refill.
  unit.hp = 100;
  Sounds();
  EXPECT_TRUE(ApplyConversionB(member->getMachine()));
  EXPECT_EQ(unit.formChanges, (std::vector<uint8_t>{2, 17}));
  EXPECT_EQ(member->getMachine()->getSpecId(), kUnit);
  EXPECT_EQ(unit.hp, 100);
  EXPECT_EQ(Sounds(), Names{"sb10240.hqa"});
  member->clearUnit();

  // Off the map the machine converts itself; a spec outside the chain
  // does nothing.
  Military::Machine* huge = NewMachine(kHuge);
  EXPECT_TRUE(ApplyConversionB(huge));
  EXPECT_EQ(huge->getSpecId(), kCarrier);
  EXPECT_FALSE(ApplyConversionB(huge));
  EXPECT_FALSE(ApplyConversionB(nullptr));
  EXPECT_EQ(Sounds(), Names{"sb10240.hqa"});
}

TEST_F(FormChangeTest, TheDetailPreviewShowsTheFormOnACopyAndLeavesTheMachineAndUnitAlone) {
  Military::Member* member = NewMember(kUnit, kPilot);
  Military::Machine* machine = member->getMachine();
  FakeMap map;
  FakeUnit unit;
  map.Place(&unit, 1, 1);
  unit.maxHp = 5000;
  unit.hp = 100;
  member->setUnit(&unit);
  Line line;
  FormChange panel(machine, 0.0f, 0.0f, 10, &line, 3);
  panel.Refresh();
  Open(panel);
  Step(panel, kDown);  // kind 2
  Step(panel, kDetailKey);
  ASSERT_EQ(panel.GetState(), FormChange::kDetail);
  ASSERT_NE(panel.GetDetailWindow(), nullptr);
  ASSERT_NE(panel.GetPreviewMachine(), nullptr);
  EXPECT_EQ(panel.GetPreviewMachine()->getSpecId(), kLarge);
  EXPECT_EQ(panel.GetPreviewMachine()->level, machine->level);
  EXPECT_EQ(machine->getSpecId(), kUnit);
  EXPECT_TRUE(unit.formChanges.empty());
  EXPECT_EQ(unit.hp, 100);

  // The status screen runs until it ends; then the list takes input again.
  for (int frame = 0; frame < 60 && panel.GetDetailWindow()->GetState() != StatusBase::kInput;
       ++frame)
    Step(panel);
  EXPECT_NE(line.last, FormChange::kInformationId) << "the status screen's help";
  Step(panel, kCancel);
  for (int frame = 0; frame < 120 && panel.GetState() == FormChange::kDetail; ++frame) Step(panel);
  EXPECT_EQ(panel.GetState(), FormChange::kInput);
  EXPECT_EQ(panel.GetDetailWindow(), nullptr);
  EXPECT_EQ(panel.GetPreviewMachine(), nullptr);
  EXPECT_EQ(machine->getSpecId(), kUnit);
  EXPECT_EQ(unit.hp, 100);
  EXPECT_EQ(line.last, FormChange::kInformationId);
  member->clearUnit();
}

}  // namespace
}  // namespace CommonLayout
