#include "common/source/module/tmap/playerturn/motion/appearunit.h"

#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/unitremoval.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/system/sound/sound.h"
#include "native/log.h"

namespace TMap {
namespace {

// The placement of a unit kept off the map to come back (it may still be
// aboard).
constexpr uint8_t kAppearKeptPlacement = 3;
// auxWord bits of the stage record.
constexpr uint32_t kAppearAuxAboard = 1u << 0;
constexpr uint32_t kAppearAuxGround = 1u << 1;
// Setting1 flag: the unit comes with half its HP the first time.
constexpr uint32_t kAppearHalfHpFlag = 1u << 9;
constexpr uint8_t kAppearAirLayer = 1;
constexpr uint8_t kAppearGroundLayer = 2;

Stage* AppearanceStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

Unit* AppearingUnitOf(const Military::Member* member) {
  return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
}

// The machine of a unit that has appeared joins the gallery's lists
// (carrier platforms do not), with its crew (six seats of a warship, the
// pilot otherwise). Ids already entered are left alone, and without a
// campaign block the lists have no room and stay as they are.
void RecordAppearedProfiles(const Unit& unit, bool crew) {
  const Military::Member* member = unit.GetMember();
  if (member == nullptr || Briefing::ProfileListUnits::Get().GetCapacity() == 0) return;
  if (const Military::Machine* machine = member->getMachine(); machine != nullptr) {
    const Database::SpecId id = machine->getSpecId();
    if (machine->isWarship()) {
      if (!Briefing::ProfileListWSs::Get().ContainsMachine(id)) Briefing::AddWarshipProfile(id);
    } else if (!machine->isSfs() && !Briefing::ProfileListUnits::Get().ContainsMachine(id)) {
      Briefing::AddUnitProfile(id);
    }
  }
  if (!crew) return;
  const int seats = member->isWarship() ? Military::kCrewSlots : 1;
  for (int s = 0; s < seats; ++s) {
    const Military::Character* c = member->getCharacter(s);
    if (c == nullptr || c->spec.IsGeneric()) continue;
    if (!Briefing::ProfileListCharas::Get().Contains(c->getSpecId()))
      Briefing::AddCharacterProfile(c->getSpecId());
  }
}

}  // namespace

AppearUnit::AppearUnit(Unit* unit, CellPos cell, int32_t style, int32_t mapIndex)
    : Task(kTypeId, true),
      unit_(unit),
      mapIndex_(mapIndex >= 0 || unit == nullptr ? mapIndex : unit->settings.mapIndex),
      target_(cell) {
  if (style == 0) appearFlags |= kFlagNoEffect;
  if (style == 2) appearFlags |= kFlagCursorFirst;
  removalListener_ = AddUnitRemovalListener([this](const Unit* gone) { OnUnitRemoved(gone); });
}

AppearUnit::~AppearUnit() { RemoveUnitRemovalListener(removalListener_); }

void AppearUnit::OnUnitRemoved(const Unit* unit) {
  // Whatever path deletes it, the appearance ends without it, as when the
  // sortie takes the unit back.
  Abandon(unit);
}

bool AppearUnit::ChooseTarget(const Map& map) {
  if ((appearFlags & kFlagCandidates) == 0) {
    const Cell* cell = map.GetCell(target_);
    return cell != nullptr &&
           map.GetUnitEntryState(cell, unit_, entryDirection, false) == Map::kEntryFree;
  }
  size_t start = candidates.size();
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].cell == target_) {
      start = i;
      break;
    }
  }
  for (size_t n = 0; start < candidates.size() && n < candidates.size(); ++n) {
    const Candidate& c = candidates[(start + n) % candidates.size()];
    const Cell* cell = map.GetCell(c.cell);
    if (cell != nullptr &&
        map.GetUnitEntryState(cell, unit_, c.direction, false) == Map::kEntryFree) {
      target_ = c.cell;
      return true;
    }
  }
  return false;
}

bool AppearUnit::Place() {
  Stage* stage = AppearanceStage();
  Map* map = stage != nullptr && unit_ != nullptr ? stage->GetMap(mapIndex_) : nullptr;
  if (map == nullptr || !ChooseTarget(*map)) return false;
  // The carrier platform the unit comes on.
  const Military::Member* member = unit_->GetMember();
  Unit* carrier = nullptr;
  if (unit_->settings.carrierSlot < 0) {
    TaskRegistry* root = GetRoot();
    const bool sortie =
        root != nullptr && root->FindTask(TaskType::kPlayerSallyOperation) != nullptr;
    carrier =
        sortie && member != nullptr ? AppearingUnitOf(member->getSfsPartner(false)) : unit_->mount;
  } else if (const Military::GroupTeam* team = unit_->GetGroupSlot(); team != nullptr) {
    carrier = AppearingUnitOf(team->getSfsMember(unit_->settings.carrierSlot));
  }
  if (carrier != nullptr && carrier->CanCarry(unit_)) {
    if ((appearFlags & kFlagNoEffect) == 0) carrier->SetVisible(false, false);
    map->PlaceObjectAt(carrier, target_, false, 0, false, false);
    RecordAppearedProfiles(*carrier, false);
    carrier->SetDirection(unit_->direction, false);
    carrier_ = carrier;
  }
  if (carrier_ != nullptr && unit_->settings.carrierSlot >= 0 &&
      (unit_->auxWord & kAppearAuxGround) == 0) {
    carrier_->ChangeTerrainLayer(kAppearAirLayer, false);
  }
  const uint8_t before = unit_->placement;
  if (!map->PlaceObjectAt(unit_, target_, false, 0, false, false)) return false;
  unit_->SetStatusMarker((unit_->state & Unit::kStateStatusMarker) != 0);
  RecordAppearedProfiles(*unit_, true);
  if (before == Unit::kNotPlaced && (unit_->settings.flags & kAppearHalfHpFlag) != 0) {
    if (Military::Machine* machine = unit_->GetUnitRecord(); machine != nullptr) {
      machine->setHp(machine->getMaxHp() / 2);
      unit_->SetHp(unit_->GetMaxHp());
    }
  }
  (carrier_ != nullptr ? carrier_ : unit_)->RefreshOccupied();
  if (TaskRegistry* root = GetRoot()) {
    if (auto* com = dynamic_cast<ComControl*>(root->FindTask(TaskType::kComControl))) {
      com->AddUnit(unit_, true);
    }
  }
  if (Army::indexOf(unit_->GetForce()) != 0) {
    unit_->ChangeTerrainLayer(
        (unit_->auxWord & kAppearAuxGround) != 0 ? kAppearGroundLayer : kAppearAirLayer, false);
  }
  // A warship brings the units aboard it.
  if (unit_->IsWarship()) {
    std::vector<Unit*> group;
    unit_->CollectGroupUnits(&group);
    for (Unit* aboard : group) {
      if (aboard == unit_ || !aboard->IsAboard()) continue;
      aboard->SetMap(map);
      aboard->placement = Unit::kPlaced;
      RecordAppearedProfiles(*aboard, true);
    }
  }
  return true;
}

