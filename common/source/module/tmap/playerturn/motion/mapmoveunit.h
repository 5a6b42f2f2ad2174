#pragma once
// Takes a unit from its map to another map of the stage through a
// map-move record of its map (kinds 1 and 2 of the map's other settings):
// the stage switches to the record's target map, the subclass places the
// unit there, and the unit's command menu opens on the new map. When the
// unit finds no place there the error sound plays and the failure
// question shows; once it closes (or when the player cancels the menu)
// the stage switches back and the unit returns to the cell it left.
// A quiet move only switches and places (or, finding no place, switches
// back).
//
// The task takes the input focus while it runs and listens to the menu
// it opens, passing the menu's events on to the first input state. Main
// thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"

namespace TMap {

class DisplayMapRange;
class Map;
class Stage;
class Unit;
struct MapOtherSettings;

class MapMoveUnit : public Task, public Task::EventListener, public CommandMenu::Listener {
 public:
  // The input states' type ids of a move, and of a second one started
  // while the first runs.
  static constexpr uint16_t kTypeId = 31;
  static constexpr uint16_t kSecondTypeId = 32;
  static constexpr const char* kFailureSound = "sa00070.hqa";
  enum MoveState : uint8_t {
    kSwitching = 0,
    kPlaced = 1,
    kFailed = 2,
    kDialogOpen = 3,
    kReturning = 4,
  };
  // The failure question's message (a common dialog, type 18).
  static constexpr const char* kFailureMessage = "d00490";
  // Makes the map's failure question (the map installs it); without one a
  // failed move returns the unit at once.
  using FailureDialogFactory = Task* (*)();
  static void SetFailureDialogFactory(FailureDialogFactory factory);

  MapMoveUnit(uint16_t typeId, Unit* unit, const MapOtherSettings* moveSetting);
  ~MapMoveUnit() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The unit's ranges on the new map while its menu is open.
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Keeps the help line as it is.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // Places the unit on the target map; whether it found a place.
  virtual bool PlaceOnMap(Map* map) = 0;

  // ---- the failure question ----
  bool OnTaskEnd(Task* task) override;
  // The question is gone: back to the source map.
  void OnTaskRemoved(Task* task) override;
  // ---- the command menu ----
  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  // A cancelled menu takes the unit back.
  void OnMenuClose(CommandMenu* menu) override;

  uint8_t GetMoveState() const { return moveState_; }
  // Whether the move has run its own course to its end: the quiet move has
  // placed the unit, or the unit is back where it started (the placement
  // failed, or its menu was cancelled). A move ended from outside (the
  // action it led to is over) has not.
  bool HasCompleted() const { return completed_ != 0; }
  void SetQuiet(bool quiet) { quiet_ = quiet ? 1 : 0; }
  Unit* GetUnit() const { return unit_; }
  Map* GetSourceMap() const { return sourceMap_; }
  CellPos GetSourceCell() const { return sourceCell_; }
  // The unit's range display once the move has tried its placement.
  const DisplayMapRange* GetRangeDisplay() const { return rangeDisplay_.get(); }

 protected:
  const MapOtherSettings* GetMoveSetting() const { return moveSetting_; }

 private:
  // The stage shows its current map (no switch waiting).
  static bool IsStageReady(const Stage* stage);
  void ReturnToSource(Stage* stage);
  // Ends the task at the end of its own course.
  void Complete();

  Unit* unit_;
  const MapOtherSettings* moveSetting_;
  Map* sourceMap_;
  uint8_t moveState_ = kSwitching;
  CellPos sourceCell_;
  uint8_t quiet_ = 0;
  uint8_t completed_ = 0;
  std::unique_ptr<DisplayMapRange> rangeDisplay_;
};

}  // namespace TMap
