#pragma once
// A script procedure (no type) that flashes a warning text over a unit:
// the first frame reads the text's settings from the map's common script
// "alert.luac" into a text effector and renders it, the next plays
// "sb10050.hqa", then the text pulses three times of 0.5 s each on the
// ground next to the unit's cell (opacity 0.5 -> 1.0 -> 0.5) and the
// procedure ends. A missing or failing script, or one that names no text,
// leaves the pulses without a picture; the sound and the timing stay. A
// long frame advances at most one pulse. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace dav {
class Sprite3d;
}  // namespace dav

namespace TMap {

class TextEffector;
class Unit;

class WarningHp final : public ScriptProcedure {
 public:
  static constexpr const char* kScript = "alert.luac";
  static constexpr const char* kSound = "sb10050.hqa";
  static constexpr float kPulseSeconds = 0.5f;
  static constexpr int kPulseCount = 3;
  static constexpr int32_t kPriority = 201000;

  // Steps.
  static constexpr uint8_t kConfigure = 0;
  static constexpr uint8_t kRender = 1;
  static constexpr uint8_t kSoundStep = 2;
  static constexpr uint8_t kPulse = 3;

  // A null unit places the text at the map's origin.
  explicit WarningHp(const Unit* unit);
  ~WarningHp() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  uint8_t GetStep() const { return step_; }
  int GetPulses() const { return pulses_; }
  float GetAlpha() const { return alpha_; }
  // The text the warning shows; null without one.
  const TextEffector* GetText() const { return effector_.get(); }

 private:
  void Configure();

  uint8_t step_ = kConfigure;
  float timer_ = 0.0f;
  int pulses_ = 0;
  float alpha_ = 0.0f;
  std::unique_ptr<dav::Sprite3d> sprite_;
  float position_[3] = {0.0f, 0.0f, 0.0f};
  std::unique_ptr<TextEffector> effector_;
};

}  // namespace TMap
