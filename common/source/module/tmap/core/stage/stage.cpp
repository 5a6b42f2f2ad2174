#include "common/source/module/tmap/core/stage/stage.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/database/army.h"
#include "common/source/module/database/calctable.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/mapunitrules.h"
#include "common/source/module/tmap/core/stage/standingeffects.h"
#include "common/source/module/tmap/core/stage/unitremoval.h"
#include "common/source/module/tmap/effect/mapbackgroundeffects.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/range/goalarearenderer.h"
#include "common/source/module/tmap/view/torchlight.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr int32_t kAnyStageQuest = 999990;
constexpr int32_t kOpenQuestStatus = 1;

MiniMapFactory gMiniMapFactory = nullptr;
MapSwitcherFactory gMapSwitcherFactory = nullptr;

}  // namespace

void SetMiniMapFactory(MiniMapFactory factory) { gMiniMapFactory = factory; }
void SetMapSwitcherFactory(MapSwitcherFactory factory) { gMapSwitcherFactory = factory; }

Stage::Stage(const Options& options)
    : Task(TaskType::kStage, false),
      options_(options),
      builder_(options.seed),
      background_(std::make_unique<Background>()),
      ambientEffects_(std::make_unique<Donpachi>()),
      placedEffects_(std::make_unique<MapSsaList>()) {}

Stage::~Stage() {
  background_.reset();
  ambientEffects_->ReleaseAll();
  placedEffects_->ReleaseAll();
  // The maps first: they let go of the units standing on them.
  maps_.clear();
  builder_.ReleaseAll(&units_);
  if (request_) request_->Release();
}

void Stage::Initialize(const TaskParam& param) {
  (void)param;
  // A stage built from its image before it was added keeps its maps and
  // units and runs as it is: reading the file again would rebuild them.
  if (!maps_.empty()) {
    loadState_ = kRunning;
    return;
  }
  AddStandingEffects();
  ResourceManager* manager = FindResourceManager(GetRoot());
  const std::string path = GetBaseStageFolder(options_.stageNumber) + "/stage.dat";
  if (manager != nullptr) request_ = manager->LoadBinary(path.c_str(), false);
  if (!request_) {
    native::Log("[TMapStage] ステージファイルを読めません。(%s)\n", path.c_str());
    End();
    return;
  }
  // The map switcher lives as long as the map; the stage hands it the
  // maps once they are read.
  if (TaskRegistry* root = GetRoot();
      root != nullptr && gMapSwitcherFactory != nullptr && FindMapSwitcher() == nullptr) {
    if (Task* switcher = gMapSwitcherFactory()) root->AddTask(switcher, kPriorityLast);
  }
  CollectQuests();
}

MapSwitcherView* Stage::FindMapSwitcher() const {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<MapSwitcherView*>(root->FindTask(MapSwitcherView::kTypeId))
                         : nullptr;
}

void Stage::CollectQuests() {
  quests_.clear();
  const int32_t base = options_.stageNumber / 10 * 10;
  const Database::Stage record = Database::FindStage(options_.stageNumber, true);
  const uint32_t series = record ? static_cast<uint32_t>(record.GetField4()) : 0;
  const int32_t count = Database::GetQuestCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::Quest quest = Database::GetQuest(i);
    if (!quest) continue;
    if (Briefing::QuestStatusBuffer::GetStatus(quest.GetId()) != kOpenQuestStatus) continue;
    const uint32_t questSeries = quest.GetSeries();
    const auto place = static_cast<int32_t>(Database::CheckQuestSeries(quest));
    const bool ofSeries = questSeries != 0 && record && questSeries == series;
    if (ofSeries || (questSeries == 0 && (place == base || place == kAnyStageQuest)))
      quests_.push_back(quest.GetId());
  }
}

