#pragma once
// The player places his groups before a stage begins (type 123). The
// operation builds the stage's sortie points from the maps' sortie
// positions, loads the sortie screens' package, walks the cursor from
// point to point, places a group of the player's pool (owner 0, groups 0
// to 3) at a point - an ordinary group as its warship with every unit
// aboard, a raid group through the raid sortie - and lets the player turn,
// remove, swap and replace placed groups until he starts the stage. While
// it runs the top input state (type 43) is suspended; it is resumed when
// this operation is reaped.
//
// The units it creates are labelled for the stage script: "PlayerWS" (the
// warship, also marked deployed), "PlayerSFS" (carrier platforms),
// "PlayerMaster" and "PlayerMS" (team members).
//
// A sortie package that fails to load prints one diagnostic and ends the
// operation; the stage then goes on without placement. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"

namespace Military {
struct Group;
}

namespace TMap {

class PkdLoader;

class PlayerSally;

class PlayerSallyOperation final : public MapControllerOperation, public SortieHost {
 public:
  static constexpr uint16_t kTypeId = TaskType::kPlayerSallyOperation;
  // Type ids of the tasks this operation starts and waits for.
  static constexpr uint16_t kPlacementAppearType = 124;
  static constexpr uint16_t kPlacementTurnType = 125;
  static constexpr uint16_t kConfirmMenuType = 126;
  static constexpr uint16_t kConfirmAppearType = 127;
  static constexpr uint16_t kRaidAppearType = 128;
  static constexpr uint16_t kPointCursorMoveType = 133;
  static constexpr uint16_t kHeaderType = 122;
  static constexpr uint16_t kPointMarkersType = 131;
  static constexpr uint16_t kSortieScreenType = 121;
  static constexpr uint16_t kRaidSortieType = 76;

  static constexpr const char* kPackagePath = "data/layout/map/tmapPlayerSally.pkd";
  static constexpr const char* kLoadError =
      "[PlayerSallyOperation] 読み込み中にエラーが発生しました。\n";
  // The player's pool and the groups that can be placed.
  static constexpr uint8_t kPlayerOwner = 0;
  static constexpr uint16_t kGroupCount = 4;
  static constexpr uint16_t kNoGroup = 0xFFFF;
  // The sortie music, and the fade of every music change here.
  static constexpr int32_t kSortieBgm = 14;
  static constexpr float kBgmFade = 0.8f;
  // The ordering key of a point on another map: per map index of distance.
  static constexpr int32_t kMapDistanceWeight = 100000;

  // Help lines.
  static constexpr int32_t kHelpOwnUnit = 4530;
  static constexpr int32_t kHelpOtherUnit = 4531;
  static constexpr int32_t kHelpOnPoint = 4520;
  static constexpr int32_t kHelpOffPoint = 4510;

  // Sounds.
  static constexpr const char* kPointStepSound = "sa00140.hqa";
  static constexpr const char* kMenuSound = "sa00100.hqa";
  static constexpr const char* kScreenSound = "sa00110.hqa";
  static constexpr const char* kSystemMenuSound = "sa00120.hqa";
  static constexpr const char* kRefusedSound = "sa00070.hqa";

  // The unit labels the stage script finds the player's units by.
  static constexpr const char* kLabelWarship = "PlayerWS";
  static constexpr const char* kLabelCarrier = "PlayerSFS";
  static constexpr const char* kLabelMaster = "PlayerMaster";
  static constexpr const char* kLabelMember = "PlayerMS";

  // Commands of the sortie menus.
  static constexpr uint16_t kCommandQuestList = 9;
  static constexpr uint16_t kCommandGiveUp = 14;
  static constexpr uint16_t kCommandStart = 19;
  static constexpr uint16_t kCommandNextPoint = 20;
  static constexpr uint16_t kCommandSortieScreen = 21;
  static constexpr uint16_t kCommandUndeployAll = 22;
  static constexpr uint16_t kCommandConfirm = 1020;
  static constexpr uint16_t kCommandUndeploy = 1031;
  static constexpr uint16_t kCommandTurn = 1032;
  static constexpr uint16_t kCommandRaidReplace = 1033;
  static constexpr uint16_t kCommandToPoint = 1034;
  static constexpr uint16_t kCommandStatus = 1038;
  static constexpr int32_t kConfirmText = 4880;

