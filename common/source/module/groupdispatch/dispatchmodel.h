#pragma once
// What the dispatch screens choose and stand on: the selection (which
// mission, which group) with its change events, the model that adds the
// time-shortening items chosen and the success rate, and the operations
// that start a dispatch and credit a mission's achievement points.
// Main thread only.

#include <cstdint>
#include <optional>

#include "common/source/module/database/misctables.h"
#include "common/source/system/event/eventhandler.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace Military {
struct Group;
}

namespace GroupDispatch {

// The mission and group chosen. Setting a value that differs from the
// stored one (in presence or value) raises its event with this object as
// sender; an equal value raises nothing.
class GroupDispatchData : public Design::BindableObject {
 public:
  GroupDispatchData() = default;
  // Clears both event lists and both values.
  ~GroupDispatchData() override;

  void SetMission(std::optional<uint16_t> mission);
  // A present value is clamped to 0..3 first.
  void SetGroup(std::optional<int32_t> group);
  const std::optional<uint16_t>& GetMission() const { return mission_; }
  const std::optional<int32_t>& GetGroup() const { return group_; }

  System::EventHandlerList MissionChanged;
  System::EventHandlerList GroupChanged;

 private:
  friend class GroupDispatchModel;
  std::optional<uint16_t> mission_;
  std::optional<int32_t> group_;
};

class GroupDispatchModel : public Design::BindableObject {
 public:
  // Seconds an item shortens a dispatch by.
  static constexpr int64_t kItemSeconds = 1800;
  static constexpr int64_t kNoDuration = INT64_MAX;

  // Sets the group (clamped), then follows both selections with the rate.
  explicit GroupDispatchModel(std::optional<int32_t> group = std::nullopt);
  ~GroupDispatchModel() override = default;

  GroupDispatchData& GetData() { return data_; }
  void SetMission(std::optional<uint16_t> mission) { data_.SetMission(mission); }
  void SetGroup(std::optional<int32_t> group) { data_.SetGroup(group); }
  const std::optional<uint16_t>& GetMissionId() const { return data_.mission_; }
  const std::optional<int32_t>& GetGroup() const { return data_.group_; }
  // The mission's record; an empty view without a mission or a record.
  Database::GroupSendingMission GetMissionRecord() const;
  // The player's group of the selected index, or null.
  Military::Group* GetGroupRecord() const;

  void SetItemCount(int32_t count) { items_ = count; }
  void ClearItems() { items_ = 0; }
  int32_t GetItemTotal() const { return items_; }
  bool HasItems() const { return items_ > 0; }
  // Items x 1800 seconds.
  int64_t GetShortening() const;
  // The mission's minutes (uint16 at byte 78 of its record) x 60 less the
  // shortening; not clamped (many items give a negative duration, the
  // group then returns at once). kNoDuration without a mission record.
  int64_t GetDuration() const;
  // A mission and a group chosen, the group not out and ready to be sent.
  bool CanStart() const;
  // The success rate in whole percent (0 without both selections).
  int32_t GetRate() const { return rate_; }
  void UpdateRate();
  // Raises GroupChanged with the model as sender.
  void NotifyGroupChanged();
  // Mission and group from another selection, without events; then the
  // rate.
  void Assign(const GroupDispatchData& other);
  // No items, the mission set to id 0 (which has no record), no group;
  // the events fire as for any change.
  void Reset();

 private:
  GroupDispatchData data_;
  int32_t items_ = 0;
  int32_t rate_ = 0;
};

// Writes the dispatch record of the model's group: its mission, a seed
// from the shared generator, now as the start and now + the duration as
// the return time (saturating at the ends of the 64-bit range), and the
// items used. Nothing without a mission record or for a group without a
// record. The caller has checked CanStart and taken the
// items.
void StartDispatch(const GroupDispatchModel& model, int64_t now);

// Uses `items` time-shortening items on group `group` while it is out:
// only while the platform user is logged on, the items are spent from the
// stock (a spend the stock cannot pay is reported by the item observer
// and changes nothing), then the group's record counts them and its
// return time comes n x 1800 s earlier, and the telemetry of the spend is
// sent. True when the items were used; nothing for a group that is not
// out or a count not above 0.
bool UseItemsOnDispatch(int group, int32_t items);

// Adds n to the mission's achievement counter (the operation status entry
// of the mission's id, int32 at its byte 20), kept within 0..the points of
// a full achievement (the record's second word). Nothing when the mission
// has no entry.
void AddAchievementPoints(const Database::GroupSendingMission& mission, int32_t n);

}  // namespace GroupDispatch
