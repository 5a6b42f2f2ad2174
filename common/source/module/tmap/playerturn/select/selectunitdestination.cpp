#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/source/module/database/army.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/unit/unitvalues.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/module/tmap/playerturn/motion/moveunit.h"
#include "common/source/module/tmap/playerturn/motion/unitsetfinishedaction.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/module/tmap/playerturn/select/moverangerender.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

constexpr uint8_t kDestIrregularSize = 6;
// Larger size classes show their footprint at the cursor.
constexpr uint8_t kDestLargestCompact = 4;
constexpr uint8_t kDestNoTension = 6;
constexpr uint8_t kDestNoLayer = 5;
constexpr int kDestCameraMove = 1;
constexpr int kDestCameraCommand = 0;
constexpr int kDestCameraStandard = 3;
constexpr int32_t kDestClickSettleFrames = 2;
constexpr float kDestClickCursorSeconds = 0.1f;
constexpr uint8_t kDestAfterMoveMode = 1;
// Task types the state ends or waits for.
constexpr uint16_t kDestCommandMenuType = 17;
constexpr uint16_t kDestSortieWindowType = 117;
constexpr uint16_t kDestLaunchWindowType = 24;
// First-time explanations: the group move (its command marks the mover's
// tint), and the raid group of two or more standing members.
constexpr uint8_t kDestGroupMoveTint = 1u << 0;
constexpr int32_t kDestGroupMoveTutorial = 600290;
constexpr int32_t kDestRaidTutorial = 600226;
constexpr int kDestRaidSlots = 8;

bool TutorialDialogLive() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->FindTask(TaskType::kTutorialDialog) != nullptr;
}
constexpr uint16_t kDestRiderWindowType = 25;
constexpr uint16_t kDestTargetMarkersType = 46;
constexpr uint32_t kDestNoGroupAttack = 1u << 14;
constexpr uint8_t kDestDrawSallyMark = 1u << 4;
constexpr uint8_t kDestTintAllMove = 1u << 0;
constexpr float kDestRangeScale = 1.0f;
// The machine that crosses the map by warping rather than along a route.
constexpr const char* kDestWarpMachine = "G9990U00100";

// Layers a launch may choose between, and the map type flag that keeps
// every launch on one layer.
constexpr int32_t kDestAirLayer = 1;
constexpr int32_t kDestGroundLayer = 2;
// The switch between the two ranges of a unit that may set out in the air
// or on the ground, shown beside the unit: its button, its text (what the
// switch would do: land while the air range shows, else rise) and a close
// mark that cancels.
constexpr const char* kDestFloatLandLayout = "floatLandCommand";
constexpr float kDestFloatLandLeft = 134.0f;
constexpr int32_t kDestFloatLandPriority = 2000;
constexpr int32_t kDestMessageLand = 104450;
constexpr int32_t kDestMessageRise = 104440;
bool g_floatLandInUse = false;

constexpr uint32_t kDestSingleLayerMapFlag = 1u << 9;

void PlayDestSound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The camera's zoom follows the views only while the camera option's
// automatic zoom is on.
void ZoomDestCamera(int kind) { ZoomMapCameraToView(kind); }

uint8_t PlayerPhaseOfArmy() {
  const Army* player = Army::get(0);
  return player != nullptr ? player->phase : Army::kNoPhase;
}

}  // namespace

SelectUnitDestination::SelectUnitDestination(Unit* unit, uint16_t typeId)
    : MapControllerOperation(TaskType::kNone), unit_(unit) {
  SetTypeId(typeId);
  if (unit_ == nullptr) return;
  map_ = unit_->map;
  cursor_ = map_ != nullptr ? map_->GetCursor() : nullptr;
  cursorCell_ = map_ != nullptr ? map_->GetCursorCell() : CellPos::None();
  if (unit_->GetSizeClass() == kDestIrregularSize) {
    const Military::Character* pilot = unit_->GetCharacter(0);
    tensionLevel_ = pilot != nullptr ? static_cast<uint8_t>(pilot->getTensionLevel()) : 0;
    unit_->pieceFlags |= Unit::kPieceTopOrder;
  }
  primaryLayer_ = shownLayer_ = unit_->terrainLayer;
  const uint8_t shown = Unit::kDrawVisible | Unit::kDrawSquares;
  if ((unit_->drawFlags & shown) == shown) flags_ |= kFlagShowSquares;
  if (unit_->GetCurrentCell() != nullptr) flags_ |= kFlagOnMapCell;
  homeCell_ = unit_->cell;
  homeDirection_ = direction_ = unit_->direction;
  if (unit_->rider != nullptr) flags_ |= kFlagHadRider;
  if (unit_->mount != nullptr) {
    // A rider may get off its platform in the air or on the ground.
    std::vector<Cell*> cells;
    unit_->CollectOccupiedCells(&cells);
    std::vector<CellPos> positions;
    for (const Cell* c : cells) positions.push_back(c->GetPos());
    DetectAlternateLayer(positions);
  }
}

SelectUnitDestination::SelectUnitDestination(Unit* unit, Unit* warship)
    : SelectUnitDestination(unit, kTypeId) {
  warship_ = warship;
  if (unit_ == nullptr || warship_ == nullptr) return;
  // Aboard, the unit is on no map of its own: the warship's is searched.
  if (map_ == nullptr) {
    map_ = warship_->map;
    cursor_ = map_ != nullptr ? map_->GetCursor() : nullptr;
    cursorCell_ = map_ != nullptr ? map_->GetCursorCell() : CellPos::None();
  }
  homeDirection_ = direction_ = warship_->direction;
  startCells_ = LaunchCells(warship_);
  DetectAlternateLayer(startCells_);
}

