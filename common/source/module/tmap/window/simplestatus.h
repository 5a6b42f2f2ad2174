#pragma once
// The small status panel of the tactical map: the layout "simpleStatus"
// filled with a machine and the character in one of its crew slots (name,
// chip, level, HP and EN of the machine; name, picture and level of the
// character).
//
// Fill does that for any owner (the weapon list, the reaction window and
// the status screen's troop page embed the layout). The task (type 97,
// one for the whole stage, added by the map's start-up) is the map's unit
// status window: while the player looks over the map (the focus task
// ShowsUnitStatus, or a unit command menu is open without a battle) it
// shows the unit under the map cursor - see Refresh for what it shows -
// sliding in from the right edge when the cursor comes onto a unit and out
// when it leaves (from one unit straight onto another: out, then in with
// the new one). The options' byte kOptionByte (non-zero) keeps it hidden,
// and sends a shown window out at once; another screen may clear `enabled`
// to the same end. The names run as marquees when wider than their boxes.
// While the unit sortie window runs without a panel of its own over it,
// the window shows the unit under that window's cursor instead
// (UnitStatusCursor). A package that cannot be had leaves the window
// hidden. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/task/layouttask.h"

namespace LayoutAnime {
class LayAniPackage;
}
namespace CommonLayout {
class ScrollText;
}

namespace TMap {

class Unit;

class SimpleStatus final : public LayoutTask {
 public:
  static constexpr const char* kLayout = "simpleStatus";
  static constexpr uint16_t kTypeId = 97;
  static constexpr float kSlideSeconds = 0.15f;
  // The layout's screen width and how far the window comes in from it.
  static constexpr float kScreenWidth = 1920.0f;
  static constexpr float kSlideWidth = 690.0f;
  static constexpr int32_t kRootPriority = 3000;
  static constexpr int kSkillIcons = 9;
  // The option that turns the window off while non-zero.
  static constexpr size_t kOptionByte = 21;
  // The carrier platform's HP bar.
  static constexpr float kSfsBarWidth = 96.0f;
  static constexpr float kSfsBarHeight = 8.0f;
  // Where the skill row stands: below the platform line, in its place, or
  // under the lone platform's name.
  static constexpr float kSkillRowBelowRider = 0.0f;
  static constexpr float kSkillRowAlone = -42.0f;
  static constexpr float kSkillRowOnlySfs = -150.0f;
  // The get gauge's percent that means the unit is already produced, and
  // the two that mean there is no gauge.
  static constexpr uint8_t kGetComplete = 253;
  static constexpr uint8_t kGetNotGuest = 254;
  static constexpr uint8_t kGetNoEntry = 255;
  static constexpr float kMarqueeSpeed = 100.0f;

  enum State : uint8_t {
    kWaiting = 0,
    kHidden = 10,
    kShow = 11,
    kShown = 12,
    kHide = 13,
  };

  // Fills the layout "simpleStatus" of `package`; a missing machine or
  // character leaves its nodes hidden. Nothing without a package.
  static void SetupStatus(LayoutAnime::LayAniPackage* package, const Military::Machine* machine,
                          const Military::Character* character);
  // Fills the window for `unit` (the unit riding it when it is a carrier
  // platform with a rider): colour strips by the unit's colour index,
  // machine chip, name, level (the player's army only), HP (unknown for a
  // hostile unit with Unit::kUnknownHp or more), EN, the game-over and
  // secret-leader marks, the defeat score (hostile armies), the pilot when
  // it is a regular character (picture, name, level, tension and its
  // level, the get gauge of a GUEST unit), the carrier platform it rides
  // (name, HP, HP bar) and the skill row's place and count. A carrier
  // platform without rider shows its name, HP and marks only. Nothing
  // without a package or unit.
  static void Refresh(LayoutAnime::LayAniPackage* package, Unit* unit);
  // The get gauge of `unit` in `package`: hidden without a gauge.
  static void SetupGetGauge(LayoutAnime::LayAniPackage* package, const Unit* unit);
  // The HP bar's width for a platform's machine: kSfsBarWidth x HP / max
  // HP, 0 when the maximum is 0, at least 1 with HP left, the full width
  // without a machine.
  static float SfsBarWidth(const Military::Machine* machine);

  SimpleStatus();
  ~SimpleStatus() override;

  const char* GetLayoutName() const override { return kLayout; }

  // False keeps the window hidden.
  bool enabled = true;

  Unit* GetUnit() const { return unit_; }
  uint8_t GetStatusState() const { return state_; }
  // The x position of the window's "Root" (the screen width when out).
  float GetSlideX() const { return slideX_; }
  bool IsSliding() const { return slide_ != kNoSlide; }

 protected:
  void OnUpdate(const TaskParam& param) override;
  void OnLayoutReady(const TaskParam& param) override;
  void OnTerminate(const TaskParam& param) override;

 private:
  enum Slide : uint8_t { kNoSlide = 0, kSlideIn = 1, kSlideOut = 2 };

  // The unit the window should show now (`show` false: none, the window
  // goes); `changed` when it is not the one on screen.
  Unit* Choose(bool* show, bool* changed) const;
  void Refresh();
  void DrawSkill(int index);
  void StepSlide(float seconds);
  void SetRootVisible(bool visible);
  // The gauge sub-layouts draw for the shown unit.
  void SetupGauges();
  // The stage is deleting `unit`: the window lets go of it (sliding out
  // when it showed it).
  void OnUnitRemoved(const Unit* unit);

  // The stage's word of deleted units.
  int32_t removalListener_ = 0;
  Unit* unit_ = nullptr;
  // The machine shown with it and that machine's spec when it was shown:
  // a form change converts the machine in place, and the window shows
  // the unit again.
  const Military::Machine* shownMachine_ = nullptr;
  Database::SpecId shownSpec_;
  std::vector<Database::SkillSpec> skills_;
  // "UnitName", "CharacterName", "SfsName", "OnlySfsName".
  std::array<std::unique_ptr<CommonLayout::ScrollText>, 4> marquees_;
  uint8_t state_ = kWaiting;
  Slide slide_ = kNoSlide;
  float slideTime_ = 0.0f;
  float slideX_ = kScreenWidth;
};

}  // namespace TMap
