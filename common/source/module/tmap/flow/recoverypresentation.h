#pragma once
// How a turn start shows what it gave: per unit a cursor move, the
// recovery effect (10036 for gains, 10034 for losses) with the names of
// the abilities that caused it, and the support-skill effects (40089 on a
// supporter whose stats counted, 40088 on a pilot whose own stats did).
// The tasks become children of the phase change, which runs them one
// after another once its banners are done. The map-animation option
// decides the pace: normal, fast (shorter cursor moves, faster effects),
// or off (one cursor move for the whole turn start, then the effects of
// the first map shown one after another in a collector, only the first
// with its sounds, and no HP, EN or MP bars). A pilot's tension level
// that the turn start moved is shown after the unit's effects, or, with
// the animation off, alongside the collector. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/layoutplayer.h"

namespace LayoutAnime {
class LayoutNodeLoop;
class LayoutNodeText;
}  // namespace LayoutAnime

namespace TMap {

class EffectPlayer;
class Map;
class SimpleTaskManager;
class Unit;
struct TurnStartEffects;

namespace RecoveryEffects {
inline constexpr int32_t kGain = 10036;
inline constexpr int32_t kLoss = 10034;
inline constexpr int32_t kStatSupport = 40089;
inline constexpr int32_t kOwnStats = 40088;
inline constexpr const char* kTextLayout = "unitAbilityText";
// Option byte 13, the map animation.
inline constexpr int kOptionMapAnimation = 13;
inline constexpr uint8_t kAnimationNormal = 0;
inline constexpr uint8_t kAnimationFast = 1;
inline constexpr uint8_t kAnimationOff = 2;
}  // namespace RecoveryEffects

// The recovery effect on a unit with the names of the abilities that
// caused it, listed one after another by the "unitAbilityText" layout
// ("Loop" repeats once per ability, "Label" shows its name). The effect
// holds its animation until the text is ready; a text that cannot be
// shown lets the effect play alone. Ends when both are over.
class RecoveryEffectPlayer final : public Task, public LayoutPlayer::Listener {
 public:
  RecoveryEffectPlayer(const std::string& effectName, uint8_t ssaIndex, const Unit& unit,
                       std::vector<uint16_t> abilityIds, float speed, bool sound);
  ~RecoveryEffectPlayer() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  void OnReady(LayoutPlayer* player) override;

  int32_t GetStep() const { return step_; }
  const std::vector<uint16_t>& GetAbilityIds() const { return abilityIds_; }

 private:
  void OnLoopItem(LayoutAnime::LayoutNodeLoop* loop);

  int32_t step_ = 0;
  float speed_;
  EffectPlayer* effect_;
  LayoutPlayer* text_;
  LayoutAnime::LayoutNodeText* label_ = nullptr;
  std::vector<uint16_t> abilityIds_;
};

// Builds the presentation of one turn start under `parent`.
class RecoveryPresentation {
 public:
  // `mode`: the map-animation option.
  RecoveryPresentation(SimpleTaskManager* parent, uint8_t mode);
  // The tasks that show one unit's turn-start effects (nothing for a unit
  // aboard, nor, with the animation off, on another map than the first
  // one shown).
  void Show(Unit& unit, const TurnStartEffects& effects);
  // Hands the collector (animation off) to the parent, then the tension
  // changes kept back for it.
  void Finish();
  ~RecoveryPresentation();
  RecoveryPresentation(const RecoveryPresentation&) = delete;
  RecoveryPresentation& operator=(const RecoveryPresentation&) = delete;

 private:
  void QueueRecoveryEffect(int32_t effectId, uint8_t ssaIndex, Unit& unit,
                           const std::vector<uint16_t>& abilityIds);
  void QueueCursorMove(const Unit& unit);
  EffectPlayer* MakeEffect(int32_t effectId, uint8_t ssaIndex, const Unit& unit, float speed);
  void ShowEffects(Unit& unit, const TurnStartEffects& effects);
  // The display of a changed tension level: after the unit's effects, or,
  // with the animation off, alongside the collector.
  void QueueTensionChange(Unit& unit, const TurnStartEffects& effects);

  SimpleTaskManager* parent_;
  uint8_t mode_;
  SimpleTaskManager* collector_ = nullptr;
  const Map* firstShownMap_ = nullptr;
  bool firstEffect_ = true;
  std::vector<Task*> deferredTasks_;
};

}  // namespace TMap
