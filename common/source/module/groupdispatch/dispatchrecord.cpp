#include "common/source/module/groupdispatch/dispatchrecord.h"

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"

namespace GroupDispatch {
namespace {

bool IsGroupIndex(int group) { return group >= 0 && group < kGroupCount; }

}  // namespace

bool IsGroupDispatched(int group) { return GetDispatchMissionId(group) != 0; }

uint16_t GetDispatchMissionId(int group) {
  return IsGroupIndex(group) ? Briefing::GroupRecords::GetDispatchMission(group) : 0;
}

Database::GroupSendingMission GetDispatchMission(int group) {
  const uint16_t id = GetDispatchMissionId(group);
  return id != 0 ? Database::FindGroupSendingMission(id) : Database::GroupSendingMission();
}

std::string GetDispatchMissionName(int group) {
  const Database::GroupSendingMission mission = GetDispatchMission(group);
  const char* name = mission ? mission.GetName() : nullptr;
  return name != nullptr ? name : "";
}

int32_t GetDispatchItemsUsed(int group) {
  return IsGroupIndex(group) ? Briefing::GroupRecords::GetDispatchCounter(group) : 0;
}

uint32_t GetDispatchSeed(int group) {
  return IsGroupIndex(group) ? Briefing::GroupRecords::GetDispatchRandom(group) : 0;
}

int64_t GetDispatchStartTime(int group) {
  return IsGroupIndex(group) ? static_cast<int64_t>(Briefing::GroupRecords::GetDispatchStart(group))
                             : 0;
}

int64_t GetDispatchReturnTime(int group) {
  return IsGroupIndex(group) ? static_cast<int64_t>(Briefing::GroupRecords::GetDispatchEnd(group))
                             : 0;
}

const char* GetGroupSaveName(int group) {
  const char* name =
      IsGroupIndex(group) ? Briefing::GroupRecords::GetGroupRecordName(group) : nullptr;
  return name != nullptr ? name : "";
}

Military::Group* GetPlayerGroup(int group) {
  if (!IsGroupIndex(group)) return nullptr;
  Military::Buffers* buffers = Military::Buffers::get(0);
  return buffers != nullptr ? buffers->getGroup(static_cast<uint16_t>(group)) : nullptr;
}

void WriteDispatch(int group, uint16_t missionId, uint32_t seed, int64_t startTime,
                   int64_t returnTime, int32_t itemsUsed) {
  if (!IsGroupIndex(group)) return;
  Briefing::GroupRecords::StartDispatch(group, missionId, seed, static_cast<uint64_t>(startTime),
                                        static_cast<uint64_t>(returnTime), itemsUsed);
}

void ClearDispatch(int group) {
  if (IsGroupIndex(group)) Briefing::GroupRecords::EndDispatch(group);
}

void ClearDispatchIfActive(int group) {
  if (IsGroupDispatched(group)) ClearDispatch(group);
}

Military::Member* GetGroupLeader(const Military::Group* group) {
  if (group == nullptr) return nullptr;
  if (group->isRaid()) return group->getFirstTeamMember();
  Military::Member* ship = group->getWarship();
  if (ship == nullptr) return nullptr;
  bool crewed = false;
  for (int slot = 0; slot < 6 && !crewed; ++slot) crewed = ship->getCharacter(slot) != nullptr;
  return ship->getMachine() != nullptr || crewed ? ship : nullptr;
}

}  // namespace GroupDispatch