  enum Step : int32_t {
    kStepLoad = 0,
    kStepWaitPackage = 1,
    kStepWaitScreens = 2,
    kStepFirstPoint = 3,
    kStepOpenAtCursor = 4,
    kStepIdle = 5,
    kStepFree = 6,
    kStepSwitchMap = 7,
    kStepWaitSwitch = 8,
    kStepMoveCursor = 9,
    kStepWaitCursor = 10,
    kStepFinishing = 11,
    kStepRaidSortie = 12,
    kStepEnd = 13,
  };

  PlayerSallyOperation();
  ~PlayerSallyOperation() override;

  // The sortie points of the stage's enabled maps in map order: per map
  // the positions in slot order (stable), one point per cell of the group
  // slot and of the first slot of each raid slot group; a cell listed for
  // both kinds gives one point taking both. Raid points are numbered among
  // the raid points and carry their slot group's other cells; the others
  // are numbered among the group points (a point of both kinds counting
  // there too). Positions outside their map's grid give none.
  static std::vector<std::unique_ptr<SallyPoint>> BuildSortiePoints(const Stage* stage);
  // Whether the stage start lets the player deploy: the player's pool
  // has a group that can still be placed - a crewed warship not yet on
  // the map with a point for an ordinary group, or a raid group with a
  // crewed member off the map and a raid point.
  static bool CanDeploy(const Stage* stage);

  // The base's, then the points; suspends the top input state (type 43).
  void Initialize(const TaskParam& param) override;
  // One step of the step machine per frame.
  void Update(const TaskParam& param) override;
  // Drops the points, resumes the top input state, then the base's.
  void Terminate(const TaskParam& param) override;
  // With a unit on the cursor: the own or the other army's line; without
  // one: whether the cursor stands on a point of the current mode.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  bool IsRangeDisplayAllowed() const override { return HasFocus() && step_ == kStepFree; }

  // Places `currentGroup` at the point (animated: the appearance reports
  // back, type 124); the appearance task added, or null.
  Task* DeployGroupAt(SallyPoint* point, bool animate);
  // Removes the placed group of the unit (the warship with every unit of
  // its group, or every raid member with its carrier platform).
  void Undeploy(Unit* unit);
  // Removes the group's placed unit; with `updateFlags` the placed bits
  // are cleared when no player unit remains placed.
  void UndeployGroup(uint16_t group, bool updateFlags);
  // Removes the player unit of every point numbered as `point` is.
  void ClearPoint(const SallyPoint* point);
  // Opens the raid group replacement for the unit on the point that holds
  // its cell (nothing when none does).
  void RaidReplaceAt(Unit* unit);
  void UndeployAll();
  // The next point of the mode after (before) the one at the cursor, or
  // the nearest free one when the cursor stands on none.
  SallyPoint* NextSortiePoint(bool raidMode, bool backward) const;
  // Sends the cursor to the point (without one: NextSortiePoint), going
  // to `returnStep` once it is there.
  void SelectPoint(bool backward, int32_t returnStep, SallyPoint* point);
  bool IsCursorOnModePoint() const;
  bool AnyPlayerUnitPlaced() const;
  // Starts the stage: refused (a sound) while nothing is placed; gives
  // each placed group its colour mode in point order.
  void FinishSortie();

  // SortieHost.
  uint8_t GetSallyFlags() const override { return sallyFlags_; }
  void SetRaidMode(bool raid) override;
  void SaveDeployment() override;
  void RestoreDeployment() override;
  bool IsRestoreReady(float frameSeconds) override;
  // Forgets the kept placement of a group (the root task, when the group
  // changes in the management menu).
  void DropSnapshotGroup(uint16_t group);

