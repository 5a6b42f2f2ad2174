// The unit's piece, markers and drawing: how a TMap::Unit loads its piece
// through the map's resource manager, builds and drives its piece players,
// where and in which order it draws them and how it tints them.

#include <algorithm>

#include "common/source/module/database/army.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/random/sharedrandom.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr int32_t kUnitPieceTopOrderKey = 150099;
constexpr int32_t kUnitPieceMarkerKey = 150200;
constexpr uint8_t kUnitPieceWaterMapType = 6;
constexpr uint8_t kUnitPieceNoDiveType = 11;
constexpr uint8_t kUnitPieceSizeCap = 6;
constexpr uint8_t kUnitPieceWarshipSlot = 7;
constexpr int32_t kUnitPieceViewMargin = 5;

bool UnitPieceLoading(const ResourceLoaderPtr& loader) {
  return loader != nullptr && !loader->IsReady() && !loader->IsFailed();
}

const Military::Machine* UnitPieceMachine(const Unit& unit) {
  const Military::Member* member = unit.GetMember();
  return member != nullptr ? member->getMachine() : nullptr;
}

// The 11-character text of the machine's spec id; empty without machine.
std::string UnitPieceIdText(const Unit& unit) {
  const Military::Machine* machine = UnitPieceMachine(unit);
  return machine != nullptr && machine->spec ? Database::formatSpecId(machine->getSpecId())
                                             : std::string();
}

// The FlyOffset / SfsOffset slot of a unit: 7 for a warship, else its
// size class capped at 6 (7 without machine).
size_t UnitPieceSizeSlot(const Unit& unit) {
  if (unit.IsWarship()) return kUnitPieceWarshipSlot;
  const uint8_t size = unit.GetSizeClass();
  return size >= 7 ? kUnitPieceWarshipSlot : std::min<uint8_t>(size, kUnitPieceSizeCap);
}

void SetUnitPieceFlag(KomaPlayer* player, uint8_t bit, bool on) {
  if (player == nullptr) return;
  if (on) {
    player->playerFlags |= bit;
  } else {
    player->playerFlags = static_cast<uint8_t>(player->playerFlags & ~bit);
  }
}

// The unit is under water on a map that distinguishes layers.
bool UnitPieceUnderWater(const Unit& unit) {
  return (unit.state & Unit::kStateNoLayers) == 0 && unit.terrainLayer == Unit::kLayerUnder;
}

}  // namespace

void Unit::PiecePlayerDeleter::operator()(KomaPlayer* player) const { delete player; }

uint8_t Unit::GetPieceKind() const {
  const Military::Machine* machine = UnitPieceMachine(*this);
  // The spec's piece kind byte (255: no colour variant).
  return machine != nullptr ? machine->getByte99() : 255;
}

std::string Unit::GetVariantPieceName(uint8_t variant) const {
  const bool lettered = variant == 0 || variant == 1 || (variant >= 10 && variant <= 17);
  const std::string id = UnitPieceIdText(*this);
  if (!lettered || id.empty()) return {};
  return id + static_cast<char>('a' + variant);
}

bool Unit::LoadPiece(uint8_t variant, bool repeat) {
  if (variant != 0) {
    if (UnitPieceLoading(mainPieceData)) return (drawFlags & kDrawRepeatVariant) != 0;
    if ((drawFlags & kDrawSecondPiece) != 0 && UnitPieceLoading(secondPieceData)) {
      return (drawFlags & kDrawRepeatVariant) != 0;
    }
  }
  ResourceManager* manager = FindResourceManager(GetRoot());
  if (specPackage == nullptr) {
    const Military::Machine* machine = UnitPieceMachine(*this);
    if (manager != nullptr && machine != nullptr && machine->spec) {
      specPackage = manager->LoadKomaPkd(machine->getSpecId(), false);
    }
    pieceState = 1;
  }
  if (variant != 0) {
    const std::string name = GetVariantPieceName(variant);
    variantPieceData = manager != nullptr && !name.empty()
                           ? manager->LoadKomaPackage(name.c_str(), nullptr, 0, false)
                           : nullptr;
    pieceFlags = static_cast<uint8_t>(pieceFlags & ~kPieceDropVariant);
    pieceState = 1;
  } else {
    // The player reads its package's data: it goes first.
    variantPiece.reset();
    variantPieceData.reset();
  }
  pieceVariant = variant;
  drawFlags = repeat ? static_cast<uint8_t>(drawFlags | kDrawRepeatVariant)
                     : static_cast<uint8_t>(drawFlags & ~kDrawRepeatVariant);
  return repeat;
}

