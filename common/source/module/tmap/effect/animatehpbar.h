#pragma once
// A short map task that shows one gauge of a unit changing: for HP, EN and
// MP a small bar lying on the map under the unit's piece slides from the
// old value to the new one in 0.3 s (scaled by the speed), holds 0.3 s and
// the task ends itself; any other kind shows the unit's GET gauge as the
// 2-D layout "getBar" of the map's layout package over the unit, filling
// in 0.3 s, with the "full" animation when it is full.
//
// The amount is the change taken away: the bar ends at (value - amount) /
// maximum, so a recovery passes its gain negated. The bar's textures
// ("HP_bar", "EN_bar", "MP_bar": upper half the frame, lower half the
// fill) come from the map's common dictionary and its label font from the
// common scripts ("HP.luac", "EN.luac", "MP.luac"); a missing one leaves
// its sprite out. A GET gauge whose layout the map cannot give ends at
// once. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "engine/math/vector.h"

namespace dav {
class Sprite3d;
}

namespace TMap {

class TextEffector;
class Unit;

class AnimateHpBar final : public Task {
 public:
  enum Kind : int32_t { kHp = 0, kEn = 1, kMp = 2 };
  // Seconds of sliding, and the moment the task ends (both scaled).
  static constexpr float kSlideTime = 0.3f;
  static constexpr float kEndTime = 0.6f;
  // Draw priorities of the frame, the fill and the label.
  static constexpr int32_t kPriorityFrame = 201000;
  static constexpr int32_t kPriorityFill = 201001;
  static constexpr int32_t kPriorityLabel = 201002;
  // The GET gauge's layout.
  static constexpr const char* kGetBarLayout = "getBar";

  // `unit` must outlive the task. For kinds 0..2 the ratios come from the
  // unit's value and maximum now (HP, EN, or MP and its pilot's maximum
  // tension); a maximum of 0 shows an empty bar.
  AnimateHpBar(int32_t kind, const Unit* unit, int32_t amount, float speed);
  // The same bar for kinds 0..2 made after the change was applied: it
  // slides from `value` (the value before) as if made then.
  static AnimateHpBar* FromValue(int32_t kind, const Unit* unit, int32_t value, int32_t amount,
                                 float speed);
  ~AnimateHpBar() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // The help line is hidden while a gauge plays.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  int32_t GetKind() const { return kind_; }
  bool IsGetGauge() const { return kind_ < kHp || kind_ > kMp; }
  float GetStartRatio() const { return startRatio_; }
  float GetEndRatio() const { return endRatio_; }
  float GetRatio() const { return ratio_; }
  const dav::math::Vector3& GetPosition() const { return position_; }
  // The fill's width in texels for a ratio: (ratio x 50 + 24) x 2.
  static float FillWidth(float ratio);

  // One sprite of the last Draw (kinds 0..2): its texture's name or
  // "label", source rectangle (x0, y0, x1, y1), top-left corner on the
  // ground, drawn scale and priority.
  struct Quad {
    const char* texture = nullptr;
    float source[4] = {};
    dav::math::Vector3 position;
    float scale = 0.5f;
    int32_t priority = 0;
  };
  const std::vector<Quad>& GetDrawQuads() const { return quads_; }

  // The GET gauge's state (other kinds): steps 0 waiting for the layout,
  // 1 filling, 2 the full animation, 3 waiting for the tutorial.
  struct GetGauge {
    int32_t step = 0;
    dav::math::Vector3 position;
    float from = 0.0f;
    float to = 0.0f;
    float elapsed = 0.0f;
    bool full = false;
    bool done = false;
  };
  const GetGauge* GetGetGauge() const { return getGauge_.get(); }

 private:
  void SetUpLabel();
  void UpdateGetGauge(float dt);
  void FinishGetGauge();
  void DrawBar();
  void DrawGetGauge();

  int32_t kind_;
  const Unit* unit_;
  dav::math::Vector3 position_;
  float startRatio_ = 0.0f;
  float endRatio_ = 0.0f;
  float ratio_ = 0.0f;
  float elapsed_ = 0.0f;
  float speed_;
  const char* barTexture_ = nullptr;
  std::unique_ptr<TextEffector> label_;
  std::unique_ptr<GetGauge> getGauge_;
  bool layoutHeld_ = false;
  std::vector<Quad> quads_;
  std::vector<std::unique_ptr<dav::Sprite3d>> sprites_;
};

}  // namespace TMap