  int32_t GetStep() const { return step_; }
  int32_t GetReturnStep() const { return returnStep_; }
  uint16_t GetCurrentGroup() const { return currentGroup_; }
  void SetCurrentGroup(uint16_t group) { currentGroup_ = group; }
  const std::vector<std::unique_ptr<SallyPoint>>& GetPoints() const { return points_; }
  SallyPoint* GetTargetPoint() const { return targetPoint_; }
  const std::vector<SortieSnapshotEntry>& GetSnapshot() const { return snapshot_; }
  Unit* GetRestoredWarship() const { return restoredWarship_; }
  bool IsRaidMode() const { return (sallyFlags_ & kRaidMode) != 0; }

  // CommandMenu::Listener.
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;
  // Task::EventListener.
  bool OnTaskEnd(Task* task) override;

 protected:
  void OnPrevAReleased() override { StepPoint(true); }
  void OnNextAReleased() override { StepPoint(false); }
  void OnPrevBReleased() override;
  void OnNextBReleased() override;
  void OnStatusReleased(Unit* unit) override;
  // A unit's status or, on an empty cell, the minimap.
  bool TakesStatusButton() const override { return true; }
  void OnCancel(Unit* unit) override;
  void OnDecide(Unit* unit) override;
  void OnButton0002(Unit* unit) override;
  void OnPointerInput(const Input::MouseState& mouse) override;
  void OnPointerSecondary(const Input::MouseState& mouse) override;

 private:
  // The group of the player's pool, or null.
  static Military::Group* PlayerGroup(uint16_t index);
  // The placed unit of a group (its first raid member on a map, or its
  // warship's unit); null when none is placed.
  static Unit* PlacedUnitOf(const Military::Group* group);
  // The unit of army 0 on one of the point's own cells, or null.
  Unit* PlayerUnitOnPoint(const SallyPoint& point) const;
  bool IsOfMode(const SallyPoint& point, bool raidMode) const {
    return raidMode ? point.isRaid != 0 : point.isNormal != 0;
  }
  // The first point that contains the cell of `unit` (on its map).
  SallyPoint* PointContaining(const Unit* unit) const;
  // Creates the warship's unit and its group's units aboard at the cell;
  // the warship's unit (registered with the stage), or null when the cell
  // does not take it.
  Unit* CreateGroupUnits(Military::Group* group, Map* map, CellPos cell, uint8_t direction);
  void StepPoint(bool backward);
  void SetSallyFlags(uint8_t flags);
  void ClearPlacedBitsWhenEmpty();
  // The point markers and the header learn of a change (nothing while
  // they are not there).
  void SelectMarkerPoint(const SallyPoint* point);
  void NotifyHeader();
  // Opens the sortie screen for the point at the cursor.
  void OpenSortieScreenAtCursor(bool matchMode, bool menuWhenNone);
  // The sortie screen for the point (null: none chosen) and every point.
  void OpenSortieScreen(SallyPoint* point);
  std::vector<SallyPoint*> PointList() const;
  // What the ended sortie screen asks for: the start, a new current group,
  // or a placement (displacing and moving another group first).
  void ApplySortieScreen(const PlayerSally& screen);
  void OpenSortieMenu();
  bool OpenSortieUnitMenu(int mode, Unit* unit, CommandMenu::Listener* listener);
  void OpenUnitMenuAt(Unit* unit);
  void PlayGroupBgm(const Military::Group* group);
  bool IsCursorSettled() const;
  int32_t CurrentMapIndex() const;

  int32_t step_ = kStepLoad;
  int32_t returnStep_ = kStepFree;
  uint16_t currentGroup_ = kNoGroup;
  std::vector<std::unique_ptr<SallyPoint>> points_;
  SallyPoint* targetPoint_ = nullptr;
  std::vector<SortieSnapshotEntry> snapshot_;
  Unit* restoredWarship_ = nullptr;
  uint8_t sallyFlags_ = kStartPrompt;
  std::shared_ptr<PkdLoader> package_;
};

}  // namespace TMap