void Unit::RequestPiece(uint8_t variant) {
  // A new spec (form change) or a restored unit: everything again.
  ReleasePiece();
  LoadPiece(variant, (drawFlags & kDrawRepeatVariant) != 0);
  pieceState = 1;
}

void Unit::ReleasePiece() {
  // The manager and this unit alone hold the package: the manager forgets
  // it, so dropping the handle frees it. The piece resources read the
  // package's image in place, so the manager forgets them with it: a
  // request in the same frame must not find them over a freed image.
  if (specPackage != nullptr && specPackage.use_count() <= 2) {
    if (ResourceManager* manager = FindResourceManager(GetRoot()); manager != nullptr) {
      mainPiece.reset();
      secondPiece.reset();
      for (const ResourceLoaderPtr& piece :
           {ResourceLoaderPtr(mainPieceData), ResourceLoaderPtr(secondPieceData)}) {
        // Held by the unit, the manager and this list entry.
        if (piece != nullptr && piece.use_count() <= 3) manager->Remove(piece);
      }
      manager->Remove(specPackage);
    }
  }
  ReleaseResources();
  specPackage.reset();
  pieceFailed = false;
  pieceState = 0;
}

void Unit::ReleaseResources() {
  mainPiece.reset();
  variantPiece.reset();
  secondPiece.reset();
  mainPieceData.reset();
  variantPieceData.reset();
  secondPieceData.reset();
  pieceFailed = false;
  if (pieceState != 0) pieceState = 1;
}

void Unit::ReloadResources() { LoadPiece(pieceVariant, (drawFlags & kDrawRepeatVariant) != 0); }

bool Unit::IsReloaded() {
  Update(TaskParam{});
  return pieceState == 3;
}

// A variant of still images has no animation to wait for.
bool Unit::IsVariantDone() const {
  return variantPiece == nullptr || !variantPiece->HasAnimation() || !variantPiece->IsPlaying();
}

bool Unit::IsMapEnabled() const { return map != nullptr && map->IsEnabled(); }

void Unit::FollowObject(const MapObject* object) {
  if (object == nullptr) return;
  dav::math::Vector2 there{0.0f, 0.0f};
  if (const auto* cursor = dynamic_cast<const Cursor*>(object); cursor != nullptr) {
    there = cursor->GetPlanePosition(false);
  } else {
    const dav::math::Vector3 world = object->cell.ToWorld(false);
    there = {world.x, world.z};
  }
  const dav::math::Vector3 here = cell.ToWorld(false);
  cellOffset = {there.x - here.x, there.y - here.z};
}

void Unit::SetShake(bool on) {
  if (on) {
    pieceFlags |= kPieceShake;
    return;
  }
  pieceFlags = static_cast<uint8_t>(pieceFlags & ~kPieceShake);
  shakeOffset = {0.0f, 0.0f};
}

void Unit::SetTensionTop(bool on) {
  state = on ? (state | kStateTopTension) : (state & ~kStateTopTension);
  if (mainPiece == nullptr) return;
  SetUnitPieceFlag(mainPiece.get(), KomaPlayer::kFlagHighMark, on);
  SetUnitPieceFlag(mainPiece.get(), KomaPlayer::kFlagTopMark, on);
  mainPiece->markTimer = 0.0f;
}

void Unit::SetPieceMark(bool on, uint8_t markKind) {
  if (mainPiece == nullptr) return;
  if (markKind == 4) {
    SetUnitPieceFlag(mainPiece.get(), KomaPlayer::kFlagHighMark, on);
    mainPiece->markTimer = 0.0f;
  } else if (markKind == 5) {
    SetUnitPieceFlag(mainPiece.get(), KomaPlayer::kFlagHighMark, on);
    SetUnitPieceFlag(mainPiece.get(), KomaPlayer::kFlagTopMark, on);
    mainPiece->markTimer = 0.0f;
  }
}

