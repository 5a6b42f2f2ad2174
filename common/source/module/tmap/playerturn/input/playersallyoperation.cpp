#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"

#include <algorithm>
#include <cstdlib>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/playerturn/input/rdowninformation.h"
#include "common/source/module/tmap/playerturn/input/unitturninground.h"
#include "common/source/module/tmap/playerturn/motion/appearunit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/menu/informationpanels.h"
#include "common/source/module/tmap/window/menu/systemcommandmenu.h"
#include "common/source/module/tmap/window/menu/terrainwindow.h"
#include "common/source/module/tmap/window/sally/playerraidsally.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/module/tmap/window/sally/raidgroupreplace.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint8_t kPlayerArmy = 0;
// The positions that start a point: the group slot, and the first slot of
// each raid slot group (1 and 9).
constexpr uint8_t kGroupSlot = 0;
constexpr uint8_t kRaidSlotMask = 7;
// The appearance styles: 1 the plain effect (no cursor move first).
constexpr int32_t kAppearWithEffect = 1;
// The cursor's travel to a point, and a step to a clicked cell.
constexpr float kPointCursorSeconds = 0.5f;
// The background's state once a map switch is done.
constexpr int32_t kBackgroundSwitched = 40;
// The tasks whose end gives the header its start prompt back.
constexpr uint16_t kPromptTasks[] = {44, 79, 111, 135, 144};
constexpr uint16_t kQuestListValue = 0;
constexpr int32_t kQuestListPriority = 3000;
// The placement-confirmation menu's half-transparent piece.
constexpr float kHalfAlpha = 0.5f;
// The piece state of a ready unit.
constexpr uint8_t kPieceReady = 3;

bool IsPlayerUnit(const Unit* unit) {
  return unit != nullptr && Army::indexOf(unit->GetForce()) == kPlayerArmy;
}

Unit* UnitOf(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

bool HasMachineAndPilot(const Military::Member* member) {
  return member != nullptr && member->getMachine() != nullptr && member->getPilot() != nullptr;
}

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

Unit* OccupantAt(const Map* map, int32_t x, int32_t y) {
  const Cell* cell = map != nullptr ? map->GetCellAt(x, y) : nullptr;
  return cell != nullptr ? cell->occupant : nullptr;
}

}  // namespace

PlayerSallyOperation::PlayerSallyOperation() : MapControllerOperation(kTypeId) {}

PlayerSallyOperation::~PlayerSallyOperation() = default;

Military::Group* PlayerSallyOperation::PlayerGroup(uint16_t index) {
  if (index >= kGroupCount) return nullptr;
  const Military::Buffers* pool = Military::Buffers::get(kPlayerOwner);
  return pool != nullptr ? pool->getGroup(index) : nullptr;
}

Unit* PlayerSallyOperation::PlacedUnitOf(const Military::Group* group) {
  if (group == nullptr) return nullptr;
  if (group->isRaid()) {
    for (int n = 1; n <= group->countRaidMembers(); ++n) {
      Unit* unit = UnitOf(group->getOccupiedTeamMember(n));
      if (unit != nullptr && unit->map != nullptr && unit->map->ContainsObject(unit)) return unit;
    }
    return nullptr;
  }
  return UnitOf(group->getWarship());
}

int32_t PlayerSallyOperation::CurrentMapIndex() const {
  const Stage* stage = GetStage();
  return stage != nullptr ? stage->GetCurrentMapIndex() : -1;
}

bool PlayerSallyOperation::IsCursorSettled() const {
  const Map* map = GetCurrentMap();
  const Cursor* cursor = map != nullptr ? map->GetCursor() : nullptr;
  return cursor == nullptr || (cursor->stepOffset.x == 0.0f && cursor->stepOffset.y == 0.0f);
}

// ---- points ----

void PlayerSallyOperation::Initialize(const TaskParam& param) {
  MapControllerOperation::Initialize(param);
  targetPoint_ = nullptr;
  points_ = BuildSortiePoints(GetStage());
  if (TaskRegistry* root = GetRoot()) root->SuspendTask(TaskType::kFirstCommandOperation);
}

std::vector<std::unique_ptr<SallyPoint>> PlayerSallyOperation::BuildSortiePoints(
    const Stage* stage) {
  std::vector<std::unique_ptr<SallyPoint>> points;
  if (stage == nullptr) return points;
  for (int32_t m = 0; m < stage->GetMapCount(); ++m) {
    Map* map = stage->GetMap(m);
    if (map == nullptr || !map->IsEnabled()) continue;
    std::vector<SortiePosition> positions = map->GetInfo().sortiePositions;
    std::stable_sort(
        positions.begin(), positions.end(),
        [](const SortiePosition& a, const SortiePosition& b) { return a.slot < b.slot; });
    for (const SortiePosition& p : positions) {
      if (p.extra != 0 || (p.slot != kGroupSlot && (p.slot & kRaidSlotMask) != 1)) continue;
      const auto same = std::find_if(points.begin(), points.end(), [&](const auto& point) {
        return point->map == map && point->x == p.x && point->y == p.y;
      });
      if (same != points.end()) {
        ((p.slot != kGroupSlot) ? (*same)->isRaid : (*same)->isNormal) = 1;
        continue;
      }
      // A position outside its map's grid gives no point.
      if (map->GetCellAt(p.x, p.y) == nullptr) continue;
      auto point = std::make_unique<SallyPoint>();
      point->map = map;
      point->x = p.x;
      point->y = p.y;
      point->direction = p.direction;
      point->isNormal = p.slot == kGroupSlot ? 1 : 0;
      point->isRaid = p.slot != kGroupSlot ? 1 : 0;
      point->cells.push_back({p.x, p.y, p.direction});
      points.push_back(std::move(point));
    }
  }
  uint8_t raidPoints = 0;
  uint8_t groupPoints = 0;
  std::vector<SortiePosition> group;
  for (const auto& point : points) {
    if (point->isRaid != 0) {
      point->ordinal = raidPoints++;
      // A point that takes both kinds counts among the group points too.
      if (point->isNormal != 0) ++groupPoints;
      point->map->CollectSortieGroup({point->x, point->y}, &group);
      for (const SortiePosition& p : group) {
        if (p.x == point->x && p.y == point->y) continue;
        (p.extra == 0 ? point->cells : point->bigCells).push_back({p.x, p.y, p.direction});
      }
    } else if (point->isNormal != 0) {
      point->ordinal = groupPoints++;
    }
  }
  return points;
}

