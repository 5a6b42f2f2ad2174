#pragma once
// The player turns a unit in place (type 135; 125 while the sortie places
// its groups): the previous and next buttons (or the cursor's turning
// buttons) turn a unit of size class 6 a quarter counter-clockwise or
// clockwise; the outline of its footprint in the chosen facing lies at the
// cursor, white when the facing fits and red when it does not, and the
// command range of that facing is previewed. Decide on a facing that fits
// plays the piece's turning animation while the other units fade out and
// back in, and the unit faces that way (during the sortie, or when the
// facing did not change, it is applied at once); a facing that does not
// fit is refused with a sound and the choice stays open. Cancel (or a
// secondary click) turns the pieces back and ends the state. A unit of any
// other size class cannot change its facing here. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/playerturn/input/footprintoutline.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

class CommandRangeRenderer;
class RangeArea;
class Unit;

class UnitTurningRound final : public MapControllerOperation, public TurnButtonTarget {
 public:
  static constexpr uint16_t kTypeId = 135;
  static constexpr uint16_t kSortieTypeId = 125;
  static constexpr int32_t kHelp = 4910;
  static constexpr int32_t kSortieHelp = 4870;
  // The fades of the other units around the turning animation.
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr float kPreviewScale = 0.6f;
  static constexpr int32_t kAreaBudget = 1500;
  static constexpr uint8_t kTurningSizeClass = 6;

  enum State : int32_t {
    kChoosing = 0,
    kFadingOut = 1,
    kTurning = 2,
    kFadingIn = 3,
    kClicked = 4,
    kFinishing = 5,
  };
  static constexpr uint8_t kFlagCancelled = 0x01;
  static constexpr uint8_t kFlagClockwise = 0x02;
  static constexpr uint8_t kFlagUnusableLayer = 0x04;
  // Requests of the cursor's turning buttons, served while choosing.
  static constexpr uint8_t kRequestClockwise = 0x08;
  static constexpr uint8_t kRequestCounterClockwise = 0x10;

  explicit UnitTurningRound(Unit* unit);
  ~UnitTurningRound() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  bool FocusQueryPrimary() const { return GetTypeId() == kTypeId && HasFocus(); }
  bool IsRangeDisplayAllowed() const override { return false; }

  // Whether the unit's footprint fits its cell facing `direction`.
  bool CanTurnTo(uint8_t direction) const;
  // The cursor's turning buttons ask for a turn (served while choosing).
  void OnTurnButton(bool clockwise) override {
    flags_ |= clockwise ? kRequestClockwise : kRequestCounterClockwise;
  }

  int32_t GetStateValue() const { return state_; }
  uint8_t GetDirection() const { return direction_; }
  uint8_t GetFlags() const { return flags_; }
  bool IsCancelled() const { return (flags_ & kFlagCancelled) != 0; }
  Unit* GetUnit() const { return unit_; }
  // The command range previewed for the chosen facing (null while none).
  const RangeArea* GetArea() const { return area_.get(); }
  const CommandRangeRenderer* GetRangeRenderer() const { return rangeRenderer_.get(); }

 protected:
  void OnPrevAPressed() override { Turn(false); }
  void OnNextAPressed() override { Turn(true); }
  void OnCancel(Unit* unit) override;
  void OnPointerSecondary(const Input::MouseState& mouse) override;
  void OnDecide(Unit* unit) override;
  void OnPointerInput(const Input::MouseState& mouse) override;

 private:
  void Turn(bool clockwise);
  void Cancel();
  void ShowCommandArea(uint8_t direction);
  void FadeOthers(float alpha);

  int32_t state_ = kChoosing;
  Unit* unit_ = nullptr;
  uint8_t direction_ = 0;
  uint8_t flags_ = 0;
  float timer_ = 0.0f;
  std::unique_ptr<RangeArea> area_;
  std::unique_ptr<CommandRangeRenderer> rangeRenderer_;
  FootprintOutline outline_;
  uint8_t clickFrames_ = 0;
};

}  // namespace TMap