void Unit::SetPiecesDirection(uint8_t dir) {
  for (KomaPlayer* player : {mainPiece.get(), variantPiece.get(), secondPiece.get()}) {
    if (player != nullptr) player->SetDirection(dir);
  }
}

void Unit::PlayTurn(uint8_t from, uint8_t to, bool flag) {
  if (mainPiece != nullptr) mainPiece->StartTurn(from, to, flag);
}

void Unit::StartNonTargetAbilityEffect() {
  if (mainPiece != nullptr) mainPiece->StartNonTargetAbilityEffect();
}

void Unit::SetStatusMarker(bool on) {
  if ((restrictions & kRestrictNoStatusMarker) != 0) return;
  if (on) {
    state |= kStateStatusMarker;
    statusMarkerOn_ = true;
    if (statusMarker == nullptr) {
      statusMarker =
          CreateUnitEffect(UnitEffect::kStatusMarker, UnitEffect::kStatusMarkerEffect, this);
      if (statusMarker != nullptr) statusMarker->SetPosition(cell.ToWorld(true));
    }
    return;
  }
  state &= ~kStateStatusMarker;
  statusMarkerOn_ = false;
  if (statusMarker != nullptr) statusMarker->Stop(0.0f);
  statusMarker.reset();
}

void Unit::SetSparkForced(bool on) {
  if (on) {
    state |= kStateSparkForced;
    sparkShown = true;
    if (sparkEffect == nullptr) sparkEffect = CreateUnitEffect(UnitEffect::kSpark, 0, this);
    if (sparkEffect != nullptr) {
      sparkEffect->SetPosition(cell.ToWorld(true));
      sparkEffect->SetOn(true);
    }
    return;
  }
  state &= ~kStateSparkForced;
  RefreshSparkEffect();
  if (!sparkShown) sparkEffect.reset();
}

dav::math::Vector3 Unit::GetPieceOffset(uint8_t layer) const {
  const MapTypeRecord* type = map != nullptr ? map->GetTypeRecord() : nullptr;
  const Military::Machine* machine = UnitPieceMachine(*this);
  if (type == nullptr || machine == nullptr || !machine->spec) return {0.0f, 0.0f, 0.0f};
  const MapConstants& k = GetMapConstants();
  const Unit& sized = mount != nullptr ? *mount : *this;
  const size_t slot = UnitPieceSizeSlot(sized);
  switch (type->GetLayerClass(layer)) {
    case 3:
      return {0.0f, k.diveOffset, 0.0f};
    case 1:
      return {0.0f, 0.0f, k.flyOffset[slot]};
    case 2: {
      const Military::Machine* deciding = UnitPieceMachine(sized);
      const bool flies = deciding != nullptr && (deciding->spec.GetFlags100() & 0x2u) != 0;
      if ((type->GetFlags() & MapTypeRecord::kFlagClass1TextForMachine) != 0 && flies) {
        return {0.0f, 0.0f, k.flyOffset[slot]};
      }
      return {0.0f, 0.0f, 0.0f};
    }
    default:
      return {0.0f, 0.0f, 0.0f};
  }
}

int32_t Unit::GetDrawKey(dav::math::Vector3* position) const {
  if ((pieceFlags & kPieceTopOrder) != 0) return kUnitPieceTopOrderKey;
  int32_t key = cell.y * 128 + cell.x * 3;
  const MapTypeRecord* type = map != nullptr ? map->GetTypeRecord() : nullptr;
  const bool distinguishes = (state & kStateNoLayers) == 0;
  if (terrainLayer == 1 && type != nullptr && type->GetId() != kUnitPieceNoDiveType) {
    key += 100000;
  } else if (distinguishes && terrainLayer == kLayerUnder) {
    key += (tintFlags & kTintNoDive) != 0 ? 51000 : 10;
  } else {
    key += 51000;
  }
  if ((tintFlags & kTintFront) != 0) key += 51000;
  if ((pieceFlags & kPieceRaised) != 0) key += 1;
  key = ApplyCarrierDepth(key, position);
  if ((pieceFlags & kPieceHighBand) != 0) key += 51000;
  return key;
}

