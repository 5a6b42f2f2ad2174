#pragma once
// A pause on the map (type 120): the task lives for its seconds of map
// time and ends, so that whoever waits for a pause to pass sees it by
// looking the type up. It takes the input while it waits, so nothing of
// the player's acts under a pause, and keeps the help line shown. During
// an event skip every pause ends in its first update. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class Wait final : public Task {
 public:
  static constexpr uint16_t kTypeId = 120;
  static constexpr int32_t kKeepHelpLine = -2;

  explicit Wait(float seconds) : Task(kTypeId, true), seconds_(seconds) {}

  // Ends in the first frame its seconds are reached (at once for none, or
  // while an event skip runs).
  void Update(const TaskParam& param) override {
    elapsed_ += param.deltaTime;
    const TaskRegistry* root = GetRoot();
    const bool skipping =
        root != nullptr && (root->GetFlags() & TaskRegistry::kFlagEventSkipRunning) != 0;
    if (seconds_ <= elapsed_ || skipping) End();
  }
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override {
    (void)hideCount;
    if (messageId != nullptr) *messageId = kKeepHelpLine;
  }
  float GetSeconds() const { return seconds_; }

 private:
  float seconds_;
  float elapsed_ = 0.0f;
};

}  // namespace TMap