void SelectUnitDestination::DetectAlternateLayer(const std::vector<CellPos>& cells) {
  if (map_ == nullptr || unit_ == nullptr) return;
  if ((map_->GetTypeFlags() & kDestSingleLayerMapFlag) != 0) return;
  for (int32_t layer : {kDestAirLayer, kDestGroundLayer}) {
    if (map_->GetLayerClass(layer) == 0 || unit_->GetTerrainAptitude(layer, false) == 0) return;
  }
  for (const CellPos& pos : cells) {
    const Cell* cell = map_->GetCell(pos);
    if (cell == nullptr) continue;
    for (uint32_t d = 0; d < 4; ++d) {
      if (map_->GetBestLayer(cell, unit_, d, kDestGroundLayer, true) != kDestGroundLayer) continue;
      primaryLayer_ = kDestGroundLayer;
      alternateLayer_ = kDestAirLayer;
      // Only this first match is looked at: one start cell best taken on
      // the ground makes the ground the first range.
      for (const CellPos& other : cells) {
        const Cell* c = map_->GetCell(other);
        if (c != nullptr && map_->GetBestLayer(c, unit_, d, kDestNoLayer, false) == kDestAirLayer) {
          std::swap(primaryLayer_, alternateLayer_);
          break;
        }
      }
      return;
    }
  }
}

std::vector<CellPos> SelectUnitDestination::LaunchCells(const Unit* warship) {
  std::vector<CellPos> starts;
  if (warship == nullptr) return starts;
  std::vector<Cell*> cells;
  warship->CollectOccupiedCells(&cells);
  for (const Cell* c : cells) starts.push_back(c->GetPos());
  if (starts.empty() && warship->cell != CellPos::None()) starts.push_back(warship->cell);
  return starts;
}

SelectUnitDestination::~SelectUnitDestination() = default;

Task* SelectUnitDestination::Make(Unit* subject, Unit* other, uintptr_t data) {
  (void)other;
  (void)data;
  return new SelectUnitDestination(subject, kTypeId);
}

bool SelectUnitDestination::IsIrregular() const {
  return unit_ != nullptr && unit_->GetSizeClass() == kDestIrregularSize;
}

void SelectUnitDestination::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  // Every unit's square shows while a destination is being chosen.
  GetOccupiedSquareSwitches().unitPlacingActive = true;
  ZoomDestCamera(kDestCameraMove);
  if (unit_ != nullptr) {
    // Driven by this state: it shows while choosing and under the menu.
    rangeDisplay_ = std::make_unique<DisplayMapRange>(unit_, true, true);
    rangeDisplay_->Initialize(param);
  }
  if (unit_ != nullptr && tensionLevel_ != kDestNoTension) {
    unit_->SetPieceMark(false, 4);
    unit_->SetPieceMark(false, 5);
  }
  AddMapLayoutPackage(kDestFloatLandLayout);
  g_floatLandInUse = true;
  // A unit on the map may end its move aboard its group's warship: the
  // warship is marked, in its side's colour, while the cursor rests on it.
  Unit* warship = unit_ != nullptr && !IsLaunch() ? unit_->GetGroupWarship() : nullptr;
  TaskRegistry* root = GetRoot();
  if (warship != nullptr && root != nullptr) {
    warshipMarker_ = new LockonEffectRenderer(std::vector<Unit*>{warship}, warship->GetSideColor());
    warshipMarker_->SetHidden(true);
    root->AddTask(warshipMarker_, kPriorityLast);
  }
}

LockonEffectRenderer* SelectUnitDestination::GetWarshipMarker() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && warshipMarker_ != nullptr && root->IsTaskAlive(warshipMarker_)
             ? warshipMarker_
             : nullptr;
}

bool SelectUnitDestination::Calculate(Calculations& calcs, RenderTasks& renders, uint8_t layer) {
  const int count = IsIrregular() ? 4 : 1;
  for (int i = 0; i < count; ++i) {
    const auto dir = static_cast<uint8_t>((direction_ + i) % 4);
    if (calcs[dir] == nullptr) {
      calcs[dir] = std::make_unique<UnitMoveCalculation>(unit_, dir, &startCells_, layer);
    }
    if (!calcs[dir]->IsDone()) {
      calcs[dir]->Step();
      return false;
    }
    if (renders[dir] == nullptr) renders[dir] = std::make_unique<MoveRangeRenderTask>(*calcs[dir]);
  }
  return true;
}

UnitMoveCalculation* SelectUnitDestination::CurrentCalculation() {
  return calculations_[CurrentLayerIndex()][direction_].get();
}
const UnitMoveCalculation* SelectUnitDestination::GetCurrentCalculation() const {
  return calculations_[CurrentLayerIndex()][direction_].get();
}
MoveRangeRenderTask* SelectUnitDestination::CurrentRenderTask() {
  return renderTasks_[CurrentLayerIndex()][direction_].get();
}
const MoveRangeRenderTask* SelectUnitDestination::GetCurrentRenderTask() const {
  return renderTasks_[CurrentLayerIndex()][direction_].get();
}

int SelectUnitDestination::CountStandingRaidMembers() const {
  Unit* mover = unit_->GetRiderOrSelf();
  if (!mover->IsRaidGroupMember()) return 0;
  const Military::Group* group = mover->GetGroupRecord();
  if (group == nullptr) return 0;
  int standing = 0;
  for (int n = 1; n <= kDestRaidSlots; ++n) {
    const Military::Member* member = group->getOccupiedTeamMember(n);
    const Unit* unit = member != nullptr ? dynamic_cast<const Unit*>(member->unit) : nullptr;
    if (member != nullptr && member->isCrewed() && unit != nullptr && unit->hp > 0 &&
        unit->IsPlaced()) {
      ++standing;
    }
  }
  return standing;
}