int32_t Unit::ApplyCarrierDepth(int32_t key, dav::math::Vector3* position) const {
  const float sfs = GetMapConstants().sfsOffset[UnitPieceSizeSlot(*this)];
  if (IsCarrierPlatform() && rider != nullptr) {
    if (position != nullptr) position->z -= sfs;
    return key - 2;
  }
  if (mount != nullptr && position != nullptr) position->z += sfs;
  return key;
}

int32_t Unit::GetSecondPieceKey() const {
  const int32_t base = cell.y * 128 + cell.x;
  return base + (UnitPieceUnderWater(*this) ? 5 : 50400);
}

namespace {

// Builds the unit's piece players as far as its resources allow; false
// while something is still loading. A resource that failed leaves the
// unit without a piece (pieceFailed) after one diagnostic.
bool BuildUnitPiecePlayers(Unit& unit) {
  if (unit.pieceFailed) return true;
  const std::string id = UnitPieceIdText(unit);
  const auto fail = [&unit, &id](const char* what) {
    native::Log("[TMapUnit] %s: %s; the unit is shown without its piece\n",
                id.empty() ? "(no machine)" : id.c_str(), what);
    unit.pieceFailed = true;
    return true;
  };
  if (unit.mainPieceData == nullptr) {
    ResourceManager* manager = FindResourceManager(GetRoot());
    // Without a manager or a machine nothing can load: no piece.
    if (unit.specPackage == nullptr || manager == nullptr) return true;
    if (unit.specPackage->IsFailed()) return fail("the piece package does not load");
    if (!unit.specPackage->IsReady()) return false;
    uint32_t mainSize = 0;
    uint32_t secondSize = 0;
    const uint8_t* mainEntry = unit.specPackage->FindEntry((id + "a.zip").c_str(), &mainSize);
    const uint8_t* secondEntry = unit.specPackage->FindEntry((id + "t.zip").c_str(), &secondSize);
    if (mainEntry == nullptr) return fail("the piece package has no main piece");
    if (secondEntry != nullptr) {
      unit.drawFlags |= Unit::kDrawSecondPiece;
    } else {
      unit.drawFlags = static_cast<uint8_t>(unit.drawFlags & ~Unit::kDrawSecondPiece);
    }
    unit.mainPieceData = manager->LoadKomaPackage((id + "a").c_str(), mainEntry, mainSize, false);
    if (secondEntry != nullptr) {
      unit.secondPieceData =
          manager->LoadKomaPackage((id + "t").c_str(), secondEntry, secondSize, false);
    }
  }
  const bool second = (unit.drawFlags & Unit::kDrawSecondPiece) != 0;
  if (unit.mainPiece == nullptr) {
    if (unit.mainPieceData->IsFailed()) return fail("the main piece does not load");
    if (second && unit.secondPieceData != nullptr && unit.secondPieceData->IsFailed()) {
      return fail("the second piece does not load");
    }
    if (!unit.mainPieceData->IsReady()) return false;
    if (second && unit.secondPieceData != nullptr && !unit.secondPieceData->IsReady()) return false;
    unit.mainPiece.reset(new KomaPlayer(unit.mainPieceData->GetZipHandle(),
                                        &unit.mainPieceData->GetTextures(), true, &unit,
                                        unit.direction, unit.terrainLayer, false, false));
    if (second && unit.secondPieceData != nullptr) {
      unit.secondPiece.reset(new KomaPlayer(unit.secondPieceData->GetZipHandle(),
                                            &unit.secondPieceData->GetTextures(), true, &unit,
                                            unit.direction, unit.terrainLayer, true, false));
    }
  }
  if (unit.variantPieceData != nullptr) {
    if (unit.variantPieceData->IsFailed()) {
      native::Log("[TMapUnit] %s: the piece variant %u does not load; it is skipped\n", id.c_str(),
                  static_cast<unsigned>(unit.pieceVariant));
      unit.variantPiece.reset();
      unit.variantPieceData.reset();
      unit.pieceVariant = 0;
      unit.pieceFlags |= Unit::kPieceDropVariant;
    } else {
      if (!unit.variantPieceData->IsReady()) return false;
      unit.variantPiece.reset();
      Zip::Handle* zip = unit.variantPieceData->GetZipHandle();
      const auto* textures = &unit.variantPieceData->GetTextures();
      if (unit.pieceVariant == 1) {
        unit.variantPiece.reset(
            new KomaPlayer(zip, textures, false, &unit, unit.direction, unit.terrainLayer,
                           (unit.pieceFlags & Unit::kPieceVariantWithoutParts) != 0, true));
        const Military::Character* pilot = unit.GetCharacter(0);
        const int level = pilot != nullptr ? pilot->getTensionLevel() : 0;
        SetUnitPieceFlag(unit.variantPiece.get(), KomaPlayer::kFlagHighMark, level > 3);
        SetUnitPieceFlag(unit.variantPiece.get(), KomaPlayer::kFlagTopMark, level == 5);
      } else {
        unit.variantPiece.reset(new KomaPlayer(zip, textures,
                                               (unit.drawFlags & Unit::kDrawRepeatVariant) != 0,
                                               &unit, static_cast<int32_t>(unit.pieceVariant) - 9));
      }
    }
  }
  if ((unit.pieceFlags & Unit::kPieceTopOrder) == 0) {
    const int level = unit.SetMp(unit.mp);
    // The marks on the piece follow the pilot's tension level.
    SetUnitPieceFlag(unit.mainPiece.get(), KomaPlayer::kFlagHighMark, level > 3);
    SetUnitPieceFlag(unit.mainPiece.get(), KomaPlayer::kFlagTopMark, level > 4);
  }
  return true;
}

}  // namespace

