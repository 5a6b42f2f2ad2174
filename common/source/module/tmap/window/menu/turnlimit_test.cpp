#include "common/source/module/tmap/window/menu/turnlimit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/gridstagebytes.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

// A map root that holds the stage's conditions (no stage: no turn runs).
class ConditionsRoot final : public TaskRegistry {
 public:
  StageConditions* GetConditions() override { return &conditions; }
  StageConditions conditions;
};

// The script's variable n answers n x 10.
int TensOf(int number) { return number * 10; }

// The event slot of the normal set alone, of `type`, with `text` as its
// short text in every language.
std::string EventFile(uint8_t type, const std::string& text) {
  TMapTest::ListBytes b;
  b.Magic("TMSC").U16(StageConditions::kVersion).U16(0x80 | 0x20);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) b.Text("event");
  b.U8(type).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) b.Text(text);
  return b.Get();
}

// What the event row shows: the conditions' limits, or the script's for a
// condition the script decides, then the numbers the text asks the script
// for in their place.
TEST(TurnLimitRowTest, TheRowShowsTheLimitsOrTheNumbersTheTextAsksTheScriptFor) {
  constexpr int32_t kNone = StageConditions::kUnlimited;
  constexpr uint8_t kScript = 99;
  constexpr uint8_t kNever = 0;
  const struct {
    const char* what;
    uint8_t type;
    const char* text;
    int32_t turnsGiven, countGiven;  // the script's limits (SetLimitOverride)
    int32_t turns, count;            // shown
  } cases[] = {
      {"the script's limits", kScript, "Hold on", 5, 2, 5, 2},
      {"the conditions' own limits", kNever, "Hold on", 5, 2, kNone, kNone},
      {"one number, no turns shown: the machines", kScript, "$i1 left", -1, 2, -1, 10},
      {"one number, turns shown: the turns", kScript, "$i1 left", 5, 2, 10, 2},
      {"two numbers or more: both", kScript, "$i2 of $i3, $i4", 5, 2, 20, 30},
      {"a number on a condition of its own", kNever, "$i7 left", 5, 2, kNone, 70},
      {"a literal dollar asks nothing", kScript, "$$i1 left", 5, 2, 5, 2},
  };
  GetCurrentStageRecord().stageNumber = 1012;
  ScriptStringHooks& hooks = GetScriptStringHooks();
  const auto previous = hooks.scriptVariable;
  hooks.scriptVariable = TensOf;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionsRoot root;
    SetRoot(&root);
    const std::string file = EventFile(c.type, c.text);
    ASSERT_TRUE(
        root.conditions.LoadFile(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    {
      TurnLimit panel;
      panel.SetLimitOverride(StageConditions::kEvent, c.turnsGiven, c.countGiven);
      const StageConditions::Limits shown = panel.GetShownLimits(StageConditions::kEvent);
      EXPECT_EQ(shown.turns, c.turns);
      EXPECT_EQ(shown.count, c.count);
    }
    SetRoot(nullptr);
  }
  hooks.scriptVariable = previous;
  GetCurrentStageRecord().stageNumber = 0;
}

// One record of the normal set: `header` names the slot (0x20 with index
// 0 the event, with index 1 the challenge), of `type` with `turnLimit`.
void AddRecord(TMapTest::ListBytes* b, uint16_t header, uint8_t type, uint8_t turnLimit = 0) {
  b->U16(0x80 | header);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) b->Text("condition");
  b->U8(type).U8(turnLimit).U8(0).U8(0).U8(0).U8(0).U8(0);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) b->Text("short");
}

// The panel on a map root of an ordinary stage, its layout the sample's,
// as the map sets it up; the globals it reads are put back at the end.
class TurnLimitListTest : public ::testing::Test {
 protected:
  using Kinds = std::vector<uint8_t>;
  static constexpr int32_t kVictory = StageConditions::kVictory;
  static constexpr int32_t kEvent = StageConditions::kEvent;
  static constexpr int32_t kChallenge = StageConditions::kChallenge;