bool PlayerSallyOperation::CanDeploy(const Stage* stage) {
  const auto points = BuildSortiePoints(stage);
  const bool groupPoint =
      std::any_of(points.begin(), points.end(), [](const auto& p) { return p->isNormal != 0; });
  const bool raidPoint =
      std::any_of(points.begin(), points.end(), [](const auto& p) { return p->isRaid != 0; });
  for (uint16_t g = 0; g < kGroupCount; ++g) {
    const Military::Group* group = PlayerGroup(g);
    if (group == nullptr || !group->isPlayerDeployable()) continue;
    if (group->isRaid()) {
      if (!raidPoint) continue;
      for (int n = 1; n <= group->countRaidMembers(); ++n) {
        const Military::Member* member = group->getOccupiedTeamMember(n);
        if (member != nullptr && member->isCrewed() && member->unit == nullptr) return true;
      }
      continue;
    }
    const Military::Member* warship = group->getWarship();
    if (groupPoint && HasMachineAndPilot(warship) && warship->unit == nullptr) return true;
  }
  return false;
}

void PlayerSallyOperation::RaidReplaceAt(Unit* unit) {
  TaskRegistry* root = GetRoot();
  SallyPoint* point = PointContaining(unit);
  if (root == nullptr || point == nullptr) return;
  auto* replace = new RaidGroupReplace(point, unit);
  replace->SetEventListener(this);
  root->AddTask(replace, kPriorityLast);
}

SallyPoint* PlayerSallyOperation::NextSortiePoint(bool raidMode, bool backward) const {
  if (points_.empty()) return nullptr;
  const Map* map = GetCurrentMap();
  const CellPos cursor = map != nullptr ? map->GetCursorCell() : CellPos{0, 0};
  const auto size = static_cast<ptrdiff_t>(points_.size());
  ptrdiff_t at = -1;
  for (ptrdiff_t i = 0; i < size && at < 0 && map != nullptr; ++i) {
    const SallyPoint& p = *points_[static_cast<size_t>(i)];
    if (p.map == map && p.x == cursor.x && p.y == cursor.y) at = i;
  }
  if (at >= 0) {
    const ptrdiff_t step = backward ? -1 : 1;
    for (ptrdiff_t n = 1; n <= size; ++n) {
      SallyPoint* p = points_[static_cast<size_t>(((at + step * n) % size + size) % size)].get();
      if (IsOfMode(*p, raidMode)) return p;
    }
    return nullptr;
  }
  const Stage* stage = GetStage();
  const int32_t current = CurrentMapIndex();
  SallyPoint* bestFree = nullptr;
  SallyPoint* bestAny = nullptr;
  int64_t freeKey = INT64_MAX;
  int64_t anyKey = INT64_MAX;
  for (const auto& point : points_) {
    if (!IsOfMode(*point, raidMode)) continue;
    const int32_t index = stage != nullptr ? stage->GetMapIndex(point->map) : 0;
    const int64_t key = static_cast<int64_t>(std::abs(index - current)) * kMapDistanceWeight +
                        CellDistance({point->x, point->y}, cursor);
    if (key < anyKey) {
      anyKey = key;
      bestAny = point.get();
    }
    if (key < freeKey && OccupantAt(point->map, point->x, point->y) == nullptr) {
      freeKey = key;
      bestFree = point.get();
    }
  }
  return bestFree != nullptr ? bestFree : bestAny;
}

void PlayerSallyOperation::SelectPoint(bool backward, int32_t returnStep, SallyPoint* point) {
  if (point == nullptr) point = NextSortiePoint(IsRaidMode(), backward);
  targetPoint_ = point;
  if (point != nullptr) step_ = point->map == GetCurrentMap() ? kStepMoveCursor : kStepSwitchMap;
  returnStep_ = returnStep;
}

void PlayerSallyOperation::StepPoint(bool backward) {
  targetPoint_ = NextSortiePoint(IsRaidMode(), backward);
  if (targetPoint_ != nullptr) {
    step_ = targetPoint_->map == GetCurrentMap() ? kStepMoveCursor : kStepSwitchMap;
  }
  returnStep_ = kStepFree;
  PlaySe(kPointStepSound);
}

bool PlayerSallyOperation::IsCursorOnModePoint() const {
  const Map* map = GetCurrentMap();
  if (map == nullptr) return false;
  const CellPos cursor = map->GetCursorCell();
  const uint8_t raid = IsRaidMode() ? 1 : 0;
  return std::any_of(points_.begin(), points_.end(), [&](const auto& p) {
    return p->map == map && p->x == cursor.x && p->y == cursor.y && p->isRaid == raid;
  });
}

bool PlayerSallyOperation::AnyPlayerUnitPlaced() const {
  return std::any_of(points_.begin(), points_.end(),
                     [](const auto& p) { return IsPlayerUnit(OccupantAt(p->map, p->x, p->y)); });
}

Unit* PlayerSallyOperation::PlayerUnitOnPoint(const SallyPoint& point) const {
  for (const SallyCell& c : point.cells) {
    Unit* unit = OccupantAt(point.map, c.x, c.y);
    if (IsPlayerUnit(unit)) return unit;
  }
  return nullptr;
}

SallyPoint* PlayerSallyOperation::PointContaining(const Unit* unit) const {
  if (unit == nullptr) return nullptr;
  for (const auto& p : points_) {
    if (p->map == unit->map && p->Contains(unit->cell.x, unit->cell.y)) return p.get();
  }
  return nullptr;
}

// ---- placing and removing ----