void Unit::Update(const TaskParam& param) {
  // The square fades whether or not the piece is ready.
  if (occupiedRenderer_ != nullptr && (drawFlags & kDrawSquares) != 0) {
    occupiedRenderer_->Update(param);
  }
  if (pieceState == 0) LoadPiece(0, true);
  if (pieceState == 1) {
    if (!BuildUnitPiecePlayers(*this)) return;
    pieceState = 2;
  }
  bool variantUpdated = false;
  if (pieceState == 2) {
    if (variantPiece != nullptr) {
      variantPiece->Update(param);
      variantUpdated = true;
      if (!IsVariantDone() && (pieceFlags & kPieceDropVariant) == 0) return;
    }
    pieceState = 3;
  }
  if (variantPiece != nullptr) {
    // Once a frame: the frame that finished the variant has run it.
    if (!variantUpdated) variantPiece->Update(param);
  } else if (mainPiece != nullptr) {
    mainPiece->Update(param);
  }
  if (variantPiece != nullptr && pieceVariant == 1 && secondPiece != nullptr) {
    secondPiece->Update(param);
  }
  // A marker dropped off the map (OnCellChanged) goes with its state.
  if (!statusMarkerOn_ && statusMarker != nullptr) {
    statusMarker->Stop(0.0f);
    statusMarker.reset();
  }
  if (statusMarker != nullptr) statusMarker->Update(param);
  // An ended player draws nothing: a finished one-shot variant goes on
  // the frame that ended it, so the plain piece shows without a gap.
  if (variantPiece != nullptr && (pieceFlags & kPieceDropVariant) != 0) {
    variantPiece.reset();
    pieceVariant = 0;
  }
  // The spark follows the HP (RefreshSparkEffect) and the forced state.
  if (sparkShown && sparkEffect == nullptr) {
    sparkEffect = CreateUnitEffect(UnitEffect::kSpark, 0, this);
    if (sparkEffect != nullptr) sparkEffect->SetOn(true);
  } else if (!sparkShown && sparkEffect != nullptr) {
    sparkEffect.reset();
  }
  if (sparkEffect != nullptr) {
    sparkEffect->SetPosition(cell.ToWorld(true));
    sparkEffect->Update(param);
  }
  if ((pieceFlags & kPieceShake) != 0) {
    pieceFlags ^= kPieceShakePhase;
    const float amount = MersenneTwister::NextFloat(GetSharedRandom(), 5.0f, 8.0f);
    shakeOffset[0] = (pieceFlags & kPieceShakePhase) != 0 ? -amount : amount;
  }
}

