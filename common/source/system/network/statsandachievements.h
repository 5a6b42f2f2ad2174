#pragma once
// The achievements client: reads the player's achievements from the
// platform client once at start and unlocks them on request. One global
// instance, made at start-up and released at shutdown; Service runs once a
// frame on the main thread, before the platform callbacks are dispatched.

#include <cstdint>

#include "native/client/clientpayload.h"
#include "native/client/clientstats.h"
#include "native/client/platformclient.h"

namespace Network {

// Entry 0 is the master achievement, earned when 1 to 38 all are.
inline constexpr int kAchievementCount = 39;
inline constexpr const char* kMasterAchievementName = "MERIDIAN_FRONT";

struct AchievementEntry {
  int32_t number;
  const char* apiName;
  char displayName[128];
  char description[256];
  bool achieved;
  int32_t reserved;
};

class StatsAndAchievements {
 public:
  // Makes the instance when there is none and registers its callbacks;
  // always true.
  static bool Create();
  // Frees the instance and unregisters its callbacks; nothing without one.
  static void Release();
  // Once a frame: asks for the stats once, and stores after unlocks.
  static void Service();
  // Marks achievement `number` (1..38) and tells the platform client; the
  // master achievement follows when 1 to 38 are all achieved. The store is
  // made by a later Service. 0, numbers out of range and calls without an
  // instance do nothing.
  static void Unlock(int number);

  // The instance, or null.
  static StatsAndAchievements* Get();
  // The table entry of a number 0..38.
  static const AchievementEntry& Entry(int number);

  bool IsRequested() const { return requested_; }
  bool IsReceived() const { return received_; }
  bool IsStorePending() const { return storePending_; }

 private:
  template <class Payload, void (StatsAndAchievements::*Handler)(const Payload&)>
  class Hook : public native::client::CallbackBase {
   public:
    explicit Hook(StatsAndAchievements* owner) : owner_(owner) {}
    void Run(const void* data, size_t size, bool) override {
      Payload payload;
      if (native::client::FromPayload(data, size, &payload)) (owner_->*Handler)(payload);
    }

   private:
    StatsAndAchievements* owner_;
  };

  StatsAndAchievements();
  ~StatsAndAchievements();
  void OnUserStatsReceived(const native::client::UserStatsReceived& data);
  void OnUserStatsStored(const native::client::UserStatsStored& data);
  void OnAchievementStored(const native::client::UserAchievementStored& data);
  void ReadAllEntries();

  Hook<native::client::UserStatsReceived, &StatsAndAchievements::OnUserStatsReceived>
      received_hook_;
  Hook<native::client::UserStatsStored, &StatsAndAchievements::OnUserStatsStored> stored_hook_;
  Hook<native::client::UserAchievementStored, &StatsAndAchievements::OnAchievementStored>
      achievement_hook_;
  uint64_t gameId_ = 0;
  bool requested_ = false;
  bool received_ = false;
  bool storePending_ = false;
  // Unlocks the platform refused because the stats had not arrived yet;
  // they are set again once the stats are in.
  bool unlockedEarly_[kAchievementCount] = {};
};

}  // namespace Network
