#pragma once
// Picks one unit from a list (type 90): the skill choice, the ability
// irradiation and the counter-action window hand it the units that may
// be picked. Only those stay bright; the unit under the settled cursor
// gets a lock-on mark (and the hover sound) when it is one of them; the
// shoulder buttons jump between them in reading order. A decide on the
// marked candidate picks it; a decide anywhere else is refused with
// "sa00070.hqa"; cancel picks nothing.
//
// The owner learns the result only through the end event: its listener's
// OnTaskEnd gets this task, whose GetPicked is the unit, or null after a
// cancel. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

class DarkRangeRenderer;
class LockonEffectRenderer;

class SelectSupportUnit final : public MapControllerOperation {
 public:
  static constexpr uint16_t kTypeId = 90;
  // `options` bits.
  static constexpr uint8_t kOptionFirstPick = 1u << 0;  // constructed with flag 0
  static constexpr uint8_t kOptionSkillChoice = 1u << 1;
  static constexpr float kJumpSeconds = 0.01f;

  // `flag` 0: the first pick (the candidates' carrier platforms are not
  // brightened with them); 1: a pick that follows another.
  SelectSupportUnit(std::vector<Unit*> candidates, int32_t messageId, std::string hoverSound,
                    int32_t flag);
  ~SelectSupportUnit() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The candidate under the cursor; once ended, the pick (null: none).
  Unit* GetPicked() const { return hovered_; }
  const std::vector<Unit*>& GetCandidates() const { return candidates_; }
  // The lock-on mark over the hovered candidate while it lives.
  LockonEffectRenderer* GetMarker() const;

  uint8_t options = 0;

 protected:
  void OnDecide(Unit* unit) override;
  void OnCancel(Unit* unit) override;
  void OnPrevAReleased() override { Jump(false); }
  void OnNextAReleased() override { Jump(true); }
  void OnPrevBReleased() override { Jump(false); }
  void OnNextBReleased() override { Jump(true); }
  void OnPointerInput(const Input::MouseState& mouse) override;
  void OnPointerSecondary(const Input::MouseState& mouse) override;

 private:
  bool IsCandidate(const Unit* unit) const;
  // The unit a cursor on `unit` means: its rider-or-self, or the platform
  // it rides when that is dimmed.
  static Unit* Resolve(Unit* unit);
  void Jump(bool forward);
  void DropMarker();

  std::vector<Unit*> candidates_;
  std::string hoverSound_;
  Unit* hovered_ = nullptr;
  std::unique_ptr<DarkRangeRenderer> dark_;
  LockonEffectRenderer* marker_ = nullptr;  // a root task
  int32_t messageId_;
};

}  // namespace TMap
