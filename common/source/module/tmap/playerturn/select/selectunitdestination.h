#pragma once
// The player's input state of the move command (types 94 and 95). It
// calculates the unit's move range a slice per frame (one range per
// facing for a unit with a turning footprint), shows its squares, and
// lets the player move the cursor onto a destination: the cursor is red
// off the range, a confirm there is refused. Confirming a reachable cell
// starts the movement task along the traced route; once the unit stands
// there the after-move command menu is composed for it. Cancelling that
// menu puts the unit back on its cell, layer and facing and returns to
// the choice; cancelling the choice ends the state.
//
// The range on screen is drawn twice over: the calculation's squares with
// everything else darkened, and a command range over the stop cells whose
// outlines trace the range's border and whose rings spread from the unit.
//
// The after-move menu is the command menu window, opened through the
// first input state with this state as its listener. Where no first input
// state runs (a registry without the player turn's top state) this state
// takes the menu's input itself: up and down step through the items,
// decide chooses the highlighted one, cancel closes the menu. Main thread
// only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/piece/previewpieces.h"
#include "common/source/module/tmap/core/task/movingunitquery.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/footprintoutline.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"

namespace TMap {

class CommandRangeRenderer;
class DisplayMapRange;
class FirstCommandOperation;
class Cursor;
class KomaPlayer;
class LockonEffectRenderer;
class Map;
class MoveRangeRenderTask;
class Unit;
class UnitMoveCalculation;

class SelectUnitDestination final : public MapControllerOperation, public MovingUnitQuery {
 public:
  static constexpr uint16_t kTypeId = MovingUnitQuery::kTaskType;  // command 1001 (and 1037)
  static constexpr uint16_t kRiderTypeId = 95;  // command 1002, a rider on its own
  static constexpr int32_t kHelpMessage = 4940;

  enum State : uint8_t {
    kCalculatePrimary = 0,
    kCalculateAlternate = 1,
    kPrepare = 2,
    kSecondTutorial = 3,
    kWaitTutorial = 4,
    kChoosing = 5,
    kStartMove = 6,
    kMoveStarted = 7,
    kAfterMove = 8,
    kSettleClick = 10,
  };

  // `flags`.
  static constexpr uint8_t kFlagHadRider = 0x01;
  static constexpr uint8_t kFlagShowSquares = 0x02;
  static constexpr uint8_t kFlagOnMapCell = 0x04;
  static constexpr uint8_t kFlagButtonsSet = 0x08;  // the float/land buttons answer
  static constexpr uint8_t kFlagTurnRight = 0x20;
  static constexpr uint8_t kFlagTurnLeft = 0x40;
  static constexpr uint8_t kFlagClickOnCursor = 0x80;

  // The move of `unit` from its cell (command 1001 or 1002).
  SelectUnitDestination(Unit* unit, uint16_t typeId);
  // The launch of `unit` (aboard, or the carrier platform it rides) from
  // its group's `warship` (type 94): the range starts from the warship's
  // cells, facing the warship's way, and a translucent piece of the unit
  // (and of its rider) stands on the warship while the cell is chosen.
  SelectUnitDestination(Unit* unit, Unit* warship);
  // The cells a launch from `warship` sets out from: those it occupies, or
  // its own cell when it occupies none.
  static std::vector<CellPos> LaunchCells(const Unit* warship);
  // Whether a unit moving straight from `from` to `to` meets nothing it
  // cannot cross: one cell per step along the axis of the larger
  // difference (the start left out, the end counted), the other axis
  // following the slope, rounded half up; a cell whose entry state for the
  // unit in its direction is above 3 (impassable or off the map) blocks.
  static bool IsStraightLineClear(CellPos from, CellPos to, const Unit* unit, const Map* map);
  // A destination selection holds the float/land switch's layout; turning
  // in place marks it in use too while it runs.
  static bool IsFloatLandLayoutInUse();
  static void SetFloatLandLayoutInUse(bool inUse);
  ~SelectUnitDestination() override;
  // The command table's maker for the move commands (1001, 1002, 1037):
  // the selection for `subject`, of type 94; the table gives the type the
  // command asks for (95 for a rider on its own) before the task starts.
  // The other arguments are not used.
  static Task* Make(Unit* subject, Unit* other, uintptr_t data);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;
  // The movement task's end brings the state back.
  bool OnTaskEnd(Task* task) override;

