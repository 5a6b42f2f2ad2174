#pragma once
// A script procedure that plays one effect package `count` times at
// random spots around a unit, one after another (explosions scattered
// over a large unit, say): it waits until every copy has loaded, places
// the first at once and copy k after k x interval seconds, and ends when
// the last copy has ended (earlier copies that outlive it play on). Each
// copy gets the procedure's scale and play speed once it has loaded (1 and
// 1 for a script; the on-map battle's explosion scatters smaller, faster
// copies). The copies are tasks of the map's root, held by handle. Main
// thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class Unit;

class MultiEffectAroundUnit final : public ScriptProcedure {
 public:
  // More copies than this are cut: the count comes from a script.
  static constexpr int32_t kMaxCount = 64;
  // A radius beyond this many cells is cut to it.
  static constexpr int32_t kMaxRadius = 64;

  // Adds the `count` copies of effect `name` to the root, paused, on the
  // unit's cell; none without a root or a unit.
  MultiEffectAroundUnit(Unit* unit, const std::string& name, int32_t radius, int32_t count,
                        float interval, float scale = 1.0f, float playSpeed = 1.0f);

  void Update(const TaskParam& param) override;
  // Ends the copies not placed yet: paused, they would stay in the root
  // for good (a procedure ended early, or a battle reaped before it
  // played).
  void Terminate(const TaskParam& param) override;

  size_t GetCount() const { return effects_.size(); }
  int32_t GetPlaced() const { return nextIndex_; }
  int32_t GetRadius() const { return radius_; }
  float GetInterval() const { return interval_; }
  float GetScale() const { return scale_; }
  float GetPlaySpeed() const { return playSpeed_; }
  const std::vector<EffectHandle>& GetEffects() const { return effects_; }

 private:
  void Place(EffectPlayer* effect);

  int state_ = 0;
  std::vector<EffectHandle> effects_;
  float timer_ = 0.0f;
  float interval_;
  int32_t radius_;
  int32_t nextIndex_ = 0;
  float scale_;
  float playSpeed_;
  Unit* unit_;
};

}  // namespace TMap
