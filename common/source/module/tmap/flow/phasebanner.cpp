#include "common/source/module/tmap/flow/phasebanner.h"

#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {

EffectPhaseBanner::EffectPhaseBanner(int32_t effectId, const std::string& name, int32_t ssaIndex)
    : PhaseBanner(false),
      effectId_(effectId),
      effect_(std::make_unique<EffectPlayer>(name, -1, -1,
                                             static_cast<uint8_t>(ssaIndex < 0 ? 0 : ssaIndex))) {}

EffectPhaseBanner::~EffectPhaseBanner() = default;

void EffectPhaseBanner::Update(const TaskParam& param) {
  if (effect_->GetState() != kEnded) effect_->Update(param);
  if (effect_->GetState() == kEnded) End();
}

void EffectPhaseBanner::Draw(const TaskParam& param) { effect_->Draw(param); }

void EffectPhaseBanner::Terminate(const TaskParam& param) {
  PhaseBanner::Terminate(param);
  effect_->Terminate(param);
}

bool EffectPhaseBanner::IsPlaying() const { return effect_->IsPlaying(); }

void EffectPhaseBanner::Stop() { effect_->Stop(); }

void EffectPhaseBanner::ReleaseResources() { effect_->ReleaseResources(); }

void EffectPhaseBanner::ReloadResources() { effect_->ReloadResources(); }

bool EffectPhaseBanner::IsReloaded() { return effect_->IsReloaded(); }

}  // namespace TMap