void SelectUnitDestination::Update(const TaskParam& param) {
  if (unit_ == nullptr || map_ == nullptr) {
    End();
    return;
  }
  previews_.Update(param);
  if (rangeDisplay_ != nullptr && ShowsRangeDisplay()) rangeDisplay_->Update(param);
  if (IsLaunch()) LoadPreviewPieces();
  SetUpFloatLandButtons();
  switch (state_) {
    case kCalculatePrimary:
      if (Calculate(calculations_[0], renderTasks_[0], primaryLayer_)) {
        state_ = alternateLayer_ != kDestNoLayer ? kCalculateAlternate : kPrepare;
      }
      break;
    case kCalculateAlternate:
      if (Calculate(calculations_[1], renderTasks_[1], alternateLayer_)) {
        shownLayer_ = primaryLayer_;
        // A launch preview made before the layer was known stands where
        // the first range puts the unit (raised when it is the air's).
        if (IsLaunch()) PlacePreviewPieces();
        state_ = kPrepare;
      }
      break;
    case kPrepare:
      if (IsIrregular()) {
        if (unit_->pieceState != 3) break;
        unit_->SetVisible(false, false);
        if (cursor_ != nullptr) cursor_->flags |= Cursor::kFlagTurnButtons;
        unit_->SetDirection(direction_, false);
      }
      if ((unit_->GetRiderOrSelf()->tintFlags & kDestGroupMoveTint) != 0 &&
          !IsTutorialShown(kDestGroupMoveTutorial)) {
        RequestTutorial(kDestGroupMoveTutorial);
      }
      state_ = kSecondTutorial;
      break;
    case kSecondTutorial:
      if (TutorialDialogLive()) break;
      if (!IsTutorialShown(kDestRaidTutorial) && CountStandingRaidMembers() >= 2) {
        RequestTutorial(kDestRaidTutorial);
      }
      state_ = kWaitTutorial;
      break;
    case kWaitTutorial:
      if (TutorialDialogLive()) break;
      state_ = kChoosing;
      break;
    case kChoosing:
      UpdateChoosing(param);
      break;
    case kStartMove:
      ExecuteMove();
      break;
    case kMoveStarted:
      // The unit stands on its new cell: the areas around it are built
      // again from there.
      if (rangeDisplay_ != nullptr) rangeDisplay_->Rebuild();
      state_ = kAfterMove;
      UpdateAfterMove(param);
      break;
    case kAfterMove:
      UpdateAfterMove(param);
      break;
    case kSettleClick:
      ++clickFrames_;
      if ((flags_ & (kFlagTurnRight | kFlagTurnLeft)) == 0) {
        if (clickFrames_ > kDestClickSettleFrames) {
          state_ = kChoosing;
          if ((flags_ & kFlagClickOnCursor) != 0) {
            Confirm();
          } else if (clickedCell_ != CellPos::None()) {
            map_->MoveCursorTo(clickedCell_, kDestClickCursorSeconds, false);
          }
        }
      } else {
        Turn((flags_ & kFlagTurnRight) != 0);
        flags_ = static_cast<uint8_t>(flags_ & ~(kFlagTurnRight | kFlagTurnLeft));
        state_ = kChoosing;
      }
      break;
    default:
      break;
  }
}

void SelectUnitDestination::UpdateChoosing(const TaskParam& param) {
  MapControllerOperation::Update(param);
  if (state_ != kChoosing) return;
  cursorCell_ = map_->GetCursorCell();
  const UnitMoveCalculation* calc = CurrentCalculation();
  const UnitMoveCalculation::Cell* c = calc != nullptr ? calc->GetCell(cursorCell_) : nullptr;
  const bool valid = c != nullptr && c->IsStop();
  if (cursor_ != nullptr) {
    cursor_->flags = valid ? static_cast<uint8_t>(cursor_->flags & ~Cursor::kFlagInvalidCell)
                           : static_cast<uint8_t>(cursor_->flags | Cursor::kFlagInvalidCell);
  }
  if (LockonEffectRenderer* marker = GetWarshipMarker();
      marker != nullptr &&
      (map_->IsCursorIdle(false) || cursor_ == nullptr || cursor_->IsFastMoving())) {
    marker->SetHidden(c == nullptr || c->state != Map::kEntryOwnWarship);
  }
  if (cursor_ != nullptr && (map_->IsCursorIdle(false) || cursor_->IsFastMoving())) {
    // What standing here beside the raid group would recover.
    const Unit* mover = unit_->GetRiderOrSelf();
    if (mover->IsRaidGroupMember() && mover->GetMember() != nullptr &&
        !mover->GetMember()->isSfs()) {
      const Database::RecoveryRow row =
          Database::GetRecoveryRow(c != nullptr ? c->adjacentUnits : 0);
      cursor_->SetHealValues(row.values[0], row.values[1]);
      cursor_->SetHealVisible(valid || (c != nullptr && c->recoveryKind != 0));
    }
  }
  if (map_->IsCursorIdle(false) && (flags_ & kFlagOnMapCell) == 0) {
    const Unit* onCursor = map_->GetUnitAtCursor(false);
    const Unit* warship = unit_->GetGroupWarship();
    if (warship == nullptr || onCursor != warship) flags_ |= kFlagOnMapCell;
  }
  if (MoveRangeRenderTask* render = CurrentRenderTask()) render->Update(param);
  FollowShownRange();
  if (rangeRenderer_ != nullptr) rangeRenderer_->Update(param);
}

void SelectUnitDestination::FollowShownRange() {
  const UnitMoveCalculation* calc = CurrentCalculation();
  if (calc == rangeSource_) return;
  rangeSource_ = calc;
  rangeRenderer_.reset();
  if (calc == nullptr) return;
  std::vector<CellPos> stops;
  calc->CollectStopCells(&stops);
  rangeRenderer_ = std::make_unique<CommandRangeRenderer>(stops, GetMapConstants().moveAreaColor,
                                                          unit_, kDestRangeScale);
  rangeRenderer_->options |= CommandRangeRenderer::kOptionRipples;
}

