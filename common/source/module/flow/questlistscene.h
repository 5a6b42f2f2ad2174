#pragma once
// The top menu's quest-list scene: registers the scene's factory and the
// game's quest source of the quest list (the quest table, the quest
// statuses, the stage and series texts, and the list's remembered settings
// in progress words 72..77).

#include "common/source/module/commonlayout/questlist.h"

namespace GameFlow {

inline constexpr int kQuestListSortWord = 72;
inline constexpr int kQuestListStageSortWord = 73;
inline constexpr int kQuestListCursorWord = 74;
inline constexpr int kQuestListStageCursorWord = 75;
inline constexpr int kQuestListNamesHiddenWord = 76;
inline constexpr int kQuestListAdditionalTabWord = 77;

// The quest source that reads the running game.
CommonLayout::QuestListBase::Source MakeQuestListSource();
// Installs the source and the scene factory (start-up).
void RegisterQuestListScene();

}  // namespace GameFlow
