#include "common/source/module/tmap/window/sally/playersallypoint.h"

#include <algorithm>
#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {
namespace {

// The unit whose anchor cell is (x, y) of the map; null when none.
const Unit* AnchoredUnit(const Map* map, int32_t x, int32_t y) {
  const Cell* cell = map != nullptr ? map->GetCellAt(x, y) : nullptr;
  const Unit* unit = cell != nullptr ? cell->occupant : nullptr;
  return unit != nullptr && unit->cell.x == x && unit->cell.y == y ? unit : nullptr;
}

EffectPlayer* MakeMarkerEffect(uint32_t id, int32_t x, int32_t y, uint8_t ssaIndex) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(id) : std::string();
  auto* effect = new EffectPlayer(name, static_cast<int16_t>(x), static_cast<int16_t>(y), ssaIndex);
  // Held at their first frame until every marker plays, then started
  // together.
  effect->flags |= EffectPlayer::kFlagStartPaused;
  // Shown only once they all play.
  effect->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagVisible);
  effect->priorityOverride = PlayerSallyPoint::kDrawPriority;
  // On the ground, not lifted with a unit standing there.
  effect->flags &= static_cast<uint8_t>(~EffectPlayer::kFlagFollowUnit);
  return effect;
}

// Playing, or past waiting for: an effect that failed or ended holds
// nobody back (its loader has said why).
bool IsSettled(const EffectPlayer* effect) {
  return effect == nullptr || effect->IsPlaying() ||
         effect->state >= EffectPlayer::kStateFinished || effect->GetState() == Task::kEnded;
}

void StartMarkerEffect(EffectPlayer* effect) {
  if (effect == nullptr || !effect->IsPlaying()) return;
  effect->drawPriority = PlayerSallyPoint::kDrawPriority;
  effect->SetLoop(true);
  effect->SetPaused(false);
  effect->flags |= EffectPlayer::kFlagVisible;
}

void SetSsa(EffectPlayer* effect, uint8_t index) {
  if (effect != nullptr && effect->ssaIndex != index) effect->SetSsaIndex(index);
}

uint8_t RaidSsa(const SallyPoint& point) {
  return static_cast<uint8_t>(
      std::min<size_t>(point.cells.size() + PlayerSallyPoint::kSsaRaidBase, UINT8_MAX));
}

}  // namespace

PlayerSallyPoint::PlayerSallyPoint(const std::vector<SallyPoint*>* points)
    : Task(kTypeId, false), points_(points) {}

PlayerSallyPoint::PlayerSallyPoint(const std::vector<std::unique_ptr<SallyPoint>>* points)
    : Task(kTypeId, false), ownedPoints_(points) {}

PlayerSallyPoint::~PlayerSallyPoint() { DeleteMarkers(); }

std::vector<const SallyPoint*> PlayerSallyPoint::CollectPoints() const {
  std::vector<const SallyPoint*> out;
  if (points_ != nullptr) {
    for (const SallyPoint* point : *points_) {
      if (point != nullptr) out.push_back(point);
    }
  }
  if (ownedPoints_ != nullptr) {
    for (const auto& point : *ownedPoints_) {
      if (point != nullptr) out.push_back(point.get());
    }
  }
  return out;
}

void PlayerSallyPoint::BuildMarkers() {
  DeleteMarkers();
  const ResourceManager* resources = FindResourceManager(GetRoot());
  const bool largeCells =
      resources != nullptr && resources->GetCommonTexture(kLargeCellTexture) != nullptr;
  for (const SallyPoint* point : CollectPoints()) {
    const bool first = point->ordinal == 0;
    const uint32_t pointEffect = first ? kEffectFirstPoint : kEffectOtherPoint;
    if (point->isRaid != 0 && largeCells && !point->cells.empty()) {
      Marker marker;
      marker.point = point;
      marker.kind = Marker::kKindPoint;
      for (size_t i = 0; i < point->cells.size(); ++i) {
        const SallyCell& cell = point->cells[i];
        if (i == 0) {
          marker.effect = MakeMarkerEffect(pointEffect, cell.x, cell.y, RaidSsa(*point));
        } else {
          marker.extras.push_back(MakeMarkerEffect(kEffectRaidCell, cell.x, cell.y, kSsaFree));
        }
      }
      markers_.push_back(std::move(marker));
      for (const SallyCell& cell : point->bigCells) {
        Marker large;
        large.point = point;
        large.kind = Marker::kKindLargeCell;
        large.effect = MakeMarkerEffect(first ? kEffectFirstLarge : kEffectOtherLarge, cell.x,
                                        cell.y, kSsaFree);
        markers_.push_back(std::move(large));
      }
    } else {
      Marker marker;
      marker.point = point;
      marker.kind = Marker::kKindPoint;
      marker.effect = MakeMarkerEffect(pointEffect, point->x, point->y, kSsaFree);
      markers_.push_back(std::move(marker));
    }
  }
}