  void SetUp() override {
    GetCurrentStageRecord().stageNumber = 1012;  // an ordinary stage
    SetRoot(&root_);
  }
  void TearDown() override {
    root_.DestroyTasks();
    SetRoot(nullptr);
    SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, option_);
    GetCurrentStageRecord().stageNumber = stageNumber_;
  }
  // Loads the conditions, then frames until the panel has set up in the
  // form of `option`.
  void Start(const TMapTest::ListBytes& records, uint8_t option) {
    SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, option);
    const std::string file = records.Get();
    ASSERT_TRUE(
        root_.conditions.LoadFile(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    const std::string package = LayoutSample::BuildTurnLimitPackage();
    layouts_.AddLayout(reinterpret_cast<const uint8_t*>(package.data()), package.size(),
                       TurnLimit::kLayoutName);
    panel_ = new TurnLimit;
    root_.AddTask(panel_, Task::kPriorityLast);
    for (int i = 0; i < 60 && panel_->GetPanelState() == TurnLimit::kSetUp; ++i) Frame();
    ASSERT_NE(panel_->GetPanelState(), TurnLimit::kSetUp);
  }
  void Frame() {
    layouts_.UpdateNoInput(1.0f / 60.0f);
    root_.MergeNewTasks();
    root_.RunPass(TaskParam{&buttons_, &mouse_, 1.0f / 60.0f, 0});
  }

  const uint8_t option_ = SystemBuffer::GetConfigParameter().Get(TurnLimit::kOptionByte);
  const int32_t stageNumber_ = GetCurrentStageRecord().stageNumber;
  ConditionsRoot root_;
  LayoutAnime::LayAniManager& layouts_ = LayoutAnime::GetGlobalManager();
  TurnLimit* panel_ = nullptr;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_ = [] {
    Input::MouseState mouse{};
    Input::ClearMouseState(mouse);
    return mouse;
  }();
};

// Which kinds the panel lists, as the stage's statuses, the script's limits
// and the form (the option that the options window and the system menu
// apply) change: a decided kind leaves, a pending one with a limit comes
// back, and the expanded form always lists the event and the challenge of
// an ordinary stage.
TEST_F(TurnLimitListTest, StatusesLimitsAndTheFormDecideTheListedKinds) {
  TMapTest::ListBytes b;
  b.Magic("TMSC").U16(StageConditions::kVersion);
  AddRecord(&b, 0x00, 0);                // victory slot 0
  AddRecord(&b, 0x20, 0);                // the event
  AddRecord(&b, 0x21, 0);                // the challenge
  ASSERT_NO_FATAL_FAILURE(Start(b, 0));  // the expanded form
  TurnLimit* panel = panel_;
  StageConditions& conditions = root_.conditions;
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();

  EXPECT_FALSE(panel->IsCompact());
  EXPECT_EQ(panel->GetListedKinds(), (Kinds{kEvent, kChallenge}));
  struct Step {
    const char* what;
    int32_t statusKind;  // -1: none set
    uint8_t status;
    int32_t limitKind;  // -1: no script limit
    int32_t turns, count;
    Kinds listed;
  };
  const Step steps[] = {
      {"the challenge achieved leaves", kChallenge, StageConditions::kAchieved, -1, 0, 0, {kEvent}},
      {"the event failed leaves", kEvent, StageConditions::kFailed, -1, 0, 0, {}},
      {"a failed kind stays away whatever its limit", -1, 0, kEvent, 3, -1, {}},
      {"pending again with a turn limit comes back",
       kEvent,
       StageConditions::kPending,
       kEvent,
       3,
       -1,
       {kEvent}},
      {"a machine limit lists the victory", -1, 0, kVictory, -1, 2, {kVictory, kEvent}},
      {"no limit left hides the victory", -1, 0, kVictory, -1, -1, {kEvent}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.statusKind >= 0) conditions.SetStatus(step.statusKind, step.status);
    if (step.limitKind >= 0) panel->SetLimitOverride(step.limitKind, step.turns, step.count);
    EXPECT_EQ(panel->GetListedKinds(), step.listed);
  }

  // The same form again changes nothing: the script's limits stay.
  panel->SetLimitOverride(kVictory, 4, -1);
  panel->ApplyOption();
  EXPECT_EQ(panel->GetListedKinds(), (Kinds{kVictory, kEvent}));
  // The compact form drops the script's limits and forces nothing; the
  // expanded form brings the pending challenge back without a limit.
  conditions.SetStatus(kChallenge, StageConditions::kPending);
  options.Set(TurnLimit::kOptionByte, 1);
  panel->ApplyOption();
  EXPECT_TRUE(panel->IsCompact());
  EXPECT_EQ(panel->GetListedKinds(), Kinds{});
  options.Set(TurnLimit::kOptionByte, 0);
  panel->ApplyOption();
  EXPECT_FALSE(panel->IsCompact());
  EXPECT_EQ(panel->GetListedKinds(), (Kinds{kEvent, kChallenge}));
}

