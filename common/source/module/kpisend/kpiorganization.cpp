#include "common/source/module/kpisend/kpiorganization.h"

#include <cstdio>
#include <optional>

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/kpisend/kpistagesend.h"
#include "common/source/module/telemetry/kpicatalogue.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "native/log.h"

namespace Kpi {
namespace {

constexpr int kTerrains = 5;
constexpr int kCrewSlots = 6;
constexpr int kTeamSlots = 4;
// The series whose situation music the 13 series assignments hold, in
// assignment order.
constexpr const char* kBgmSeries[UserBgm::kMenuSlotCount] = {
    "G0880", "G0890", "G0920", "G0980", "G1000", "G1030", "G1040",
    "G1080", "G1140", "G1170", "G1220", "G1300", "G1310"};

KpiColumn T(const char* name) { return KpiColumn{name, kColumnText}; }
KpiColumn N(const char* name) { return KpiColumn{name, kColumnNumeric}; }

std::string Decimal(int64_t value) { return std::to_string(value); }

std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// What one organisation record says of its place in the group.
struct Place {
  const char* groupType;
  int32_t position;
  int32_t roleType;
  std::string role;
};

class OrganizationWalk {
 public:
  OrganizationWalk(KpiEventList* out, int32_t interfaceId, int32_t groupNumber,
                   const ColumnSet& columns, const RowPrefix& prefix)
      : out_(out),
        interfaceId_(interfaceId),
        groupNumber_(groupNumber),
        columns_(columns),
        prefix_(prefix) {}

  void Unit(const Military::Machine* machine, const Place& place) {
    if (machine == nullptr) return;
    KpiNoColumnData event = Start(place);
    AddUnitColumns(&event.columns);
    AddUnitValues(&event.rows.back(), *machine);
    out_->push_back(std::move(event));
  }
  void Character(const Military::Character* character, const Place& place) {
    if (character == nullptr) return;
    KpiNoColumnData event = Start(place);
    AddCharacterColumns(&event.columns);
    AddCharacterValues(&event.rows.back(), *character);
    out_->push_back(std::move(event));
  }

 private:
  KpiNoColumnData Start(const Place& place) const {
    KpiNoColumnData event;
    event.interfaceId = interfaceId_;
    event.columns = columns_();
    AddGroupColumns(&event.columns);
    std::vector<std::string> row = prefix_();
    row.insert(row.end(), {Decimal(groupNumber_), place.groupType, PositionText(place.position),
                           RoleTypeText(place.roleType), place.role});
    event.rows.push_back(std::move(row));
    return event;
  }

