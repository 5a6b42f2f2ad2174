#pragma once
// The player's achievements as the platform client keeps them. The offline
// client knows no fixed list: any non-empty API name is an achievement,
// locked until set. Achieved ones are kept in the client's data folder
// (clientfiles.h) in kAchievementFileName and survive a restart; a
// damaged store file is reported, set aside as "<name>.damaged" and read
// as empty.
//
// Results arrive as callbacks, run by RunCallbacks on the client's
// callback thread:
//   RequestCurrentStats -> UserStatsReceived
//   StoreStats          -> UserStatsStored, then one UserAchievementStored
//                          per achievement stored for the first time

#include <cstdint>

namespace native::client {

// Results carried by the statistics callbacks.
enum ClientResult : int32_t {
  kResultOK = 1,
  kResultFail = 2,
  kResultInvalidParam = 8,
};

struct UserStatsReceived {
  static constexpr int kCallbackId = 1101;
  uint64_t gameId;  // GetAppID() in the low 24 bits
  int32_t result;
  uint64_t steamId;
};

struct UserStatsStored {
  static constexpr int kCallbackId = 1102;
  uint64_t gameId;
  int32_t result;
};

struct UserAchievementStored {
  static constexpr int kCallbackId = 1103;
  uint64_t gameId;
  bool groupAchievement;
  char achievementName[128];
  uint32_t curProgress;  // both 0 for an unlock
  uint32_t maxProgress;
};

inline constexpr const char* kAchievementFileName = "achievements.dat";
inline constexpr uint32_t kMaxAchievementNameLength = 127;

class UserStatsInterface {
 public:
  // Reads the store file and queues UserStatsReceived; true when queued.
  bool RequestCurrentStats();
  // False before the stats were received or for an unknown (empty or too
  // long) name.
  bool GetAchievement(const char* name, bool* achieved);
  bool SetAchievement(const char* name);
  bool ClearAchievement(const char* name);
  // "name": the display name (the offline client shows the API name);
  // "desc": the description (empty); "hidden": "0". Any other key, or an
  // unknown name, gives "". The text stays valid until Shutdown.
  const char* GetAchievementDisplayAttribute(const char* name, const char* key);
  // Writes the store file and queues the results; false before the stats
  // were received.
  bool StoreStats();
};

// Null before Init and after Shutdown.
UserStatsInterface* UserStats();

}  // namespace native::client
