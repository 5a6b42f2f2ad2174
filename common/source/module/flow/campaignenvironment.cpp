#include "common/source/module/flow/campaignenvironment.h"

#include "common/source/module/flow/gameflags.h"

namespace GameFlow {

uint32_t CampaignEnvironment::GetFlagWord(int index) const { return GameFlags::GetWord(index); }

const CampaignEnvironment& GetCampaignEnvironment() {
  static const CampaignEnvironment environment;
  return environment;
}

}  // namespace GameFlow
