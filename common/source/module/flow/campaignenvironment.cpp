#include "common/source/module/flow/campaignenvironment.h"

#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/runningmap.h"

namespace GameFlow {

uint32_t CampaignEnvironment::GetFlagWord(int index) const { return GameFlags::GetWord(index); }

void CampaignEnvironment::SetFlagWord(int index, uint32_t value) const {
  GameFlags::SetWord(index, value);
}

bool CampaignEnvironment::IsMapRunning() const { return GameFlow::IsMapRunning(); }

int32_t CampaignEnvironment::GetStageId() const {
  const RunningMap* map = GetRunningMap();
  return map ? map->GetStageNumber() : 0;
}

int16_t CampaignEnvironment::GetStageBgmNo() const {
  const RunningMap* map = GetRunningMap();
  return map ? map->GetStageBgmNo() : 0;
}

const CampaignEnvironment& GetCampaignEnvironment() {
  static const CampaignEnvironment environment;
  return environment;
}

}  // namespace GameFlow
