#include "common/source/module/tmap/core/piece/previewpieces.h"

#include <string>

#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/mapconstants.h"

namespace TMap {

namespace {

// Piece kinds below this, and this one, have no figure package.
constexpr uint8_t kPreviewFirstFigureKind = 3;
constexpr uint8_t kPreviewNoFigureKind = 4;

}  // namespace

PreviewPieces::PreviewPieces() = default;

PreviewPieces::~PreviewPieces() = default;

void PreviewPieces::Start(Unit* first, Unit* second) {
  Reset();
  ResourceManager* manager = FindResourceManager(GetRoot());
  pieces_[0].unit = first;
  pieces_[1].unit = second;
  for (Piece& p : pieces_) {
    const uint8_t kind = p.unit != nullptr ? p.unit->GetPieceKind() : 0;
    const Military::Machine* machine = p.unit != nullptr ? p.unit->GetUnitRecord() : nullptr;
    p.done = kind < kPreviewFirstFigureKind || kind == kPreviewNoFigureKind || manager == nullptr ||
             machine == nullptr || !machine->spec;
    if (!p.done) p.package = manager->LoadKomaPkd(machine->getSpecId(), false);
  }
}

bool PreviewPieces::Load(uint8_t direction, CellPos cell) {
  ResourceManager* manager = FindResourceManager(GetRoot());
  bool all = true;
  for (Piece& p : pieces_) {
    if (p.done) continue;
    if (manager == nullptr) {
      p.done = true;
      continue;
    }
    all = false;
    if (p.model == nullptr) {
      if (p.package == nullptr || p.package->IsFailed()) {
        p.done = true;
        continue;
      }
      if (!p.package->IsReady()) continue;
      const std::string id = Database::formatSpecId(p.unit->GetUnitRecord()->getSpecId());
      uint32_t size = 0;
      const uint8_t* entry = p.package->FindEntry((id + "a.zip").c_str(), &size);
      if (entry == nullptr) {
        p.done = true;
        continue;
      }
      p.model = manager->LoadKomaPackage((id + "a").c_str(), entry, size, false);
    }
    if (p.model == nullptr || p.model->IsFailed()) {
      p.done = true;
      continue;
    }
    if (!p.model->IsReady()) continue;
    p.figure = std::make_unique<KomaPlayer>(p.model->GetZipHandle(), &p.model->GetTextures(), true,
                                            nullptr, direction, p.unit->terrainLayer, true, false);
    p.figure->SetCellPosition(cell.x, cell.y);
    p.figure->SetColor(1.0f, 1.0f, 1.0f, kAlpha);
    p.figure->SetDrawPriority(kDrawPriority);
    p.figure->playerFlags =
        static_cast<uint8_t>(p.figure->playerFlags & ~KomaPlayer::kFlagVisibleUseMapWeapon);
    p.done = true;
  }
  return all;
}

void PreviewPieces::SetCell(CellPos cell) {
  for (Piece& p : pieces_) {
    if (p.figure != nullptr) p.figure->SetCellPosition(cell.x, cell.y);
  }
}

void PreviewPieces::PlaceAboard(CellPos cell, bool air) {
  for (Piece& p : pieces_) {
    if (p.figure == nullptr || p.unit == nullptr) continue;
    dav::math::Vector3 at = cell.ToWorld(true);
    const int32_t key = p.unit->ApplyCarrierDepth(kDrawPriority, &at);
    if (air) at.z += GetMapConstants().flyOffset[0];
    p.figure->SetPosition(at);
    p.figure->SetDrawPriority(key);
  }
}

void PreviewPieces::SetDirection(uint8_t direction) {
  for (Piece& p : pieces_) {
    if (p.figure != nullptr && p.figure->GetDirection() != direction)
      p.figure->SetDirection(direction);
  }
}

void PreviewPieces::Update(const TaskParam& param) {
  for (Piece& p : pieces_) {
    if (p.figure != nullptr) p.figure->Update(param);
  }
}

void PreviewPieces::Draw(const TaskParam& param) {
  for (Piece& p : pieces_) {
    if (p.figure != nullptr) p.figure->Draw(param);
  }
}

void PreviewPieces::Reset() {
  for (Piece& p : pieces_) p = Piece{};
}

const KomaPlayer* PreviewPieces::Get(int which) const {
  return which == 0 || which == 1 ? pieces_[static_cast<size_t>(which)].figure.get() : nullptr;
}

}  // namespace TMap