Unit* PlayerSallyOperation::CreateGroupUnits(Military::Group* group, Map* map, CellPos cell,
                                             uint8_t direction) {
  Military::Member* warshipMember = group->getWarship();
  Stage* stage = GetStage();
  if (!HasMachineAndPilot(warshipMember) || stage == nullptr || map == nullptr) return nullptr;
  auto warship = std::make_unique<Unit>(warshipMember);
  warship->settings.label = kLabelWarship;
  warship->settings.flags |= Setting1::kFlagDeployed;
  if (map->GetCellEntryState(map->GetCell(cell), warship.get(), direction) != Map::kEntryFree) {
    return nullptr;
  }
  const auto aboard = [&](Military::Member* member, const char* label) {
    auto* unit = new Unit(member);
    unit->settings.label = label;
    unit->GoAboard();
    if (!stage->RegisterUnit(unit)) delete unit;
  };
  if (Military::Member* sfs = group->getMasterSfs(); sfs != nullptr && sfs->getMachine() != nullptr)
    aboard(sfs, kLabelCarrier);
  for (int t = 0; t < 2; ++t) {
    const Military::GroupTeam* team = group->getTeam(t);
    for (int slot = 0; team != nullptr && slot < Military::kTeamSlots; ++slot) {
      Military::Member* sfs = team->getSfsMember(slot);
      if (sfs != nullptr && sfs->getMachine() != nullptr) aboard(sfs, kLabelCarrier);
    }
  }
  if (Military::Member* master = group->getMaster(); HasMachineAndPilot(master))
    aboard(master, kLabelMaster);
  for (int slot = 0; slot < 2 * Military::kTeamSlots; ++slot) {
    Military::Member* member = group->getTeamMember(slot, true);
    if (member != nullptr && member->unit == nullptr && HasMachineAndPilot(member))
      aboard(member, kLabelMember);
  }
  Unit* unit = warship.release();
  unit->SetDirection(direction, true);
  if (!stage->RegisterUnit(unit)) {
    delete unit;
    return nullptr;
  }
  return unit;
}

Task* PlayerSallyOperation::DeployGroupAt(SallyPoint* point, bool animate) {
  Military::Group* group = PlayerGroup(currentGroup_);
  TaskRegistry* root = GetRoot();
  Stage* stage = GetStage();
  if (group == nullptr || point == nullptr || root == nullptr || stage == nullptr) return nullptr;
  if (group->isRaid() && point->isRaid != 0) {
    // A raid group stands on one raid point at a time: its members on the
    // other point of the raid kind leave first.
    for (const auto& other : points_) {
      if (other->isRaid == 0 || other->ordinal == point->ordinal) continue;
      for (int n = 1; n <= group->countRaidMembers(); ++n) {
        Unit* member = UnitOf(group->getOccupiedTeamMember(n));
        if (member == nullptr || !IsPlayerUnit(member) || member->map != other->map ||
            !other->Contains(member->cell.x, member->cell.y) ||
            !member->map->ContainsObject(member)) {
          continue;
        }
        Undeploy(member);
        ClearPlacedBitsWhenEmpty();
        break;
      }
    }
    auto* raid = new PlayerRaidSally(point, currentGroup_);
    raid->SetEventListener(this);
    root->AddTask(raid, kPriorityLast);
    if (auto* markers = dynamic_cast<PlayerSallyPoint*>(root->FindTask(kPointMarkersType)))
      markers->SetExtraVisible(point->ordinal, 1);
    step_ = kStepRaidSortie;
    return raid;
  }
  Task* added = nullptr;
  ClearPoint(point);
  if (group->getWarship() != nullptr && point->isNormal != 0) {
    if (Unit* placed = UnitOf(group->getWarship()); placed != nullptr) {
      Undeploy(placed);
      ClearPlacedBitsWhenEmpty();
    }
    if (Unit* warship =
            CreateGroupUnits(group, point->map, {point->x, point->y}, point->direction)) {
      auto* appear = new AppearUnit(warship, {point->x, point->y}, kAppearWithEffect,
                                    stage->GetMapIndex(point->map));
      if (animate) {
        appear->SetTypeId(kPlacementAppearType);
        appear->SetEventListener(this);
      }
      root->AddTask(appear, kPriorityLast);
      added = appear;
    }
  }
  if (!animate) SelectMarkerPoint(point);
  return added;
}

void PlayerSallyOperation::Undeploy(Unit* unit) {
  Stage* stage = GetStage();
  const Military::Group* group = unit != nullptr ? unit->GetGroupRecord() : nullptr;
  if (stage == nullptr || group == nullptr) return;
  SelectMarkerPoint(PointContaining(unit));
  std::vector<Unit*> taken;
  int32_t music = -1;
  if (!group->isRaid()) {
    Unit* warship = UnitOf(group->getWarship());
    if (warship == nullptr) return;
    warship->CollectGroupUnits(&taken);
    if (const Military::Character* pilot = group->getWarship()->getPilot())
      music = pilot->getBgmNo();
    if (warship->map != nullptr) warship->map->RemoveObject(warship, Map::kNeverAboard, false);
  } else {
    for (int n = 1; n <= group->countRaidMembers(); ++n) {
      const Military::Member* member = group->getOccupiedTeamMember(n);
      if (member == nullptr) continue;
      for (Unit* u : {UnitOf(member), UnitOf(member->getSfsPartner(false))}) {
        if (u == nullptr || std::find(taken.begin(), taken.end(), u) != taken.end()) continue;
        if (u->map != nullptr) u->map->RemoveObject(u, Map::kNeverAboard, true);
        taken.push_back(u);
      }
      const Military::Character* pilot = member->getPilot();
      if (music <= 0 && pilot != nullptr && pilot->getBgmNo() > 0) music = pilot->getBgmNo();
    }
  }
  if (std::find(taken.begin(), taken.end(), restoredWarship_) != taken.end())
    restoredWarship_ = nullptr;
  // An appearance still showing one of them, and the status window, let go
  // of it when the stage deletes it.
  for (Unit* u : taken) stage->RemoveUnit(u);
  if (music > 0 && Sound::Specific::GetBgm().CurrentTrack() == music)
    ScriptSound::PlayBgm(kSortieBgm, kBgmFade);
}

