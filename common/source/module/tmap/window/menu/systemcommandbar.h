#pragma once
// The on-screen system button of the map (type 21): the layout
// "systemCommandButton" of the map's layout package, whose "Button" opens
// the system menu with the pointer. It shows while the player's free
// cursor has the focus, rests and stands on no unit, and fades out (0.1 s)
// otherwise; its input is off while it is not wanted. A click on it is
// not a click on the map (HitTest). Made once with the map; a package
// that cannot be had leaves it hidden, with one diagnostic line. Main
// thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"

namespace Input {
struct MouseState;
}
namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class SystemCommandBar final : public Task {
 public:
  static constexpr uint16_t kTypeId = 21;
  static constexpr const char* kLayoutName = "systemCommandButton";
  static constexpr float kFadeSeconds = 0.1001f;
  static constexpr const char* kOpenSound = "sa00120.hqa";

  enum FadeState : int { kNotSetUp = 0, kIdle = 1, kFadingIn = 2, kFadingOut = 3 };

  SystemCommandBar();
  ~SystemCommandBar() override;

  // The pointer is on the button while it shows: such a click belongs to
  // the button, not to the map.
  bool HitTest(const Input::MouseState& mouse) const;

  int GetFadeState() const { return fadeState_; }
  float GetAlpha() const { return alpha_; }

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

 private:
  // Whether another input state than the free cursor has the focus.
  static bool ShouldHide();
  // The button's release: the system menu of the input state that has one.
  static void OpenSystemMenu();
  LayoutAnime::LayAniPackage* Package() const;

  uint8_t barFlags_ = 0;
  int fadeState_ = kNotSetUp;
  float alpha_ = 1.0f;
  bool layoutReported_ = false;
};

}  // namespace TMap
