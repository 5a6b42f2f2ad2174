#include "common/source/system/input/clientpaddevice.h"

#include "native/client/clientinput.h"

namespace Pad {

namespace {

// Digital actions and the engine pad buttons they drive.
struct Action {
  const char* name;
  int button;
};
constexpr Action kActions[16] = {
    {"Up", dav::kPadUp},
    {"Down", dav::kPadDown},
    {"Left", dav::kPadLeft},
    {"Right", dav::kPadRight},
    {"Confirm", dav::kPadFaceRight},
    {"Cancel", dav::kPadFaceBottom},
    {"Accelerate", dav::kPadFaceLeft},
    {"ShowDetail", dav::kPadFaceTop},
    {"Start", dav::kPadStart},
    {"CallFunction", dav::kPadSelect},
    {"Left1", dav::kPadL1},
    {"Right1", dav::kPadR1},
    {"Left2", dav::kPadL2},
    {"Right2", dav::kPadR2},
    {"Switch", dav::kPadL3},
    {"Reset", dav::kPadR3},
};

constexpr int kLeftStick = 1;
constexpr int kRightStick = 2;

}  // namespace

ClientPadDevice::ClientPadDevice() {
  namespace client = native::client;
  for (int i = 0; i < 16; ++i) digital_[i] = client::GetDigitalActionHandle(kActions[i].name);
  analog_[0] = client::GetAnalogActionHandle("TouchPad");
  analog_[kLeftStick] = client::GetAnalogActionHandle("LeftStick");
  analog_[kRightStick] = client::GetAnalogActionHandle("RightStick");
  actionSet_ = client::GetActionSetHandle("InGameControls");
}

int ClientPadDevice::GetType(int index) {
  if (index < 0 || index >= count_) return 0;
  int type = native::client::GetInputTypeForHandle(controllers_[index]);
  return type >= 1 && type <= 12 ? type : 0;
}

const dav::PadState& ClientPadDevice::GetState(int index) {
  static const dav::PadState empty;
  return index >= 0 && index < kMaxPads ? states_[index] : empty;
}

void ClientPadDevice::Update(float frames) {
  namespace client = native::client;
  count_ = client::GetConnectedControllers(controllers_);
  bool any = false;
  for (uint64_t handle : controllers_) any = any || handle != 0;
  if (!any) return;
  for (uint64_t handle : controllers_) client::ActivateActionSet(handle, actionSet_);

  for (int slot = 0; slot < kMaxPads; ++slot) {
    dav::PadState& state = states_[slot];
    state.BeginFrame(true);
    const uint64_t handle = controllers_[slot];
    if (handle != 0) {
      // The platform's y grows upward, the engine's downward.
      client::InputAnalogActionData left = client::GetAnalogActionData(handle, analog_[kLeftStick]);
      if (left.active) state.SetLeftStick(left.x, -left.y);
      client::InputAnalogActionData right =
          client::GetAnalogActionData(handle, analog_[kRightStick]);
      if (right.active) state.SetRightStick(right.x, -right.y);
      for (int i = 0; i < 16; ++i) {
        client::InputDigitalActionData data = client::GetDigitalActionData(handle, digital_[i]);
        if (data.active && data.state) state.SetButton(kActions[i].button, true);
      }
    }
    if (rightStickDpad) state.RightStickToDpad(stickThreshold);
    if (leftStickDpad) state.LeftStickToDpad(stickThreshold);
    state.UpdateRepeat(frames, repeatDelay, repeatInterval);
  }
}

}  // namespace Pad
