#pragma once
// The battle HUD's hit figure: when the last hit of an attack on a unit
// lands, the hits, the damage in large full-width digits, the weapon's
// armed effect and the defence's reduction beside the struck side, the
// critical or super critical banner with its screen effect and sound, and
// the blue flash after an attack that carries ability modifiers. At the
// result, the over-kill banner with its effect. Main thread only; the HUD
// root (ui.cpp) owns these and drives them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/battle/hud/ui.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
class LayoutNodeEffectText;
class LayoutNodeLoop;
}  // namespace LayoutAnime

namespace Btl {

struct Slate;
class UiAbilityDisplay;
class WipeEffect;

// Frame length at the HUD's 59.94 frames per second.
inline constexpr float kUiFrameSeconds = 0.033366665f / 2.0f;
// The blue flash follows the modifiers' figure by 12 frames at 30 per
// second; each digit past the first delays that figure by 8.
inline constexpr float kUiBlueFlashDelay = 0.20019999f;
inline constexpr float kUiDigitDelay = 4.0f * 0.033366665f;

// Digits of a figure (0 has one).
int HudDigitCount(int64_t value);

// The critical and super critical banners, each shown at most once a
// scene.
class UiCritical {
 public:
  explicit UiCritical(LayoutAnime::LayAniPackage* package);
  // Shows the super critical banner or the critical one (once until Clear).
  void Show(bool super);
  void Hide();
  void Clear() { shown_ = {}; }
  void Update(float dt);
  void Draw();
  bool IsShown(bool super) const;

 private:
  struct Entry {
    LayoutAnime::LayAniObject* layout = nullptr;
    WipeEffect* effect = nullptr;
  };
  std::array<Entry, 2> entries_{};
  std::array<bool, 2> shown_{};
};

class UiHitDamage {
 public:
  UiHitDamage(const Slate& slate, LayoutAnime::LayAniPackage* package);
  ~UiHitDamage();
  UiHitDamage(const UiHitDamage&) = delete;
  UiHitDamage& operator=(const UiHitDamage&) = delete;

  // One hit on the struck side (drawn on the 1P side or not); the unit
  // index names the acting side's request that says what the hit shows.
  void Show(const Scene::SceneRecord& record, bool struck1P, const HitInfo& info, int unitIndex);
  void Update(float dt);
  // A new scene: the figure, the banners and the flash go (once the
  // ability modifier display has ended, when it is due or running).
  void Reset();
  void HideAll();
  void Draw();
  // The ability modifier display's counting number takes over from the
  // figure's digits.
  void HideDigits();
  // The ability modifier display has ended: a deferred hide runs now.
  void FinishDeferred();

  bool IsShown() const;
  const std::string& GetDamageText() const { return damageText_; }
  int GetDigitCount() const { return digits_; }
  bool IsBlueFlashPlaying() const;
  bool IsBlueFlashPending() const { return pending_; }
  const UiCritical& Critical() const { return critical_; }
  const UiAbilityDisplay* Ability() const { return ability_.get(); }
  bool IsHideDeferred() const { return deferred_; }

 private:
  const Slate& slate_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniObject* layout_ = nullptr;
  LayoutAnime::LayAniPackage* digitPackage_ = nullptr;
  LayoutAnime::LayoutNodeEffectText* digit_ = nullptr;
  LayoutAnime::LayoutNodeLoop* loop_ = nullptr;
  LayoutAnime::Vec2 position1P_{};
  LayoutAnime::Vec2 position2P_{};
  std::string damageText_;
  int digits_ = 0;
  float elapsed_ = 0.0f;
  bool pending_ = false;
  float delay_ = 0.0f;
  // The ability modifier display due after the figure.
  bool pendingStruck1P_ = false;
  int pendingUnit_ = 0;
  const Scene::SceneRecord* pendingRecord_ = nullptr;
  float abilityOffset_ = 0.0f;
  bool abilityStarted_ = false;
  bool deferred_ = false;
  WipeEffect* blue_ = nullptr;
  UiCritical critical_;
  std::unique_ptr<UiAbilityDisplay> ability_;
};

// The over-kill banner at the result, on the 2P side.
class UiOverKill {
 public:
  explicit UiOverKill(LayoutAnime::LayAniPackage* package);
  ~UiOverKill();
  UiOverKill(const UiOverKill&) = delete;
  UiOverKill& operator=(const UiOverKill&) = delete;

  void Show();
  void SetOffset(float x);
  void Update(float dt);
  void Draw();
  bool IsShown() const;

 private:
  LayoutAnime::LayAniObject* layout_ = nullptr;
  LayoutAnime::Vec2 base_{};
  float scale_ = 0.0f;
  WipeEffect* effect_ = nullptr;
};

}  // namespace Btl
