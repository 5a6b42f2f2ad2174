#pragma once
// The evaluation of one returned dispatch: the group, its mission and how
// far the mission's achievement had come before this return, rolled on the
// dispatch's own seed (the same seed, group and mission always give the
// same result). The return report shows it and the results step applies
// it; it changes nothing itself. Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/dispatchmission.h"
#include "common/source/module/database/specid.h"

namespace GroupDispatch {

class DispatchReport {
 public:
  // The evaluation flag of a full evaluation (rates and every reward).
  static constexpr int32_t kFullEvaluation = 255;

  // `percentBefore` (0..100) is compared with the levels of the mission's
  // reward restrictions. An empty mission view gives a report without
  // mission: nothing won.
  DispatchReport(int32_t group, const Database::GroupSendingMission& mission,
                 int32_t percentBefore);
  // Rolls the result. Any flag other than kFullEvaluation only rates the
  // group.
  void Evaluate(uint32_t seed, int32_t flag);

  int32_t GetGroup() const { return group_; }
  const Database::GroupSendingMission& GetMission() const { return result_.mission; }
  bool HasMission() const { return static_cast<bool>(result_.mission); }
  // 0.01..1 once evaluated.
  double GetFinalRate() const { return result_.resultRate; }
  // The capital word x 100 x the final rate.
  int32_t GetCapital() const;
  // The experience word x 100 x the final rate / the group's shares (0
  // without shares).
  int32_t GetExperience() const;
  // Achievement points earned: a cumulative mission's whole percent of the
  // final rate; 0 for other missions.
  int32_t GetPoints() const;
  int32_t GetItemCount() const { return result_.extraCount; }
  // The skills won, added to the ability stock.
  const std::vector<uint16_t>& GetAbilities() const { return result_.skills; }
  // The option parts won (captured like machines).
  const std::vector<uint16_t>& GetOptionParts() const { return result_.abilities; }
  const std::vector<Database::SpecId>& GetMachines() const { return result_.units; }

 private:
  int32_t group_ = -1;
  GroupSendingMissionResult result_;
};

}  // namespace GroupDispatch
