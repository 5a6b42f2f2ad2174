#include "common/source/module/tmap/playerturn/input/unitturninground.h"

#include <algorithm>
#include <vector>

#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/sound/sound.h"

namespace TMap {

namespace {

constexpr uint8_t kNoLayer = 5;
// Options of the pad the state ignores: its status button, the modifier
// and the two plain buttons.
constexpr uint32_t kIgnoredButtons = 0x1u | 0x2u | 0x40u | 0x200u;
// Frames a click waits for a turning button's request before it decides.
constexpr uint8_t kClickFrames = 2;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The layer whose score decides when the unit's own layer scores nothing.
uint8_t PairedLayer(uint8_t layer) {
  if (layer == 2) return 3;
  if (layer == 3) return 2;
  return kNoLayer;
}

}  // namespace

UnitTurningRound::UnitTurningRound(Unit* unit) : MapControllerOperation(kTypeId), unit_(unit) {
  if (unit_ == nullptr) return;
  direction_ = static_cast<uint8_t>(unit_->direction & 3);
  if (unit_->IsOnUnusableLayer()) flags_ |= kFlagUnusableLayer;
}

UnitTurningRound::~UnitTurningRound() = default;

bool UnitTurningRound::CanTurnTo(uint8_t direction) const {
  const Map* map = unit_ != nullptr ? unit_->map : nullptr;
  if (map == nullptr) return false;
  const Cell* cell = map->GetCell(unit_->cell);
  if (map->GetUnitEntryState(cell, unit_, direction, true) != Map::kEntryFree) return false;
  if ((flags_ & kFlagUnusableLayer) != 0) return true;
  const uint8_t layer = unit_->GetTerrainLayer();
  const uint32_t score = map->GetLayerFit(cell, unit_, direction, layer, kNoLayer);
  if (score != 0) return static_cast<int32_t>(score) > 0;
  const uint8_t paired = PairedLayer(layer);
  return paired != kNoLayer && map->GetLayerFit(cell, unit_, direction, paired, kNoLayer) > 0;
}

void UnitTurningRound::ShowCommandArea(uint8_t direction) {
  area_.reset();
  rangeRenderer_.reset();
  if (unit_ == nullptr) return;
  if (direction > 3) direction = unit_->direction;
  if (!CanTurnTo(direction)) return;
  const uint8_t was = unit_->direction;
  unit_->SetDirection(direction, false);
  const Military::Group* group = unit_->GetGroupRecord();
  const uint8_t range = group != nullptr ? group->getCaptainCommandValue() : 0;
  if (range != 0) {
    area_ = std::make_unique<RangeArea>(unit_, range, kAreaBudget);
    area_->Step();
  }
  if (unit_->direction != was) unit_->SetDirection(was, false);
}

void UnitTurningRound::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  // Every unit's square shows while a facing is being chosen.
  GetOccupiedSquareSwitches().unitPlacingActive = true;
  buttonMask &= ~kIgnoredButtons;
  operationFlags |= kFlagCursorLocked;
  if (unit_ != nullptr && unit_->map != nullptr) {
    unit_->map->GetCursor()->flags |= Cursor::kFlagTurnButtons;
  }
  if (unit_ != nullptr) unit_->pieceFlags |= Unit::kPieceHalfAlpha;
  ShowCommandArea(4);
  SelectUnitDestination::SetFloatLandLayoutInUse(true);
}

void UnitTurningRound::FadeOthers(float alpha) {
  if (unit_ == nullptr || unit_->map == nullptr) return;
  std::vector<Unit*> units;
  unit_->map->CollectUnits(&units);
  for (Unit* u : units) {
    if (u != unit_) u->SetPieceColor(1.0f, 1.0f, 1.0f, alpha);
  }
}

