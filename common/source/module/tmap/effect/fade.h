#pragma once
// The map's full-screen fade (type 38): one flat colour over the whole
// screen whose opacity is animated on the map's timing manager. A fade in
// clears the colour away (opacity 1 to 0), a fade out covers the screen
// (0 to 1), and a holding fade covers it, waits until its owner releases
// it, then clears. The owner hears the end of each half through its
// Listener. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace dav {
class RectDrawer;
}

namespace TMap {

class Fade final : public Task, public TimingListener {
 public:
  enum Mode : uint8_t { kFadeIn = 0, kFadeOut = 1, kFadeOutHoldIn = 2 };
  static constexpr uint16_t kType = 38;
  // Creators that must find their own fade give it another id: the map
  // background 40, a restored map's start 41, the sortie screen 132.
  static constexpr int32_t kDefaultPriority = 100000;
  // Durations shorter than this are raised to it (a zero fade still ends
  // through its timing).
  static constexpr float kMinSeconds = 0.0001f;
  // Timing ids.
  static constexpr int32_t kTimingIn = 0;
  static constexpr int32_t kTimingOut = 1;
  // `flags` bits.
  static constexpr uint8_t kFlagEndWhenDone = 1u << 0;
  static constexpr uint8_t kFlagHold = 1u << 1;

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnFadeInEnd(Fade* fade) = 0;
    virtual void OnFadeOutEnd(Fade* fade) = 0;
  };

  // A holding fade (mode 2) with its two durations.
  Fade(float fadeInSeconds, float fadeOutSeconds, bool endWhenDone);
  // A fade of any mode; both halves last `seconds`.
  Fade(uint8_t mode, float seconds, bool endWhenDone);
  ~Fade() override;

  void Initialize(const TaskParam& param) override;
  // A released holding fade starts its fade in.
  void Update(const TaskParam& param) override;
  // The cover into the 2-D layer while its opacity is above 0.
  void Draw(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  void OnTiming(TimingParameter* timing) override;

  // Lets a holding fade go on to its fade in (on the next Update). Owners
  // release it once the cover is complete (mode not 0, alpha at 1).
  void ReleaseHold() { flags = static_cast<uint8_t>(flags & ~kFlagHold); }
  bool IsHolding() const { return (flags & kFlagHold) != 0; }

  uint8_t mode = kFadeOutHoldIn;
  int32_t priority = kDefaultPriority;
  float alpha = 0.0f;
  float fadeInSeconds = 0.0f;
  float fadeOutSeconds = 0.0f;
  Listener* listener = nullptr;  // not owned
  float colour[3] = {0.0f, 0.0f, 0.0f};
  uint8_t flags = 0;

 private:
  void StartHalf(int32_t id, float seconds);

  std::unique_ptr<dav::RectDrawer> cover_;
};

}  // namespace TMap
