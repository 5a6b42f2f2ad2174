#include "common/source/module/groupdispatch/dispatchmodel.h"

#include <algorithm>
#include <cstdint>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/dispatchmission.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/records.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/system/input/input.h"
#include "common/source/system/random/sharedrandom.h"

namespace GroupDispatch {
namespace {

constexpr size_t kDurationAt = 78;
// The operation status of the campaign block: 120 entries of 28 bytes.
constexpr int kOperationSection = 23;
constexpr int kOperationEntries = 120;
constexpr size_t kOperationEntrySize = 28;
constexpr size_t kAchievementAt = 20;

System::EventArgs MakeArgs() {
  System::EventArgs args;
  args.inputSourceFlag = Input::GetEventSourceFlag() ? 1 : 0;
  return args;
}

std::optional<int32_t> ClampGroup(std::optional<int32_t> group) {
  if (group.has_value()) group = std::clamp(*group, 0, kGroupCount - 1);
  return group;
}

}  // namespace

// ---- Selection -----------------------------------------------------------------

GroupDispatchData::~GroupDispatchData() {
  MissionChanged.Clear();
  GroupChanged.Clear();
  mission_.reset();
  group_.reset();
}

void GroupDispatchData::SetMission(std::optional<uint16_t> mission) {
  if (mission == mission_) return;
  mission_ = mission;
  MissionChanged.Invoke(this, MakeArgs());
}

void GroupDispatchData::SetGroup(std::optional<int32_t> group) {
  group = ClampGroup(group);
  if (group == group_) return;
  group_ = group;
  GroupChanged.Invoke(this, MakeArgs());
}

// ---- Model ---------------------------------------------------------------------

GroupDispatchModel::GroupDispatchModel(std::optional<int32_t> group) {
  data_.SetGroup(group);
  data_.GroupChanged.Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { UpdateRate(); }));
  data_.MissionChanged.Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { UpdateRate(); }));
}

Database::GroupSendingMission GroupDispatchModel::GetMissionRecord() const {
  return data_.mission_.has_value() ? Database::FindGroupSendingMission(*data_.mission_)
                                    : Database::GroupSendingMission();
}

Military::Group* GroupDispatchModel::GetGroupRecord() const {
  return data_.group_.has_value() ? GetPlayerGroup(*data_.group_) : nullptr;
}

int64_t GroupDispatchModel::GetShortening() const { return int64_t{items_} * kItemSeconds; }

int64_t GroupDispatchModel::GetDuration() const {
  const Database::GroupSendingMission mission = GetMissionRecord();
  if (!mission) return kNoDuration;
  return int64_t{Database::ReadU16(mission.Data(), kDurationAt)} * 60 - GetShortening();
}

bool GroupDispatchModel::CanStart() const {
  if (!data_.mission_.has_value() || !data_.group_.has_value()) return false;
  if (IsGroupDispatched(*data_.group_)) return false;
  const Military::Group* group = GetGroupRecord();
  return group != nullptr && group->isPlayerDeployable();
}

void GroupDispatchModel::UpdateRate() {
  if (!data_.mission_.has_value() || !data_.group_.has_value()) {
    rate_ = 0;
    return;
  }
  const float rate =
      static_cast<float>(GroupSendingMission::GetSuccessRate(GetGroupRecord(), GetMissionRecord()));
  rate_ = static_cast<int32_t>(rate * 100.0f);
}

void GroupDispatchModel::NotifyGroupChanged() { data_.GroupChanged.Invoke(this, MakeArgs()); }

void GroupDispatchModel::Assign(const GroupDispatchData& other) {
  data_.mission_ = other.mission_;
  data_.group_ = other.group_;
  UpdateRate();
}

void GroupDispatchModel::Reset() {
  items_ = 0;
  data_.SetMission(uint16_t{0});
  data_.SetGroup(std::nullopt);
}

// ---- Operations ----------------------------------------------------------------

void StartDispatch(const GroupDispatchModel& model, int64_t now) {
  const std::optional<int32_t>& group = model.GetGroup();
  const std::optional<uint16_t>& mission = model.GetMissionId();
  if (!group.has_value() || !mission.has_value() || *group < 0 || *group >= kGroupCount) return;
  // Without a mission record there is no duration to return after.
  if (!model.GetMissionRecord()) return;
  const uint32_t seed = MersenneTwister::Next(GetSharedRandom());
  // A far start time with a long duration saturates instead of
  // overflowing.
  int64_t returnTime = 0;
  if (__builtin_add_overflow(now, model.GetDuration(), &returnTime)) {
    returnTime = model.GetDuration() > 0 ? INT64_MAX : INT64_MIN;
  }
  WriteDispatch(*group, *mission, seed, now, returnTime, model.GetItemTotal());
}

bool UseItemsOnDispatch(int group, int32_t items) {
  if (items <= 0 || !IsGroupDispatched(group) || !GetNetworkObserver().IsOnline()) return false;
  if (!GetItemObserver().Consume(items)) return false;
  // An earlier return past the start of the time range stays at its start.
  int64_t returnTime = 0;
  if (__builtin_sub_overflow(GetDispatchReturnTime(group),
                             int64_t{items} * GroupDispatchModel::kItemSeconds, &returnTime))
    returnTime = INT64_MIN;
  const int32_t used = static_cast<int32_t>(
      std::min<int64_t>(int64_t{GetDispatchItemsUsed(group)} + items, INT32_MAX));
  WriteDispatch(group, GetDispatchMissionId(group), GetDispatchSeed(group),
                GetDispatchStartTime(group), returnTime, used);
  Kpi::SendItemConsumed(GetDispatchMissionId(group), items);
  return true;
}

void AddAchievementPoints(const Database::GroupSendingMission& mission, int32_t n) {
  uint8_t* entries = Briefing::GetSection(kOperationSection);
  if (!mission || entries == nullptr) return;
  const uint16_t id = mission.GetId();
  for (int i = 0; i < kOperationEntries; ++i) {
    uint8_t* entry = entries + kOperationEntrySize * static_cast<size_t>(i);
    if (Database::ReadU16(entry, 0) != id) continue;
    const int64_t full = std::max<int64_t>(0, mission.GetReference());
    const int64_t value =
        std::clamp<int64_t>(int64_t{Database::ReadS32(entry, kAchievementAt)} + n, 0, full);
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int b = 0; b < 4; ++b) entry[kAchievementAt + b] = static_cast<uint8_t>(bits >> (8 * b));
    return;
  }
}

}  // namespace GroupDispatch
