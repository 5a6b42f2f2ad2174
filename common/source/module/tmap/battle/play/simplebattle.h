#pragma once
// The on-map battle: a resolved exchange shown directly on the tactical
// map instead of the 3-D battle scene. For each attack the cursor goes to
// the attacker and to the receiver, the attack and hit effects play, the
// receiver shakes, its damage number pops up and its gauges run down;
// destroyed units leave the map. The whole timeline is built as child
// tasks when the battle is made; the manager then plays them one after
// another (a support action's wrapper lets the next children overlap it)
// and ends itself once the last one is done.
//
// Two modes: the normal one (the battle control shows the battle this way
// when battle animation is off) and the after-scene one (the battle-scene
// launcher runs it once the map is back, mainly to take destroyed units off
// the map). Main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace Combat {
class CombatResolver;
struct BattleParticipant;
struct CombatAttackRecord;
}  // namespace Combat

namespace TMap {

class Unit;

class SimpleBattle : public SimpleTaskManager {
 public:
  // Option bytes of the persisted options the battle reads.
  static constexpr int kOptionBattleSpeed = 2;  // 0 normal, 1 fast, 2 results only
  static constexpr int kOptionSkipReplay = 4;   // after a 3-D scene: no replay
  // Attacks whose two units are this many cells apart or more jump the
  // cursor.
  static constexpr int16_t kJumpDistance = 33;
  // The effect numbers of the map's effect list the battle plays.
  static constexpr int32_t kEffectCrewAttack = 40005;
  static constexpr int32_t kEffectSideAttack = 40006;
  static constexpr int32_t kEffectAttackerFirst = 40037;
  static constexpr int32_t kEffectAttackerOther = 40038;
  static constexpr int32_t kEffectCounterFirst = 40043;
  static constexpr int32_t kEffectCounterOther = 40054;
  static constexpr int32_t kEffectMissed = 40039;
  static constexpr int32_t kEffectGuarded = 40040;
  static constexpr int32_t kEffectGuardedByOther = 40052;
  static constexpr int32_t kEffectShakeDrain = 40003;
  static constexpr int32_t kEffectShakeSeal = 40002;
  static constexpr int32_t kEffectShake = 40011;
  static constexpr int32_t kEffectShakeSpecial = 40012;
  static constexpr int32_t kEffectPower = 40010;
  static constexpr int32_t kEffectCritical = 40008;
  static constexpr int32_t kEffectCriticalMax = 40009;
  static constexpr int32_t kEffectExplosion = 40067;
  // The blasts an explosive weapon scatters over its target first.
  static constexpr const char* kScatteredBlastEffect = "sy018_bom_3d";
  static constexpr float kScatteredBlastInterval = 0.035f;
  static constexpr float kScatteredBlastScale = 0.6f;
  static constexpr float kScatteredBlastSpeed = 1.25f;  // times the target's speed
  // Draw priorities given to the battle's effects.
  static constexpr int32_t kPriorityAttacker = 210005;
  static constexpr int32_t kPriorityHit = 210000;

  // The exchange as the battle reads it: both sides in order and the
  // attack records in order. Pointers are not owned and are read only
  // while the battle is made.
  struct Exchange {
    std::vector<const Combat::BattleParticipant*> attackers;
    std::vector<const Combat::BattleParticipant*> defenders;
    std::vector<const Combat::CombatAttackRecord*> records;
  };
  // Option bytes as the battle is made with them.
  struct Options {
    uint8_t battleSpeed = 0;
    bool skipReplay = false;
  };

  // Builds the timeline from the resolver's attack records with the
  // persisted options; the resolver is read here only, so it may go once
  // the battle has been made. The creator adds the battle to the root
  // task (lowest priority, so that it takes the focus).
  SimpleBattle(const Combat::CombatResolver& resolver, bool afterScene);
  SimpleBattle(const Exchange& exchange, bool afterScene, Options options);
  ~SimpleBattle() override;

  // Starts the schedule; ends at once without children. Brings the
  // battle's first cell into view unless the after-scene replay is off.
  void Initialize(const TaskParam& param) override;
  // The help line is hidden while the battle plays.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool IsAfterScene() const { return afterScene_; }
  CellPos GetFocusCell() const { return focusCell_; }
  // The manager's children in the order they will play (before the
  // battle runs).
  size_t GetChildCount() const { return GetPendingCount(); }
  Task* GetChild(size_t index) const { return GetPending(index); }

 private:
  struct Attack;
  void Build(const Exchange& exchange);
  void BuildAttack(const Attack& attack);
  void AppendReceiverEffects(const Attack& attack, Unit* receiver);
  void Explode(Unit* unit, int32_t amount, uint8_t t, float speed, float effectSpeed,
               float numberSpeed);
  void QueueDestroyed(const Combat::BattleParticipant* participant, Unit* unit, bool joint,
                      bool lastOnTarget);
  EffectPlayer* AddEffect(int32_t effectId, CellPos cell, float speed, int32_t priority,
                          uint8_t ssaIndex);

  IntervalChanger overlapOnRemoval_;
  IntervalChanger sequenceOnRemoval_;
  std::vector<Unit*> jointDisappear_;
  CellPos focusCell_ = CellPos::None();
  bool afterScene_;
  Options options_;
};

// An effect player drawn at `startValue` of its size once it plays.
class ScaledEffectPlayer final : public EffectPlayer {
 public:
  ScaledEffectPlayer(const std::string& name, CellPos cell, float startValue);
  void Update(const TaskParam& param) override;
  bool IsScaleApplied() const { return applied_; }

 private:
  float startValue_;
  bool applied_ = false;
};

// A hit on a unit: its effect (added to the root task at once, hidden and
// paused) starts when this task runs, and the unit's piece shakes for as
// long as the effect lives (after a short delay at normal speed).
class ShakeUnitTask final : public Task {
 public:
  static constexpr float kShakeDelay = 0.1f;

  ShakeUnitTask(Unit* unit, const std::string& effectName, float speed, uint8_t ssaIndex);
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // A shake reaped before its effect started (its battle cut short) ends
  // the effect, which would otherwise wait paused in the root.
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  EffectPlayer* GetEffect() const { return effect_; }
  Unit* GetUnit() const { return unit_; }
  bool IsFast() const { return fast_; }

 private:
  Unit* unit_;
  float elapsed_ = 0.0f;
  float shakeDelay_;
  EffectPlayer* effect_ = nullptr;  // the root task's
  int32_t state_ = 0;
  bool fast_;
};

}  // namespace TMap