bool SelectUnitDestination::ShowsRangeDisplay() const {
  return state_ == kChoosing || state_ == kAfterMove || state_ == kSettleClick;
}

void SelectUnitDestination::Draw(const TaskParam& param) {
  if (rangeDisplay_ != nullptr && ShowsRangeDisplay()) rangeDisplay_->Draw(param);
  if (state_ != kChoosing && state_ != kSettleClick) return;
  DrawPreviewPieces(param);
  DrawFloatLandCommand();
  if (MoveRangeRenderTask* render = CurrentRenderTask()) render->Draw(param);
  if (rangeRenderer_ != nullptr) rangeRenderer_->Draw(param);
  if (unit_->GetSizeClass() > kDestLargestCompact && cursor_ != nullptr) {
    // The cells the large unit would cover at the cursor, white where it
    // may stop and red elsewhere.
    const UnitMoveCalculation* calc = CurrentCalculation();
    const UnitMoveCalculation::Cell* c =
        calc != nullptr ? calc->GetCell(map_->GetCursorCell()) : nullptr;
    const dav::math::Vector2 at = cursor_->GetPlanePosition(false);
    outline_.Draw(*unit_, direction_, at.x, at.y, c != nullptr && c->IsStop());
  }
  if (IsIrregular() && cursor_ != nullptr && state_ != kPrepare) {
    // The turning unit itself, translucent, follows the cursor in the
    // facing being chosen; it shows for this draw only.
    const dav::math::Vector2 at = cursor_->GetPlanePosition(false);
    const float grid = GetMapConstants().gridSize;
    unit_->cellOffset = {at.x - static_cast<float>(unit_->cell.x) * grid,
                         at.y - static_cast<float>(unit_->cell.y) * grid};
    unit_->SetVisible(true, false);
    unit_->Draw(param);
    unit_->SetVisible(false, false);
  }
}

bool SelectUnitDestination::IsFloatLandLayoutInUse() { return g_floatLandInUse; }
void SelectUnitDestination::SetFloatLandLayoutInUse(bool inUse) { g_floatLandInUse = inUse; }

void SelectUnitDestination::SetUpFloatLandButtons() {
  if ((flags_ & kFlagButtonsSet) != 0) return;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (!layouts.IsPackageReady(kDestFloatLandLayout)) return;
  LayoutAnime::LayAniPackage* package = layouts.FindPackage(kDestFloatLandLayout);
  if (package == nullptr) return;
  if (auto* button = package->GetNodeButton(kDestFloatLandLayout, "Button")) {
    button->SetButtonEnabled(true);
    button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && (state_ == kChoosing || state_ == kSettleClick)) {
        SwitchLayer();
      }
    });
  }
  if (LayoutAnime::LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->GetNodeButton("Xmark_button", "Button")) {
      button->SetButtonEnabled(true);
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer) Cancel();
      });
    }
  }
  flags_ |= kFlagButtonsSet;
}

void SelectUnitDestination::DrawFloatLandCommand() {
  if (alternateLayer_ == kDestNoLayer) return;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (!layouts.IsPackageReady(kDestFloatLandLayout)) return;
  LayoutAnime::LayAniPackage* package = layouts.FindPackage(kDestFloatLandLayout);
  LayoutAnime::LayoutNodeFolder* root =
      package != nullptr ? package->GetNodeFolder(kDestFloatLandLayout, "Root") : nullptr;
  if (root == nullptr || !root->IsVisible()) return;
  // Beside the unit, or the warship it is about to leave.
  const Unit* anchor = unit_->GetCurrentCell() != nullptr || warship_ == nullptr ? unit_ : warship_;
  const dav::math::Vector2 screen = WorldToScreen(anchor->GetWorldPosition(true));
  root->SetPosition(std::floor(screen.x - kDestFloatLandLeft), std::floor(screen.y), false);
  root->SetPriority(kDestFloatLandPriority, false);
  if (auto* text = package->GetNodeText(kDestFloatLandLayout, "CommandText")) {
    text->SetTextString(Database::GetMessageText(shownLayer_ == kDestAirLayer ? kDestMessageLand
                                                                              : kDestMessageRise),
                        false);
  }
  package->Draw();
}

bool SelectUnitDestination::IsStraightLineClear(CellPos from, CellPos to, const Unit* unit,
                                                const Map* map) {
  if (unit == nullptr || map == nullptr) return false;
  const int32_t dx = to.x - from.x;
  const int32_t dy = to.y - from.y;
  const int32_t steps = std::max(std::abs(dx), std::abs(dy));
  const bool alongX = std::abs(dx) >= std::abs(dy);
  for (int32_t i = 1; i <= steps; ++i) {
    int32_t x = 0;
    int32_t y = 0;
    if (alongX) {
      x = from.x + (dx > 0 ? i : -i);
      y = static_cast<int32_t>(
          static_cast<float>(from.y) +
          static_cast<float>(dy) * static_cast<float>(i) / static_cast<float>(steps) + 0.5f);
    } else {
      y = from.y + (dy > 0 ? i : -i);
      x = static_cast<int32_t>(
          static_cast<float>(from.x) +
          static_cast<float>(dx) * static_cast<float>(i) / static_cast<float>(steps) + 0.5f);
    }
    if (map->GetCellEntryState(map->GetCellAt(x, y), unit, unit->direction) > 3) return false;
  }
  return true;
}

void SelectUnitDestination::OnDecide(Unit* unit) {
  (void)unit;
  Confirm();
}

