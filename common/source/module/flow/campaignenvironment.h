#pragma once
// What the game-state records read of the campaign outside the game
// database: the progress words of GameFlags and, while a tactical map
// runs, its stage. Start-up installs it with GameState::SetEnvironment.

#include "common/source/module/database/mapinterface.h"

namespace GameFlow {

class CampaignEnvironment final : public GameState::Environment {
 public:
  uint32_t GetFlagWord(int index) const override;
  // No tactical map runs yet: false, stage 0, music 0.
  bool IsMapRunning() const override { return false; }
  int32_t GetStageId() const override { return 0; }
  int16_t GetStageBgmNo() const override { return 0; }
};

// The program's one environment.
const CampaignEnvironment& GetCampaignEnvironment();

}  // namespace GameFlow
