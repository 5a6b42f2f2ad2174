#pragma once
// The troops information window (map task type 138) and its lists. The
// window lists the units of one army at a time, a row per unit under the
// header of its group, with a detail area for the unit under the cursor:
// the player moves the cursor, switches between the armies that have
// units and between three column pages (machine, pilot, carrier
// platform), opens the status panel of the cursor's unit, or closes the
// window and moves the map cursor to that unit. Its layout "unitTable" is
// kept loaded for the stage by the map's resident layouts; the window
// waits for it and draws nothing until it is ready.
//
// The lists: the units on the map, army by army and group by group, and
// the program-wide list of every army's units in army order, which the
// map's first input state walks to jump the cursor from unit to unit. The
// program-wide list is built when a stage starts (units that appear later
// are not in it until it is built again) and emptied when the map ends.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout
namespace Military {
struct Group;
}

namespace TMap {

class Unit;

class TroopsInformation final : public LayoutTask,
                                public Task::EventListener,
                                public TimingListener {
 public:
  static constexpr uint16_t kTypeId = 138;
  static constexpr const char* kLayoutName = "unitTable";
  static constexpr int kArmies = 6;
  static constexpr int kRowSlots = 8;
  static constexpr int32_t kRootPriority = 3000;
  static constexpr int32_t kRowPriority = 3700;
  static constexpr int32_t kStatusPriority = 4000;
  static constexpr float kFadeSeconds = 0.2002f;
  // Help lines of the armies, in army order.
  static constexpr std::array<int32_t, kArmies> kArmyHelpLines = {4780, 4790, 4830,
                                                                  4800, 4810, 4820};

  enum State : int {
    kWaitLayout = 0,
    kFadeInStart = 1,
    kFadingIn = 2,
    kInput = 3,
    kFadeOutStart = 4,
    kFadingOut = 5,
    kStatusOpen = 6,
    kDone = 7,
  };
  // Column pages.
  enum Page : uint8_t { kPageMachine = 0, kPagePilot = 1, kPagePlatform = 2 };

  // One line of a list: `head` opens a group; `groupNumber` is the
  // player's group slot 1..4 (0 for the other armies).
  struct Entry {
    uint8_t head = 0;
    uint8_t groupNumber = 0;
    Unit* unit = nullptr;
  };

  // Input enabled unless the information cycle opens it (it keeps the
  // input and hands it over when it stops on this window).
  explicit TroopsInformation(bool inputEnabled = true);
  ~TroopsInformation() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // The shown army's help line while the list takes input, else none.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  const char* GetLayoutName() const override { return kLayoutName; }
  // The status panel's end brings the list back.
  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override { (void)task; }
  void OnTiming(TimingParameter* timing) override;
  // While the list takes input: it fades out and ends (true); otherwise
  // false and nothing changes.
  bool RequestClose();

  int state = kWaitLayout;
  // The list's scroll bar (on the sub-package "scrollBar", from the set-up
  // on) and the cursor row's name marquee (made by the next row fill after
  // each detail refresh).
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar;
  std::unique_ptr<CommonLayout::ScrollText> marquee;
  std::array<std::vector<Entry>, kArmies> lists;
  std::array<int, kArmies> visibleRows{};
  std::array<int, kArmies> counts{};
  std::array<int, kArmies> top{};
  std::array<int, kArmies> cursor{};
  int army = -1;
  uint8_t page = kPageMachine;
  uint8_t hoveredButton = 0;
  int hoveredRow = -1;
  std::array<float, kRowSlots> rowY{};

  // The entry under the cursor of the shown army; null without one.
  const Entry* CursorEntry() const;

  static std::vector<Entry>& AllUnitsList();
  // Rebuilds the program-wide list from the running map: the six army
  // lists in army order. While it is built every live unit of a computer
  // army's groups counts as listable, whatever its state on the map.
  static void BuildAllUnitsList();
  // The map ends: no unit of it stays listed.
  static void ClearAllUnitsList();

  // The list of army 0..5. The player's (army 0) follows the four group
  // slots of the player's pool: a group whose warship is not on a map has
  // no line; a carrier platform has a line only when nobody rides it. A
  // computer army's groups come from the map's unit list, ordered by
  // CompareGroups (ties keep their first appearance), with the units that
  // are listable.
  static std::vector<Entry> BuildArmyList(int army);
  // A computer army's unit is shown: on an enabled map, no carrier
  // platform with a rider, on the map (not destroyed or withdrawn), inside
  // the map's bounds, and when aboard, its warship inside them.
  static bool IsListable(const Unit* unit);
  // Named leads (pilot kind 'C') first, then the smaller pilot spec id,
  // then the smaller placement sort value of the leads' units; false when
  // a lead is missing.
  static bool CompareGroups(const Military::Group* a, const Military::Group* b);
  // The listable unit after (or before) `unit` in the program-wide list,
  // wrapping, never one aboard; a unit that carries a rider stands for its
  // rider. Null when no entry qualifies (after one pass).
  static Unit* FindNextUnit(const Unit* unit, bool forward);

 private:
  void SetUpLayout();
  void HandleInput(const TaskParam& param);
  void StartFade(int32_t id);
  void SetRootAlpha(float alpha);
  // Row slots from the shown army's top entry: a group's first row leaves
  // room for its header; the slots stop where the list area ends.
  void LayoutRows();
  void SetScrollRange(int count, int visible);
  void ChangeArmy(bool next);
  // A carrier platform shows page 0 only; a unit riding none skips the
  // platform page in the direction of travel.
  void AdjustPage(bool forward);
  void JumpToUnit();
  void OpenStatusPanel();
  // The detail area of the cursor's unit; the marquee goes with it.
  void RefreshHeader();
  void FillHeader();
  // The row's name: the cursor row's scrolls as the marquee.
  void PlaceRowName(LayoutAnime::LayAniPackage* row, bool selected);
  // The detail area's team line and leader mark.
  static void ShowTeamText(LayoutAnime::LayAniPackage* package, const Unit* u);
  // An enemy's two held special abilities: their count and names.
  static void ShowHeldAbilities(LayoutAnime::LayAniPackage* row, const Unit* u);
  void SetHeaderChips();
  // The row sub-layout for repetition `index` of the row loop.
  void SetupRow(int index);
  void OnRowRelease(uint8_t buttonPage, int index);
  void UnbindLayout();

  bool bound_ = false;
};

}  // namespace TMap