// On a running stage, each new turn (the turn counted, then the panel told,
// as the phase cycle does) takes off the list every kind whose turns have
// run out, while a kind with turns left, or with a machine limit alone,
// stays; a kind that has left does not come back at a later turn.
TEST_F(TurnLimitListTest, ANewTurnTakesOffTheKindsWhoseTurnsHaveRunOut) {
  constexpr uint8_t kTurnLimited = 101;  // the first type with a turn limit
  TMapTest::ListBytes b;
  b.Magic("TMSC").U16(StageConditions::kVersion);
  AddRecord(&b, 0x00, kTurnLimited, 2);  // victory slot 0: two turns
  AddRecord(&b, 0x20, kTurnLimited, 3);  // the event: three turns
  AddRecord(&b, 0x21, 0);                // the challenge: no turn limit
  // A running stage (one empty map, no units) at its opening, before the
  // first turn is counted.
  TMapTest::GridStageBytes s;
  s.U32(kStageFileMagic).U32(303).U32(1).U8(0);
  s.Map(2, {{2}});
  s.U8(0).U8(0).Text("units").U16(0);
  auto* stage = new Stage(Stage::Options{});
  const std::vector<uint8_t> image = s.Bytes();
  ASSERT_TRUE(stage->Build(image.data(), image.size()));
  root_.AddTask(stage, Task::kPriorityLast);
  ASSERT_NO_FATAL_FAILURE(Start(b, 1));  // the compact form: nothing forced
  ASSERT_TRUE(root_.IsTaskAlive(stage));
  ASSERT_EQ(stage->GetTurn(), 0);

  // The stage script opens the victory and the event and hands the panel
  // their limits; it gives the challenge a machine limit of its own.
  for (const int32_t kind : {kVictory, kEvent}) {
    const StageConditions::Limits limits =
        root_.conditions.OpenCondition(kind, 0, true, stage->GetTurn());
    panel_->SetLimitOverride(kind, limits.turns, limits.count);
  }
  panel_->SetLimitOverride(kChallenge, -1, 2);
  ASSERT_EQ(panel_->GetListedKinds(), (Kinds{kVictory, kEvent, kChallenge}));
  const Kinds listedAtTurn[] = {
      {kVictory, kEvent, kChallenge},  // 1: two and three turns left
      {kVictory, kEvent, kChallenge},  // 2: one and two
      {kEvent, kChallenge},            // 3: the victory's have run out
      {kChallenge},                    // 4: the event's too
      {kChallenge},                    // 5
  };
  for (const Kinds& listed : listedAtTurn) {
    stage->AddTurn();
    panel_->HideReachedLimits();
    Frame();
    EXPECT_EQ(panel_->GetListedKinds(), listed) << "turn " << stage->GetTurn();
  }
}

}  // namespace
}  // namespace TMap