bool Stage::LookUpMiniMapTextures() {
  miniMapTextures_.clear();
  ResourceManager* manager = FindResourceManager(GetRoot());
  if (manager == nullptr) return true;
  // The switcher finds its thumbnails by map index: a map without a
  // picture keeps its place (null) there.
  std::vector<const Drawing::Texture*> thumbnails;
  for (const auto& map : maps_) {
    const Drawing::Texture* t = manager->GetMiniMapTexture(map->GetInfo().mapName.c_str());
    if (t != nullptr) miniMapTextures_.push_back(t);
    thumbnails.push_back(t);
  }
  if (MapSwitcherView* switcher = FindMapSwitcher()) switcher->SetThumbnails(std::move(thumbnails));
  if (miniMapTextures_.size() == maps_.size()) return true;
  // The pictures come from the first variant's folder (see
  // ResourceManager::GetMiniMapTexture).
  char folder[32];
  const int32_t stage = GetCurrentStageRecord().stageNumber / 10 * 10 + 1;
  std::snprintf(folder, sizeof folder, "%03d_%03d", stage / 1000, stage % 1000);
  const ResourceLoaderPtr dictionary = manager->FindLoader(
      ResourceLoader::kKindTextureDictionary, ResourceManager::kDictionaryMiniMap, folder);
  return dictionary != nullptr && (dictionary->IsReady() || dictionary->IsFailed());
}

const Drawing::Texture* Stage::GetMiniMapPicture(int32_t index) const {
  const Map* map = GetMap(index);
  const ResourceManager* manager = FindResourceManager(GetRoot());
  if (map == nullptr || manager == nullptr) return nullptr;
  return manager->GetMiniMapTexture(map->GetInfo().mapName.c_str());
}

void Stage::OpenMiniMap() {
  TaskRegistry* root = GetRoot();
  Map* map = GetMap(currentMap_);
  const Drawing::Texture* picture = GetMiniMapPicture(currentMap_);
  if (root == nullptr || map == nullptr || picture == nullptr || gMiniMapFactory == nullptr ||
      root->FindTask(MiniMapView::kTypeId) != nullptr)
    return;
  if (Task* miniMap = gMiniMapFactory(map, picture)) root->AddTask(miniMap, kPriorityLast);
}

void Stage::Update(const TaskParam& param) {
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
      miniMapPending_ = !LookUpMiniMapTextures();
      ResourceManager* manager = FindResourceManager(GetRoot());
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
  if (Map* map = GetMap(currentMap_); map != nullptr && map->IsEnabled()) {
    map->UpdateObjects(param);
  }
  if (miniMapPending_) miniMapPending_ = !LookUpMiniMapTextures();
  background_->Update(param.deltaTime);
  ambientEffects_->Update(param);
  placedEffects_->Update();
  // A placed background fades in once the map's background effects are
  // under way (an effect that failed is not waited for).
  if (ambientEffects_->IsStarted() && placedEffects_->IsStarted()) background_->OnStageListsReady();
  // The new map takes over once its background has moved past the load.
  if (switchPending_ && background_->IsSwitchable()) CompleteSwitch();
}

void Stage::Draw(const TaskParam& param) {
  background_->Draw();
  ambientEffects_->Draw(param);
  if (Map* map = GetMap(currentMap_); map != nullptr) map->DrawObjects(param);
}

bool Stage::Build(const uint8_t* image, size_t size) {
  // The background and the background effects let go of the old maps
  // first.
  background_->SetMap(nullptr, true);
  ambientEffects_->Setup(nullptr);
  placedEffects_->Setup(nullptr);
  maps_.clear();
  builder_.ReleaseAll(&units_);
  currentMap_ = -1;
  switchPending_ = false;
  stageFileChecksum_ = ComputeStageChecksum(image, size);
  StageFile file;
  const bool ok = ParseStageFile(image, size, options_.stageNumber, !options_.restoring, &file);
  difficultyPower_ = 0;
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
      AccountNewUnits(firstNew);
    }
    builder_.MarkRaidGroups();
  }
  // The goal areas the file shows from the start.
  for (size_t m = 0; m < maps_.size(); ++m) {
    for (const auto& area : maps_[m]->GetInfo().areas) {
      if (area->kind != NonUnitSettings::kGoal) continue;
      const auto& goal = static_cast<const NonUnitSettings::GoalAreaInfo&>(*area);
      if (goal.show == 0 || GoalAreaRangeRenderer::Find(goal.name) != nullptr) continue;
      if (GoalAreaRangeRenderer* renderer = GoalAreaRangeRenderer::Create(
              static_cast<int32_t>(m), goal.name, goal.cells, goal.color, false)) {
        renderer->creatorFlag = 1;
      }
    }
  }
  UpdateMapLinks();
  return ok;
}

Unit* Stage::AdoptUnit(std::unique_ptr<Unit> unit) {
  units_.push_back(std::move(unit));
  return units_.back().get();
}

void Stage::ReleaseResources() {
  for (const auto& map : maps_)
    if (map->IsEnabled()) map->ReleaseResources();
}

