#pragma once
// The right half of the unit status screen, on the resident layout
// "rightDetailedStatus": for a machine the four tabs of "msRightWindow"
// (weapons, option parts, unit abilities, skills), for a character the two
// or three tabs of "characterRightWindow" (abilities, skills, hold
// abilities) with the destroyed-enemy count, on the map on request the
// troop page "troopInformation" (the group of the shown record with a
// simple status of the member under the cursor), and the head bar
// "HeadInformation" (profile, troop and development buttons).
//
// Deciding on a tab takes the focus into its list; deciding on a row
// opens the right sub-window with that entry's details, cross-fading to
// it (state 10) and back on cancel (state 11).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/detailstatus.h"
#include "common/source/module/commonlayout/rightsubwindow.h"

namespace CommonLayout {

class DetailRightWindow : public DetailStatus {
 public:
  static constexpr const char* kPackage = "rightDetailedStatus";
  static constexpr float kSwitchSeconds = 0.6f;

  // Bits of the flags.
  enum Flag : uint8_t {
    kListFocus = 0x01,
    kTroopShown = 0x02,
    kRaidGroup = 0x04,
    kUnitInfoAllowed = 0x08,
    kDevelopAllowed = 0x10,
    kProfileAllowed = 0x20,
    kSkillListFocus = 0x40,
    kCursorShown = 0x80,
  };
  enum MachineTab : int { kWeapons = 0, kOptionParts = 1, kUnitAbilities = 2, kSkills = 3 };
  enum CharacterTab : int { kAbilities = 0, kCharacterSkills = 1, kHoldAbilities = 2 };

  DetailRightWindow(StatusBase* host, int32_t priority);
  ~DetailRightWindow() override;

  void Setup(bool fill) override;
  void Update(float dt) override;
  void Draw() override;
  DetailSelection Decide() override;
  void Cancel() override;
  bool HandleInput(const Input::ButtonState& buttons) override;
  void HandleVertical(const Input::ButtonState& buttons) override;
  void ResetCursor(bool fromLeft) override;
  void ClearCursor() override;
  void SetCursor(int32_t cursor) override;
  int32_t GetCursor() const override;
  void RefreshPicture(bool) override {}

  // Shows the record of a history entry.
  void SetData(const StatusHistoryEntry& entry);
  uint8_t SetTroopMode(bool on);
  void SetUnitInfoEnabled(bool on);
  void RefreshDevelop();
  void RefreshProfile();
  void SetHeadButtonsEnabled(bool on);
  void ShowSimpleStatus(const Military::Member* member, int crewIndex);
  int32_t GetInformationId() const;
  bool CanDevelop() const;
  bool CanProfile() const;
  bool CanToggleTroop() const;

  uint8_t GetFlags() const { return flags_; }
  bool IsTroopMode() const { return (flags_ & kTroopShown) != 0; }
  bool HasListFocus() const { return (flags_ & kListFocus) != 0; }
  int GetTab() const { return tab_; }
  int GetRow() const { return rows_[static_cast<size_t>(tab_)]; }
  int GetTabCount() const { return tabCount_; }
  int GetItemCount() const { return itemCount_; }
  int GetScrollTop(int list) const { return scrollTops_[static_cast<size_t>(list)]; }
  Military::Machine* GetShownMachine() const { return shownMachine_; }
  Military::Character* GetShownCharacter() const { return character_; }
  const std::vector<Military::MachineWeapon>& GetWeapons() const { return weapons_; }
  RightSubWindow& GetSubWindow() { return *subWindow_; }

 private:
  // Shows the one page the window is on (machine lists, character lists,
  // troop page, or the open detail) and hides the package's other pages:
  // the package draws every layout that is not hidden.
  void ShowPages(LayoutAnime::LayAniPackage* package) const;
  void ComputeCount();
  void SetTabFocus(bool focused);
  void EnsureVisible(int tab);
  void SkillStep(int step);
  void UpdateScrollBars(float dt, bool anyInput);
  void FillWeapon(LayoutAnime::LayoutNodeFolder* loop);
  void FillOptionPart(LayoutAnime::LayoutNodeFolder* loop);
  void FillUnitAbility(LayoutAnime::LayoutNodeFolder* loop);
  void FillMachineSkill(LayoutAnime::LayoutNodeFolder* loop);
  void FillCharacterAbility(LayoutAnime::LayoutNodeFolder* loop);
  void FillCharacterSkill(LayoutAnime::LayoutNodeFolder* loop);
  void FillDestroyCount(LayoutAnime::LayoutNodeFolder* loop);
  void FillHoldAbility(LayoutAnime::LayoutNodeFolder* loop);
  // The troop grid's loops.
  void FillWarship(LayoutAnime::LayoutNodeFolder* loop);
  void FillCrew(LayoutAnime::LayoutNodeFolder* loop);
  void FillMaster(LayoutAnime::LayoutNodeFolder* loop);
  void FillTeam(LayoutAnime::LayoutNodeFolder* loop);
  void FillMemberRow(LayoutAnime::LayoutNodeFolder* loop);
  void FillMemberChip(LayoutAnime::LayoutNodeFolder* loop);
  // The chip of a member's column (0 machine, 1 pilot, 2 SFS), hidden
  // for no member or nothing to show.
  void ShowMemberChip(const char* chip, const Military::Member* member, int column);
  // The team list's member of a team slot (slot / 4 the team), or null.
  const Military::Member* TeamMember(int slot) const;
  // The pointer entered a chip of the troop grid (button id: section).
  void OnTroopEnter(LayoutAnime::LayoutNodeButton* button);
  void OnHeadButton(int id);
  void OnTabEnter(int tab);
  void OnRowEnter(int list, int index);
  void RequestDecideOnRelease(unsigned mask);
  void BuildTroopLists();
  void RefreshTroopCursor();
  bool IsMachine() const { return shownMachine_ != nullptr; }
  int HoldCount() const;

  std::unique_ptr<RightSubWindow> subWindow_;
  Military::Machine* shownMachine_ = nullptr;
  Military::Character* character_ = nullptr;
  Military::Group* troopGroup_ = nullptr;
  std::vector<Database::SkillSpec> extraAbilities_;
  std::vector<Military::MachineWeapon> weapons_;
  GameState::MapUnit* mapUnit_ = nullptr;
  int tab_ = 0;
  std::array<int, 4> rows_ = {0, 0, 0, 0};
  int tabCount_ = 4;
  int itemCount_ = 0;
  int troopSection_ = 0;
  std::array<int, 4> sectionCursor_ = {0, 0, 0, 0};
  int troopColumn_ = 0;
  int sectionSize_ = 1;
  std::array<std::vector<const Military::Member*>, 3> troopLists_;
  std::array<CommonScrollBar, 4> scrollBars_;
  std::unique_ptr<ScrollText> weaponNameMarquee_;
  std::array<int, 5> scrollTops_ = {0, 0, 0, 0, 0};
  uint8_t flags_ = kUnitInfoAllowed;
  float switchProgress_ = 0.0f;
};

}  // namespace CommonLayout
