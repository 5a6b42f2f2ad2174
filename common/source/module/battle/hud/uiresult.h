#pragma once
// The battle HUD's result: up to two result panels with the hits made and
// the damage taken, the result banner and, for group attacks, the battle's
// totals. Built with the HUD root and hidden until the result. Main thread
// only.

#include <cstdint>

#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"

namespace LayoutAnime {
class LayAniObject;
class LayAniPackage;
}  // namespace LayoutAnime

namespace Btl {

struct Slate;

class UiResultPanel {
 public:
  // `is1P`: the panel of the 1P screen side ("result") or the 2P one
  // ("result_2"); `side`: the side whose hits it counts.
  UiResultPanel(const Slate& slate, bool is1P, int side, LayoutAnime::LayAniPackage* package);
  void Show();
  void Hide();
  void SetOffset(float x);

  bool Is1P() const { return is1P_; }
  int32_t GetHits() const { return hits_; }
  int32_t GetDamage() const { return damage_; }
  bool IsShown() const;

 private:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniObject* layout_ = nullptr;
  const char* layoutName_ = "";
  bool is1P_ = true;
  LayoutAnime::Vec2 base_{};
  int32_t hits_ = 0;
  int32_t damage_ = 0;
};

// The result banner.
class UiResultText {
 public:
  explicit UiResultText(LayoutAnime::LayAniPackage* package);
  void Start();
  void Hide();
  void Update();
  bool IsShown() const;

 private:
  LayoutAnime::LayAniObject* layout_ = nullptr;
};

// The totals of a group attack: side 0's hits and the damage over side 1.
class UiResultTotal {
 public:
  UiResultTotal(const Slate& slate, bool on1P, LayoutAnime::LayAniPackage* package);
  void Show();
  void Hide();
  bool IsShown() const;
  int32_t GetHits() const { return hits_; }
  int64_t GetDamage() const { return damage_; }

 private:
  LayoutAnime::LayAniObject* layout_ = nullptr;
  int32_t hits_ = 0;
  int64_t damage_ = 0;
};

}  // namespace Btl
