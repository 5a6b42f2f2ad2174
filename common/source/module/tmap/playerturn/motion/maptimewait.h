#pragma once
// A pause on the map (type 120): the task lives for its seconds of map
// time and ends, so that whoever waits for a pause to pass sees it by
// looking the type up. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class Wait final : public Task {
 public:
  static constexpr uint16_t kTypeId = 120;

  explicit Wait(float seconds) : Task(kTypeId, false), seconds_(seconds) {}

  // Ends once its seconds have passed (at once for none).
  void Update(const TaskParam& param) override {
    elapsed_ += param.deltaTime;
    if (elapsed_ >= seconds_) End();
  }
  float GetSeconds() const { return seconds_; }

 private:
  float seconds_;
  float elapsed_ = 0.0f;
};

}  // namespace TMap
