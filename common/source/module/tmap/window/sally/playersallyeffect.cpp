#include "common/source/module/tmap/window/sally/playersallyeffect.h"

#include <string>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "native/log.h"

namespace TMap {

PlayerSallyEffect::PlayerSallyEffect() : Task(TaskType::kNone, true) {}

void PlayerSallyEffect::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -3;
}

void PlayerSallyEffect::Update(const TaskParam& param) {
  (void)param;
  switch (state) {
    case kStateCreate: {
      TaskRegistry* root = GetRoot();
      const EffectList* list = GetMapEffectList();
      const std::string name = list != nullptr ? list->GetEffectName(kEffectId) : std::string();
      auto* effect = new EffectPlayer(name, -1, -1);
      effect_ = effect->GetHandle();
      if (root != nullptr) {
        root->AddTask(effect, Task::kPriorityLast);
      } else {
        ReleaseTask(effect);
      }
      state = kStatePlaying;
      break;
    }
    case kStatePlaying: {
      EffectPlayer* effect = effect_.Get();
      if (effect == nullptr) {
        // It left the map's tasks before it ever played.
        native::Log("[TMapPlayerSally] 自軍出撃のエフェクト読み込みに失敗しました。\n");
        state = kStateEnd;
        break;
      }
      if (!effect->IsPlaying()) break;
      const EffectPlayerBase* engine = effect->GetEnginePlayer();
      if (engine == nullptr || engine->GetDuration() <= kInputAfterSeconds) {
        state = kStateFinishing;
      } else if (effect->GetPlayTime() > kInputAfterSeconds) {
        effect->SetInputEnabled(true);
        state = kStateFinishing;
      }
      break;
    }
    case kStateFinishing: {
      const EffectPlayer* effect = effect_.Get();
      const EffectPlayerBase* engine = effect != nullptr ? effect->GetEnginePlayer() : nullptr;
      if (engine == nullptr || !engine->IsPlaying()) state = kStateEnd;
      break;
    }
    case kStateEnd:
      End();
      break;
    default:
      break;
  }
}

}  // namespace TMap
