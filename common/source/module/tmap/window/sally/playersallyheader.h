#pragma once
// The banner of the sortie phase (map task type 122): the layout
// "groupSallyHeader" of the sortie package, faded in when it starts and
// out when the placement operation sets `state` to kStateLeave, with a
// stage-start prompt ("StageStartFolder") that fades in and out on
// SetStageStartVisible. Not drawn while a status panel (type 107) is
// open. The sortie placement operation creates it and waits until
// `state` is above 2; the sortie screen and the raid placement show and
// hide the prompt. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/window/sally/sallypackage.h"

namespace TMap {

class PlayerSallyHeader : public Task, public TimingListener {
 public:
  static constexpr uint16_t kTypeId = TaskType::kPlayerSallyHeader;
  static constexpr const char* kLayoutName = "groupSallyHeader";
  static constexpr const char* kRootNode = "Root";
  static constexpr const char* kStageStartNode = "StageStartFolder";
  static constexpr int32_t kRootPriority = 2999;
  // States: 0 set-up, 1 fade in, 2 and 3 on the way, 4 idle, 5 (set by the
  // operation) fade out, 6 fading out, 7 end.
  static constexpr int32_t kStateSetUp = 0;
  static constexpr int32_t kStateIdle = 4;
  static constexpr int32_t kStateLeave = 5;
  static constexpr int32_t kStateEnd = 7;
  // `flags` bits.
  static constexpr uint8_t kFlagSetUp = 0x01;
  static constexpr uint8_t kFlagStageStart = 0x02;
  // Timing ids: the banner in and out, the prompt in and out.
  static constexpr int32_t kTimingIn = 2;
  static constexpr int32_t kTimingOut = 3;
  static constexpr int32_t kTimingPromptIn = 4;
  static constexpr int32_t kTimingPromptOut = 5;
  static constexpr float kFadeInSeconds = 0.15f;
  static constexpr float kFadeSeconds = 0.13346666f;  // 8 frames at 59.94 per second

  PlayerSallyHeader();
  ~PlayerSallyHeader() override;

  // Asks for the layout.
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Removes the layout.
  void Terminate(const TaskParam& param) override;

  // Fades the stage-start prompt in or out from its current alpha, in
  // place of a prompt fade still running; nothing without the layout or
  // when the prompt already is so.
  void SetStageStartVisible(bool show);
  bool IsStageStartVisible() const { return (flags & kFlagStageStart) != 0; }
  // The layout package once it is ready; null otherwise.
  LayoutAnime::LayAniPackage* GetPackage() const { return package_.GetPackage(); }

  // ---- TimingListener ----
  void OnTiming(TimingParameter* timing) override;

  int32_t state = kStateSetUp;
  uint8_t flags = 0;

 private:
  void StartFade(int32_t id, float seconds, float from, float to);
  void SetNodeAlpha(const char* node, float alpha);

  SallyLayoutPackage package_{kLayoutName};
};

}  // namespace TMap