void PlayerSallyOperation::UndeployGroup(uint16_t group, bool updateFlags) {
  if (Unit* unit = PlacedUnitOf(PlayerGroup(group))) Undeploy(unit);
  if (updateFlags) ClearPlacedBitsWhenEmpty();
}

void PlayerSallyOperation::ClearPoint(const SallyPoint* point) {
  if (point == nullptr) return;
  const uint8_t ordinal = point->ordinal;
  for (const auto& p : points_) {
    if (p->ordinal != ordinal) continue;
    if (Unit* unit = PlayerUnitOnPoint(*p)) Undeploy(unit);
  }
}

void PlayerSallyOperation::UndeployAll() {
  for (const auto& p : points_) ClearPoint(p.get());
}

void PlayerSallyOperation::ClearPlacedBitsWhenEmpty() {
  if (!AnyPlayerUnitPlaced())
    SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~(kPlaced | kStartPrompt)));
}

void PlayerSallyOperation::FinishSortie() {
  if ((sallyFlags_ & kPlaced) == 0) {
    PlaySe(kRefusedSound);
    return;
  }
  TaskRegistry* root = GetRoot();
  if (auto* header =
          root != nullptr ? dynamic_cast<PlayerSallyHeader*>(root->FindTask(kHeaderType)) : nullptr)
    header->state = PlayerSallyHeader::kStateLeave;
  uint8_t counter = 0;
  std::vector<Unit*> units;
  for (const auto& p : points_) {
    Unit* unit = OccupantAt(p->map, p->x, p->y);
    if (unit == nullptr || (unit->state & Unit::kStateColorModeMask) != 0) continue;
    ++counter;
    unit->CollectGroupUnits(&units);
    if (units.empty()) units.push_back(unit);
    for (Unit* u : units) u->SetColorMode(counter);
  }
  if (root != nullptr) root->EndTask(kPointMarkersType);
  step_ = kStepFinishing;
}

// ---- flags and the screens' markers ----

void PlayerSallyOperation::SetSallyFlags(uint8_t flags) {
  const bool changed = ((flags ^ sallyFlags_) & (kPlaced | kStartPrompt)) != 0;
  sallyFlags_ = flags;
  if (changed) NotifyHeader();
}

void PlayerSallyOperation::SetRaidMode(bool raid) {
  sallyFlags_ = static_cast<uint8_t>(raid ? sallyFlags_ | kRaidMode : sallyFlags_ & ~kRaidMode);
  if (TaskRegistry* root = GetRoot()) {
    if (auto* markers = dynamic_cast<PlayerSallyPoint*>(root->FindTask(kPointMarkersType)))
      markers->raidSelected = raid ? 1 : 0;
  }
}

void PlayerSallyOperation::SelectMarkerPoint(const SallyPoint* point) {
  TaskRegistry* root = GetRoot();
  auto* markers = root != nullptr
                      ? dynamic_cast<PlayerSallyPoint*>(root->FindTask(kPointMarkersType))
                      : nullptr;
  // A raid point's further cells show while its ordinal is the one chosen.
  if (markers != nullptr && point != nullptr && point->isRaid != 0)
    markers->SetExtraVisible(point->ordinal, 1);
}

void PlayerSallyOperation::NotifyHeader() {
  TaskRegistry* root = GetRoot();
  if (auto* header =
          root != nullptr ? dynamic_cast<PlayerSallyHeader*>(root->FindTask(kHeaderType)) : nullptr)
    header->SetStageStartVisible((sallyFlags_ & (kPlaced | kStartPrompt)) ==
                                 (kPlaced | kStartPrompt));
}

std::vector<SallyPoint*> PlayerSallyOperation::PointList() const {
  std::vector<SallyPoint*> list;
  for (const auto& p : points_) list.push_back(p.get());
  return list;
}

void PlayerSallyOperation::OpenSortieScreen(SallyPoint* point) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* screen = new PlayerSally(point, PointList(), currentGroup_);
  screen->SetEventListener(this);
  root->AddTask(screen, kPriorityLast);
  PlaySe(kScreenSound);
}

void PlayerSallyOperation::PlayGroupBgm(const Military::Group* group) {
  if (group == nullptr) return;
  const Military::Member* first =
      group->isRaid() ? group->getOccupiedTeamMember(1) : group->getWarship();
  const Military::Character* pilot = first != nullptr ? first->getPilot() : nullptr;
  if (pilot != nullptr && pilot->getBgmNo() > 0) ScriptSound::PlayBgm(pilot->getBgmNo(), kBgmFade);
}

void PlayerSallyOperation::ApplySortieScreen(const PlayerSally& screen) {
  if ((screen.flags & PlayerSally::kFlagStageStart) != 0) {
    FinishSortie();
    return;
  }
  if ((screen.flags & PlayerSally::kFlagClosed) != 0) {
    currentGroup_ = static_cast<uint16_t>(screen.groupIndex);
    return;
  }
  const int16_t displaced = screen.otherGroupIndex;
  if (displaced >= 0) UndeployGroup(static_cast<uint16_t>(displaced), true);
  if (screen.otherPoint != nullptr) {
    ClearPoint(screen.otherPoint);
    const Military::Group* other =
        displaced >= 0 ? PlayerGroup(static_cast<uint16_t>(displaced)) : nullptr;
    if (other != nullptr && !other->isRaid()) {
      currentGroup_ = static_cast<uint16_t>(displaced);
      DeployGroupAt(screen.otherPoint, false);
    }
  }
  currentGroup_ = static_cast<uint16_t>(screen.groupIndex);
  DeployGroupAt(screen.currentPoint, true);
}

// ---- kept placement ----

