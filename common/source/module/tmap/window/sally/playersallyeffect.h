#pragma once
// The one-shot sortie effect (effect 50003 of the map's effect list)
// played when the stage opening begins the sortie phase. The task plays
// it on the screen (no cell), lets it take input once it has played two
// seconds, waits for its end and ends itself; an effect that never plays
// prints one "[TMapPlayerSally]" line and the task ends all the same. It
// hides the help line while it runs. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

class PlayerSallyEffect : public Task {
 public:
  static constexpr uint32_t kEffectId = 50003;
  // Past this play time (seconds) the effect takes input.
  static constexpr float kInputAfterSeconds = 2.0f;
  // States: 0 create, 1 playing, 2 finishing, 3 end.
  static constexpr uint8_t kStateCreate = 0;
  static constexpr uint8_t kStatePlaying = 1;
  static constexpr uint8_t kStateFinishing = 2;
  static constexpr uint8_t kStateEnd = 3;

  PlayerSallyEffect();

  void Update(const TaskParam& param) override;
  // Hides the help line (-3).
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The effect task while it runs; null before and after.
  EffectPlayer* GetEffect() const { return effect_.Get(); }

  uint8_t state = kStateCreate;

 private:
  EffectHandle effect_;
};

}  // namespace TMap
