#pragma once
// Lock-on marks over a set of units: a pulsing frame in one colour around
// the cells each marked unit occupies. The input states and the target
// choices keep one over the units a command can reach, hand it a new list
// as the choice narrows, and hide it while another window has the
// player's attention. Units that are off the map or hidden are skipped
// when drawing; the list itself is kept as given. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class Unit;

class LockonEffectRenderer final : public Task {
 public:
  // The tint without a colour of the caller's: white.
  static constexpr std::array<float, 4> kDefaultColour{1.0f, 1.0f, 1.0f, 1.0f};
  // One pulse of the frame's opacity, in seconds.
  static constexpr float kPulseSeconds = 1.0f;

  // Type id kNone unless the creator sets one.
  LockonEffectRenderer(std::vector<Unit*> units, const std::array<float, 4>& colour);
  explicit LockonEffectRenderer(std::vector<Unit*> units);

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // A new list and tint; the pulse starts over.
  void SetUnits(std::vector<Unit*> units, const std::array<float, 4>& colour);
  void AddUnits(const std::vector<Unit*>& units);
  bool Marks(const Unit* unit) const;
  // Nothing is drawn while hidden; showing again restarts the pulse.
  void SetHidden(bool hidden);
  bool IsHidden() const { return hidden_; }
  const std::vector<Unit*>& GetUnits() const { return units_; }
  const std::array<float, 4>& GetColour() const { return colour_; }
  // The frame's opacity factor of the last Update (0..1).
  float GetPulse() const { return pulse_; }

 private:
  std::vector<Unit*> units_;
  std::array<float, 4> colour_;
  bool hidden_ = false;
  float time_ = 0.0f;
  float pulse_ = 1.0f;
};

}  // namespace TMap
