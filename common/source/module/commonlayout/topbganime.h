#pragma once
// The animated background of the menu modes: the resident layout package
// "TopBGAnime" (main layout "TopBgAnime" and the external sub-package
// "TopBgAnime02"), shown under the owning screen at a priority the owner
// chooses. The package belongs to the layout manager; this object only
// plays and hides it.
//
// States: 0 not started, 10 running, -1 failed (no such package).

#include <cstdint>

namespace LayoutAnime {
class LayAniPackage;
}

namespace CommonLayout {

class TopBGAnime {
 public:
  static constexpr const char* kPackageName = "TopBGAnime";
  static constexpr const char* kLayoutName = "TopBgAnime";
  static constexpr const char* kSubPackageName = "TopBgAnime02";
  enum State : int16_t { kNotStarted = 0, kRunning = 10, kFailed = -1 };

  explicit TopBGAnime(int32_t priority);
  // Hides every layout of the package.
  virtual ~TopBGAnime();
  TopBGAnime(const TopBGAnime&) = delete;
  TopBGAnime& operator=(const TopBGAnime&) = delete;

  // Finds the package; when found shows it, puts the main layout's "Root"
  // at the priority with alpha 1 and plays animation 0 of the sub-package
  // and of the main layout from 0, once.
  void Start();
  // The first call starts (and returns true); false from then on when the
  // package was missing. While running the main animation plays again
  // from 1.0 s each time it stops.
  bool Update();
  // Both animations again from 0 (running only).
  void Restart();
  void SetAlpha(float alpha);
  void SetVisible(bool visible);
  void Draw();

  int16_t GetState() const { return state_; }
  int32_t GetPriority() const { return priority_; }
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }

 private:
  void PlayBoth(float mainStart);

  int16_t state_ = kNotStarted;
  int32_t priority_;
  LayoutAnime::LayAniPackage* package_ = nullptr;  // not owned
};

}  // namespace CommonLayout