void Stage::ReloadResources() {
  for (const auto& map : maps_)
    if (map->IsEnabled()) map->ReloadResources();
}

bool Stage::IsReloaded() {
  bool all = true;
  for (const auto& map : maps_)
    if (map->IsEnabled() && !map->IsReloaded()) all = false;
  return all;
}

bool Stage::RegisterUnit(Unit* unit) {
  if (unit == nullptr) return false;
  for (const auto& listed : units_)
    if (listed.get() == unit) return false;
  units_.emplace_back(unit);
  return true;
}

bool Stage::RemoveUnit(Unit* unit) {
  if (unit == nullptr) return false;
  const auto at = std::find_if(units_.begin(), units_.end(),
                               [unit](const std::unique_ptr<Unit>& u) { return u.get() == unit; });
  if (at == units_.end()) return false;
  // Whatever shows the unit lets go of it before it is deleted.
  NotifyUnitRemoval(unit);
  if (unit->map != nullptr) unit->map->RemoveObject(unit, Map::kNotPlaced, true);
  units_.erase(at);
  return true;
}

namespace {
Stage* FindRunningStage() {
  return GetRoot() != nullptr ? dynamic_cast<Stage*>(GetRoot()->FindTask(TaskType::kStage))
                              : nullptr;
}
}  // namespace

bool RegisterMapUnit(Unit* unit) {
  Stage* stage = FindRunningStage();
  return stage != nullptr && stage->RegisterUnit(unit);
}

bool RemoveMapUnit(Unit* unit) {
  Stage* stage = FindRunningStage();
  return stage != nullptr && stage->RemoveUnit(unit);
}

void Stage::AccountNewUnits(size_t first) {
  for (size_t i = first; i < units_.size(); ++i) {
    const Unit& unit = *units_[i];
    const Military::Member* member = unit.GetMember();
    if (member == nullptr) continue;
    // The units placed at the start have appeared on the map: their
    // machine and crew join the gallery's profiles (a list that does not
    // take an id changes nothing here). Without a campaign block (a map
    // run on its own) the lists have no room at all and are left alone.
    const bool profiles = Briefing::ProfileListUnits::Get().GetCapacity() > 0;
    if (profiles && (unit.settings.flags & Setting1::kFlagPlaceAtStart)) {
      if (const Military::Machine* machine = member->getMachine(); machine != nullptr) {
        // An id already entered is left alone: the lists report every
        // repeat, and a stage fields many units of one spec.
        const Database::SpecId id = machine->getSpecId();
        if (machine->isWarship()) {
          if (!Briefing::ProfileListWSs::Get().ContainsMachine(id)) Briefing::AddWarshipProfile(id);
        } else if (!Briefing::ProfileListUnits::Get().ContainsMachine(id)) {
          if (machine->isSfs()) {
            Briefing::AddSfsProfile(id);
          } else {
            Briefing::AddUnitProfile(id);
          }
        }
      }
      const int crewSlots = member->isWarship() ? Military::kCrewSlots : 1;
      // Generic characters have no profile (the list would refuse them
      // with a line of its own on every stage start).
      for (int s = 0; s < crewSlots; ++s) {
        const Military::Character* c = member->getCharacter(s);
        if (c == nullptr || c->spec.IsGeneric()) continue;
        if (!Briefing::ProfileListCharas::Get().Contains(c->getSpecId()))
          Briefing::AddCharacterProfile(c->getSpecId());
      }
    }
    if (unit.settings.flags & Setting1::kFlagNoDifficultyPower) continue;
    const int64_t sum = static_cast<int64_t>(difficultyPower_) + unit.CalcOpponentValue();
    difficultyPower_ = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  }
}

void Stage::Write(SaveLoad::SaveStream& stream) const {
  // Like the maps' records, this writes only: a reading stream is read by
  // Serialize.
  if (stream.IsReading()) return;
  stream.WriteValue(stageFileChecksum_);
  stream.WriteValue(scriptChecksum_);
  for (const auto& map : maps_) map->Write(stream);
  stream.WriteValue(turn_);
  stream.WriteValue(difficultyPower_);
  stream.WriteValue(static_cast<uint32_t>(quests_.size()));
  for (uint16_t id : quests_) stream.WriteValue(id);
  stream.WriteValue(currentMap_);
}

