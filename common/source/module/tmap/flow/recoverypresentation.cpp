#include "common/source/module/tmap/flow/recoverypresentation.h"

#include <utility>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/flow/turnstartrecovery.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {
namespace {

using namespace RecoveryEffects;

constexpr uint16_t kNoType = 0xFFFF;
// The text layout is done once its last name has been hidden for this
// many layout frames.
constexpr float kTextEndFrames = 2.0f;
// Speeds and cursor times of the fast map animation.
constexpr float kFastCursorSeconds = 0.1f;
constexpr float kNormalCursorSeconds = -1.0f;
constexpr float kFastEffectSpeed = 3.0f;
// The gauges' speed when the map animation is fast.
constexpr float kFastBarSpeed = 2.0f;
constexpr float kFastTextSpeed = 2.5f;
// Animation indices of the recovery effects: 10036 shows HP, EN, MP or
// several gains; 10034 the losses in its own order.
constexpr uint8_t kGainIndexSeveral = 0;
constexpr uint8_t kGainIndexHp = 1;
constexpr uint8_t kGainIndexEn = 2;
constexpr uint8_t kGainIndexMp = 3;
constexpr uint8_t kLossIndexHp = 0;
constexpr uint8_t kLossIndexEn = 1;
constexpr uint8_t kLossIndexMp = 2;
constexpr uint8_t kLossIndexSeveral = 3;

std::string EffectName(int32_t id) {
  const PhaseFlowFactories& factories = GetPhaseFlowFactories();
  return factories.effectName ? factories.effectName(id) : std::string();
}

uint8_t IndexOf(bool hp, bool en, bool mp, uint8_t hpOnly, uint8_t enOnly, uint8_t mpOnly,
                uint8_t several) {
  if (hp + en + mp > 1) return several;
  return hp ? hpOnly : en ? enOnly : mp ? mpOnly : several;
}

}  // namespace

RecoveryEffectPlayer::RecoveryEffectPlayer(const std::string& effectName, uint8_t ssaIndex,
                                           const Unit& unit, std::vector<uint16_t> abilityIds,
                                           float speed, bool sound)
    : Task(kNoType, true),
      speed_(speed),
      effect_(new EffectPlayer(effectName, unit.cell.x, unit.cell.y, ssaIndex)),
      text_(new LayoutPlayer(kTextLayout, false, false, true, &unit)),
      abilityIds_(std::move(abilityIds)) {
  effect_->speed = speed;
  if (!sound) effect_->flags = static_cast<uint8_t>(effect_->flags & ~EffectPlayer::kFlagSound);
  text_->SetListener(this);
  text_->SetSpeed(speed);
}

RecoveryEffectPlayer::~RecoveryEffectPlayer() {
  delete effect_;
  delete text_;
}

void RecoveryEffectPlayer::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  effect_->Initialize(param);
  text_->Initialize(param);
}

void RecoveryEffectPlayer::Update(const TaskParam& param) {
  if (effect_->GetState() != kEnded) effect_->Update(param);
  if (text_->GetState() != kEnded) text_->Update(param);
  if (step_ == 0) {
    // The effect waits for its text; a text that cannot come lets it go.
    if (text_->GetLayoutState() == LayoutTask::kLayoutLoading) {
      text_->SetStopped(true);
      return;
    }
    if (text_->GetLayoutState() == LayoutTask::kLayoutReady) text_->Play(speed_, 0);
    step_ = 1;
    return;
  }
  const bool textPlaying = text_->GetState() != kEnded && text_->IsPlaying();
  if (effect_->GetState() == kEnded && !textPlaying) End();
}

void RecoveryEffectPlayer::Draw(const TaskParam& param) {
  if (effect_->GetState() != kEnded) effect_->Draw(param);
  if (text_->GetState() != kEnded) text_->Draw(param);
}

void RecoveryEffectPlayer::Terminate(const TaskParam& param) {
  effect_->Terminate(param);
  text_->Terminate(param);
  Task::Terminate(param);
}