void SelectUnitDestination::Confirm() {
  if (state_ != kChoosing) return;
  const UnitMoveCalculation* calc = CurrentCalculation();
  const CellPos at = map_->GetCursorCell();
  const UnitMoveCalculation::Cell* c = calc != nullptr ? calc->GetCell(at) : nullptr;
  if (c == nullptr || !c->IsStop() || (at == unit_->cell && direction_ == unit_->direction)) {
    PlayDestSound("sa00070.hqa");
    return;
  }
  occupantLayer_ = kDestNoLayer;
  if (at == unit_->cell) {
    // A turning unit that keeps its cell: no move, the menu at once.
    ShowUnit();
    if (IsIrregular()) {
      unit_->cellOffset = {0.0f, 0.0f};
      unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    unit_->SetDirection(direction_, true);
    RestorePieceMarks();
    state_ = kAfterMove;
  } else {
    const Cell* target = map_->GetCell(at);
    const Unit* occupant = target != nullptr ? target->occupant : nullptr;
    if (occupant != nullptr && occupant != unit_ && !occupant->IsCarrierPlatform() &&
        !occupant->IsWarship()) {
      occupantLayer_ = occupant->terrainLayer;
    }
    state_ = kStartMove;
  }
  if (cursor_ != nullptr) {
    cursor_->flags = static_cast<uint8_t>(cursor_->flags & ~Cursor::kFlagTurnButtons);
    cursor_->SetHealVisible(false);
  }
  unit_->pieceFlags = static_cast<uint8_t>(unit_->pieceFlags & ~Unit::kPieceTopOrder);
  PlayDestSound("sa00010.hqa");
}

void SelectUnitDestination::OnCancel(Unit* unit) {
  (void)unit;
  if (state_ == kAfterMove) {
    CloseMenu(true);
    return;
  }
  Cancel();
}

void SelectUnitDestination::OnPointerSecondary(const Input::MouseState& mouse) {
  (void)mouse;
  Cancel();
}

void SelectUnitDestination::Cancel() {
  if (state_ > kChoosing && state_ != kSettleClick) return;
  // A unit marked to stay put brings the camera back to it.
  const bool marked =
      (unit_->GetRiderOrSelf()->drawFlags & kDestDrawSallyMark) != 0 ||
      (unit_->mount != nullptr && (unit_->mount->drawFlags & kDestDrawSallyMark) != 0);
  if (marked && unit_->GetCurrentCell() != nullptr) FocusCameraOnCell(unit_->cell, false, true);
  unit_->SetDirection(homeDirection_, false);
  if (unit_->mount != nullptr) {
    unit_->mount->drawFlags = static_cast<uint8_t>(unit_->mount->drawFlags & ~kDestDrawSallyMark);
  }
  Unit* self = unit_->GetRiderOrSelf();
  self->tintFlags = static_cast<uint8_t>(self->tintFlags & ~kDestTintAllMove);
  PlayDestSound("sa00040.hqa");
  if (TaskRegistry* root = GetRoot()) root->EndTask(kDestSortieWindowType);
  ShowUnit();
  End();
}

void SelectUnitDestination::OnPrevAPressed() {
  if (state_ == kChoosing && IsIrregular()) Turn(false);
}
void SelectUnitDestination::OnNextAPressed() {
  if (state_ == kChoosing && IsIrregular()) Turn(true);
}

void SelectUnitDestination::Turn(bool right) {
  PlayDestSound("sa00150.hqa");
  direction_ = static_cast<uint8_t>((direction_ + (right ? 1 : 3)) % 4);
  unit_->SetPiecesDirection(direction_);
}

void SelectUnitDestination::OnModifierPressed(Unit* unit) {
  (void)unit;
  SwitchLayer();
}

void SelectUnitDestination::SwitchLayer() {
  if (alternateLayer_ == kDestNoLayer) return;
  shownLayer_ = shownLayer_ == primaryLayer_ ? alternateLayer_ : primaryLayer_;
  PlacePreviewPieces();
  PlayDestSound("sb10260.hqa");
}

void SelectUnitDestination::OnPointerInput(const Input::MouseState& mouse) {
  MapControllerOperation::OnPointerInput(mouse);
  if (map_ == nullptr || state_ != kChoosing) return;
  clickedCell_ = ScreenToCell(mouse);
  flags_ = clickedCell_ == map_->GetCursorCell()
               ? static_cast<uint8_t>(flags_ | kFlagClickOnCursor)
               : static_cast<uint8_t>(flags_ & ~kFlagClickOnCursor);
  state_ = kSettleClick;
  clickFrames_ = 0;
}

void SelectUnitDestination::ExecuteMove() {
  if (LockonEffectRenderer* marker = GetWarshipMarker()) marker->SetHidden(true);
  UnitMoveCalculation* calc = CurrentCalculation();
  const CellPos d = map_->GetCursorCell();
  TaskRegistry* root = GetRoot();
  MoveUnit* move = nullptr;
  const Military::Machine* machine = unit_->GetUnitRecord();
  const bool warps =
      machine != nullptr && Database::formatSpecId(machine->getSpecId()) == kDestWarpMachine;
  const Military::Member* member = unit_->GetMember();
  const bool sfs = member != nullptr && member->isSfs();
  if (warps) {
    if (unit_->IsAboard() && calc != nullptr) PlaceAtStart(calc->FindNearestStart(d, false));
    move = new WarpMoveUnit(unit_, d);
    if (Unit* platform = unit_->mount) {
      platform->SetRider(nullptr);
      if (shownLayer_ != kDestNoLayer) unit_->ChangeTerrainLayer(shownLayer_, false);
      unit_->SetRaisedOrder(true);
    }
  } else if (!unit_->HasRegularFootprint()) {
    if (unit_->IsAboard() && calc != nullptr) PlaceAtStart(calc->FindNearestStart(d, false));
    if (sfs && calc != nullptr && !IsStraightLineClear(unit_->cell, d, unit_, map_)) {
      // Something stands in the straight line: the platform takes the route.
      std::vector<CellPos> route;
      calc->BuildPath(&route, d);
      move = new NormalMoveUnit(unit_, std::move(route), calc);
    } else {
      if (IsIrregular()) {
        unit_->SetDirection(direction_, true);
      } else {
        unit_->TurnTowardsCell(d, false);
      }
      move = new StraightMoveUnit(unit_, d);
    }
  } else {
    std::vector<CellPos> route;
    if (calc != nullptr) calc->BuildPath(&route, d);
    if (unit_->IsAboard() && !route.empty()) {
      // Out of the warship at the route's start, facing along it.
      PlaceAtStart(route.back());
      if (route.size() > 1) unit_->TurnTowardsCell(route[route.size() - 2], false);
      if (unit_->terrainLayer == kDestNoLayer && warship_ != nullptr) {
        unit_->ChangeTerrainLayer(warship_->terrainLayer, true);
      }
    } else if (unit_->mount != nullptr) {
      Unit* platform = unit_->mount;
      platform->SetRider(nullptr);
      if (shownLayer_ != kDestNoLayer) unit_->ChangeTerrainLayer(shownLayer_, false);
      unit_->SetRaisedOrder(true);
    }
    move = new NormalMoveUnit(unit_, std::move(route), calc);
  }
  move->SetEventListener(this);
  moveTask_ = move;
  if (root != nullptr) {
    root->AddTask(move, kPriorityLast);
  } else {
    delete move;
    moveTask_ = nullptr;
  }
  Suspend();
  ShowUnit();
  if (IsIrregular()) {
    unit_->cellOffset = {0.0f, 0.0f};
    unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
  }
  state_ = kMoveStarted;
}

bool SelectUnitDestination::OnTaskEnd(Task* task) {
  if (task == moveTask_) moveTask_ = nullptr;
  return true;
}

void SelectUnitDestination::UpdateAfterMove(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->FindTask(kDestCommandMenuType) != nullptr) return;
  if (!menuOpen_) {
    // The menu window, through the first input state.
    FirstCommandOperation* first = FindFirstCommandOperation();
    if (first != nullptr) {
      menuOpen_ = first->OpenCommandMenu(kDestAfterMoveMode, unit_, this, true);
      windowMenu_ = menuOpen_;
      // The group attack the menu offers: its partners and targets.
      groupPartners_ = first->GetGroupPartners();
      groupTargets_ = first->GetGroupTargets();
      ZoomDestCamera(kDestCameraMove);
      return;
    }
    const uint8_t phase = PlayerPhaseOfArmy();
    UnitCommandFacts facts = UnitCommandFacts::FromRegistry(phase);
    const bool attackWithoutTarget = facts.attackWithoutTarget;
    bool warshipGroup = false;
    bool warshipShown = false;
    bool raidGroup = false;
    bool raidShown = false;
    groupPartners_.clear();
    groupTargets_.clear();
    if (unit_->IsWarship()) {
      warshipGroup =
          CollectGroupAttackPartners(unit_, &groupPartners_, &groupTargets_) || attackWithoutTarget;
      warshipShown = (unit_->restrictions & kDestNoGroupAttack) == 0 && !groupPartners_.empty() &&
                     (attackWithoutTarget || (!groupTargets_.empty() && warshipGroup));
    } else if (unit_->GetRiderOrSelf()->IsRaidGroupMember()) {
      Unit* r = unit_->GetRiderOrSelf();
      raidGroup =
          CollectRaidAttackPartners(r, &groupPartners_, &groupTargets_) || attackWithoutTarget;
      raidShown = (r->restrictions & kDestNoGroupAttack) == 0 && !groupPartners_.empty() &&
                  (attackWithoutTarget || (!groupTargets_.empty() && raidGroup));
    }
    menuOpen_ =
        BuildUnitCommandList(kDestAfterMoveMode, unit_, facts, MarkingCommandServices(*this),
                             warshipGroup, warshipShown, raidGroup, raidShown, &menu_);
    menuSelection_ = 0;
    while (menuSelection_ < menu_.items.size() && !menu_.items[menuSelection_].selectable) {
      ++menuSelection_;
    }
    ZoomDestCamera(kDestCameraMove);
    return;
  }
  // The menu's own input while no menu window shows it.
  if (windowMenu_) return;
  const Input::ButtonState& b = *param.buttons;
  const size_t count = menu_.items.size();
  if (count > 0 && (b.triggered & (kPadUp | kPadDown)) != 0) {
    const size_t step = (b.triggered & kPadDown) != 0 ? 1 : count - 1;
    for (size_t n = 0; n < count; ++n) {
      menuSelection_ = (menuSelection_ + step) % count;
      if (menu_.items[menuSelection_].selectable) break;
    }
    PlayDestSound("sa00140.hqa");
  } else if (IsButtonTriggered(b, kPadCancel)) {
    PlayDestSound("sa00040.hqa");
    CloseMenu(true);
  } else if (IsButtonTriggered(b, kPadDecide)) {
    if (menuSelection_ < count && menu_.items[menuSelection_].selectable) {
      PlayDestSound("sa00010.hqa");
      ChooseCommand(menu_.items[menuSelection_].id);
    } else {
      PlayDestSound("sa00070.hqa");
    }
  }
}

