#pragma once
// The title-play telemetry event (event key 0, interface 5): value 1 when
// a play resumes or a save has been written (the scene switch serving a
// save load, the save/load screen after a successful save, the title),
// value 0 when the save/load screen returns to the title or starts a
// save. It goes the way the player's consent says (kpiservice.h): sent,
// kept in the offline store, or dropped. Callers use no result.

#include <cstdint>

namespace Kpi {

inline constexpr int32_t kTitlePlayEventKey = 0;

// Any value other than 0 counts as 1 (the "start" of a play; 0 its "end").
void SendTitlePlay(int32_t value);

}  // namespace Kpi

namespace Kpi {

inline constexpr int32_t kGameLanguageEventKey = 7;
inline constexpr int32_t kHardLanguageEventKey = 8;

// The tag of the game's current language (event key 7; an empty text when
// it has none).
void SendGameLanguage();
// The tag of the platform's UI language (event key 8); no event when that
// language has no tag.
void SendHardLanguage();

inline constexpr int32_t kCapitalEventKey = 4;

// The campaign's capital (event key 4); a top-menu save reports it before
// it writes anything.
void SendCapitalAmount(int64_t amount);

inline constexpr int32_t kDlcProfileEventKey = 16;
inline constexpr int32_t kItemHoldingsEventKey = 19;

// The content packs' profile figures (event key 16): their completion
// rate and the unit, warship and character profiles registered from them,
// each negative value sent as 0. A top-menu save reports them second.
void SendDlcProfile(int32_t completeRate, int32_t units, int32_t warships, int32_t characters);
// The time-reduction items held (event key 19); a top-menu save reports
// it third.
void SendItemHoldingsCount(int32_t count);

}  // namespace Kpi
