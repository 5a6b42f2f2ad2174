#pragma once
// Fades every map object out and back in (type 42) while the map's
// background changes under them: the global object opacity, which the
// pieces, the cursor and the other map objects multiply into their alpha,
// goes from 1 to 0 over the first half second and back to 1 over the
// second; the task then ends. Whatever ends it, the opacity is 1 again
// once it is gone. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/view/background.h"

namespace TMap {

class FadeObjects final : public Task, public TimingListener, public ObjectFadeTask {
 public:
  static constexpr uint16_t kTypeId = 42;
  static constexpr int32_t kTimingFade = 20;
  static constexpr float kSeconds = 1.0f;

  // Opacity 1 and the fade's timing started on the running map.
  FadeObjects();
  // The opacity goes back to 1.
  ~FadeObjects() override;

  // Starts the timing when no map ran at construction.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void OnTiming(TimingParameter* timing) override;

  // The objects are faded out and coming back.
  bool IsHalfDone() const override { return halfDone_ != 0; }

 private:
  bool StartFade();

  uint8_t halfDone_ = 0;
  bool started_ = false;
};

}  // namespace TMap