void PlayerSallyPoint::Initialize(const TaskParam& param) {
  (void)param;
  BuildMarkers();
}

void PlayerSallyPoint::RefreshMarkers() {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  // The shown map has settled: the stage runs and no map switch waits.
  const bool settled = stage != nullptr && stage->IsReady() && !stage->IsSwitchPending();
  for (Marker& marker : markers_) {
    const SallyPoint* point = marker.point;
    if (point == nullptr || marker.effect == nullptr) continue;
    const bool active = settled && map != nullptr && point->map == map;
    if (marker.kind == Marker::kKindLargeCell) {
      if (AnchoredUnit(point->map, marker.effect->cellX, marker.effect->cellY) != nullptr) {
        marker.visible = active;
        SetSsa(marker.effect, kSsaTaken);
      } else {
        marker.visible = active && raidSelected != 0;
        SetSsa(marker.effect, kSsaFreeCell);
      }
      continue;
    }
    const int32_t x = point->cells.empty() ? point->x : point->cells.front().x;
    const int32_t y = point->cells.empty() ? point->y : point->cells.front().y;
    const Unit* unit = AnchoredUnit(point->map, x, y);
    const bool shownAsNormal = point->isNormal != 0 && (point->isRaid == 0 || raidSelected == 0);
    if (shownAsNormal) {
      if (unit != nullptr && !unit->IsRaidGroupMember()) {
        marker.visible = active;
        SetSsa(marker.effect, kSsaTaken);
      } else {
        marker.visible = active && raidSelected == 0;
        SetSsa(marker.effect, kSsaFree);
      }
      continue;
    }
    if (unit != nullptr && unit->IsRaidGroupMember()) {
      marker.visible = active;
      SetSsa(marker.effect, kSsaTaken);
    } else {
      marker.visible = active && raidSelected != 0;
      SetSsa(marker.effect, RaidSsa(*point));
    }
    if (marker.visible == 0) continue;
    for (EffectPlayer* extra : marker.extras) {
      if (extra == nullptr) continue;
      const bool taken = AnchoredUnit(point->map, extra->cellX, extra->cellY) != nullptr;
      SetSsa(extra, taken ? kSsaTaken : kSsaFreeCell);
    }
  }
}

void PlayerSallyPoint::UpdateEffects(const TaskParam& param) {
  auto step = [&](EffectPlayer* effect) {
    if (effect != nullptr && effect->GetState() != Task::kEnded) effect->Update(param);
  };
  for (Marker& marker : markers_) {
    step(marker.effect);
    step(marker.second);
    for (EffectPlayer* extra : marker.extras) step(extra);
  }
}

void PlayerSallyPoint::Update(const TaskParam& param) {
  switch (state) {
    case kStateStart:
      for (Marker& marker : markers_) {
        if (marker.effect != nullptr) marker.effect->Initialize(param);
      }
      state = kStateWaiting;
      break;
    case kStateWaiting: {
      bool all = true;
      for (const Marker& marker : markers_) {
        all = all && IsSettled(marker.effect);
        for (const EffectPlayer* extra : marker.extras) all = all && IsSettled(extra);
      }
      if (!all) break;
      for (Marker& marker : markers_) {
        StartMarkerEffect(marker.effect);
        for (EffectPlayer* extra : marker.extras) StartMarkerEffect(extra);
      }
      state = kStateLive;
      break;
    }
    case kStateLive:
      RefreshMarkers();
      break;
    case kStateEnd:
      End();
      break;
    default:
      break;
  }
  if (state != kStateStart) UpdateEffects(param);
}

void PlayerSallyPoint::Draw(const TaskParam& param) {
  if ((state != kStateLive && state != kStateEnd) || shown == 0) return;
  for (Marker& marker : markers_) {
    if (marker.visible != 0 && marker.effect != nullptr) marker.effect->Draw(param);
    if (marker.showExtra == 0) continue;
    for (EffectPlayer* extra : marker.extras) {
      if (extra != nullptr) extra->Draw(param);
    }
  }
}

void PlayerSallyPoint::SetExtraVisible(uint8_t ordinal, uint8_t value) {
  for (Marker& marker : markers_) {
    if (marker.point != nullptr && marker.point->ordinal == ordinal) marker.showExtra = value;
  }
}

void PlayerSallyPoint::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  for (Marker& marker : markers_) {
    if (marker.effect == nullptr) continue;
    marker.effect->Stop();
    marker.effect->Terminate(param);
  }
  DeleteMarkers();
}

void PlayerSallyPoint::DeleteMarkers() {
  while (!markers_.empty()) {
    Marker& marker = markers_.back();
    while (!marker.extras.empty()) {
      delete marker.extras.back();
      marker.extras.pop_back();
    }
    delete marker.second;
    delete marker.effect;
    markers_.pop_back();
  }
}

}  // namespace TMap