void SelectUnitDestination::ChooseCommand(uint16_t id) {
  if (state_ != kAfterMove) return;
  TaskRegistry* root = GetRoot();
  switch (id) {
    case UnitCommand::kStay:
      unit_->drawFlags |= kDestDrawSallyMark;
      break;
    case UnitCommand::kWait:
      // The unit's action ends here.
      if (root != nullptr) {
        root->AddTask(new UnitSetFinishedAction(unit_, false, false), kPriorityLast);
      }
      ApplyAfterMoveAbility(unit_);
      menuOpen_ = false;
      End();
      break;
    case UnitCommand::kReturnAboard: {
      // Back into the group's warship, a rider with it; the action of both
      // ends there, and so does a move the rider's carrier still has open.
      Unit* rider = unit_->rider;
      unit_->GoAboard();
      if (root != nullptr) {
        root->AddTask(new UnitSetFinishedAction(unit_, rider), kPriorityLast);
        if (Task* move = root->FindTask(kTypeId); rider != nullptr && move != nullptr) {
          move->End();
          ApplyAfterMoveAbility(rider);
        }
      }
      ApplyAfterMoveAbility(unit_);
      menuOpen_ = false;
      End();
      break;
    }
    case UnitCommand::kClose:
      CloseMenu(true);
      break;
    case UnitCommand::kGroupAttack:
      OpenGroupAttackWindow(unit_, groupPartners_, groupTargets_);
      break;
    case UnitCommand::kRaidAttack:
      OpenGroupAttackWindow(unit_->GetRiderOrSelf(), groupPartners_, groupTargets_);
      break;
    default:
      break;
  }
  // Whatever comes next shows the ranges from their first kind again.
  if (rangeDisplay_ != nullptr) rangeDisplay_->ResetProgress();
}

