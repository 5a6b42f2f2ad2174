#pragma once
// The lower-right information mode (type 79), opened when the player
// cancels on a unit in the top input state: it shows the list of the
// unit's group (TeamInformation) and the unit's map range display (type
// 24) until the player cancels, right-clicks or closes the list, then ends
// both and itself. The camera scrolls meanwhile and the list takes the
// pad's up and down. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class TeamInformation;
class Unit;

class RDownInformation final : public Task {
 public:
  static constexpr uint16_t kTypeId = 79;
  static constexpr int32_t kHelpMessage = 4582;
  static constexpr const char* kOpenSound = "sa00010.hqa";
  static constexpr const char* kCloseSound = "sa00040.hqa";

  enum State : int32_t { kWaiting = 0, kActive = 1 };

  explicit RDownInformation(Unit* unit);

  // Adds the group's list and the unit's map range display after every
  // task.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int32_t GetModeState() const { return state_; }
  // The group's list while it lives (null once it has gone).
  TeamInformation* GetTeamInformation() const { return teamInformation_; }

 private:
  int32_t state_ = kWaiting;
  Unit* unit_;
  TeamInformation* teamInformation_ = nullptr;
};

}  // namespace TMap