void RecoveryEffectPlayer::OnReady(LayoutPlayer* player) {
  LayoutAnime::LayAniObject* layout = player->GetLayout();
  if (layout == nullptr) return;
  label_ = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeText>(layout->FindNode("Label"));
  auto* loop = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeLoop>(layout->FindNode("Loop"));
  if (loop == nullptr) return;
  loop->SetLoopCount(static_cast<int>(abilityIds_.size()), true);
  loop->SetItemCallback([this, loop](LayoutAnime::LayoutNodeFolder*) { OnLoopItem(loop); });
}

void RecoveryEffectPlayer::OnLoopItem(LayoutAnime::LayoutNodeLoop* loop) {
  if (label_ == nullptr) return;
  const int index = loop->GetCurrentIndex();
  if (index < 0 || static_cast<size_t>(index) >= abilityIds_.size()) return;
  const Database::AbilitySpec ability =
      Database::FindAbilitySpec(abilityIds_[static_cast<size_t>(index)]);
  label_->SetText(ability ? ability.GetName() : nullptr, false);
  if (static_cast<size_t>(index) + 1 == abilityIds_.size() && !label_->IsVisible() &&
      label_->GetLocalFrame() >= kTextEndFrames) {
    text_->Finish();
  }
}

RecoveryPresentation::RecoveryPresentation(SimpleTaskManager* parent, uint8_t mode)
    : parent_(parent), mode_(mode) {
  if (mode_ == kAnimationOff) {
    collector_ = new SimpleTaskManager(kNoType, false, -1.0f);
    collector_->SetManagerFlags(SimpleTaskManager::kFlagEndWhenEmpty);
  }
}

RecoveryPresentation::~RecoveryPresentation() {
  delete collector_;
  for (Task* task : deferredTasks_) delete task;
}

void RecoveryPresentation::Finish() {
  if (collector_ != nullptr) {
    if (collector_->GetPendingCount() + collector_->GetScheduledCount() == 0) {
      delete collector_;
    } else {
      parent_->Add(collector_);
    }
    collector_ = nullptr;
  }
  for (Task* task : deferredTasks_) parent_->Add(task);
  deferredTasks_.clear();
}

void RecoveryPresentation::Show(Unit& unit, const TurnStartEffects& e) {
  ShowEffects(unit, e);
  QueueTensionChange(unit, e);
}

void RecoveryPresentation::QueueTensionChange(Unit& unit, const TurnStartEffects& e) {
  const PhaseFlowFactories& factories = GetPhaseFlowFactories();
  if (!e.tensionChanged || !factories.makeTensionChange) return;
  Task* change = factories.makeTensionChange(&unit, e.tensionBefore, false);
  if (change == nullptr) return;
  if (mode_ == kAnimationOff) {
    deferredTasks_.push_back(change);
  } else {
    parent_->Add(change);
  }
}