void PlayerSallyOperation::SaveDeployment() {
  snapshot_.clear();
  for (const auto& p : points_) {
    for (const auto* list : {&p->cells, &p->bigCells}) {
      for (const SallyCell& c : *list) {
        Unit* unit = OccupantAt(p->map, c.x, c.y);
        if (!IsPlayerUnit(unit)) continue;
        Military::Member* member = unit->GetRiderOrSelf()->GetMember();
        if (member == nullptr ||
            std::any_of(snapshot_.begin(), snapshot_.end(),
                        [member](const SortieSnapshotEntry& e) { return e.member == member; })) {
          continue;
        }
        SortieSnapshotEntry entry;
        entry.member = member;
        entry.group = member->group;
        entry.map = p->map;
        entry.x = c.x;
        entry.y = c.y;
        entry.direction = unit->GetRiderOrSelf()->direction;
        snapshot_.push_back(entry);
      }
    }
  }
  ScriptSound::PlayBgm(kSortieBgm, kBgmFade);
}

void PlayerSallyOperation::RestoreDeployment() {
  Stage* stage = GetStage();
  TaskRegistry* root = GetRoot();
  if (stage == nullptr || root == nullptr) return;
  for (const SortieSnapshotEntry& e : snapshot_) {
    if (e.group < kGroupCount) {
      if (Unit* placed = PlacedUnitOf(PlayerGroup(e.group))) Undeploy(placed);
    }
  }
  for (const SortieSnapshotEntry& e : snapshot_) {
    Military::Group* group = PlayerGroup(e.group);
    if (group == nullptr || e.map == nullptr || e.member == nullptr) continue;
    const CellPos cell{e.x, e.y};
    Unit* placed = nullptr;
    if (!group->isRaid()) {
      placed = CreateGroupUnits(group, e.map, cell, e.direction);
    } else if (e.member->unit == nullptr) {
      // The member comes with its carrier platform, which the appearance
      // puts under it during the sortie.
      auto* unit = new Unit(e.member);
      if (!stage->RegisterUnit(unit)) {
        delete unit;
        continue;
      }
      Military::Member* partner = e.member->getSfsPartner(false);
      if (partner != nullptr && partner->unit == nullptr && partner->getMachine() != nullptr) {
        auto* carrier = new Unit(partner);
        carrier->SetDirection(e.direction, true);
        if (!stage->RegisterUnit(carrier)) delete carrier;
      }
      unit->SetDirection(e.direction, true);
      placed = unit;
    }
    if (placed == nullptr) continue;
    auto* appear = new AppearUnit(placed, cell, kAppearWithEffect, stage->GetMapIndex(e.map));
    appear->SetTypeId(kPlacementAppearType);
    root->AddTask(appear, kPriorityLast);
    restoredWarship_ = placed;
  }
  // Units of the player's pool that lost their crew in the briefing room
  // stay off the map.
  std::vector<Unit*> uncrewed;
  for (const auto& unit : stage->GetUnits()) {
    const Military::Member* member = unit->GetMember();
    if (IsPlayerUnit(unit.get()) && member != nullptr && !member->isCrewed())
      uncrewed.push_back(unit.get());
  }
  for (Unit* unit : uncrewed) {
    if (unit == restoredWarship_) restoredWarship_ = nullptr;
    if (unit->map != nullptr) unit->map->RemoveObject(unit, Map::kNeverAboard, false);
    stage->RemoveUnit(unit);
  }
}

bool PlayerSallyOperation::IsRestoreReady(float frameSeconds) {
  if (snapshot_.empty()) return true;
  const TaskRegistry* root = GetRoot();
  if (root == nullptr || root->FindTask(kPlacementAppearType) != nullptr ||
      restoredWarship_ == nullptr) {
    return false;
  }
  TaskParam param;
  Input::ButtonState buttons{};
  Input::MouseState mouse{};
  Input::ClearMouseState(mouse);
  param.buttons = &buttons;
  param.mouse = &mouse;
  param.deltaTime = frameSeconds;
  restoredWarship_->Update(param);
  return restoredWarship_->pieceState == kPieceReady;
}

void PlayerSallyOperation::DropSnapshotGroup(uint16_t group) {
  std::erase_if(snapshot_, [group](const SortieSnapshotEntry& e) { return e.group == group; });
}

// ---- the step machine ----

void PlayerSallyOperation::Update(const TaskParam& param) {
  TaskRegistry* root = GetRoot();
  Stage* stage = GetStage();
  Map* map = GetCurrentMap();
  switch (step_) {
    case kStepLoad:
      if (ResourceManager* manager = FindResourceManager(root))
        package_ = manager->LoadPkd(kPackagePath, false);
      step_ = kStepWaitPackage;
      break;
    case kStepWaitPackage:
      // A package that cannot be read, or whose image is not a package,
      // leaves the stage without placement.
      if (package_ == nullptr || package_->IsFailed() ||
          (package_->IsReady() && package_->GetPackage() == nullptr)) {
        native::Log(kLoadError);
        step_ = kStepEnd;
      } else if (package_->IsReady() && root != nullptr) {
        root->AddTask(new PlayerSallyHeader, kPriorityLast);
        auto* markers = new PlayerSallyPoint(&points_);
        const Military::Group* first = PlayerGroup(0);
        markers->raidSelected = first != nullptr && first->isRaid() ? 1 : 0;
        root->AddTask(markers, kPriorityLast);
        step_ = kStepWaitScreens;
      }
      break;
    case kStepWaitScreens: {
      const auto* header =
          root != nullptr ? dynamic_cast<PlayerSallyHeader*>(root->FindTask(kHeaderType)) : nullptr;
      const auto* markers = root != nullptr
                                ? dynamic_cast<PlayerSallyPoint*>(root->FindTask(kPointMarkersType))
                                : nullptr;
      // A banner or marker task that is gone (ended on its own) holds
      // nothing up.
      if ((header == nullptr || header->state > 2) && (markers == nullptr || markers->state > 1))
        step_ = kStepFirstPoint;
      break;
    }
    case kStepFirstPoint: {
      const Military::Group* first = PlayerGroup(0);
      SetRaidMode(first != nullptr && first->isRaid());
      SallyPoint* point = nullptr;
      for (const auto& p : points_) {
        if (point == nullptr && IsOfMode(*p, IsRaidMode())) point = p.get();
      }
      SelectPoint(false, kStepOpenAtCursor, point);
      if (point == nullptr) step_ = kStepFree;
      break;
    }
    case kStepOpenAtCursor:
      if (map == nullptr || map->IsCursorIdle(true)) {
        OpenSortieScreenAtCursor(true, true);
        step_ = kStepFree;
      }
      break;
    case kStepIdle:
      break;
    case kStepFree:
      MapControllerOperation::Update(param);
      break;
    case kStepSwitchMap:
      if (targetPoint_ != nullptr && stage != nullptr) {
        stage->SwitchToMap(targetPoint_->map);
        step_ = kStepWaitSwitch;
      } else {
        step_ = returnStep_;
      }
      break;
    case kStepWaitSwitch:
      if (stage == nullptr || stage->GetBackground()->GetState() == kBackgroundSwitched)
        step_ = kStepMoveCursor;
      break;
    case kStepMoveCursor:
      RestoreScrolledCamera(map);
      if (map != nullptr && targetPoint_ != nullptr && targetPoint_->map == map) {
        map->MoveCursorTo({targetPoint_->x, targetPoint_->y}, kPointCursorSeconds, false);
      }
      step_ = kStepWaitCursor;
      break;
    case kStepWaitCursor:
      if (map == nullptr || map->IsCursorIdle(true)) step_ = returnStep_;
      break;
    case kStepFinishing:
      if (root == nullptr ||
          !root->ExistsAnyTask({kHeaderType, kPointMarkersType, kSortieScreenType}))
        step_ = kStepEnd;
      break;
    case kStepRaidSortie:
      break;
    default:
      End();
      break;
  }
}