void Unit::Draw(const TaskParam& param) {
  if (placement != kPlaced || map == nullptr) return;
  // Pieces far outside the view are skipped (7 cells of margin; the
  // control adds 2 itself). Without a camera control everything draws.
  if (const CameraControl* camera = GetCameraControl();
      camera != nullptr &&
      !camera->IsCellInView(cell, kUnitPieceViewMargin, cellOffset[0] + extraOffset[0],
                            cellOffset[1] + extraOffset[2])) {
    return;
  }
  // The square belongs to whoever stands on the cell: a unit drawn over
  // another's cell (passing, following an object) leaves it to that one,
  // a unit aboard keeps its warship's; a hidden unit leaves none.
  const Cell* here = map->GetCell(cell);
  const Unit* occupant = here != nullptr ? here->occupant : nullptr;
  const bool occupies = occupant != nullptr && (occupant == this || occupant == GetGroupWarship());
  if (occupiedRenderer_ != nullptr && (drawFlags & kDrawSquares) != 0 &&
      (drawFlags & kDrawVisible) != 0 && occupies) {
    occupiedRenderer_->priority = UnitPieceUnderWater(*this)
                                      ? OccupiedRangeRenderer::kUnderWaterPriority
                                      : OccupiedRangeRenderer::kPriority;
    occupiedRenderer_->Draw(param);
  }
  if ((drawFlags & kDrawVisible) == 0) return;
  const float grid = GetMapConstants().gridSize;
  dav::math::Vector3 position{(static_cast<float>(cell.x) + 0.5f) * grid + cellOffset[0], 0.0f,
                              (static_cast<float>(cell.y) + 0.5f) * grid + cellOffset[1]};
  const int32_t key = GetDrawKey(&position);
  if ((pieceFlags & kPieceShake) != 0) {
    position.x += shakeOffset[0];
    position.z += shakeOffset[1];
  }
  KomaPlayer* piece =
      variantPiece != nullptr && pieceState == 3 ? variantPiece.get() : mainPiece.get();
  bool secondDrawn = false;
  if (variantPiece != nullptr && pieceVariant == 1 && pieceState == 3 && secondPiece != nullptr) {
    secondPiece->SetPosition(position);
    secondPiece->SetColor(pieceColor[0], pieceColor[1], pieceColor[2], pieceColor[3]);
    secondPiece->SetDrawPriority(GetSecondPieceKey());
    secondPiece->Draw(param);
    secondDrawn = true;
  }
  if (piece != nullptr) {
    const MapTypeRecord* type = map->GetTypeRecord();
    const bool layerMark = (tintFlags & kTintLayerMark) != 0 && !secondDrawn && type != nullptr &&
                           type->HasLayerFlag(terrainLayer);
    SetUnitPieceFlag(piece, KomaPlayer::kFlagShadow, layerMark);
    piece->SetPosition(position + GetPieceOffset(terrainLayer) +
                       dav::math::Vector3{extraOffset[0], extraOffset[1], extraOffset[2]});
    piece->SetDrawPriority(key);
    SetUnitPieceFlag(piece, KomaPlayer::kFlagDimmed,
                     (state & kStateFinished) != 0 || (drawFlags & kDrawBright) == 0);
    float colour[4] = {pieceColor[0], pieceColor[1], pieceColor[2], pieceColor[3]};
    if (UnitPieceUnderWater(*this) && (tintFlags & kTintNoDive) == 0) {
      const MapConstants& k = GetMapConstants();
      const float* dive = type != nullptr && type->GetId() == kUnitPieceWaterMapType
                              ? k.diveColor[1]
                              : k.diveColor[0];
      for (int i = 0; i < 4; ++i) colour[i] *= dive[i];
    }
    colour[3] *= pieceAlpha;
    if ((pieceFlags & kPieceHalfAlpha) != 0) colour[3] *= 0.5f;
    piece->SetColor(colour[0], colour[1], colour[2], colour[3]);
    piece->Draw(param);
  }
  if (sparkEffect != nullptr && (drawFlags & kDrawNoSpark) == 0) sparkEffect->Draw(key + 1);
  if (statusMarker != nullptr) {
    const uint8_t army = Army::indexOf(GetForce());
    const bool hostile = army >= 3 && army <= 5 && rider == nullptr;
    if (hostile && statusMarker->IsReady()) {
      statusMarker->SetPosition(position);
      statusMarker->Draw(kUnitPieceMarkerKey);
    } else {
      statusMarker->Draw(key);
    }
  }
}

}  // namespace TMap
