#pragma once
// The player's aiming of a map weapon (type 136), opened by the weapon
// window when a map weapon is chosen; the window and the hit-rate display
// wait suspended underneath. What the player does follows the weapon's
// bytes: a directional weapon first turns the user to one of four facings
// (previous / next buttons, the cursor stays locked on the user); an aim
// point weapon takes a cell of its reach and shows the impact area placed
// there; a charge or line weapon takes a cell and shows one of the two
// L-shaped paths to it (the buttons switch between them; a charge needs a
// free end cell the user can stand on); a weapon that picks its targets
// takes them cell by cell, up to its count. Each step shows its area and
// lights the units it hits (the rest of the map dims); the last step asks
// for confirmation in a one-item menu (attack). Cancel goes back one step,
// and from the first one back to the weapon window.
//
// Confirmed, the attack is resolved completely by the combat rules (the
// user with the weapon against every target; a random-target weapon takes
// its count of the area's targets in a shuffled order; a weapon that hits
// mounts too also takes each target's carrier platform) and handed with
// the area's cells to the map's battle control. The shuffle draws from an
// MT19937 engine of its own (never the shared one), seeded from the
// platform's random source unless a seed was given. Clicks: a click on another cell moves the
// cursor there (weapons without facing, outside the path step); a click on the cursor's cell
// decides (three frames later for a directional weapon, and a button
// press in between calls it off). Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/input/footprintoutline.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/mapweapontargetarea.h"

namespace TMap {

class LockonEffectRenderer;
class Map;
class RangeRenderer;
class Unit;

// A random-target weapon's targets: `pool` shuffled forwards (for k = 1
// .. n - 1 element k swaps with a uniform index in [0, k]) on an MT19937
// engine of its own started from `seed`, of which the first `count` (at
// most all of them) are taken. The same seed gives the same targets on
// every platform; the shared engine is not drawn from.
std::vector<Unit*> DrawRandomTargets(std::vector<Unit*> pool, size_t count, uint32_t seed);

class MapWeaponOperation final : public MapControllerOperation, public TurnButtonTarget {
 public:
  static constexpr uint16_t kTypeId = 136;
  static constexpr uint16_t kWeaponWindowType = 91;
  static constexpr uint16_t kHitRateType = 23;
  // The confirmation menu's item and its help line.
  static constexpr uint16_t kAttackItem = 1020;
  static constexpr int32_t kAttackItemHelp = 4990;
  // Help lines.
  static constexpr int32_t kHelpArea = 4980;
  static constexpr int32_t kHelpDirection = 5000;
  static constexpr int32_t kHelpPickTarget = 5010;
  static constexpr int32_t kHelpAimPoint = 5020;
  static constexpr int32_t kHelpImpactArea = 5030;
  static constexpr int32_t kHelpPathCell = 5040;
  static constexpr int32_t kHelpChoosePath = 5050;
  static constexpr int32_t kHelpConfirmPath = 5070;
  // Frames between a click on the cursor's cell and its decide.
  static constexpr uint8_t kPendingFrames = 3;
  // Aim modes and target kinds of the weapon bytes.
  static constexpr uint8_t kAimArea = 0;
  static constexpr uint8_t kAimPoint = 1;
  static constexpr uint8_t kAimCharge = 2;
  static constexpr uint8_t kAimLine = 3;
  static constexpr uint8_t kTargetRandom = 1;
  static constexpr uint8_t kTargetPicked = 2;

  enum Step : int {
    kChooseFirst = 0,
    kChoosePath = 1,
    kPickTarget = 2,
    kImpactArea = 3,
    kConfirm = 4,
    kFinished = 5,
    kUndoPick = 6,
  };
  static constexpr uint8_t kFlagImpactActive = 1u << 0;
  static constexpr uint8_t kFlagCancelled = 1u << 1;
  static constexpr uint8_t kFlagPassThrough = 1u << 2;

  // The weapon is the user's listed weapon `weaponIndex` + 1; `passThrough`
  // goes to the battle control (the user fires after moving through extra
  // ability 700, which the battle then takes away).
  MapWeaponOperation(Unit* user, int weaponIndex, bool passThrough);
  ~MapWeaponOperation() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // The aim shows its own areas: no command range of the unit under the
  // cursor.
  bool IsRangeDisplayAllowed() const override { return false; }
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;
  // The cursor's turning buttons: as the previous and next buttons.
  void OnTurnButton(bool next) override { Turn(next ? 1 : -1); }

