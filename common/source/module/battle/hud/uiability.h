#pragma once
// The battle HUD's ability modifier display: after the damage figure of an
// attack whose damage abilities changed, a banner ("chara_ability_text"),
// then the list of the abilities with their signed changes and the signed
// total ("chara_ability"), and, when the final damage differs from the
// damage before the modifiers, a large number counting from the one to
// the other ("chara_ability_decision"). The damage display owns it, starts
// it and hides itself when it ends. Main thread only.

#include <cstdint>
#include <vector>

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeEffectText;
}  // namespace LayoutAnime

namespace Btl {

struct SceneRequest;
class UiHitDamage;
class WipeEffect;

class UiAbilityDisplay {
 public:
  UiAbilityDisplay(LayoutAnime::LayAniPackage* package, UiHitDamage* owner);
  UiAbilityDisplay(const UiAbilityDisplay&) = delete;
  UiAbilityDisplay& operator=(const UiAbilityDisplay&) = delete;

  // The attacking request's modifiers, shown at (x, y) of the attacker's
  // screen side (the side opposite the struck one). The request lives in
  // the slate for the whole battle.
  void Start(const SceneRequest& request, bool struck1P, float x, float y);
  void Update(float dt);
  void Hide();
  void Draw();

  bool IsRunning() const { return running_; }
  bool IsListShown() const;
  bool IsDecisionShown() const;
  // The counting number's value now.
  float GetDisplayed() const { return displayed_; }

 private:
  struct Row {
    LayoutAnime::LayoutNodeBase* name[2] = {};
    LayoutAnime::LayoutNodeBase* number[2] = {};
  };
  void ShowList();
  void ShowDecision();
  void UpdateDecision(float dt);
  // Ended: the owning damage display's deferred hide runs.
  void Finish();

  LayoutAnime::LayAniPackage* package_ = nullptr;
  UiHitDamage* owner_ = nullptr;
  LayoutAnime::LayAniObject* text_ = nullptr;
  LayoutAnime::LayAniObject* list_ = nullptr;
  LayoutAnime::LayAniObject* decision_ = nullptr;
  WipeEffect* base_ = nullptr;
  std::vector<Row> groups_[14];
  const SceneRequest* request_ = nullptr;
  float x_ = 0.0f;
  float y_ = 0.0f;
  bool struck1P_ = false;
  bool changed_ = false;
  bool running_ = false;
  bool soundPlayed_ = false;
  float elapsed_ = 0.0f;
  float displayed_ = 0.0f;
  float target_ = 0.0f;
  float rate_ = 0.0f;
  float baseX_ = 0.0f;
};

}  // namespace Btl
