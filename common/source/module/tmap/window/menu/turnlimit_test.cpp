#include "common/source/module/tmap/window/menu/turnlimit.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"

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

}  // namespace
}  // namespace TMap
