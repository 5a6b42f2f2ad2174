#include "common/source/module/groupdispatch/dispatchreport.h"

#include <cmath>

#include "common/source/module/database/lereader.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchrules.h"

namespace GroupDispatch {
namespace {
constexpr size_t kExperienceAt = 80;
}  // namespace

DispatchReport::DispatchReport(int32_t group, const Database::GroupSendingMission& mission,
                               int32_t percentBefore)
    : group_(group) {
  result_.init(GetPlayerGroup(group), mission, percentBefore);
}

void DispatchReport::Evaluate(uint32_t seed, int32_t flag) {
  if (!result_.mission) return;
  result_.roll(seed, flag == kFullEvaluation ? GroupSendingMissionResult::kRollRewards : 0);
}

int32_t DispatchReport::GetCapital() const {
  return result_.mission ? result_.getMoneyReward() : 0;
}

int32_t DispatchReport::GetExperience() const {
  if (!result_.mission) return 0;
  const int32_t shares = result_.getShareValue();
  if (shares <= 0) return 0;
  const double total =
      static_cast<double>(Database::ReadS16(result_.mission.Data(), kExperienceAt)) * 100.0 *
      result_.resultRate;
  return static_cast<int32_t>(total / shares);
}

int32_t DispatchReport::GetPoints() const {
  if (!result_.mission || !IsCumulativeMission(result_.mission)) return 0;
  return static_cast<int32_t>(std::floor(result_.resultRate * 100.0));
}

}  // namespace GroupDispatch
