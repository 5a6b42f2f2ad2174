#include "common/source/module/tmap/core/stage/stage.h"

#include <algorithm>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "native/log.h"

namespace TMap {

Stage::Stage(const Options& options)
    : Task(TaskType::kStage, false), options_(options), builder_(options.seed) {}

Stage::~Stage() {
  // The maps first: they let go of the units standing on them.
  maps_.clear();
  builder_.ReleaseAll(&units_);
  if (request_) request_->Release();
}

void Stage::Initialize(const TaskParam& param) {
  (void)param;
  auto* manager =
      GetRoot() != nullptr
          ? static_cast<ResourceManager*>(GetRoot()->FindTask(TaskType::kResourceManager))
          : nullptr;
  const std::string path = GetBaseStageFolder(options_.stageNumber) + "/stage.dat";
  if (manager != nullptr) request_ = manager->LoadBinary(path.c_str(), false);
  if (!request_) {
    native::Log("[TMapStage] ステージファイルを読めません。(%s)\n", path.c_str());
    End();
  }
}

void Stage::Update(const TaskParam& param) {
  (void)param;
  if (loadState_ == kWaitStageFile || loadState_ == kWaitScript) {
    if (!request_) return;
    if (request_->IsFailed()) {
      native::Log("[TMapStage] ファイルを読めません。(%s)\n", request_->GetPath().c_str());
      request_.reset();
      End();
      return;
    }
    if (!request_->IsReady()) return;
    if (loadState_ == kWaitStageFile) {
      Build(request_->GetData(), request_->GetSize());
      request_->Release();
      request_.reset();
      auto* manager = static_cast<ResourceManager*>(
          GetRoot() != nullptr ? GetRoot()->FindTask(TaskType::kResourceManager) : nullptr);
      const std::string path = GetStageFolder(options_.stageNumber) + "/script.luac";
      if (manager != nullptr) request_ = manager->LoadBinary(path.c_str(), false);
      if (!request_) {
        native::Log("[TMapStage] ファイルを読めません。(%s)\n", path.c_str());
        End();
        return;
      }
      loadState_ = kWaitScript;
      return;
    }
    scriptChecksum_ = ComputeStageChecksum(request_->GetData(), request_->GetSize());
    loadState_ = kRunning;
    if (currentMap_ < 0 && !maps_.empty()) SwitchMap(0);
    return;
  }
  ResolveMapTypes();
  if (switchPending_) CompleteSwitch();
}

bool Stage::Build(const uint8_t* image, size_t size) {
  maps_.clear();
  builder_.ReleaseAll(&units_);
  currentMap_ = -1;
  switchPending_ = false;
  stageFileChecksum_ = ComputeStageChecksum(image, size);
  StageFile file;
  const bool ok = ParseStageFile(image, size, options_.stageNumber, !options_.restoring, &file);
  fileVersion_ = file.version;
  baseBonus_ = file.baseBonus;
  for (MapInfo& info : file.maps) maps_.push_back(std::make_unique<Map>(std::move(info)));
  ResolveMapTypes();
  if (!options_.restoring) {
    for (auto& map : maps_) map->ComputeVisibleBounds();
    const Database::Stage record = Database::FindStage(options_.stageNumber, true);
    for (size_t m = 0; m < file.unitBlocks.size() && m < maps_.size(); ++m) {
      const StageLevelBonus bonus = StageLevelBonus::Compute(
          options_.difficulty, record, file.baseBonus, maps_[m]->GetInfo().noBonus != 0);
      const size_t firstNew = units_.size();
      builder_.BuildBlock(file.unitBlocks[m], static_cast<uint8_t>(m), bonus, &units_);
      PlaceStartUnits(maps_[m].get(), firstNew);
    }
    builder_.MarkRaidGroups();
  }
  UpdateMapLinks();
  return ok;
}

void Stage::ResolveMapTypes() {
  const MapTypeTable* table = options_.mapTypes != nullptr ? options_.mapTypes->get() : nullptr;
  if (table == nullptr) return;
  for (auto& map : maps_) {
    if (map->GetTypeRecord() == nullptr) map->SetTypeRecord(table->Find(map->GetInfo().typeId));
  }
}

void Stage::PlaceStartUnits(Map* map, size_t firstNew) {
  for (size_t i = firstNew; i < units_.size(); ++i) {
    Unit* unit = units_[i].get();
    if ((unit->settings.flags & Setting1::kFlagPlaceAtStart) == 0 ||
        unit->placement == Map::kPlaced) {
      continue;
    }
    const bool aboard = (unit->auxWord & 1u) != 0;
    if (!map->PlaceObjectAt(unit, unit->cell, false, aboard ? Map::kEntryOwnWarship : 0, false,
                            false)) {
      native::Log("[TMapStage] ユニットを配置できません。(%s, %d, %d)\n",
                  unit->settings.label.c_str(), unit->cell.x, unit->cell.y);
      continue;
    }
    if (aboard) {
      unit->GoAboard();
    } else {
      SetUnitTerrainLayer(*unit, (unit->auxWord & 2u) != 0 ? 2 : 1, false);
    }
  }
}

Map* Stage::GetMap(int32_t index) const {
  if (index < 0 || index >= GetMapCount()) return nullptr;
  return maps_[static_cast<size_t>(index)].get();
}

Map* Stage::GetCurrentMap() const { return GetMap(switchPending_ ? switchTarget_ : currentMap_); }

int32_t Stage::GetMapIndex(const Map* map) const {
  for (size_t i = 0; i < maps_.size(); ++i) {
    if (maps_[i].get() == map) return static_cast<int32_t>(i);
  }
  return -1;
}

void Stage::CollectEnabledMaps(std::vector<Map*>* out) const {
  out->clear();
  for (const auto& map : maps_) {
    if (map->IsEnabled()) out->push_back(map.get());
  }
}

void Stage::SwitchMap(int32_t index) {
  if (index == currentMap_ || maps_.empty()) return;
  const int32_t count = GetMapCount();
  const int32_t step = index > currentMap_ ? 1 : -1;
  int32_t i = index < 0 ? count - 1 : (index >= count ? 0 : index);
  int32_t found = -1;
  for (int32_t n = 0; n <= count; ++n) {
    if (maps_[static_cast<size_t>(i)]->IsEnabled() && i != currentMap_) {
      found = i;
      break;
    }
    i = (i + step + count) % count;
  }
  if (found < 0) return;
  Map* target = maps_[static_cast<size_t>(found)].get();
  Map* current = GetMap(currentMap_);
  switchCursorCell_ = current == nullptr
                          ? target->GetCursorCell()
                          : MapCellOnOtherMap(target, current, current->GetCursorCell());
  switchTarget_ = found;
  switchPending_ = true;
}

void Stage::SwitchToMap(const Map* map) {
  const int32_t index = GetMapIndex(map);
  if (index >= 0) SwitchMap(index);
}

void Stage::CompleteSwitch() {
  currentMap_ = switchTarget_;
  if (Map* map = GetMap(currentMap_); map != nullptr) map->SetCursorCell(switchCursorCell_);
  switchPending_ = false;
}

void Stage::UpdateMapLinks() {
  mapLinks_.clear();
  const int32_t count = GetMapCount();
  std::vector<std::vector<int32_t>> partners(static_cast<size_t>(count));
  auto linksBack = [&](int32_t from, int32_t to, uint8_t kind) {
    for (const auto& s : maps_[static_cast<size_t>(from)]->GetInfo().otherSettings) {
      if (s->kind == kind && s->GetTargetMap() == to) return true;
    }
    return false;
  };
  for (int32_t i = 0; i < count; ++i) {
    if (!maps_[static_cast<size_t>(i)]->IsEnabled()) continue;
    for (const auto& s : maps_[static_cast<size_t>(i)]->GetInfo().otherSettings) {
      const int32_t t = s->GetTargetMap();
      if (t <= i || t >= count || !maps_[static_cast<size_t>(t)]->IsEnabled()) continue;
      if (!linksBack(t, i, s->kind)) continue;
      auto& mine = partners[static_cast<size_t>(i)];
      if (std::find(mine.begin(), mine.end(), t) != mine.end()) continue;
      mine.push_back(t);
      partners[static_cast<size_t>(t)].push_back(i);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!maps_[static_cast<size_t>(i)]->IsEnabled()) continue;
    mapLinks_.push_back(i);
    const auto& mine = partners[static_cast<size_t>(i)];
    for (size_t k = 0; k < mine.size() && k < 2; ++k) mapLinks_.push_back(mine[k]);
    mapLinks_.push_back(-1);
  }
}

const uint8_t* Stage::GetScriptImage(size_t* size) const {
  const bool ready = loadState_ == kRunning && request_ && request_->IsReady();
  if (size != nullptr) *size = ready ? request_->GetSize() : 0;
  return ready ? request_->GetData() : nullptr;
}

int32_t NormalizeStageNumber(int32_t number) {
  const Database::Stage record = Database::FindStage(number, false);
  return record ? record.GetNextStageId() : number;
}

}  // namespace TMap
