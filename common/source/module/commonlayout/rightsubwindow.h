#pragma once
// The detail of one entry of the status screen's right window, in two
// external layouts of the resident package "rightDetailedStatus":
// - "weaponDetail": one weapon with its numbers, texts, terrain
//   suitability and range diagram; stepping slides to the next weapon
//   (out 0.1 s, in 0.1 s);
// - "rightSubWindow": a scrolled list of detail rows (name, description,
//   icon) for option parts, unit abilities, machine skills, character
//   abilities, character skills or hold abilities.
//
// Owned by the right window, which forwards its up/down input while the
// detail is open and closes it when it switches back. Main thread only.
//
// States: 0 not set up, 1 ready, 10 weapon sliding out, 11 weapon sliding
// in.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/rangediagram.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/records.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace CommonLayout {

class RightSubWindow {
 public:
  static constexpr const char* kPackage = "rightDetailedStatus";
  static constexpr const char* kWeaponLayout = "weaponDetail";
  static constexpr const char* kListLayout = "rightSubWindow";
  static constexpr const char* kStepSound = "sa00140.hqa";
  static constexpr float kSlideSeconds = 0.1f;
  static constexpr float kSlideDistance = 854.0f;

  enum State : uint8_t { kNotSet = 0, kReady = 1, kSlidingOut = 10, kSlidingIn = 11 };
  enum class ListKind : int {
    kOptionParts = 0,
    kUnitAbilities = 1,
    kMachineSkills = 2,
    kCharacterAbilities = 3,
    kCharacterSkills = 4,
    kHoldAbilities = 5,
  };

  explicit RightSubWindow(int32_t priority);
  ~RightSubWindow();
  RightSubWindow(const RightSubWindow&) = delete;
  RightSubWindow& operator=(const RightSubWindow&) = delete;

  void Update(float dt, bool anyInput);

  // Openers: store the record; only in state 1 with a record they fill
  // the layout and open the detail with the right window's row selected.
  void ShowWeapons(const Military::Machine* machine, int row,
                   const std::vector<Military::MachineWeapon>& weapons);
  void ShowOptionParts(const Military::Machine* machine, int row);
  void ShowUnitAbilities(const Military::Machine* machine, int row);
  void ShowMachineSkills(const Military::Machine* machine, int row);
  void ShowCharacterAbilities(const Military::Character* character, int row);
  void ShowCharacterSkills(const Military::Character* character, int row);
  void ShowHoldAbilities(const Military::Character* character, int row);

  // Up/down and button stepping.
  void Step(int step);
  // Ends the detail.
  void Close();

  bool IsOpen() const { return isOpen_ != 0; }
  bool IsWeaponMode() const { return weaponMode_ != 0; }
  uint8_t GetState() const { return state_; }
  int32_t GetSelected() const { return selected_; }
  int32_t GetListTop() const { return listTop_; }
  int32_t GetSkillTop() const { return skillTop_; }
  int32_t GetCount() const { return count_; }
  ListKind GetListKind() const { return listKind_; }
  const Military::MachineWeapon& GetShownWeapon() const { return shownWeapon_; }
  const RangeDiagram& GetRangeDiagram() const { return rangeDiagram_; }
  const CommonScrollBar& GetListBar() const { return listBar_; }
  // Draws the list's scroll bar (the right window draws it over itself).
  void DrawListBar();

 private:
  LayoutAnime::LayAniPackage* Package() const;
  void Setup(LayoutAnime::LayAniPackage* package);
  void PointerScroll(bool anyInput);
  void ShowWeaponDetail();
  void FillTerrainItem(LayoutAnime::LayoutNodeFolder* loop);
  void FillDetailItem(LayoutAnime::LayoutNodeFolder* loop);
  void FillSkillIconItem(LayoutAnime::LayoutNodeFolder* loop);
  // Opens the list of `kind` with `total` rows of which `visible` show.
  void OpenList(ListKind kind, int total, int visible, float barLength, int row, bool clampTop);
  void StartSlide();

  uint8_t state_ = kNotSet;
  int32_t priority_;
  uint8_t isOpen_ = 0;
  uint8_t weaponMode_ = 0;
  int32_t listTop_ = 0;
  int32_t selected_ = 0;
  int32_t count_ = 1;
  int32_t skillTop_ = 0;
  float timer_ = 0.0f;
  ListKind listKind_ = ListKind::kOptionParts;
  const Military::Machine* machine_ = nullptr;
  const Military::Character* character_ = nullptr;
  Military::MachineWeapon shownWeapon_;
  Military::MachineWeapon pendingWeapon_;
  std::vector<Military::MachineWeapon> weapons_;
  std::vector<Database::SkillSpec> extraAbilities_;
  RangeDiagram rangeDiagram_;
  CommonScrollBar weaponBar_;
  CommonScrollBar listBar_;
};

}  // namespace CommonLayout
