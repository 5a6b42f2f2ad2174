#pragma once
// The "now loading" indicator: one global overlay created at start-up,
// updated and drawn by the frame loop on top of everything (its update
// before the task tree's, its draw before the task tree's draw), faded in
// and out by screens that load, and hidden at once at every pass
// teardown. It shows the resident layout package "nowloading" (node
// "Root") once that package is ready; until then it only keeps its state.
//
// States: 0 set-up pending, 1 hidden, 2 fading in, 3 fading out, 4 shown.
// A fade takes 0.4 s.

#include <cstdint>

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
}

namespace CommonLayout {

class NowLoading {
 public:
  enum State : uint8_t { kSetup = 0, kHidden = 1, kFadingIn = 2, kFadingOut = 3, kShown = 4 };
  static constexpr float kFadeSeconds = 0.4f;
  // The package and its one layout share this name.
  static constexpr const char* kPackageName = "nowloading";
  static constexpr const char* kRootNodeName = "Root";
  // Over every screen and dialog.
  static constexpr int32_t kPriority = 111000;

  // The global overlay: created once (later calls keep it), deleted at
  // shutdown. Safe when it never existed.
  static void Create();
  static void Destroy();
  static NowLoading* Get();

  // Per frame, only while the overlay exists (static forms do nothing
  // otherwise).
  static void Update(const TaskUpdateParam* param);
  static void Draw();
  // Pass teardown: alpha 0 at once; hidden once the package is ready.
  static void Reset();
  // Fade in (only from alpha exactly 0) and out (only while alpha > 0).
  static void Show();
  static void Hide();

  State GetState() const { return state_; }
  float GetAlpha() const { return alpha_; }
  // Frames in which the package was drawn.
  uint32_t GetDrawCount() const { return drawCount_; }

 private:
  NowLoading() = default;
  bool PackageReady() const;
  // The package once it is loaded and ready, else null.
  LayoutAnime::LayAniPackage* ReadyPackage() const;
  // "Root" takes the current alpha (when the package is ready).
  void ApplyAlpha() const;
  void Step(float dt);

  State state_ = kSetup;
  float alpha_ = 0.0f;
  uint32_t drawCount_ = 0;
};

}  // namespace CommonLayout
