#pragma once
// The lower-right information mode (type 79), opened when the player
// cancels on a unit in the top input state: it shows the unit's map range
// display (type 24) until the player cancels or right-clicks, then ends
// the display and itself. The camera scrolls meanwhile. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class Unit;

class RDownInformation final : public Task {
 public:
  static constexpr uint16_t kTypeId = 79;
  static constexpr int32_t kHelpMessage = 4582;
  static constexpr const char* kOpenSound = "sa00010.hqa";
  static constexpr const char* kCloseSound = "sa00040.hqa";

  explicit RDownInformation(Unit* unit);

  // Adds the unit's map range display after every task.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 private:
  Unit* unit_;
};

}  // namespace TMap
