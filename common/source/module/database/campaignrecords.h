#pragma once
// The game state as the achievement rules read it: the war record, the
// campaign lists and the master tables behind Achievement::GameRecords,
// and the hooks the campaign lists call at the moments that can earn an
// achievement. Main thread only.

#include <span>

#include "common/source/system/network/achievementrules.h"

namespace Military {
struct Group;
struct Member;
}  // namespace Military

namespace Briefing {

// The program's one view of the game state.
Achievement::GameRecords& GetCampaignRecords();

// An option part joined the production list.
Achievement::Unlocked NotifyOptionPartRegistered();
// Quests were achieved.
Achievement::Unlocked NotifyQuestAchieved();
// A series-ending stage talk starts: the series and series-group clears.
Achievement::Unlocked NotifySeriesEnding();
// A stage was cleared: every stage cleared, then the level checks over the
// members of the given groups (null entries are passed over).
Achievement::Unlocked NotifyStageCleared(std::span<const Military::Group* const> groups);
// A battle on the map was settled: the war-record checks, then the level
// checks over the player's members that took part (null entries are
// passed over).
Achievement::Unlocked NotifyBattleEnded(std::span<const Military::Member* const> members);

}  // namespace Briefing
