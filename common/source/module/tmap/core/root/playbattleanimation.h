#pragma once
// A stage script's battle cut-scene that is not the result of a real
// attack (type 73): the script names a battle preset file, the procedure
// loads it, hands it with the script's three switches to the battle
// loader, lets the map give up its resources while the scene runs, takes
// them back afterwards and ends once the battle scene is gone. The preset
// is the whole description of the scene; this procedure only passes it
// on.
//
// While it loads the preset and waits for the scene, the procedure is the
// map's exclusive task (the map stands still and keeps no focus); when the
// loader asks for the map's resources it hands the map over to the reload
// manager, which is exclusive in its turn. A missing or damaged preset
// ends the procedure without a scene (the preset reader says why). Main
// thread only.

#include <cstdint>
#include <string>

#include "common/source/module/battle/battlepreset.h"
#include "common/source/module/tmap/core/root/battlehandover.h"
#include "common/source/module/tmap/script/scriptprocedure.h"

namespace TMap {

class PlayBattleAnimation final : public ScriptProcedure {
 public:
  static constexpr uint16_t kType = TaskType::kPlayBattleAnimation;

  // The switches in the script's argument order: the HUD is shown, the
  // scene plays in the simple mode, no result is shown.
  PlayBattleAnimation(std::string presetName, bool hud, bool simple, bool noResult);
  ~PlayBattleAnimation() override;

  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  // What the battle loader received (the preset and the switches).
  const Btl::PresetRecord& GetRecord() const { return record_; }

 private:
  void ReleaseExclusive();
  void Advance();

  std::string presetName_;
  Btl::PresetRecord record_;
  BattleSceneHandOver handOver_;
  int32_t step_ = 0;
};

}  // namespace TMap