void RecoveryPresentation::ShowEffects(Unit& unit, const TurnStartEffects& e) {
  if (unit.IsAboard()) return;
  if (mode_ == kAnimationOff && firstShownMap_ != nullptr && firstShownMap_ != unit.map) return;
  const bool gains = e.gainHp || e.gainEn || e.gainMp;
  const bool losses = e.lossHp || e.lossEn || e.lossMp;
  if (mode_ != kAnimationOff && gains) {
    const float speed = mode_ == kAnimationFast ? kFastEffectSpeed : 1.0f;
    if (e.statSupport && e.statSupporter != nullptr) {
      QueueCursorMove(*e.statSupporter);
      parent_->Add(MakeEffect(kStatSupport, 0, *e.statSupporter, speed));
    }
    if (e.ownStats) {
      QueueCursorMove(unit);
      parent_->Add(MakeEffect(kOwnStats, 0, unit, speed));
    }
  }
  if (gains && !e.gainSources.empty()) {
    QueueRecoveryEffect(kGain,
                        IndexOf(e.gainHp, e.gainEn, e.gainMp, kGainIndexHp, kGainIndexEn,
                                kGainIndexMp, kGainIndexSeveral),
                        unit, e.gainSources);
  } else if (e.raidAdjacency && (e.gainHp || e.gainEn)) {
    QueueRecoveryEffect(kGain,
                        IndexOf(e.gainHp, e.gainEn, false, kGainIndexHp, kGainIndexEn, kGainIndexMp,
                                kGainIndexSeveral),
                        unit, {});
  }
  if (losses) {
    QueueRecoveryEffect(kLoss,
                        IndexOf(e.lossHp, e.lossEn, e.lossMp, kLossIndexHp, kLossIndexEn,
                                kLossIndexMp, kLossIndexSeveral),
                        unit, e.lossSources);
  }
  if (mode_ == kAnimationOff) return;
  // The bars of what is shown, the change passed negated; then the
  // per-turn EN cost's own bar.
  const float barSpeed = mode_ == kAnimationFast ? kFastBarSpeed : 1.0f;
  const auto bar = [&](int32_t kind, bool shown, int32_t before, int32_t change) {
    if (shown) parent_->Add(AnimateHpBar::FromValue(kind, &unit, before, -change, barSpeed));
  };
  bar(AnimateHpBar::kHp, e.gainHp || e.lossHp, e.hpBefore, e.hp);
  bar(AnimateHpBar::kEn, e.gainEn || e.lossEn, e.enBefore, e.en);
  bar(AnimateHpBar::kMp, e.gainMp || e.lossMp, e.mpBefore, e.mp);
  bar(AnimateHpBar::kEn, e.enCost > 0, e.enBeforeCost, -e.enCost);
}

void RecoveryPresentation::QueueCursorMove(const Unit& unit) {
  const PhaseFlowFactories& factories = GetPhaseFlowFactories();
  if (!factories.makeCursorMove) return;
  const float seconds = mode_ == kAnimationFast ? kFastCursorSeconds : kNormalCursorSeconds;
  Task* move = factories.makeCursorMove(&unit, seconds);
  if (move != nullptr) parent_->Add(move);
}

EffectPlayer* RecoveryPresentation::MakeEffect(int32_t effectId, uint8_t ssaIndex, const Unit& unit,
                                               float speed) {
  auto* effect = new EffectPlayer(EffectName(effectId), unit.cell.x, unit.cell.y, ssaIndex);
  effect->speed = speed;
  return effect;
}

void RecoveryPresentation::QueueRecoveryEffect(int32_t effectId, uint8_t ssaIndex, Unit& unit,
                                               const std::vector<uint16_t>& abilityIds) {
  if (mode_ == kAnimationOff) {
    // One cursor move for the whole turn start; the collector and what
    // follows it start together once it has arrived.
    if (firstEffect_) {
      QueueCursorMove(unit);
      parent_->ChangeIntervalAfterLast(0.0f);
      firstShownMap_ = unit.map;
    }
    EffectPlayer* effect =
        MakeEffect(effectId, effectId == kGain ? kGainIndexSeveral : kLossIndexSeveral, unit, 1.0f);
    if (!firstEffect_) {
      effect->flags = static_cast<uint8_t>(effect->flags & ~EffectPlayer::kFlagSound);
    }
    collector_->Add(effect);
    firstEffect_ = false;
    return;
  }
  const bool fast = mode_ == kAnimationFast;
  QueueCursorMove(unit);
  if (!abilityIds.empty()) {
    parent_->Add(new RecoveryEffectPlayer(EffectName(effectId), ssaIndex, unit, abilityIds,
                                          fast ? kFastTextSpeed : 1.0f, true));
  } else {
    parent_->Add(MakeEffect(effectId, ssaIndex, unit, fast ? kFastEffectSpeed : 1.0f));
  }
  firstEffect_ = false;
}

}  // namespace TMap
