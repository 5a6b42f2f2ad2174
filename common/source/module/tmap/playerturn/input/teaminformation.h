#pragma once
// The list of a unit's group on the map (map task type 110, layout
// "teamInformation" of the map's layout archive): one row per unit of the
// group standing on the map (a carrier platform with a rider is listed
// through its rider), warship first, then the group master, then the
// members by team, with its chips, army colour, acted mark, role and
// leader mark; twelve rows at a time with a scroll bar. The lower-right
// information opens it for a unit, drives its input (HandleInput) and
// ends it. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/tmap/core/task/layouttask.h"

namespace LayoutAnime {
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace TMap {

class Unit;

class TeamInformation final : public LayoutTask {
 public:
  static constexpr uint16_t kTypeId = 110;
  static constexpr const char* kLayoutName = "teamInformation";
  static constexpr int32_t kVisibleRows = 12;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr const char* kScrollSound = "sa00140.hqa";
  enum State : int32_t { kLoading = 0, kShown = 1 };
  // "TopInformationSwitch" values.
  enum Role : int32_t {
    kRoleWarship = 0,
    kRoleMaster = 1,
    kRoleTeam0 = 2,
    kRoleTeam1 = 3,
    kRoleOther = 4,
  };

  // `unit`: the unit it is opened for (its rider stands for a carrier
  // platform); null ends the panel at once.
  explicit TeamInformation(Unit* unit);

  const char* GetLayoutName() const override { return kLayoutName; }

  // In the shown state: a pad step up or down with more than twelve units
  // scrolls the list round; without one the scroll bar's pointer input
  // sets the first row.
  void HandleInput(const TaskParam& param);

  // The listed units in order, and the role each row shows.
  const std::vector<Unit*>& GetUnits() const { return units_; }
  static int32_t GetRole(const Unit& unit);
  static bool IsLeader(const Unit& unit);
  int32_t GetPanelState() const { return state_; }
  int32_t GetTopIndex() const { return topIndex_; }
  bool IsCloseRequested() const { return closeRequested_; }
  float GetAlpha() const { return alpha_; }
  // The panel fades out (and in again with true).
  void SetFadeIn(bool in) { fadeIn_ = in; }

 protected:
  void OnInitialize(const TaskParam& param) override;
  void OnUpdate(const TaskParam& param) override;
  void OnDrawLayout(const TaskParam& param) override;
  // Without its layout there is nothing to show: the panel ends.
  void OnLayoutFailed(const TaskParam& param) override;

 private:
  void Build();
  void FillRow(int row);

  int32_t state_ = kLoading;
  Unit* selectedUnit_;
  std::vector<Unit*> units_;
  bool fadeIn_ = true;
  float alpha_ = 0.0f;
  CommonLayout::CommonScrollBar scrollBar_;
  bool scrollBarBound_ = false;
  int32_t topIndex_ = 0;
  bool closeRequested_ = false;
};

}  // namespace TMap
