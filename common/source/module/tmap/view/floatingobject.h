#pragma once
// The optional model that floats over a map's background (clouds, debris
// and the like): the package "data/tmap/bg/<name>.zip" laid out as a
// background package, named by the map. The background owns it, gives it
// the map's name before it shows a map and draws it while the map has it
// shown. A new model fades in over 0.35 s; an empty name fades the model
// out over 0.2 s and drops it. A package or model that cannot be loaded
// prints one line and the map goes on without it. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace dav {
class ModelDrawer;
}  // namespace dav

namespace TMap {

class ZipLoader;

class FloatingObject final : public TimingListener {
 public:
  enum State : int32_t {
    kStart = 0,
    kWaitPackage = 1,
    kStartModel = 2,
    kFading = 10,
    kIdle = 20,
    kFailed = 100,
  };
  static constexpr int32_t kTimingIn = 20;
  static constexpr int32_t kTimingOut = 25;
  static constexpr float kInSeconds = 0.35f;
  static constexpr float kOutSeconds = 0.2f;
  static constexpr int32_t kDrawPriority = 200000;

  FloatingObject();
  ~FloatingObject() override;
  FloatingObject(const FloatingObject&) = delete;
  FloatingObject& operator=(const FloatingObject&) = delete;

  // Asks for the model of `name` (empty: none). False while a change is
  // still under way (state below 20): the caller asks again later.
  bool SetName(const std::string& name);
  void Update();
  // Draws the model at its fade into the map's 3-D layer; true when drawn.
  bool Draw();
  void OnTiming(TimingParameter* timing) override;

  int32_t GetState() const { return state_; }
  const std::string& GetName() const { return name_; }
  dav::ModelDrawer* GetModel() const { return model_.get(); }
  float GetAlpha() const { return alpha_; }

 private:
  void FinishModel();
  void Drop();

  float alpha_ = 0.0f;
  std::unique_ptr<dav::ModelDrawer> model_;
  int32_t state_ = kStart;
  std::string name_;
  std::shared_ptr<ZipLoader> package_;
  // Each render object's material alpha as loaded, in the scene's order.
  std::vector<float> partAlpha_;
};

}  // namespace TMap