void AppearUnit::Initialize(const TaskParam& param) {
  (void)param;
  Stage* stage = AppearanceStage();
  if (unit_ == nullptr || stage == nullptr || stage->GetMap(mapIndex_) == nullptr) {
    End();
    return;
  }
  const bool aboard = unit_->placement == kAppearKeptPlacement
                          ? unit_->IsAboard()
                          : (unit_->auxWord & kAppearAuxAboard) != 0;
  if (aboard) {
    unit_->GoAboard();
    unit_->placement = Unit::kPlaced;
    unit_->SetVisible(true, true);
    End();
    return;
  }
  if ((appearFlags & kFlagNoEffect) != 0) {
    Place();
    unit_->SetVisible(true, true);
    End();
    return;
  }
  unit_->SetVisible(false, false);
  if (!Place()) {
    phase_ = kFailed;
    return;
  }
  StartEffect();
}

void AppearUnit::StartEffect() {
  const EffectList* list = GetMapEffectList();
  std::string name;
  uint8_t mode = 0;
  if (list != nullptr && effectId >= 1) {
    name = list->GetSsaEffectName(static_cast<uint32_t>(effectId));
    mode = kSsaMode;
  } else if (list != nullptr) {
    name = list->GetEffectName(unit_->IsWarship() ? kWarshipEffect : kUnitEffect);
  }
  auto* effect = new EffectPlayer(name, unit_->cell.x, unit_->cell.y, mode);
  effect->flags |= EffectPlayer::kFlagStartPaused;
  effect_ = effect->GetHandle();
  GetRoot()->AddTask(effect, kPriorityLast);
}

void AppearUnit::Update(const TaskParam& param) {
  (void)param;
  switch (phase_) {
    case kWaitEffect: {
      // An effect that could not play does not hold the unit back (its
      // loader has said why).
      if (effect_.IsDone()) {
        Show();
        return;
      }
      if (!effect_.Get()->IsPlaying()) return;
      if ((appearFlags & kFlagCursorFirst) != 0) {
        GetRoot()->AddTask(new MoveCursor(unit_->cell, 0.0f, true, true), kPriorityLast);
        phase_ = kWaitCursor;
        return;
      }
      break;
    }
    case kWaitCursor:
      if (GetRoot()->FindTask(MoveCursor::kTypeId) != nullptr) return;
      break;
    case kEffectRunning: {
      const EffectPlayer* effect = effect_.Get();
      if (effect == nullptr || effect->GetPlayTime() >= kShowSeconds) phase_ = kShow;
      return;
    }
    case kShow:
      Show();
      return;
    case kFailed:
    default:
      native::Log("[TMapAppear] 出現処理中にエラーが発生しました。\n");
      End();
      return;
  }
  // The start: the sound and the effect together.
  Sound::Specific::GetSe().Play(kSound, nullptr);
  if (EffectPlayer* effect = effect_.Get()) effect->SetPaused(false);
  phase_ = kEffectRunning;
}

void AppearUnit::Show() {
  unit_->SetVisible(true, true);
  if (carrier_ != nullptr) carrier_->SetVisible(true, true);
  End();
}

void AppearUnit::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (unit_ == nullptr || unit_->placement != Unit::kPlaced) return;
  std::vector<Unit*> units;
  if (unit_->IsWarship()) {
    unit_->CollectGroupUnits(&units);
    std::erase_if(units, [](const Unit* u) { return !u->IsAboard(); });
  } else {
    units.push_back(unit_);
  }
  for (Unit* unit : units) {
    const Military::Character* pilot = unit->GetCharacter(0);
    const Military::Machine* machine = unit->GetUnitRecord();
    // Spec flag bit 0 of the machine: made for the skill.
    if (pilot != nullptr && machine != nullptr && pilot->hasEffect(kSortieTensionSkill) &&
        (machine->spec.GetFlags100() & 1u) != 0) {
      unit->SetTensionLevel(kSortieTensionLevel);
    }
  }
}

bool AppearUnit::Abandon(const Unit* unit) {
  if (unit == nullptr || (unit != unit_ && unit != carrier_)) return false;
  unit_ = nullptr;
  carrier_ = nullptr;
  // Its creator is not told: nothing appeared.
  SetEventListener(nullptr);
  End();
  return true;
}

void AppearUnit::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)messageId;
  (void)hideCount;
}

}  // namespace TMap