void UnitTurningRound::Update(const TaskParam& param) {
  if (unit_ == nullptr || unit_->map == nullptr) {
    End();
    return;
  }
  MapControllerOperation::Update(param);
  if (area_ != nullptr && rangeRenderer_ == nullptr && area_->Step()) {
    rangeRenderer_ =
        std::make_unique<CommandRangeRenderer>(unit_, area_->GetResults(), kPreviewScale);
  }
  if (rangeRenderer_ != nullptr) rangeRenderer_->Update(param);
  switch (state_) {
    case kChoosing:
      if ((flags_ & kRequestClockwise) != 0) {
        flags_ = static_cast<uint8_t>(flags_ & ~(kRequestClockwise | kRequestCounterClockwise));
        Turn(true);
      } else if ((flags_ & kRequestCounterClockwise) != 0) {
        flags_ = static_cast<uint8_t>(flags_ & ~(kRequestClockwise | kRequestCounterClockwise));
        Turn(false);
      }
      break;
    case kFadingOut:
      timer_ += param.deltaTime;
      FadeOthers(std::max(0.0f, 1.0f - timer_ / kFadeSeconds));
      if (timer_ > kFadeSeconds) {
        timer_ = 0.0f;
        state_ = kTurning;
      }
      break;
    case kTurning:
      if (TaskRegistry* root = GetRoot();
          root == nullptr || root->FindTask(TaskType::kRotationKoma) == nullptr) {
        // A unit without a piece has no turning show to set its facing.
        if (unit_->direction != direction_) unit_->SetDirection(direction_, false);
        state_ = kFadingIn;
      }
      break;
    case kFadingIn:
      timer_ += param.deltaTime;
      FadeOthers(std::min(1.0f, timer_ / kFadeSeconds));
      if (timer_ > kFadeSeconds) {
        timer_ = 0.0f;
        state_ = kFinishing;
      }
      break;
    case kClicked: {
      ++clickFrames_;
      const bool requested = (flags_ & (kRequestClockwise | kRequestCounterClockwise)) != 0;
      if (requested) {
        state_ = kChoosing;
      } else if (clickFrames_ > kClickFrames) {
        state_ = kChoosing;
        OnDecide(nullptr);
      }
      break;
    }
    case kFinishing:
      unit_->pieceFlags = static_cast<uint8_t>(unit_->pieceFlags & ~Unit::kPieceHalfAlpha);
      unit_->map->GetCursor()->flags =
          static_cast<uint8_t>(unit_->map->GetCursor()->flags & ~Cursor::kFlagTurnButtons);
      if (unit_->GetSizeClass() == kTurningSizeClass) {
        unit_->extraOffset = {0.0f, 0.0f, 0.0f};
        unit_->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
      }
      End();
      break;
    default:
      break;
  }
}

void UnitTurningRound::Turn(bool clockwise) {
  if (state_ != kChoosing || unit_ == nullptr || unit_->GetSizeClass() != kTurningSizeClass) return;
  PlaySe("sa00150.hqa");
  direction_ = static_cast<uint8_t>((direction_ + (clockwise ? 1 : 3)) & 3);
  ShowCommandArea(direction_);
  unit_->SetPiecesDirection(direction_);
  flags_ = clockwise ? static_cast<uint8_t>(flags_ | kFlagClockwise)
                     : static_cast<uint8_t>(flags_ & ~kFlagClockwise);
}

void UnitTurningRound::OnDecide(Unit* unit) {
  (void)unit;
  if (state_ != kChoosing || unit_ == nullptr) return;
  if (!CanTurnTo(direction_)) {
    PlaySe("sa00070.hqa");
    return;
  }
  PlaySe("sa00010.hqa");
  if (GetTypeId() == kSortieTypeId || direction_ == unit_->direction) {
    unit_->SetDirection(direction_, false);
    state_ = kFinishing;
    return;
  }
  unit_->map->GetCursor()->flags =
      static_cast<uint8_t>(unit_->map->GetCursor()->flags & ~Cursor::kFlagTurnButtons);
  const uint8_t from = unit_->direction;
  unit_->SetPiecesDirection(from);
  // The turning show sets the unit's facing when it ends.
  unit_->PlayTurn(from, direction_, (flags_ & kFlagClockwise) != 0);
  unit_->pieceFlags = static_cast<uint8_t>(unit_->pieceFlags & ~Unit::kPieceHalfAlpha);
  state_ = kFadingOut;
}

void UnitTurningRound::Cancel() {
  if (state_ != kChoosing || unit_ == nullptr) return;
  PlaySe("sa00040.hqa");
  flags_ |= kFlagCancelled;
  unit_->SetPiecesDirection(unit_->direction);
  state_ = kFinishing;
}

void UnitTurningRound::OnCancel(Unit* unit) {
  (void)unit;
  Cancel();
}

void UnitTurningRound::OnPointerSecondary(const Input::MouseState& mouse) {
  (void)mouse;
  Cancel();
}

void UnitTurningRound::OnPointerInput(const Input::MouseState& mouse) {
  if (state_ != kChoosing) return;
  MapControllerOperation::OnPointerInput(mouse);
  clickFrames_ = 0;
  state_ = kClicked;
}

void UnitTurningRound::Draw(const TaskParam& param) {
  const Map* map = unit_ != nullptr ? unit_->map : nullptr;
  if (map != nullptr) {
    const dav::math::Vector2 at = map->GetCursor()->GetPlanePosition(false);
    outline_.Draw(*unit_, direction_, at.x, at.y, CanTurnTo(direction_));
  }
  if (rangeRenderer_ != nullptr) rangeRenderer_->Draw(param);
}

void UnitTurningRound::Terminate(const TaskParam& param) {
  GetOccupiedSquareSwitches().unitPlacingActive = false;
  area_.reset();
  rangeRenderer_.reset();
  SelectUnitDestination::SetFloatLandLayoutInUse(false);
  MapControllerOperation::Terminate(param);
}

void UnitTurningRound::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = GetTypeId() == kSortieTypeId ? kSortieHelp : kHelp;
}

}  // namespace TMap