void Stage::Serialize(SaveLoad::SaveStream& stream) {
  if (!stream.IsReading()) {
    Write(stream);
    return;
  }
  loadFailed_ = false;
  auto fail = [this](const char* why) {
    loadFailed_ = true;
    native::Log("[TMapStage] セーブデータを読めません。(%s)\n", why);
  };
  uint32_t checksum = 0;
  uint32_t scriptChecksum = 0;
  if (!stream.SerializeValue(&checksum) || !stream.SerializeValue(&scriptChecksum))
    return fail("short");
  if (checksum != stageFileChecksum_ && !IsStageChecksumExempt(options_.stageNumber))
    return fail("other stage file");
  for (auto& map : maps_) {
    if (!map->Serialize(stream)) return fail("map");
  }
  int32_t turn = 0;
  int32_t power = 0;
  uint32_t count = 0;
  if (!stream.SerializeValue(&turn) || !stream.SerializeValue(&power) ||
      !stream.SerializeValue(&count))
    return fail("short");
  // Each id takes two bytes: a count the save cannot hold is damage, not
  // a reason to reserve memory.
  if (count > stream.GetRemaining() / sizeof(uint16_t)) return fail("quest count");
  std::vector<uint16_t> quests;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    if (!stream.SerializeValue(&id)) return fail("short");
    if (Database::QuestExists(id)) quests.push_back(id);
  }
  int32_t current = -1;
  if (!stream.SerializeValue(&current)) return fail("short");
  turn_ = turn;
  difficultyPower_ = power;
  quests_ = std::move(quests);
  SwitchMap(current);
}

bool IsStageChecksumExempt(int32_t stageNumber) {
  return stageNumber / 10 * 10 == 150010 && stageNumber != 150011;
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
  // The first map has nothing on screen to cover: it loads at once.
  background_->SetMap(target, current == nullptr);
}

void Stage::SwitchToMap(const Map* map) {
  const int32_t index = GetMapIndex(map);
  if (index >= 0) SwitchMap(index);
}

void Stage::CompleteSwitch() {
  currentMap_ = switchTarget_;
  Map* map = GetMap(currentMap_);
  if (map != nullptr) map->SetCursorCell(switchCursorCell_);
  ambientEffects_->Setup(map);
  placedEffects_->Setup(map);
  // The new map's background set up its own lights: a live torch puts
  // its light back in their place.
  if (GetRoot() != nullptr) {
    if (auto* torch = dynamic_cast<TorchLight*>(GetRoot()->FindTask(TorchLight::kTypeId));
        torch != nullptr && torch->GetState() != kEnded)
      torch->SetupTorch();
  }
  switchPending_ = false;
  if (auto* miniMap = GetRoot() != nullptr
                          ? dynamic_cast<MiniMapView*>(GetRoot()->FindTask(MiniMapView::kTypeId))
                          : nullptr) {
    miniMap->ShowMap(map, GetMiniMapPicture(currentMap_));
  }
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
  if (MapSwitcherView* switcher = FindMapSwitcher()) switcher->SetMapList(mapLinks_);
}

void Stage::LoadVariantScript() {
  options_.stageNumber = GetCurrentStageRecord().stageNumber;
  if (request_) {
    request_->Release();
    request_.reset();
  }
  ResourceManager* manager = FindResourceManager(GetRoot());
  const std::string path = GetStageFolder(options_.stageNumber) + "/script.luac";
  if (manager != nullptr) request_ = manager->LoadBinary(path.c_str(), false);
  if (!request_) {
    native::Log("[TMapStage] ファイルを読めません。(%s)\n", path.c_str());
    End();
    return;
  }
  loadState_ = kWaitScript;
}

const uint8_t* Stage::GetScriptImage(size_t* size) const {
  const bool ready = loadState_ == kRunning && request_ && request_->IsReady();
  if (size != nullptr) *size = ready ? request_->GetSize() : 0;
  return ready ? request_->GetData() : nullptr;
}

int16_t GetStageBgmNo(const Database::Stage& record, int32_t stageNumber, int phase,
                      bool alternative) {
  if (!record) return -1;
  if (alternative) return record.GetPhaseMusic(phase);
  constexpr int kTablePhases = 4;
  if (phase < 0 || phase >= kTablePhases) return 0;
  return stageNumber % 10 == 1 ? record.GetMusicA(phase) : record.GetMusicB(phase);
}

int32_t NormalizeStageNumber(int32_t number) {
  const Database::Stage record = Database::FindStage(number, false);
  return record ? record.GetNextStageId() : number;
}

}  // namespace TMap
