#pragma once
// The battle HUD's sub lists: for a side with more than one unit, a list
// of small panels for the units after the first (names, chips, an animated
// HP bar, hits and damage at the result), with two information bars that
// slide beside it, and for side 0 the pinpoint-attack bar. Entries enter
// when their unit takes part in a scene and leave otherwise. Layouts and
// nodes beginning with "1P_" have "2P_" twins for the 2P screen side.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/hud/uipanels.h"

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
}  // namespace LayoutAnime

namespace Btl {

// An information bar slides 80 pixels in 20 frames.
inline constexpr float kUiInfoBarSeconds = 0.33333302f;
inline constexpr float kUiInfoBarTravel = 80.0f;

class UiInfoBar {
 public:
  UiInfoBar(LayoutAnime::LayAniPackage* package, const char* layout, int kind, bool is1P,
            const float colour[4], float baseX, float baseY);
  void SlideOut();
  void SlideIn();
  void Play();
  void Stop();
  void Update(float dt);
  void SetExtraX(float x) { extraX_ = x; }
  void SetShown(bool shown);
  float GetOffset() const { return offset_; }
  bool IsMoving() const { return moving_; }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }

 private:
  void Place();
  LayoutAnime::LayAniObject* layout_ = nullptr;
  float time_ = 0.0f;
  float offset_ = 0.0f;
  float direction_ = 1.0f;
  int movingDirection_ = 0;
  bool moving_ = false;
  float baseX_ = 0.0f;
  float baseY_ = 0.0f;
  float extraX_ = 0.0f;
};

class UiSubPanel {
 public:
  UiSubPanel(const Slate& slate, int side, int requestIndex, bool is1P, bool namesHidden,
             LayoutAnime::LayAniPackage* package);
  void TakeDamage(int32_t damage);
  void Enter(const Scene::SceneRecord& record);
  void Leave();
  void Update(float dt, bool result, const Scene::SceneRecord* record);
  void StartResult();
  void HideHitDamage();

  int GetRequestIndex() const { return requestIndex_; }
  int32_t GetCurrentHp() const { return currentHp_; }
  const UiHpBar& GetHpBar() const { return bar_; }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }

 private:
  std::string Name(const char* name) const { return SideName(name, is1P_); }
  void Show(const char* node, bool shown);
  bool IsShown(const char* node) const;
  bool IsLeft() const;

  const Slate& slate_;
  const SceneRequest* request_ = nullptr;
  int side_;
  int requestIndex_;
  bool is1P_;
  bool namesShown_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniObject* layout_ = nullptr;
  std::string layoutName_;
  UiHpBar bar_;
  int32_t currentHp_ = 0;
};

class UiSubList {
 public:
  // `package` and `markers` (the hidden "btl_ui_no_external") may be null.
  UiSubList(const Slate& slate, bool is1P, bool side0, bool namesHidden,
            LayoutAnime::LayAniPackage* package);
  void TakeDamage(int32_t damage, int requestIndex);
  void PrepareScene(const Scene::SceneRecord& record);
  void StartResult();
  void Update(float dt, bool result, const Scene::SceneRecord* record);
  void SetShown(bool shown);
  void SetOffsetX(float x);

  bool Is1P() const { return is1P_; }
  bool IsSide0() const { return side0_; }
  const std::vector<std::unique_ptr<UiSubPanel>>& Entries() const { return entries_; }
  const UiInfoBar* Bar(int index) const { return bars_[index].get(); }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }

  // Hides the list and both information bars of a screen side that has no
  // list (a side with one unit).
  static void HideSide(LayoutAnime::LayAniPackage* package, bool is1P);

 private:
  void SupportOrder();
  void ActingOrder();
  void SlideOutBars();
  bool HasRequest(const Scene::SceneRecord& record, int first, int last, int index) const;

  const Slate& slate_;
  bool is1P_;
  bool side0_;
  LayoutAnime::LayAniObject* layout_ = nullptr;
  float baseX_ = 0.0f;
  std::array<std::unique_ptr<UiInfoBar>, 2> bars_;
  bool support_ = false;
  std::vector<std::unique_ptr<UiSubPanel>> entries_;
  UiSubPanel* supportEntry_ = nullptr;
};

// The pinpoint-attack bar of side 0: shown per scene.
class UiPinpointBar {
 public:
  explicit UiPinpointBar(LayoutAnime::LayAniPackage* package);
  void SetShown(bool shown);
  bool IsShown() const;

 private:
  LayoutAnime::LayAniObject* layout_ = nullptr;
};

}  // namespace Btl
