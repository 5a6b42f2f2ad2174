#include "common/source/module/tmap/window/conditionlines.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"

namespace TMap::ConditionLines {

void Show(LayoutAnime::LayAniPackage* package, const char* layout, bool lower,
          const std::vector<std::string>* lines) {
  const char* stem = lower ? "Defeat" : "Victory";
  const int n = std::min(kMaxLines, static_cast<int>(lines->size()));
  char name[32];
  std::snprintf(name, sizeof name, "%sLineSwitch", stem);
  LayoutAnime::LayoutNodeSwitch* lineSwitch = package->GetNodeSwitch(layout, name);
  lineSwitch->SetVisible(n > 0, false);
  if (n == 0) return;
  lineSwitch->SetSwitchIndex(n - 1, false);
  std::snprintf(name, sizeof name, "%sLoop%d", stem, n - 1);
  LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layout, name);
  loop->SetLoopCount(n, false);
  std::snprintf(name, sizeof name, "%sText%d", stem, n - 1);
  LayoutAnime::LayoutNodeScript* text = package->GetNodeScript(layout, name);
  if (lower) text->visibleLength = kLowerVisibleLength;
  loop->SetItemCallback([loop, text, lines](LayoutAnime::LayoutNodeFolder*) {
    const int i = loop->GetCurrentIndex();
    if (i >= 0 && i < static_cast<int>(lines->size())) {
      text->ApplyText((*lines)[static_cast<size_t>(i)].c_str());
    }
  });
}

std::string Text(const StageConditions& conditions, int kind, int slot) {
  const StageConditionRecord* record = conditions.GetRecord(kind, slot);
  const auto language = static_cast<size_t>(Language::GetLanguage());
  if (record == nullptr || language >= record->texts.size()) return {};
  return record->texts[language];
}

}  // namespace TMap::ConditionLines
