#pragma once
// What the game-state records read of the campaign outside the game
// database: the progress words of GameFlags and, while a tactical map
// runs, its stage. Start-up installs it with GameState::SetEnvironment.

#include "common/source/module/database/mapinterface.h"

namespace GameFlow {

class CampaignEnvironment final : public GameState::Environment {
 public:
  uint32_t GetFlagWord(int index) const override;
  void SetFlagWord(int index, uint32_t value) const override;
  // The running tactical map's (runningmap.h); false, stage 0 and music
  // 0 while none runs.
  bool IsMapRunning() const override;
  int32_t GetStageId() const override;
  int16_t GetStageBgmNo() const override;
};

// The program's one environment.
const CampaignEnvironment& GetCampaignEnvironment();

}  // namespace GameFlow