void PlayerSallyOperation::Terminate(const TaskParam& param) {
  targetPoint_ = nullptr;
  points_.clear();
  if (TaskRegistry* root = GetRoot()) {
    // Tasks this operation started and still runs (a window, an
    // appearance) no longer report to it.
    for (const std::vector<Task*>* list : {&root->GetLiveTasks(), &root->GetNewTasks()}) {
      for (Task* task : *list) {
        if (task != this && task->GetEventListener() == this) task->SetEventListener(nullptr);
      }
    }
    root->ResumeTask(TaskType::kFirstCommandOperation);
  }
  MapControllerOperation::Terminate(param);
}

void PlayerSallyOperation::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  const Map* map = GetCurrentMap();
  const Unit* unit = map != nullptr ? map->GetUnitAtCursor(false) : nullptr;
  if (unit != nullptr) {
    *messageId = Army::indexOf(unit->GetForce()) != kPlayerArmy ? kHelpOtherUnit : kHelpOwnUnit;
  } else {
    *messageId = IsCursorOnModePoint() ? kHelpOnPoint : kHelpOffPoint;
  }
}

// ---- input ----

void PlayerSallyOperation::OnPrevBReleased() {
  if (Stage* stage = GetStage()) stage->SwitchMap(stage->GetCurrentMapIndex() - 1);
}

void PlayerSallyOperation::OnNextBReleased() {
  if (Stage* stage = GetStage()) stage->SwitchMap(stage->GetCurrentMapIndex() + 1);
}

void PlayerSallyOperation::OnStatusReleased(Unit* unit) {
  // On an empty cell the status button shows the whole map instead.
  if (unit != nullptr) {
    ShowUnitStatus(unit, false);
  } else if (Stage* stage = GetStage()) {
    stage->OpenMiniMap();
  }
}

void PlayerSallyOperation::OnCancel(Unit* unit) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  if (unit == nullptr) {
    auto* window = new TerrainWindow(nullptr, true, GetCurrentMap());
    window->SetEventListener(this);
    root->AddTask(window, kPriorityLast);
  } else if (root->FindTask(RDownInformation::kTypeId) == nullptr) {
    PlaySe(RDownInformation::kOpenSound);
    auto* information = new RDownInformation(unit);
    information->SetEventListener(this);
    root->AddTask(information, kPriorityLast);
  }
  SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~kStartPrompt));
}

void PlayerSallyOperation::OpenUnitMenuAt(Unit* unit) {
  const bool opened = OpenSortieUnitMenu(0, unit, this);
  if (opened) PlaySe(kMenuSound);
  if (TaskRegistry* root = GetRoot()) {
    auto* window = new TerrainWindow(unit, !opened, GetCurrentMap());
    window->SetEventListener(this);
    root->AddTask(window, kPriorityLast);
  }
  SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~kStartPrompt));
}

void PlayerSallyOperation::OnDecide(Unit* unit) {
  RestoreScrolledCamera(GetCurrentMap());
  if (!IsCursorSettled()) return;
  if (unit == nullptr) {
    OpenSortieScreenAtCursor(true, true);
    SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~kStartPrompt));
  } else {
    OpenUnitMenuAt(unit);
  }
}

void PlayerSallyOperation::OnButton0002(Unit* unit) {
  (void)unit;
  FinishSortie();
}

void PlayerSallyOperation::OnPointerInput(const Input::MouseState& mouse) {
  MapControllerOperation::OnPointerInput(mouse);
  Map* map = GetCurrentMap();
  if (GetPointerDragState() != 0 || map == nullptr) return;
  const CellPos cell = ScreenToCell(mouse);
  if (cell == CellPos::None()) return;
  if (cell == map->GetCursorCell()) {
    Unit* unit = map->GetUnitAtCursor(false);
    if (unit == nullptr) {
      OpenSortieScreenAtCursor(true, false);
    } else {
      OpenUnitMenuAt(unit);
    }
  } else if (!IsSystemBarClick(mouse)) {
    GetRoot()->AddTask(new MoveCursor(cell, kPointerMoveSeconds, true, false, map), kPriorityLast);
  }
}