  KpiEventList* out_;
  int32_t interfaceId_;
  int32_t groupNumber_;
  const ColumnSet& columns_;
  const RowPrefix& prefix_;
};

std::vector<KpiColumn> StageClearColumns() {
  return {T("mode"), T("stage_id"), T("series_id"), N("difficult_id"),
          N("stage_totalnumber_clear")};
}

std::vector<KpiColumn> DispatchColumns() {
  return {T("mode"), T("dispatch_id"), N("dispatch_num")};
}

std::vector<KpiColumn> EditBgmColumns() {
  return {T("mode"), T("set_type"), T("played_id"), N("bgm_no"), T("bgm_type"), T("bgm_id")};
}

KpiEventList BuildStageOrganization(int32_t interfaceId, const char* word,
                                    const std::string& stageText, const std::string& seriesText,
                                    int32_t difficulty, int32_t clearCount, int32_t groupNumber,
                                    const Military::Group& group) {
  const std::string number = Decimal(groupNumber);
  native::Log("KPI_IF %d %s : No. %s : ", interfaceId, GetInterfaceName(interfaceId),
              number.c_str());
  KpiEventList events;
  BuildOrganization(&events, interfaceId, groupNumber, group, StageClearColumns, [&] {
    return std::vector<std::string>{word, stageText, seriesText, Decimal(difficulty),
                                    Decimal(clearCount)};
  });
  return events;
}

void AddBgmEvent(KpiEventList* out, std::vector<std::string> row) {
  KpiNoColumnData event;
  event.interfaceId = kEditBgmInterface;
  event.columns = EditBgmColumns();
  event.rows.push_back(std::move(row));
  out->push_back(std::move(event));
}

void NotCleared(int32_t interfaceId) {
  native::Log("KPI_IF %d %s : クリアしたステージではないため送信しませんでした。\n", interfaceId,
              GetInterfaceName(interfaceId));
}

void NotFirstClear(int32_t interfaceId) {
  native::Log("KPI_IF %d %s : 初回クリアしたステージではないため送信しませんでした。\n",
              interfaceId, GetInterfaceName(interfaceId));
}

}  // namespace

void AddGroupColumns(std::vector<KpiColumn>* columns) {
  columns->insert(columns->end(),
                  {N("group_no"), T("group_type"), T("position"), T("role_type"), T("role")});
}

void AddUnitColumns(std::vector<KpiColumn>* columns) {
  columns->insert(columns->end(),
                  {T("unit_id"), N("lv"), N("hp"), N("en"), N("attack"), N("defense"),
                   N("mobility"), T("space"), T("aerial"), T("ground"), T("water"),
                   T("under_water"), N("cost"), T("op_1"), T("op_2"), T("op_3")});
}

void AddCharacterColumns(std::vector<KpiColumn>* columns) {
  columns->insert(columns->end(),
                  {T("character_id"), N("lv"), N("ranged"), N("melee"), N("defense"), N("response"),
                   N("awaken"), N("command"), N("support"), N("communications"), N("navigation"),
                   N("maintenance"), N("charm"), T("ability_1"), T("ability_2"), T("ability_3"),
                   T("ability_4"), T("ability_5"), T("ability_6")});
}

void AddUnitValues(std::vector<std::string>* row, const Military::Machine& machine) {
  row->insert(row->end(), {Database::formatSpecId(machine.getSpecId()), Decimal(machine.level),
                           Decimal(machine.getMaxHp()), Decimal(machine.getMaxEn()),
                           Decimal(machine.getAttack()), Decimal(machine.getDefense()),
                           Decimal(machine.getMobility())});
  for (int terrain = 0; terrain < kTerrains; ++terrain)
    row->push_back(AptitudeRankText(machine.getAptitude(terrain, false)));
  row->push_back(Decimal(static_cast<int64_t>(machine.spec.GetPriceHundreds()) * 100));
  for (int slot = 0; slot < Military::Machine::kPartSlots; ++slot) {
    const Military::OptionPart* part = machine.getOptionPart(slot);
    row->push_back(part != nullptr && part->isActive() ? Format("op%04d", part->getAbilityId())
                                                       : std::string());
  }
}

void AddCharacterValues(std::vector<std::string>* row, const Military::Character& character) {
  using C = Military::Character;
  row->insert(row->end(),
              {Database::formatSpecId(character.getSpecId()), Decimal(character.level)});
  for (int stat : {C::kShot, C::kMartial, C::kDefense, C::kResponse, C::kAwake, C::kCommand,
                   C::kAssistance, C::kCommunication, C::kSteering, C::kMaintenance, C::kCharm})
    row->push_back(Decimal(character.getStat(stat)));
  for (int slot = 0; slot < C::kAbilitySlots; ++slot) {
    const Military::SkillRef ability = character.getEquippedAbility(slot);
    row->push_back(ability.isEmpty() ? std::string() : Format("ch%04d", ability.getEffectCode()));
  }
}

void BuildOrganization(KpiEventList* out, int32_t interfaceId, int32_t groupNumber,
                       const Military::Group& group, const ColumnSet& columns,
                       const RowPrefix& prefix) {
  OrganizationWalk walk(out, interfaceId, groupNumber, columns, prefix);
  const bool raid = group.isRaid();
  if (!raid) {
    if (const Military::Member* warship = group.getWarship(); warship != nullptr) {
      walk.Unit(warship->getMachine(), {"ws", kPositionWs, kRoleWs, MasterRoleText(kRoleWs)});
      for (int slot = 0; slot < kCrewSlots; ++slot)
        walk.Character(warship->getCharacter(slot),
                       {"ws", kPositionBridge, kRoleCrew, CrewRoleText(slot)});
    }
    if (const Military::Member* master = group.getMaster(); master != nullptr) {
      walk.Unit(master->getMachine(),
                {"ws", kPositionMaster, kRoleUnit, MasterRoleText(kRoleUnit)});
      if (const Military::Member* sfs = group.getMasterSfs(); sfs != nullptr && sfs != master)
        walk.Unit(sfs->getMachine(), {"ws", kPositionMaster, kRoleSfs, MasterRoleText(kRoleSfs)});
      walk.Character(master->getCharacter(0),
                     {"ws", kPositionMaster, kRoleChar, MasterRoleText(kRoleChar)});
    }
  }
  const char* groupType = GroupTypeText(raid ? 1 : 0);
  const int teams = group.getTeamCount();
  for (int t = 0; t < teams; ++t) {
    const Military::GroupTeam* team = group.getTeam(t);
    if (team == nullptr) continue;
    for (int slot = 0; slot < kTeamSlots; ++slot) {
      const Military::Member* member = team->getMember(slot, false);
      if (member == nullptr) continue;
      walk.Unit(member->getMachine(),
                {groupType, kPositionTeam, kRoleUnit, TeamRoleText(t + 1, slot + 1, kRoleUnit)});
      if (const Military::Member* sfs = team->getSfsMember(slot); sfs != nullptr && sfs != member)
        walk.Unit(sfs->getMachine(),
                  {groupType, kPositionTeam, kRoleSfs, TeamRoleText(t + 1, slot + 1, kRoleSfs)});
      walk.Character(member->getCharacter(0), {groupType, kPositionTeam, kRoleChar,
                                               TeamRoleText(t + 1, slot + 1, kRoleChar)});
    }
  }
}

KpiEventList BuildStageFirstClearOrganization(const std::string& stageText,
                                              const std::string& seriesText, int32_t difficulty,
                                              int32_t clearCount, int32_t groupNumber,
                                              const Military::Group& group) {
  return BuildStageOrganization(kStageFirstClearOrganizationInterface,
                                "stage_1st_clear_organization", stageText, seriesText, difficulty,
                                clearCount, groupNumber, group);
}

KpiEventList BuildStageClearOrganization(const std::string& stageText,
                                         const std::string& seriesText, int32_t difficulty,
                                         int32_t clearCount, int32_t groupNumber,
                                         const Military::Group& group) {
  return BuildStageOrganization(kStageClearOrganizationInterface, "stage_clear_organization",
                                stageText, seriesText, difficulty, clearCount, groupNumber, group);
}

KpiEventList BuildDispatchOrganization(int32_t dispatchNumber, int32_t count,
                                       const Military::Group& group) {
  native::Log("KPI_IF %d %s : ", kDispatchOrganizationInterface,
              GetInterfaceName(kDispatchOrganizationInterface));
  KpiEventList events;
  BuildOrganization(&events, kDispatchOrganizationInterface, 0, group, DispatchColumns, [&] {
    return std::vector<std::string>{"dispatch_organization", Format("gd%04d", dispatchNumber),
                                    Decimal(count)};
  });
  return events;
}

KpiEventList BuildEditBgm() {
  KpiEventList events;
  const UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  for (int i = 0; i < UserBgm::kCharacterRecordCount; ++i) {
    const UserBgm::CharacterMusicRecord& record = records[i];
    const Database::SpecId id = Database::ReadSpecId(record.specId, 0);
    std::optional<int32_t> ownNumber;
    if (i < UserBgm::kOwnCharacterRecords) {
      const Database::BBMyCharacterParam own = Database::GetMyCharacterParam(i);
      if (own.Data() == nullptr || own.GetSpecId().IsNone()) continue;
      ownNumber = own.GetMusicNumber();
    } else if (id.IsNone() || Briefing::BBCharaList::FindBySpec(id) < 0) {
      continue;
    }
    const std::string idText = Database::formatSpecId(id);
    for (int slot = 0; slot < UserBgm::kSituationCount; ++slot) {
      const uint32_t word = record.slots[slot].source;
      AddBgmEvent(&events,
                  {"bgminfo_edit", "chara_list", idText, Decimal(slot + 1), BgmKindText(word),
                   ownNumber ? CharaBgmNumberText(word, *ownNumber) : BgmNumberText(word)});
    }
  }
  const UserBgm::MusicSlot* series = UserBgm::GetMenuSlots();
  for (int i = 0; i < UserBgm::kMenuSlotCount; ++i) {
    const uint32_t word = series[i].source;
    AddBgmEvent(&events, {"bgminfo_edit", "series_list", kBgmSeries[i], "0", BgmKindText(word),
                          BgmNumberText(word)});
  }
  for (int scene = 0; scene < UserBgm::kSceneSlotCount; ++scene) {
    const UserBgm::MusicSlot* slot = UserBgm::GetSceneSlot(scene);
    const uint32_t word = slot != nullptr ? slot->source : 0;
    AddBgmEvent(&events, {"bgminfo_edit", BgmSceneText(scene), "", "0", BgmKindText(word),
                          BgmNumberText(word)});
  }
  native::Log("KPI_IF %d %s : ", kEditBgmInterface, GetInterfaceName(kEditBgmInterface));
  return events;
}

namespace {

using BuiltList = std::optional<KpiEventList>;

void SendList(int32_t key, const std::function<BuiltList()>& builder) {
  DispatchKpi(ChooseDispatchMode(), key, builder);
}

}  // namespace

void SendStageFirstClearOrganization(int32_t stageId, int32_t difficulty, int32_t groupNumber,
                                     const Military::Group& group) {
  SendList(kStageFirstClearOrganizationEventKey, [&]() -> BuiltList {
    const std::optional<StageValues> stage = LookUpStage(stageId, difficulty)();
    if (!stage) return std::nullopt;
    if (stage->clearCount != 1) {
      NotFirstClear(kStageFirstClearOrganizationInterface);
      return std::nullopt;
    }
    return BuildStageFirstClearOrganization(stage->stageText, stage->seriesText, difficulty, 1,
                                            groupNumber, group);
  });
}

void SendStageClearOrganization(int32_t stageId, int32_t difficulty, int32_t groupNumber,
                                const Military::Group& group) {
  SendList(kStageClearOrganizationEventKey, [&]() -> BuiltList {
    const std::optional<StageValues> stage = LookUpStage(stageId, difficulty)();
    if (!stage) return std::nullopt;
    if (stage->clearCount < 1) {
      NotCleared(kStageClearOrganizationInterface);
      return std::nullopt;
    }
    return BuildStageClearOrganization(stage->stageText, stage->seriesText, difficulty,
                                       stage->clearCount, groupNumber, group);
  });
}

void SendDispatchOrganizationList(int32_t missionId, int32_t count, const Military::Group& group) {
  SendList(kDispatchOrganizationEventKey,
           [&]() -> BuiltList { return BuildDispatchOrganization(missionId, count, group); });
}

namespace {
// The total dispatch count of a mission's status entry; empty without one.
std::optional<int32_t> MissionDispatchCount(int32_t missionId) {
  if (missionId < 0 || missionId > UINT16_MAX) return std::nullopt;
  const auto id = static_cast<uint16_t>(missionId);
  if (Briefing::OperationsStatusBuffer::GetState(id) == 0) return std::nullopt;
  return Briefing::OperationsStatusBuffer::GetSecondCounter(id);
}
}  // namespace

void SendDispatchCount(int32_t missionId) {
  if (const std::optional<int32_t> count = MissionDispatchCount(missionId)) {
    SendDispatchCountValue(missionId, *count);
  }
}

void SendDispatchOrganization(int32_t missionId, const Military::Group& group) {
  if (const std::optional<int32_t> count = MissionDispatchCount(missionId)) {
    SendDispatchOrganizationList(missionId, *count, group);
  }
}

void SendEditBgmInfo() {
  SendList(kEditBgmEventKey, []() -> BuiltList { return BuildEditBgm(); });
}

void SendMyCharacter(int32_t slot) {
  DispatchKpi(ChooseDispatchMode(), kMyCharacterEventKey, [&]() -> std::optional<KpiNoColumnData> {
    if (slot < 1 || slot > kMyCharacterSlots) return std::nullopt;
    const Database::BBMyCharacterParam own = Database::GetMyCharacterParam(slot - 1);
    if (own.Data() == nullptr) return std::nullopt;
    const uint8_t* record = own.Data();
    return BuildMyCharacter(slot, Database::formatSpecId(own.GetSpecId()), own.GetVariant(),
                            own.GetBirthMonth(), own.GetBirthDay(), own.GetType(),
                            Database::formatSpecId(Database::ReadSpecId(
                                record, Database::BBMyCharacterParam::kPictureIdOffset)),
                            Database::formatSpecId(Database::ReadSpecId(
                                record, Database::BBMyCharacterParam::kVoiceIdOffset)),
                            own.GetMusicNumber());
  });
}

}  // namespace Kpi
