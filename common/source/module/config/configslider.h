#pragma once
// The slider of the options menu (layout "configSlider"): a gauge 764
// units long with a value 0..maximum, used for the screen brightness and
// the map camera's zoom. Open shows it at a position with its "Root"
// priority; the value is clamped to 0..maximum and drawn as the gauge's
// width, the value text and the cursor at the gauge's end.
//
// The pointer moves it too: "MinusButton" and "PlusButton" step by one,
// and pressing the cursor "cursol_gauge" drags it along the gauge until
// the button is released. Update reports such a change to the owner,
// which writes the value where it belongs.
//
// States: 0 idle (package not ready yet), 1 closed, 2 open.

#include <cstdint>

namespace LayoutAnime {
class LayAniPackage;
}

class ConfigSlider {
 public:
  static constexpr const char* kPackagePath = "data/layout/common/configSlider.zip";
  static constexpr const char* kPackageName = "configSlider";
  static constexpr float kGaugeLength = 764.0f;
  static constexpr float kDefaultX = 720.0f;
  static constexpr float kDefaultY = 688.0f;
  // The gauge starts this far right of the slider's position.
  static constexpr float kGaugeOffset = 90.0f;

  enum State : int32_t { kIdle = 0, kClosed = 1, kOpen = 2 };

  // Queues the package.
  ConfigSlider();
  // Removes the package.
  ~ConfigSlider();
  ConfigSlider(const ConfigSlider&) = delete;
  ConfigSlider& operator=(const ConfigSlider&) = delete;

  void Open(int32_t value, int32_t maximum, int32_t priority, float x, float y, bool choiceMark);
  void Close();
  // Moves the value by `delta`, clamped; true when it changed.
  bool Step(int32_t delta);
  // value = maximum × (pointer x − gauge origin) / 764, clamped.
  void DragTo(float pointerX);
  void SetAlpha(float alpha);
  // Marks the slider ready once its package is (state 1) and binds its
  // buttons, or once the package is known not to come (the slider then
  // works without drawing); while open, applies what the pointer asked for
  // since the last update. True when that changed the value.
  bool Update();
  void Draw();

  int32_t GetState() const { return state_; }
  int32_t GetValue() const { return value_; }
  int32_t GetMaximum() const { return maximum_; }
  float GetOrigin() const { return origin_; }
  bool IsDragging() const { return dragging_; }

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void Bind(LayoutAnime::LayAniPackage* package);
  void Redraw();

  int32_t state_ = kIdle;
  float origin_ = 0.0f;
  int32_t value_ = 0;
  int32_t maximum_ = 100;
  bool dragging_ = false;
  int32_t pendingStep_ = 0;
};
