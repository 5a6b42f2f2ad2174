#pragma once
// The pad device of the game: up to sixteen controllers of the platform
// client, read by the named actions of the "InGameControls" action set,
// one engine pad state per controller slot. The input manager makes it
// the engine's pad device.

#include <cstdint>

#include "engine/platform/input/inputdevice.h"

namespace Pad {

class ClientPadDevice : public dav::PadDevice {
 public:
  static constexpr int kMaxPads = 16;

  // Looks up the action set and every action by name.
  ClientPadDevice();

  // Reads the connected controllers into their slots. With none
  // connected the states keep what they had.
  void Update(float frames) override;
  // Controllers connected at the last update.
  int GetCount() override { return count_; }
  // The controller's kind, 1 to 12; 0 for other kinds and other indexes.
  int GetType(int index) override;
  // Slot 0 to 15; a shared empty state for other indexes.
  const dav::PadState& GetState(int index) override;

 private:
  dav::PadState states_[kMaxPads];
  int count_ = 0;
  uint64_t digital_[16] = {};
  uint64_t analog_[3] = {};  // "TouchPad", "LeftStick", "RightStick"
  uint64_t actionSet_ = 0;
  uint64_t controllers_[kMaxPads] = {};
};

}  // namespace Pad
