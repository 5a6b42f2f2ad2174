#pragma once
// The unit sortie window (map task type 117): during a stage it lists the
// group of the unit given the launch command, a master page (the group
// master and its carrier platform) and one page per team of four rows (the
// first the team leader), and lets the player send out a unit still
// aboard the warship (handing over to the destination selection), look at
// its status, change its form or move the map cursor to a member that is
// already out. While the window is open a unit whose own carrier platform
// is aboard is shown riding it; the window undoes that when it ends.
//
// The layout "unitSally" comes from the map's layout package. A unit
// without a group, or a layout the map cannot give, ends the window at
// once. After a sortie the window suspends itself and fades in again when
// it is resumed. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/statuscursor.h"

namespace CommonLayout {
class FormChange;
}
namespace Military {
struct Machine;
}

namespace TMap {

class Unit;

// The form-change list of the map's windows (type 150): the common list
// for the unit's machine as a map task, ended when the list finishes.
class FormChange final : public Task {
 public:
  static constexpr uint16_t kTypeId = 150;

  FormChange(Unit* unit, float x, float y, int32_t priority, bool chain, bool alternatives);
  // The list for a machine (a raid member not yet on the map has no unit).
  FormChange(Military::Machine* machine, float x, float y, int32_t priority, bool chain,
             bool alternatives);
  ~FormChange() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // The list's own help line.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  const CommonLayout::FormChange* GetList() const { return list_.get(); }

 private:
  std::unique_ptr<CommonLayout::FormChange> list_;
};

class UnitSallyWindow final : public LayoutTask,
                              public TimingListener,
                              public Task::EventListener,
                              public CommandMenu::Listener,
                              public UnitStatusCursor {
 public:
  static constexpr uint16_t kTypeId = 117;
  static constexpr const char* kLayoutName = "unitSally";
  static constexpr int32_t kHelpLine = 5460;
  static constexpr float kFadeSeconds = 0.13346666f;
  static constexpr int32_t kRootPriority = 3000;
  static constexpr int32_t kStatusPriority = 4000;
  static constexpr int32_t kFormChangePriority = 3800;
  static constexpr int32_t kPlatformTutorial = 600140;
  static constexpr int kTeamRows = 4;
  // The row menu's commands.
  static constexpr uint16_t kCommandChain = 1012;
  static constexpr uint16_t kCommandAlternative = 1014;
  static constexpr uint16_t kCommandStatus = 1038;
  static constexpr uint16_t kCommandSortie = 1039;

  enum State : int32_t {
    kWaitLayout = 0,
    kFadeInStart = 1,
    kFadingIn = 2,
    kInput = 3,
    kFadeOutStart = 5,
    kFadingOut = 6,
    kMenuOpen = 7,
    kClosing = 8,
  };
  // `flags` low byte.
  static constexpr uint16_t kFlagSetUp = 0x01;
  static constexpr uint16_t kFlagCancelled = 0x02;
  static constexpr uint16_t kFlagSortie = 0x04;
  static constexpr uint16_t kFlagRidesPlatform = 0x10;
  static constexpr uint16_t kFlagFormChange = 0x20;
  static constexpr uint16_t kFlagStatus = 0x40;
  static constexpr uint16_t kFlagDecide = 0x80;
  // `flags` high byte.
  static constexpr uint16_t kFlagCommandClick = 0x100;
  static constexpr uint16_t kFlagCloseClick = 0x200;

  struct Entry {
    int32_t row = 0;
    Unit* unit = nullptr;
  };

  explicit UnitSallyWindow(Unit* unit);
  ~UnitSallyWindow() override;
  // The launch command's maker: the window for `subject`.
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  const char* GetLayoutName() const override { return kLayoutName; }

  void OnTiming(TimingParameter* timing) override;
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;
  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;

  // The unit under the cursor; null while the form-change list is open,
  // before the layout is up, or on an empty row.
  Unit* GetCursorUnit() const;
  // The map's status window shows the cursor's unit unless the status
  // panel or the form-change list is open over the window.
  bool FollowsUnitStatus(Unit** unit) const override;
  // The unit exists, is aboard, present, alive, has not acted and its
  // machine has a conversion of either kind.
  static bool CanChangeForm(const Unit* unit);
  // HP above 0 and present on the map.
  static bool IsListed(const Unit* unit);

  int32_t state = kWaitLayout;
  int32_t transformMark = 2;
  uint16_t flags = 0;
  Unit* unit = nullptr;
  int32_t page = 0;
  int32_t row = 0;
  int32_t pageCount = 1;
  std::array<std::vector<Entry>, 3> pages;

 private:
  void SetUpLayout();
  void HandleInput(const TaskParam& param);
  void Decide();
  // False when there is no menu to open (no cursor unit or no layout).
  bool OpenRowMenu();
  void OpenStatus();
  void OpenFormChange(bool chain, bool alternatives);
  void PreviewRider();
  void Sortie();
  void StartFade(int32_t id);
  void SetRootAlpha(float alpha);
  void SetPackageInput(bool on);
  void UpdateMarks();
  void OnHover(bool inTeamLoop);
  void DrawMasterRow();
  void DrawMemberRow();
  // Fills the chips and marks of one row (node names with `prefix`).
  void FillRow(Unit* u, bool master);
  const Entry* FindEntry(int pageIndex, int rowNumber) const;
  void UnbindLayout();

  bool bound_ = false;
};

}  // namespace TMap