  // The seed of the random-target shuffle (tests); without one the
  // platform's random source seeds it.
  void SetShuffleSeed(uint32_t seed) { shuffleSeed_ = seed; }

  // Whether the cell may be chosen in the current direction's area.
  bool IsValidTargetCell(CellPos cell) const;
  // The user may stand on its cell facing `direction` (always true while
  // it rides a carrier).
  bool PassesFacingCheck() const;
  // The area of the current direction that the step shows.
  const MapWeaponTargetArea* GetActiveArea() const;
  const MapWeaponTargetArea* GetArea(int direction, bool impact) const;

  int GetStep() const { return step_; }
  const std::vector<int>& GetPlan() const { return steps_; }
  uint8_t GetDirection() const { return direction_; }
  uint8_t GetFlags() const { return flags_; }
  int GetPathIndex() const { return pathIndex_; }
  const std::array<std::vector<CellPos>, 2>& GetPaths() const { return paths_; }
  const std::vector<CellPos>& GetPicked() const { return picked_; }
  Unit* GetUser() const { return user_; }
  const Military::MachineWeapon& GetWeapon() const { return weapon_; }
  // The range renderer Draw shows (the active area's; null before the
  // first Update makes it).
  const RangeRenderer* GetShownRenderer() const;
  Unit* GetLockonUnit() const { return lockonUnit_; }
  bool HasLockonMarker() const { return lockon_ != nullptr; }
  uint8_t GetPendingDecide() const { return pendingDecide_; }
  // The attack handed to the battle control: its targets in order and its
  // cells (empty until launched).
  const std::vector<Unit*>& GetLaunchedTargets() const { return launchedTargets_; }

 protected:
  void OnDecide(Unit* unit) override;
  void OnCancel(Unit* unit) override;
  void OnPrevAPressed() override;
  void OnNextAPressed() override;
  void OnPrevAReleased() override;
  void OnNextAReleased() override;
  void OnPrevBReleased() override;
  void OnNextBReleased() override;
  void OnPointerInput(const Input::MouseState& mouse) override;
  void OnPointerSecondary(const Input::MouseState& mouse) override;

 private:
  struct DirectionSlot {
    std::unique_ptr<MapWeaponTargetArea> area;
    std::unique_ptr<MapWeaponTargetArea> impactArea;
    std::unique_ptr<RangeRenderer> areaRenderer;
    std::unique_ptr<RangeRenderer> impactRenderer;
  };

  DirectionSlot& Current() { return slots_[direction_ & 3]; }
  const DirectionSlot& Current() const { return slots_[direction_ & 3]; }
  bool IsDirectional() const { return weapon_.isDirectional(); }
  uint8_t AimMode() const { return weapon_.getAimMode(); }
  uint8_t TargetKind() const { return weapon_.getMapWeaponType(); }
  bool PicksFromArea() const {
    return TargetKind() == kTargetPicked && !IsDirectional() && AimMode() == kAimArea;
  }
  int NextPlanEntry() const;
  void Advance();
  void GoBack();
  void Decide();
  void Cancel();
  void Turn(int delta);
  void TogglePath();
  void TurnTowardsCursor();
  void AddPick(CellPos cell);
  void UndoPick();
  void Highlight();
  void SetTurnButtons(bool on);
  void SetCursorLock(bool on);
  void JumpToTarget(bool forward);
  void UpdateLockon();
  void DropLockon();
  void OpenConfirmMenu();
  void Finish();
  void LaunchBattle();

  int step_ = kChooseFirst;
  Unit* user_ = nullptr;
  Map* map_ = nullptr;
  uint8_t direction_ = 0;
  // The user's facing when the aiming began (an aim point turns it).
  uint8_t originalDirection_ = 0;
  int pathIndex_ = 0;
  std::array<DirectionSlot, 4> slots_;
  Military::MachineWeapon weapon_;
  std::unique_ptr<LockonEffectRenderer> lockon_;
  Unit* lockonUnit_ = nullptr;
  uint8_t flags_ = 0;
  std::array<std::vector<CellPos>, 2> paths_;
  std::vector<CellPos> picked_;
  std::vector<int> steps_;
  int stepIndex_ = 0;
  uint8_t pendingDecide_ = 0;
  Unit* pendingUnit_ = nullptr;
  std::optional<uint32_t> shuffleSeed_;
  std::vector<Unit*> launchedTargets_;
  FootprintOutline outline_;
};

}  // namespace TMap
