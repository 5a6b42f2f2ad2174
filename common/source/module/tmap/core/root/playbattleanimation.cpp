#include "common/source/module/tmap/core/root/playbattleanimation.h"

#include <utility>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "native/log.h"

namespace TMap {

PlayBattleAnimation::PlayBattleAnimation(std::string presetName, bool hud, bool simple,
                                         bool noResult)
    : ScriptProcedure(kType, true),
      presetName_(std::move(presetName)),
      handOver_([this] { Advance(); }) {
  record_.hudFlag = hud ? 1 : 0;
  record_.simpleFlag = simple ? 1 : 0;
  record_.noResultFlag = noResult ? 1 : 0;
}

PlayBattleAnimation::~PlayBattleAnimation() { ReleaseExclusive(); }

void PlayBattleAnimation::ReleaseExclusive() {
  TaskRegistry* root = GetRoot();
  if (root != nullptr && root->GetExclusiveTask() == this) root->SetExclusiveTask(nullptr);
}

void PlayBattleAnimation::Update(const TaskParam& param) {
  (void)param;
  Advance();
}

void PlayBattleAnimation::Terminate(const TaskParam& param) {
  ReleaseExclusive();
  ScriptProcedure::Terminate(param);
}

void PlayBattleAnimation::Advance() {
  switch (step_) {
    case 0: {
      auto* root = dynamic_cast<RootTask*>(GetRoot());
      // The name comes from the script: a preset of the preset folder,
      // never a path elsewhere.
      const bool named = IsSafeDataName(presetName_);
      if (!named) {
        native::Log("## Btl::BattlePreset - %s is no preset name; nothing is played\n",
                    presetName_.c_str());
      }
      const std::string path = Btl::PresetPath(presetName_.c_str());
      if (root == nullptr || !named || !Btl::LoadPresetFile(path.c_str(), &record_.preset)) {
        step_ = 100;
        End();
        return;
      }
      root->SetExclusiveTask(this);
      // The loader copies the record when it starts, which is at once.
      root->StartBattleAnimationScene(&record_);
      step_ = 1;
      return;
    }
    case 1: {
      // The reload manager can only start while no other task holds the
      // map exclusively.
      const int32_t word = Btl::GetHandOverState();
      if (word == Btl::kHandOverRelease) ReleaseExclusive();
      const BattleSceneHandOver::Progress progress = handOver_.Follow();
      if (progress == BattleSceneHandOver::kSkipped || progress == BattleSceneHandOver::kResumed) {
        ReleaseExclusive();
        step_ = 6;
        End();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace TMap