void PlayerSallyOperation::OnPointerSecondary(const Input::MouseState& mouse) {
  Map* map = GetCurrentMap();
  if (map == nullptr || !IsCursorSettled()) return;
  if (GetPointerDragState() != 0) {
    RestoreScrolledCamera(map);
    return;
  }
  const CellPos cell = ScreenToCell(mouse);
  if (cell == CellPos::None()) return;
  if (cell == map->GetCursorCell()) {
    OnCancel(map->GetUnitAtCursor(false));
  } else if (TaskRegistry* root = GetRoot()) {
    root->AddTask(new MoveCursor(cell, kPointerMoveSeconds, true, false, map), kPriorityLast);
  }
}

// ---- menus and screens ----

void PlayerSallyOperation::OpenSortieScreenAtCursor(bool matchMode, bool menuWhenNone) {
  const Map* map = GetCurrentMap();
  SallyPoint* point = nullptr;
  if (map != nullptr) {
    const CellPos cursor = map->GetCursorCell();
    for (const auto& p : points_) {
      if (point == nullptr && p->map == map && p->x == cursor.x && p->y == cursor.y &&
          (!matchMode || IsOfMode(*p, IsRaidMode()))) {
        point = p.get();
      }
    }
  }
  if (point != nullptr) {
    OpenSortieScreen(point);
  } else if (menuWhenNone) {
    OpenSortieMenu();
    PlaySe(kSystemMenuSound);
  }
}

void PlayerSallyOperation::OpenSortieMenu() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* menu = new SystemCommandMenu(this, true);
  menu->AddCommand(kCommandStart, (sallyFlags_ & kPlaced) != 0, {});
  menu->AddCommand(kCommandSortieScreen, true, {});
  menu->AddCommand(kCommandGiveUp, true, {});
  menu->AddCommand(kCommandUndeployAll, AnyPlayerUnitPlaced(), {});
  menu->AddCommand(kCommandQuestList, true, {});
  menu->SetEventListener(this);
  root->AddTask(menu, kPriorityLast);
  SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~kStartPrompt));
}

bool PlayerSallyOperation::OpenSortieUnitMenu(int mode, Unit* unit,
                                              CommandMenu::Listener* listener) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || unit == nullptr) return false;
  auto* menu = new CommandMenu(unit, listener, false, true, false);
  menu->SetMap(GetCurrentMap());
  const bool own = IsPlayerUnit(unit);
  if (mode == 0) {
    if (own) {
      if (unit->IsWarship()) menu->AddItem(kCommandTurn, true, 0, 0, 0, -1);
      // A raid member on a raid point of several cells may change places.
      const SallyPoint* point = PointContaining(unit);
      if (point != nullptr && point->isRaid != 0 && point->cells.size() > 1 &&
          unit->IsRaidGroupMember())
        menu->AddItem(kCommandRaidReplace, true, 0, 0, 0, -1);
      menu->AddItem(kCommandToPoint, true, 0, 0, 0, -1);
      menu->AddItem(kCommandUndeploy, true, 0, 0, 0, -1);
    }
    menu->AddItem(kCommandStatus, true, 0, 0, 0, -1);
  } else if (own) {
    menu->AddItem(kCommandConfirm, true, 0, 0, 0, kConfirmText);
    menu->SetTypeId(kConfirmMenuType);
    menu->SetEventListener(this);
  } else {
    menu->AddItem(kCommandStatus, true, 0, 0, 0, -1);
  }
  if (menu->GetItemCount() == 0) {
    delete menu;
    return false;
  }
  root->AddTask(menu, kPriorityLast);
  return true;
}

void PlayerSallyOperation::OnCommandDecide(CommandMenu* menu, uint16_t command, Unit* owner,
                                           uintptr_t data) {
  MapControllerOperation::OnCommandDecide(menu, command, owner, data);
  SetSallyFlags(sallyFlags_ | kStartPrompt);
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  const auto clearPrompt = [this] {
    SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~kStartPrompt));
  };
  switch (command) {
    case kCommandQuestList: {
      auto* list = new QuestList(false, kQuestListValue, kQuestListPriority, 0);
      list->SetEventListener(this);
      root->AddTask(list, kPriorityLast);
      clearPrompt();
      break;
    }
    case kCommandGiveUp:
      StartCommandTask(command, nullptr, nullptr, 1, TaskType::kNone, true);
      clearPrompt();
      break;
    case kCommandStart:
      OnButton0002(nullptr);
      break;
    case kCommandNextPoint:
      SelectPoint(false, kStepFree, nullptr);
      break;
    case kCommandSortieScreen:
      OpenSortieScreen(nullptr);
      break;
    case kCommandUndeployAll:
      UndeployAll();
      SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~(kPlaced | kStartPrompt)));
      break;
    case kCommandUndeploy:
      Undeploy(owner);
      ClearPlacedBitsWhenEmpty();
      break;
    case kCommandTurn:
      if (owner != nullptr) {
        auto* turning = new UnitTurningRound(owner);
        turning->SetEventListener(this);
        root->AddTask(turning, kPriorityLast);
      }
      break;
    case kCommandRaidReplace:
      RaidReplaceAt(owner);
      break;
    case kCommandToPoint: {
      const Map* map = GetCurrentMap();
      const CellPos cursor = map != nullptr ? map->GetCursorCell() : CellPos::None();
      const SallyPoint* in = nullptr;
      for (const auto& p : points_) {
        if (in == nullptr && p->map == map && p->Contains(cursor.x, cursor.y)) in = p.get();
      }
      if (in == nullptr) break;
      const SallyPoint* target = IsOfMode(*in, IsRaidMode()) ? in : nullptr;
      for (const auto& p : points_) {
        if (target == nullptr && p->ordinal == in->ordinal && IsOfMode(*p, IsRaidMode()))
          target = p.get();
      }
      if (target == nullptr) break;
      auto* move = new MoveCursor(CellPos{target->x, target->y}, kPointerMoveSeconds, false, false,
                                  GetCurrentMap());
      move->SetTypeId(kPointCursorMoveType);
      move->SetEventListener(this);
      root->AddTask(move, kPriorityLast);
      break;
    }
    default:
      break;
  }
}

