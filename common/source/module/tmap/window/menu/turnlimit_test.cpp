#include "common/source/module/tmap/window/menu/turnlimit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/stageconditions.h"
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
// 0 the event, with index 1 the challenge), of `type`, without limits.
void AddRecord(TMapTest::ListBytes* b, uint16_t header, uint8_t type) {
  b->U16(0x80 | header);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) b->Text("condition");
  b->U8(type).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
  for (int i = 0; i < StageConditionRecord::kLanguageCount; ++i) b->Text("short");
}

// Which kinds the panel lists, as the stage's statuses, the script's limits
// and the form (the option that the options window and the system menu
// apply) change: a decided kind leaves, a pending one with a limit comes
// back, and the expanded form always lists the event and the challenge of
// an ordinary stage.
TEST(TurnLimitListTest, StatusesLimitsAndTheFormDecideTheListedKinds) {
  using Kinds = std::vector<uint8_t>;
  constexpr int32_t kVictory = StageConditions::kVictory;
  constexpr int32_t kEvent = StageConditions::kEvent;
  constexpr int32_t kChallenge = StageConditions::kChallenge;
  const int32_t stageNumber = GetCurrentStageRecord().stageNumber;
  GetCurrentStageRecord().stageNumber = 1012;  // an ordinary stage
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  const uint8_t option = options.Get(TurnLimit::kOptionByte);
  options.Set(TurnLimit::kOptionByte, 0);  // the expanded form
  ConditionsRoot root;
  SetRoot(&root);
  // Whatever the test's end, the panel goes with the root and the globals
  // are put back.
  struct Restore {
    ConditionsRoot& root;
    uint8_t option;
    int32_t stageNumber;
    ~Restore() {
      root.DestroyTasks();
      SetRoot(nullptr);
      SystemBuffer::GetConfigParameter().Set(TurnLimit::kOptionByte, option);
      GetCurrentStageRecord().stageNumber = stageNumber;
    }
  } restore{root, option, stageNumber};
  TMapTest::ListBytes b;
  b.Magic("TMSC").U16(StageConditions::kVersion);
  AddRecord(&b, 0x00, 0);  // victory slot 0
  AddRecord(&b, 0x20, 0);  // the event
  AddRecord(&b, 0x21, 0);  // the challenge
  const std::string file = b.Get();
  ASSERT_TRUE(root.conditions.LoadFile(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  const std::string package = LayoutSample::BuildTurnLimitPackage();
  layouts.AddLayout(reinterpret_cast<const uint8_t*>(package.data()), package.size(),
                    TurnLimit::kLayoutName);
  auto* panel = new TurnLimit;
  root.AddTask(panel, Task::kPriorityLast);
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  Input::ClearMouseState(mouse);
  const auto frame = [&] {
    layouts.UpdateNoInput(1.0f / 60.0f);
    root.MergeNewTasks();
    root.RunPass(TaskParam{&buttons, &mouse, 1.0f / 60.0f, 0});
  };
  for (int i = 0; i < 60 && panel->GetPanelState() == TurnLimit::kSetUp; ++i) frame();
  ASSERT_NE(panel->GetPanelState(), TurnLimit::kSetUp);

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
    if (step.statusKind >= 0) root.conditions.SetStatus(step.statusKind, step.status);
    if (step.limitKind >= 0) panel->SetLimitOverride(step.limitKind, step.turns, step.count);
    EXPECT_EQ(panel->GetListedKinds(), step.listed);
  }

  // The same form again changes nothing: the script's limits stay.
  panel->SetLimitOverride(kVictory, 4, -1);
  panel->ApplyOption();
  EXPECT_EQ(panel->GetListedKinds(), (Kinds{kVictory, kEvent}));
  // The compact form drops the script's limits and forces nothing; the
  // expanded form brings the pending challenge back without a limit.
  root.conditions.SetStatus(kChallenge, StageConditions::kPending);
  options.Set(TurnLimit::kOptionByte, 1);
  panel->ApplyOption();
  EXPECT_TRUE(panel->IsCompact());
  EXPECT_EQ(panel->GetListedKinds(), Kinds{});
  options.Set(TurnLimit::kOptionByte, 0);
  panel->ApplyOption();
  EXPECT_FALSE(panel->IsCompact());
  EXPECT_EQ(panel->GetListedKinds(), (Kinds{kEvent, kChallenge}));
}

}  // namespace
}  // namespace TMap
