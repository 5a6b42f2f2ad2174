#pragma once
// The panel on which the player spends a machine's growth points on its
// five growth parameters (0 HP, 1 EN, 2 attack, 3 defense, 4 mobility).
// Points buy steps: the next step of a parameter costs the points the
// machine growth table's cost list gives for the parameter's value (HP in
// hundreds), and raises it by the per-step amount of the machine's growth
// record. Allocations are written to the machine's roster entry as the
// points move; confirming applies the bought steps to the machine,
// cancelling restores the allocations found at opening. In the
// management menu a reset refunds every point allocated at opening for 75
// capital a point.
//
// Owners: the management menu's level-up screen (any listed machine, its
// current level as the level before) and the map's level-up task (right
// after a level-up, priority 3000, on the map). Not a task: the owner
// calls Update and Draw every frame; when the state reads 10 it calls
// Release and deletes the panel. The resident packages "unitLevelup" and
// "unitLevelupEffect" are only found, never loaded here.
//
// States: 0 waiting for the packages, then opening; 1 loading the
// picture; 2 fading in; 3 input; 4 closing; 5 step effect; 6 cancel
// question "d01150"; 7 reset question "d01140"; 8 too little capital
// "d00180"; 9 reset animation; 10 finished.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

struct TaskUpdateParam;

namespace Military {
struct Machine;
}

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
class LayoutTexture;
}  // namespace LayoutAnime

namespace CommonLayout {

class CommonDialog;
class ScrollText;

class UnitLevelup {
 public:
  static constexpr const char* kPackageName = "unitLevelup";
  static constexpr const char* kEffectPackageName = "unitLevelupEffect";
  static constexpr int kParameters = 5;
  static constexpr int kNextPlace = 5;
  static constexpr int32_t kResetPricePerPoint = 75;
  static constexpr int kQuestId = 6510;
  static constexpr const char* kCancelQuestion = "d01150";
  static constexpr const char* kResetQuestion = "d01140";
  static constexpr const char* kNoCapitalNotice = "d00180";

  enum State : int32_t {
    kWaiting = 0,
    kPicture = 1,
    kFadingIn = 2,
    kInput = 3,
    kClosing = 4,
    kEffect = 5,
    kCancelDialog = 6,
    kResetDialog = 7,
    kNoCapitalDialog = 8,
    kResetAnimation = 9,
    kFinished = 10,
  };
  // On-screen point buttons (button ids 0..3) and their bits.
  enum PointBit : uint8_t { kL2Bit = 1, kLeftBit = 2, kRightBit = 4, kR2Bit = 8 };
  // Click requests.
  enum ClickBit : uint8_t { kNextClick = 1, kCloseClick = 2, kResetClick = 4 };

  UnitLevelup(Military::Machine* machine, int32_t levelBefore, int32_t priority, bool onMap);
  ~UnitLevelup();
  UnitLevelup(const UnitLevelup&) = delete;
  UnitLevelup& operator=(const UnitLevelup&) = delete;

  void Update(const TaskUpdateParam* param);
  void Draw();
  // Clears the pictures and frees the loader, the marquee and the dialog.
  void Release();

  // (spec value, increase): increase = current value + bought steps x
  // per-step amount - spec value; (0, 0) for a parameter above 4.
  std::pair<int32_t, int32_t> GetParameterValue(int parameter) const;
  // The points the next step of a parameter costs now; 1 above 4.
  int32_t GetStepCost(int parameter) const;
  // The points of an allocation beyond its last complete step, counted
  // from the spec value; 0 above 4.
  int32_t GetPartialPoints(int parameter, int32_t points) const;
  // Moves points into (positive) or out of (negative) the cursor's
  // parameter, crossing at most the step limit's steps.
  void AddPoints(int32_t amount);
  void UpdateHoldTimers(float dt);

  // Layout callbacks.
  void OnStatusItem(int row);
  void OnGaugeItem(int row, int pip);
  void OnStatusEnter(int row);
  void OnNextEnter();
  void OnNextRelease(uint32_t mask);
  void OnResetClick(uint32_t mask);
  void OnCloseRelease(uint32_t mask);
  void OnPointButtonHold(int buttonId, uint32_t mask);
  void OnPointButtonRelease(uint32_t mask);
  void OnPointButtonLeave();

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  void SetCursor(int cursor) { cursor_ = cursor; }
  void SetStepLimit(int32_t limit) { stepLimit_ = limit; }
  int32_t GetRemainingPoints() const { return remaining_; }
  int32_t GetResetCost() const { return resetCost_; }
  int16_t GetSteps(int p) const { return steps_[p]; }
  int32_t GetShownPartial(int p) const { return shownPartial_[p]; }
  int32_t GetShownStepCost(int p) const { return shownStepCost_[p]; }
  int32_t GetInitialAllocation(int p) const { return initialAllocation_[p]; }
  bool IsCancelled() const { return cancelled_; }
  bool IsResetApplied() const { return resetApplied_; }
  float GetHoldTimer(int i) const { return holdTimers_[i]; }
  uint8_t GetActiveHoldBit() const { return activeHoldBit_; }
  const CommonDialog* GetDialog() const { return dialog_.get(); }

 private:
  bool Open();
  void LoadPicture(float dt);
  void HandleInput(const TaskUpdateParam& param);
  void Close(float dt);
  void Apply();
  void OpenDialog(const char* text, bool twoButtons, int32_t state);
  void RunDialog(const TaskUpdateParam& param);
  void StartReset();
  int32_t CurrentValue(int p) const;
  int32_t SpecValue(int p) const;
  int32_t Allocation(int p) const;
  void SetAllocation(int p, int32_t value);
  int32_t Removable(int p) const;
  bool AtMaximum(int p) const;
  void SetNumber(const char* node, int32_t value);
  void SetRootAlpha(float alpha);

  int32_t state_ = kWaiting;
  Military::Machine* machine_;
  int32_t levelBefore_;
  int32_t priority_;
  bool onMap_;
  int cursor_ = 0;
  float timer_ = 0.0f;
  int32_t remaining_ = 0;
  int32_t resetCost_ = 0;
  int16_t perStep_[kParameters] = {};
  int16_t steps_[kParameters] = {};
  int32_t initialAllocation_[kParameters] = {};
  int32_t initialPartial_[kParameters] = {};
  int32_t shownPartial_[kParameters] = {};
  int32_t shownStepCost_[kParameters] = {};
  int32_t workingStepCost_ = 0;
  int32_t workingPartial_ = 0;
  int32_t stepLimit_ = 0;
  bool resetFlags_[kParameters] = {};
  uint8_t activeHoldBit_ = 0;
  uint8_t heldBits_ = 0;
  uint8_t holdRequests_ = 0;
  uint8_t clickRequests_ = 0;
  float holdTimers_[4] = {};  // Right, Left, R2, L2
  bool cancelled_ = false;
  bool resetApplied_ = false;
  int effectRow_ = 0;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniPackage* effect_ = nullptr;
  std::unique_ptr<LayoutAnime::LayoutTexture> pictures_;
  std::string pictureName_;
  std::string picturePath_;
  std::unique_ptr<CommonDialog> dialog_;
  std::unique_ptr<ScrollText> marquee_;
};

}  // namespace CommonLayout
