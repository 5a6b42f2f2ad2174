#pragma once
// The telemetry interface table and the small texts that events and
// requests share.
//
// Events are grouped by interface: the server's numbered report kinds.
// The table maps each event key of the send operations to its interface
// id, says which events may wait in the offline store with what priority,
// and how many records of each interface the store keeps. Lookups walk
// the table from its first entry and stop at the first match.

#include <cstdint>
#include <optional>
#include <string>

namespace Kpi {

// Interface id of an event key that no entry holds.
inline constexpr int32_t kDefaultInterfaceId = 5;

// The game modes of the game-mode events.
enum GameMode : int32_t {
  kModeSituation = 0,
  kModeOrganization = 1,
  kModeGroupDispatch = 2,
  kModeEditBgm = 3,
  kModeGallery = 4,
};

// Interface id of the entry whose list holds the key; 5 when none does.
int32_t GetInterfaceId(int32_t eventKey);
// Offline priority of the first pair with that key; 0 (never stored
// offline) when none.
int32_t GetOfflinePriority(int32_t eventKey);
// Offline limit (most records the store keeps) of the interface; 0 when
// the table does not list it.
int32_t GetInterfaceValue(int32_t interfaceId);
// The interface's name for debug lines; "" for an id the table lacks.
const char* GetInterfaceName(int32_t interfaceId);

// "situation", "organization", "group_dispatch", "edit_bgm", "gallery"
// for modes 0..4; "" otherwise.
const char* GetModeName(int32_t mode);

// Language tag of a platform language number (0..32); none for numbers
// without a tag.
std::optional<std::string> GetLanguageCode(int32_t platformLanguage);
// The platform language number of a game language index (0..10); 18
// (Japanese) for 0 and any index outside the list.
int32_t GameLanguageToPlatformLanguage(int32_t gameLanguage);
// The tag of the current game language; "" when it has none.
std::string GetGameLanguageTag();

// "%03d_%03d" of the stage id / 1000 and (id % 1000) / 10 * 10, without
// its last character: 12345 gives "012_34".
std::string FormatStageIdText(int32_t stageId);
// "YYYY-MM-DD hh:mm:ss.000" of seconds since 1970 UTC.
std::string FormatUtcTime(int64_t seconds);
// FormatUtcTime of the platform's current server time.
std::string GetUtcTimeText();
// The platform's current server time in seconds since 1970 UTC.
int64_t GetSteamServerTime();

}  // namespace Kpi