void SelectUnitDestination::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                            uintptr_t data) {
  MapControllerOperation::OnCommandDecide(menu, command, owner, data);
  ChooseCommand(command);
}

bool SelectUnitDestination::IsReady(CommandMenu* menu) {
  FirstCommandOperation* first = FindFirstCommandOperation();
  return windowMenu_ && first != nullptr ? first->IsReady(menu)
                                         : MapControllerOperation::IsReady(menu);
}

void SelectUnitDestination::OnCommandFocus(CommandMenu* menu, uint16_t command, Unit* owner) {
  MapControllerOperation::OnCommandFocus(menu, command, owner);
  const bool group = command == UnitCommand::kGroupAttack || command == UnitCommand::kRaidAttack;
  ShowGroupTargetMarkers(group, groupTargets_);
  // The group's own range takes the cells while its attack is focused.
  if (rangeDisplay_ != nullptr) rangeDisplay_->SetMenuFlag(group);
}

FirstCommandOperation* SelectUnitDestination::FindFirstCommandOperation() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<FirstCommandOperation*>(
                               root->FindTask(TaskType::kFirstCommandOperation))
                         : nullptr;
}

void SelectUnitDestination::OnMenuClose(CommandMenu* menu) {
  MapControllerOperation::OnMenuClose(menu);
  // The attack targets were marked for the menu only; the group's range
  // and target marks stay only for a chosen group attack.
  if (TaskRegistry* root = GetRoot()) {
    root->EndTask(kLockonMarkerType);
    const uint16_t chosen = menu->GetCurrentCommand();
    if ((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0 ||
        (chosen != UnitCommand::kGroupAttack && chosen != UnitCommand::kRaidAttack)) {
      root->EndTasks({kCommandRangeType, kGroupLockonMarkerType});
    }
  }
  if (windowMenu_) {
    if (FirstCommandOperation* first = FindFirstCommandOperation()) first->ClearGroupRange();
  }
  if (!windowMenu_) return;
  windowMenu_ = false;
  CloseMenu((menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0);
}

void SelectUnitDestination::CloseMenu(bool cancelled) {
  if (state_ != kAfterMove) return;
  menuOpen_ = false;
  if (!cancelled) {
    Suspend();
    ZoomDestCamera(kDestCameraCommand);
    return;
  }
  UndoMove();
}

void SelectUnitDestination::UndoMove() {
  // A computer army's rider goes back with its carrier.
  Unit* rider = Army::indexOf(unit_->GetForce()) != 0 ? unit_->rider : nullptr;
  if (unit_->GetCurrentCell() == nullptr) {
    if (unit_->mount != nullptr) unit_->mount->SetRider(nullptr);
  } else if (unit_->IsCarrierPlatform() && unit_->rider != nullptr &&
             (flags_ & kFlagHadRider) == 0) {
    // The platform picked up the unit standing where it stopped: that unit
    // stays there, on the layer it stood on, and the platform goes back
    // alone.
    Unit* picked = unit_->rider;
    std::vector<Cell*> covered;
    unit_->CollectOccupiedCells(&covered);
    for (Cell* c : covered) {
      if (c->occupant == unit_) c->occupant = nullptr;
    }
    unit_->SetRider(nullptr);
    map_->MoveUnitTo(picked, picked->cell.x, picked->cell.y, true, 0, false);
    if (occupantLayer_ != kDestNoLayer) picked->ChangeTerrainLayer(occupantLayer_, true);
    if (picked == rider) rider = nullptr;
  }
  unit_->SetDirection(homeDirection_, true);
  if (homeCell_ == CellPos::None()) {
    // It came out of the warship: back aboard, a rider it carried with it.
    if (rider == nullptr) rider = unit_->rider;
    unit_->GoAboard();
    if (rider != nullptr && !rider->IsAboard()) rider->GoAboard();
    if (rider != nullptr && rider->IsAboard()) unit_->SetRider(rider);
  } else {
    if (homeCell_ != unit_->cell) map_->PlaceUnitNear(unit_, homeCell_, false);
    if (shownLayer_ != kDestNoLayer) unit_->ChangeTerrainLayer(shownLayer_, false);
    if (unit_->mount != nullptr) unit_->ChangeTerrainLayer(unit_->mount->terrainLayer, false);
  }
  unit_->drawFlags = static_cast<uint8_t>(unit_->drawFlags & ~kDestDrawSallyMark);
  unit_->SetPiecesDirection(direction_);
  if (IsIrregular()) {
    unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 0.5f);
    unit_->pieceFlags |= Unit::kPieceTopOrder;
  }
  if (TaskRegistry* root = GetRoot()) root->EndTask(kDestTargetMarkersType);
  if (tensionLevel_ != kDestNoTension) {
    unit_->SetPieceMark(false, 4);
    unit_->SetPieceMark(false, 5);
  }
  direction_ = homeDirection_;
  if (rangeDisplay_ != nullptr) {
    rangeDisplay_->SetMenuFlag(false);
    rangeDisplay_->Rebuild();
  }
  // The choice begins again: so does the range's appearance.
  if (rangeRenderer_ != nullptr) rangeRenderer_->Restart();
  state_ = kPrepare;
}

void SelectUnitDestination::PlaceAtStart(CellPos start) {
  map_->PlaceObjectAt(unit_, start, true, 1, false, false);
  if (shownLayer_ != kDestNoLayer) unit_->ChangeTerrainLayer(shownLayer_, false);
}

void SelectUnitDestination::LoadPreviewPieces() {
  if (previewState_ == 2) return;
  if (previewState_ == 0) {
    previews_.Start(unit_, unit_->rider);
    previewState_ = 1;
  }
  if (previews_.Load(direction_, warship_->cell)) previewState_ = 2;
  PlacePreviewPieces();
}

void SelectUnitDestination::PlacePreviewPieces() {
  // Over the warship, in the air while the unit would launch flying.
  if (warship_ != nullptr) previews_.PlaceAboard(warship_->cell, shownLayer_ == kDestAirLayer);
}

void SelectUnitDestination::DrawPreviewPieces(const TaskParam& param) {
  // Once the unit stands on the map the preview has nothing to show.
  if (unit_->IsAboard()) previews_.Draw(param);
}

const KomaPlayer* SelectUnitDestination::GetPreviewPiece(int which) const {
  return previews_.Get(which);
}

void SelectUnitDestination::RestorePieceMarks() {
  if (tensionLevel_ == kDestNoTension) return;
  const Military::Character* pilot = unit_->GetCharacter(0);
  if (pilot == nullptr || pilot->getTensionLevel() != tensionLevel_) return;
  unit_->SetPieceMark(tensionLevel_ > 4, 5);
  unit_->SetPieceMark(tensionLevel_ > 3, 4);
}

void SelectUnitDestination::ShowUnit() {
  unit_->SetVisible(true, (flags_ & kFlagShowSquares) != 0);
}

bool SelectUnitDestination::FocusQueryPrimary() const {
  return HasFocus() && state_ != kMoveStarted && state_ != kAfterMove &&
         (flags_ & kFlagOnMapCell) != 0;
}

bool SelectUnitDestination::IsRangeDisplayAllowed() const {
  return HasFocus() && state_ != kMoveStarted && state_ != kAfterMove;
}

void SelectUnitDestination::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpMessage;
}

