#pragma once
// The map's weapon list (task type 91): it opens beside the map when a
// unit is about to attack and lists the unit's weapons (normal weapons by
// minimum, then maximum range; map weapons last) with power, EN and MP
// cost, range, attribute and icon. A weapon that cannot be used now is
// marked and names its reason; the cursor starts on the first usable one.
// The weapon under the cursor shows its reach on the map and lights the
// units it reaches (the rest of the map dims).
//
// Decide on a usable weapon: with a fixed target the window ends and its
// listener reads GetSelectedWeapon; otherwise the window slides out and
// opens the attack-target selection (type 88), which reads the window as
// its AttackWeaponSource and calls Reopen when the player backs out.
// Cancel slides the window out and then ends it (IsCancelled). A unit
// without listable weapons gets a window that ends at once.
//
// The layout "selectWeaponWindow" comes from the map's layout archive and
// stays with the layout manager (the window may open many times a
// phase). Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "engine/math/vector.h"

namespace LayoutAnime {
class LayAniPackage;
}
namespace CommonLayout {
class ScrollText;
}

namespace TMap {

class DisplayHitRate;
class RangeRenderer;
class Unit;

class SelectWeaponWindow final : public Task, public AttackWeaponSource {
 public:
  static constexpr const char* kLayoutName = "selectWeaponWindow";
  // The type of a window opened after a target was chosen.
  static constexpr uint16_t kTargetChosenTypeId = 92;
  static constexpr int32_t kHelpLine = 4960;
  static constexpr int kVisibleRows = 6;
  // How far the window slides, and in how long.
  static constexpr float kSlideDistance = 600.0f;
  static constexpr float kSlideSeconds = 0.2f;

  // The reason message of an error word (0 for none shown): the first
  // match of layer, map weapon refused, tension, range, MP, EN.
  static int32_t GetErrorMessageId(uint16_t error, bool mapWeapon, uint8_t requiredTension);

  // The command task maker of the attack command: the list for the rider
  // when the unit carries one.
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);

  // `target` null: the target is still to be chosen. `rangeToCell`
  // measures the range to the target's cell.
  SelectWeaponWindow(Unit* owner, Unit* target, bool rangeToCell);
  ~SelectWeaponWindow() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void Resume() override;
  void End() override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // AttackWeaponSource.
  Military::MachineWeapon GetSelectedWeapon() const override;
  const std::vector<Unit*>* GetSelectedWeaponTargets() const override;
  bool IsInWeaponRange(CellPos cell) const override;
  bool IsGroupCell(CellPos cell) const override;
  void Reopen() override;

  // 0 the moved state is not given, 1 the unit has not moved, 2 it has
  // (map weapons are then refused).
  void SetMoveState(int32_t state) { moveState_ = state; }

  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  Military::MachineWeapon GetEntryWeapon(int i) const;
  // The cells an entry's weapon reaches (a map weapon's area in the
  // owner's facing) and its reach display once shown (null before).
  const std::vector<CellPos>* GetEntryCells(int i) const;
  const RangeRenderer* GetEntryRange(int i) const;
  // The cursor row's weapon name marquee (null until a row drew it).
  const CommonLayout::ScrollText* GetWeaponNameMarquee() const { return weaponName_.get(); }
  uint16_t GetEntryError(int i) const;
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  bool IsActive() const { return state_ == kActive; }
  bool IsSliding() const { return slide_ != kNoSlide; }
  bool IsHidden() const { return (flags_ & kFlagHidden) != 0; }
  bool IsCancelled() const { return (flags_ & kFlagCancelled) != 0; }
  Unit* GetOwner() const { return owner_; }

 private:
  struct Entry {
    Military::MachineWeapon weapon;
    // Its place among the unit's listed weapons (from 1).
    int listed = 0;
    uint16_t error = 0;
    std::vector<CellPos> cells;
    std::vector<Unit*> units;
    // The reach drawn while the entry is under the cursor: over its
    // cells, or over the whole map for a map weapon of the whole map.
    std::unique_ptr<RangeRenderer> range;
  };
  enum State : uint8_t { kPreparing = 0, kActive = 1 };
  enum Slide : uint8_t { kNoSlide = 0, kSlideIn = 1, kSlideOut = 2 };

  static constexpr uint8_t kFlagRangeToCell = 0x01;
  static constexpr uint8_t kFlagLayoutSet = 0x02;
  static constexpr uint8_t kFlagEvaluated = 0x04;
  static constexpr uint8_t kFlagHidden = 0x08;
  static constexpr uint8_t kFlagCancelled = 0x10;

  static constexpr uint8_t kPointerDecide = 0x01;
  static constexpr uint8_t kPointerCancel = 0x02;
  static constexpr uint8_t kPointerMapWeaponAfterMove = 0x04;

  void BuildEntries();
  void EvaluateWeapons();
  bool MapWeaponsRefused();
  LayoutAnime::LayAniPackage* Package() const;
  void SetupLayout();
  void DrawRow(int row);
  void UpdateInput(const TaskParam& param);
  void UpdateForecast();
  // The hit rates over the units the entry's weapon reaches (only the
  // fixed target when there is one; none for a map weapon), in the live
  // display or a new one.
  void UpdateHitRates(const Entry& entry);
  void EndHitRates();
  // The lock-on markers over the units the entry's weapon reaches (none
  // for a map weapon).
  void UpdateMarkers(const Entry& entry);
  void StartSlide(Slide slide);
  void StepSlide(float seconds);
  void ApplySlide();
  void Decide();
  // The camera keeps the unit in view left of the window.
  void ShiftCamera();
  // The cursor row's weapon name marquee goes; the next row drawn on the
  // cursor builds its own.
  void ResetWeaponNameScroll();
  // The status panel's name marquees (once per layout set-up).
  void SetupNameMarquees(LayoutAnime::LayAniPackage* package);
  const Entry* Current() const;

  Unit* owner_;
  Unit* target_;
  std::vector<Entry> entries_;
  int cursor_ = 0;
  int top_ = 0;
  CommonLayout::CommonScrollBar scrollBar_;
  uint8_t flags_ = 0;
  uint8_t state_ = kPreparing;
  uint8_t pointerFlags_ = 0;
  Slide slide_ = kNoSlide;
  float slideTime_ = 0.0f;
  int32_t moveState_ = 0;
  // The hit-rate display it added to the root, or null.
  DisplayHitRate* hitRate_ = nullptr;
  // Where the camera was when the window opened.
  dav::math::Vector3 savedCamera_{0.0f, 0.0f, 0.0f};
  // The status panel's unit and pilot names, and the cursor row's weapon
  // name, run when wider than their boxes.
  std::unique_ptr<CommonLayout::ScrollText> unitName_;
  std::unique_ptr<CommonLayout::ScrollText> characterName_;
  std::unique_ptr<CommonLayout::ScrollText> weaponName_;
};

}  // namespace TMap
