#pragma once
// The line lists of the condition windows: up to three condition texts
// shown through a line switch (child n - 1 for n lines) that holds the
// loop of n entries, each writing its line into the loop's script text.
// The upper list uses "VictoryLineSwitch", "VictoryLoop0..2" and
// "VictoryText0..2"; the lower one the same "Defeat..." nodes, whose texts
// show at most kLowerVisibleLength characters. An empty list hides its
// switch.

#include <string>
#include <vector>

namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class StageConditions;

namespace ConditionLines {

inline constexpr int kMaxLines = 3;
inline constexpr int kLowerVisibleLength = 80;

// Binds the list's switch, loop and texts in `layout` of `package` to
// `lines` (which must outlive the binding: the loop reads them as it
// draws).
void Show(LayoutAnime::LayAniPackage* package, const char* layout, bool lower,
          const std::vector<std::string>* lines);
// The condition's text in the current language, of the running stage's
// set; empty when the slot has none.
std::string Text(const StageConditions& conditions, int kind, int slot);

}  // namespace ConditionLines
}  // namespace TMap