void PlayerSallyOperation::OnMenuClose(CommandMenu* menu) {
  MapControllerOperation::OnMenuClose(menu);
  TaskRegistry* root = GetRoot();
  if (root != nullptr) root->EndTask(TerrainWindow::kTypeId);
  if (menu != nullptr && menu->GetCurrentCommand() == kCommandTurn) {
    const bool cancelled = (menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0;
    SetSallyFlags(
        static_cast<uint8_t>(cancelled ? sallyFlags_ | kStartPrompt : sallyFlags_ & ~kStartPrompt));
  }
}

bool PlayerSallyOperation::OnTaskEnd(Task* task) {
  MapControllerOperation::OnTaskEnd(task);
  TaskRegistry* root = GetRoot();
  const Military::Group* group = PlayerGroup(currentGroup_);
  Unit* warship = group != nullptr ? UnitOf(group->getWarship()) : nullptr;
  const uint16_t type = task->GetTypeId();
  if (std::find(std::begin(kPromptTasks), std::end(kPromptTasks), type) != std::end(kPromptTasks)) {
    SetSallyFlags(sallyFlags_ | kStartPrompt);
    return false;
  }
  switch (type) {
    case SystemCommandMenu::kTypeId:
      if (const auto* menu = dynamic_cast<const CommandMenu*>(task);
          menu != nullptr && (menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0) {
        SetSallyFlags(sallyFlags_ | kStartPrompt);
      }
      break;
    case kRaidSortieType: {
      // The placement leaves its point's further cells shown while members
      // stand there.
      const SallyPoint* ended = nullptr;
      if (const auto* raid = dynamic_cast<const PlayerRaidSally*>(task)) {
        ended = raid->GetPoint();
        auto* markers = root != nullptr
                            ? dynamic_cast<PlayerSallyPoint*>(root->FindTask(kPointMarkersType))
                            : nullptr;
        if (markers != nullptr && ended != nullptr)
          markers->SetExtraVisible(ended->ordinal, raid->usedSlots > 0 ? 1 : 0);
      } else if (const auto* replace = dynamic_cast<const RaidGroupReplace*>(task)) {
        ended = replace->GetPoint();
        SelectMarkerPoint(ended);
      }
      bool placed = false;
      for (uint16_t g = 0; g < kGroupCount; ++g) placed = placed || PlacedUnitOf(PlayerGroup(g));
      PlayGroupBgm(group);
      SetSallyFlags(placed ? sallyFlags_ | kPlaced | kStartPrompt
                           : sallyFlags_ & ~(kPlaced | kStartPrompt));
      step_ = kStepFree;
      break;
    }
    case kPlacementAppearType:
      if (warship != nullptr && root != nullptr) {
        auto* turning = new UnitTurningRound(warship);
        turning->SetTypeId(kPlacementTurnType);
        turning->SetEventListener(this);
        root->AddTask(turning, kPriorityLast);
      }
      SetSallyFlags(static_cast<uint8_t>(sallyFlags_ & ~kStartPrompt));
      break;
    case kPlacementTurnType: {
      const auto* turning = dynamic_cast<const UnitTurningRound*>(task);
      if (turning != nullptr && turning->IsCancelled()) {
        SetSallyFlags(sallyFlags_ | kStartPrompt);
        if (warship != nullptr) Undeploy(warship);
      } else if (warship != nullptr) {
        if (OpenSortieUnitMenu(1, warship, this)) PlaySe(kMenuSound);
        warship->SetPieceColor(1.0f, 1.0f, 1.0f, kHalfAlpha);
      }
      break;
    }
    case kConfirmMenuType: {
      const auto* menu = dynamic_cast<const CommandMenu*>(task);
      if (menu == nullptr || group == nullptr || root == nullptr) break;
      const bool cancelled = (menu->GetMenuFlags() & CommandMenu::kFlagCancelled) != 0;
      if (cancelled || menu->GetCurrentCommand() != kCommandConfirm) {
        if (group->isRaid()) {
          if (Unit* first = PlacedUnitOf(group)) Undeploy(first);
        } else if (warship != nullptr) {
          auto* turning = new UnitTurningRound(warship);
          turning->SetTypeId(kPlacementTurnType);
          turning->SetEventListener(this);
          root->AddTask(turning, kPriorityLast);
        }
        break;
      }
      std::vector<Unit*> units;
      if (group->isRaid()) {
        for (int n = 1; n <= group->countRaidMembers(); ++n) {
          if (Unit* u = UnitOf(group->getOccupiedTeamMember(n))) units.push_back(u);
        }
      } else if (warship != nullptr) {
        units.push_back(warship);
      }
      const Stage* stage = GetStage();
      for (size_t i = 0; i < units.size(); ++i) {
        Unit* u = units[i];
        u->SetVisible(false, false);
        u->SetPieceColor(1.0f, 1.0f, 1.0f, 1.0f);
        auto* appear = new AppearUnit(u, u->cell, kAppearWithEffect,
                                      stage != nullptr ? stage->GetMapIndex(u->map) : -1);
        if (i + 1 == units.size()) {
          appear->SetTypeId(kConfirmAppearType);
          appear->SetEventListener(this);
        }
        root->AddTask(appear, kPriorityLast);
      }
      break;
    }
    case kConfirmAppearType:
      SetSallyFlags(sallyFlags_ | kPlaced | kStartPrompt);
      PlayGroupBgm(group);
      break;
    case kRaidAppearType:
      if (group != nullptr && group->isRaid()) {
        if (Unit* first = PlacedUnitOf(group)) {
          if (OpenSortieUnitMenu(1, first, this)) PlaySe(kMenuSound);
          SelectMarkerPoint(PointContaining(first));
        }
      }
      break;
    case kPointCursorMoveType:
      OpenSortieScreenAtCursor(false, false);
      break;
    case kSortieScreenType:
      if (const auto* screen = dynamic_cast<const PlayerSally*>(task)) ApplySortieScreen(*screen);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace TMap