  // The post-move menu: a chosen command, and the menu closed (cancelled:
  // the move is undone and the choice begins again).
  void ChooseCommand(uint16_t id);
  void CloseMenu(bool cancelled);
  // The menu window's listener: the base's handling (the command's task),
  // then the choice above; a closed window closes the menu.
  void OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner, uintptr_t data) override;
  void OnMenuClose(CommandMenu* menu) override;
  // The after-move menu opens, as the top state's own does, once the
  // group's command range the top state builds for it is complete; a
  // focused group attack shows that range and marks its targets.
  bool IsReady(CommandMenu* menu) override;
  void OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) override;

  // Not choosing and not moving.
  bool IsIdle() const override { return state_ < kChoosing || state_ > kMoveStarted; }
  bool FocusQueryPrimary() const;
  bool IsRangeDisplayAllowed() const override;

  uint8_t GetStep() const { return state_; }
  Unit* GetUnit() const override { return unit_; }
  uint8_t GetDirection() const { return direction_; }
  CellPos GetHomeCell() const { return homeCell_; }
  // The warship's cells a launch starts from; empty for an ordinary move.
  const std::vector<CellPos>& GetStartCells() const { return startCells_; }
  // The layer whose range is calculated first, and the one the modifier
  // switches to (5: none).
  uint8_t GetPrimaryLayer() const { return primaryLayer_; }
  uint8_t GetAlternateLayer() const { return alternateLayer_; }
  uint8_t GetShownLayer() const { return shownLayer_; }
  // The `flags` bits above.
  uint8_t GetFlags() const { return flags_; }
  // The marker over the unit's group warship, shown while the cursor is
  // on the warship as a destination (the unit would go aboard); null for
  // a launch, a unit without warship, or once it has gone.
  LockonEffectRenderer* GetWarshipMarker() const;
  // The launch preview of the unit (0) or of its rider (1); null until
  // built, for an ordinary move, and when the piece cannot be had.
  const KomaPlayer* GetPreviewPiece(int which) const;
  // The range on screen (null until calculated).
  const UnitMoveCalculation* GetCurrentCalculation() const;
  const MoveRangeRenderTask* GetCurrentRenderTask() const;
  // The command range over the shown range's stop cells (null until
  // calculated).
  const CommandRangeRenderer* GetRangeRenderer() const { return rangeRenderer_.get(); }
  // The command areas of the unit's group and the area abilities around
  // it, in the command view, while choosing and under the after-move menu
  // (built again once the unit stands elsewhere).
  const DisplayMapRange* GetRangeDisplay() const { return rangeDisplay_.get(); }
  // The footprint a unit larger than size class 4 would cover at the
  // cursor (drawn while choosing).
  const FootprintOutline& GetFootprintOutline() const { return outline_; }
  bool HasCommandMenu() const { return menuOpen_; }
  const UnitCommandList& GetCommandMenu() const { return menu_; }
  size_t GetMenuSelection() const { return menuSelection_; }

 protected:
  void OnPrevAPressed() override;
  void OnNextAPressed() override;
  void OnCancel(Unit* unit) override;
  void OnModifierPressed(Unit* unit) override;
  void OnDecide(Unit* unit) override;
  void OnPointerInput(const Input::MouseState& mouse) override;
  void OnPointerSecondary(const Input::MouseState& mouse) override;

 private:
  using Calculations = std::array<std::unique_ptr<UnitMoveCalculation>, 4>;
  using RenderTasks = std::array<std::unique_ptr<MoveRangeRenderTask>, 4>;

  bool Calculate(Calculations& calcs, RenderTasks& renders, uint8_t layer);
  // The top state, which opens and prepares the after-move menu; null
  // where none runs.
  FirstCommandOperation* FindFirstCommandOperation() const;
  // For a raid-group mover: its group's crewed team members standing on
  // the map with HP left; 0 for any other unit.
  int CountStandingRaidMembers() const;
  int CurrentLayerIndex() const { return shownLayer_ == primaryLayer_ ? 0 : 1; }
  UnitMoveCalculation* CurrentCalculation();
  MoveRangeRenderTask* CurrentRenderTask();
  // Whether the range display runs in the current state.
  bool ShowsRangeDisplay() const;
  void UpdateChoosing(const TaskParam& param);
  // Builds the command range again when the shown calculation changed.
  void FollowShownRange();
  void Confirm();
  void Cancel();
  void Turn(bool right);
  void SwitchLayer();
  void ExecuteMove();
  void UpdateAfterMove(const TaskParam& param);
  void UndoMove();
  void RestorePieceMarks();
  void ShowUnit();
  bool IsIrregular() const;
  bool IsLaunch() const { return !startCells_.empty(); }
  // Where the unit may set out either in the air or on the ground (layers
  // 2 and 1), both ranges are calculated: the air first unless a start
  // cell is best taken on the ground.
  void DetectAlternateLayer(const std::vector<CellPos>& cells);
  // Builds the launch preview pieces a step at a time as their packages
  // come in; a package that fails leaves its piece out.
  void LoadPreviewPieces();
  // The float/land switch's buttons once its layout is ready, and the
  // switch beside the unit while two ranges exist.
  void SetUpFloatLandButtons();
  void DrawFloatLandCommand();
  void DrawPreviewPieces(const TaskParam& param);
  // The launched unit goes from the warship's start cell `start` onto
  // the map, taking `shownLayer_` when one is chosen.
  void PlaceAtStart(CellPos start);

  // The launch preview's figures over the group warship, raised while the
  // air layer is shown; again on each layer switch.
  void PlacePreviewPieces();

  uint8_t state_ = kCalculatePrimary;
  // 0 packages not requested, 1 requested, 2 preview pieces built.
  uint8_t previewState_ = 0;
  Unit* unit_;
  Unit* warship_ = nullptr;
  std::vector<CellPos> startCells_;
  PreviewPieces previews_;
  Map* map_ = nullptr;
  CellPos homeCell_ = CellPos::None();
  uint8_t homeDirection_ = 0;
  uint8_t direction_ = 0;
  uint8_t primaryLayer_ = 5;
  uint8_t alternateLayer_ = 5;
  uint8_t shownLayer_ = 5;
  uint8_t occupantLayer_ = 5;
  std::array<Calculations, 2> calculations_;
  std::array<RenderTasks, 2> renderTasks_;
  std::unique_ptr<CommandRangeRenderer> rangeRenderer_;
  std::unique_ptr<DisplayMapRange> rangeDisplay_;
  FootprintOutline outline_;
  const UnitMoveCalculation* rangeSource_ = nullptr;
  Cursor* cursor_ = nullptr;
  CellPos cursorCell_ = CellPos::None();
  LockonEffectRenderer* warshipMarker_ = nullptr;  // a root task
  uint8_t tensionLevel_ = 6;
  int32_t clickFrames_ = 0;
  CellPos clickedCell_ = CellPos::None();
  uint8_t flags_ = 0;
  Task* moveTask_ = nullptr;
  UnitCommandList menu_;
  bool menuOpen_ = false;
  // The open menu is the window (its listener calls close it).
  bool windowMenu_ = false;
  size_t menuSelection_ = 0;
  std::vector<Unit*> groupPartners_;
  std::vector<Unit*> groupTargets_;
};

}  // namespace TMap