void SelectUnitDestination::Terminate(const TaskParam& param) {
  GetOccupiedSquareSwitches().unitPlacingActive = false;
  // The menu window still open listens to this state: it goes first.
  if (windowMenu_) {
    if (TaskRegistry* root = GetRoot()) root->EndTask(CommandMenu::kTypeId);
    windowMenu_ = false;
  }
  if (unit_ != nullptr) {
    unit_->pieceFlags = static_cast<uint8_t>(unit_->pieceFlags & ~Unit::kPieceTopOrder);
    RestorePieceMarks();
    if (IsIrregular()) {
      unit_->cellOffset = {0.0f, 0.0f};
      unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    ShowUnit();
    // The rider a launch preview showed stays with the warship.
    if (unit_->IsAboard() && unit_->rider != nullptr) unit_->SetRider(nullptr);
  }
  previews_.Reset();
  if (cursor_ != nullptr) {
    cursor_->flags = static_cast<uint8_t>(cursor_->flags &
                                          ~(Cursor::kFlagInvalidCell | Cursor::kFlagTurnButtons));
    cursor_->SetHealVisible(false);
  }
  if (TaskRegistry* root = GetRoot()) {
    if (GetTypeId() == kTypeId) {
      bool another = false;
      for (const Task* t : root->GetLiveTasks()) {
        another = another || (t != this && t->GetTypeId() == kTypeId && t->GetState() != kEnded);
      }
      if (!another) root->EndTask(kDestLaunchWindowType);
    } else {
      root->EndTask(kDestRiderWindowType);
    }
    root->EndTask(kDestTargetMarkersType);
    if (LockonEffectRenderer* marker = GetWarshipMarker()) marker->End();
    warshipMarker_ = nullptr;
    // Its timings go while the root is there to take them.
    rangeRenderer_.reset();
    rangeSource_ = nullptr;
  }
  if (rangeDisplay_ != nullptr) {
    rangeDisplay_->Terminate(param);
    rangeDisplay_.reset();
  }
  ZoomDestCamera(kDestCameraStandard);
  g_floatLandInUse = false;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (LayoutAnime::LayAniPackage* package = layouts.FindPackage(kDestFloatLandLayout)) {
    // Its buttons call back into this state: they go first. They were
    // bound only once the package was ready; a package still loading has
    // no nodes to ask for.
    if ((flags_ & kFlagButtonsSet) != 0 && layouts.IsPackageReady(kDestFloatLandLayout)) {
      if (auto* button = package->GetNodeButton(kDestFloatLandLayout, "Button"))
        button->SetReleaseCallback(nullptr);
      if (LayoutAnime::LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
        if (auto* button = close->GetNodeButton("Xmark_button", "Button"))
          button->SetReleaseCallback(nullptr);
      }
    }
    flags_ = static_cast<uint8_t>(flags_ & ~kFlagButtonsSet);
    layouts.RemoveLayout(kDestFloatLandLayout, false);
  }
  Task::Terminate(param);
}

}  // namespace TMap
