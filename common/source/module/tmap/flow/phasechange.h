#pragma once
// The task that runs between two phases of a stage (type 69). Phases go
// 0 (PLAYER and GUEST), 1 (FRIEND), 2 (ENEMY1), 3 (ENEMY2), 4 (SECRET) and
// round again; one turn is one pass from phase 0 back to phase 0. The
// phase change picks the next phase that has units, tints the stage's maps
// with that army's colour, counts a new turn on entering phase 0 (the
// stage's counter, the war record, each unit's per-turn reset), shows the
// phase banners with the phase jingle, runs the script hook "StartPhase"
// with the phase, asks for the auto-save at the start of phase 0 and hands
// a computer phase to its computer player. It then ends; the phase runs
// until the next phase change is added. While it runs, the unit
// information overlay (type 115) shows its marks only; its per-unit
// display comes back before the auto-save, so that the save holds it.
//
// It runs only while the stage script runner (type 34) reports the stage
// started and not decided; otherwise it ends without touching the phase.
// The first phase change comes when the stage has started (StartFirstPhase),
// the next from the player's end of the phase (RequestPhaseEnd) or from
// the computer player when its phase is done.
// The banner effects, the end-of-phase confirmation, the auto-save, the
// computer player and the phase's music are made by the factories
// installed with SetPhaseFlowFactories (each may be left empty: the step
// that needs it is skipped; the map's root installs the game's own). Main
// thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/simpletaskmanager.h"

namespace TMap {

class Unit;

// One phase banner: an effect of the effect player family (type 28).
class PhaseBanner : public Task {
 public:
  explicit PhaseBanner(bool inputEnabled) : Task(TaskType::kEffectPlayer, inputEnabled) {}
  // The effect has started to show.
  virtual bool IsPlaying() const = 0;
  // Stops the effect at once; the banner then ends.
  virtual void Stop() = 0;
};

// The question "end the phase while n units can still act?" (type 70).
class PhaseConfirmWindow : public Task {
 public:
  explicit PhaseConfirmWindow(bool inputEnabled)
      : Task(TaskType::kPhaseChangeWindow, inputEnabled) {}
  // The player answered yes.
  virtual bool IsConfirmed() const = 0;
};

struct PhaseFlowFactories {
  // The banner of effect id 50007..50010 with its animation index (null:
  // none).
  std::function<PhaseBanner*(int32_t effectId, int32_t ssaIndex)> makeBanner;
  // The confirmation window for `actable` units (null: the phase ends
  // without asking).
  std::function<PhaseConfirmWindow*(int32_t actable)> makeConfirmWindow;
  // The auto-save task (type 3) of the start of the player phase.
  std::function<Task*()> makeAutoSave;
  // The computer player (type 19) of the army index, in mode 0.
  std::function<Task*(uint8_t army)> makeComputerPlayer;
  // Option byte `index` of the persisted options (0 when not installed).
  std::function<uint8_t(int index)> readOption;
  // The music of the phase entered, once its banners are done (not while
  // the script keeps the music).
  std::function<void(uint8_t phase)> playPhaseMusic;
  // The effect package the map's effect list names for an effect number
  // (empty: none) and a cursor move to a unit over `seconds` (negative:
  // by distance), for the turn start's recovery presentation.
  std::function<std::string(int32_t effectId)> effectName;
  std::function<Task*(const Unit* unit, float seconds)> makeCursorMove;
  // The display of a pilot's tension change from `previousLevel` to its
  // current level (null: the change is not shown).
  std::function<Task*(Unit* unit, int previousLevel, bool alternative)> makeTensionChange;
};

// Installs the factories (empty ones: none) for every later phase change.
void SetPhaseFlowFactories(PhaseFlowFactories factories);
const PhaseFlowFactories& GetPhaseFlowFactories();

// The player ends the phase (the end-phase command, or no unit can act
// any more): adds a phase change with the lowest priority, which asks
// first while units can still act. False without a map or while a phase
// change is already alive.
bool RequestPhaseEnd();
// The stage has started and no phase has been entered yet: adds the phase
// change that enters the first phase. False otherwise.
bool StartFirstPhase();

// The turn-start effects of every unit as the stage opens (neither the
// base recovery nor the per-turn reset of a new turn), their presentation
// handed to `parent` as its children. Nothing without a stage.
void ApplyStageStartEffects(SimpleTaskManager* parent);

// The units of the running stage whose phase is `phase`, on an enabled map,
// standing on it (placed and not aboard) and not out of play, in the
// stage's order. Empty without a stage.
std::vector<Unit*> CollectPhaseUnits(uint8_t phase);
// Of CollectPhaseUnits of the current phase, those that can still act: not
// finished, no no-action mark, not sealed, aboard or inside the map's
// bounds. A carrier platform counts only in the PLAYER army and only while
// option byte 15 (leave idle platforms out) is 0.
int32_t CountActableUnits();

class PhaseChange final : public SimpleTaskManager, public Task::EventListener {
 public:
  static constexpr const char* kJinglePath = "data/sound/jingle/QZ2JIN020.hqa";
  static constexpr const char* kStartPhaseHook = "StartPhase";
  static constexpr std::array<int32_t, 4> kBannerIds = {50007, 50008, 50009, 50010};
  // Input that skips the banners: the confirm button (first mask), the
  // left mouse button.
  static constexpr uint32_t kSkipButton = 0x80;
  // Option byte of the idle-platform rule.
  static constexpr int kOptionIdlePlatforms = 15;

  PhaseChange();
  ~PhaseChange() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // The help line is hidden while the phases change.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  bool OnTaskEnd(Task* task) override;
  void OnTaskRemoved(Task* task) override;

  int32_t GetStep() const { return step_; }
  uint8_t GetPreviousPhase() const { return previousPhase_; }
  size_t GetBannerCount() const { return banners_.size(); }

 private:
  void SelectNextPhase();
  void BeginPhase();
  // The per-turn reset of every unit when phase 0 is entered.
  void StartTurn();
  void ShowBanners();
  // The phase's own music after the banners' jingle (the script may keep
  // the music that plays).
  void PlayPhaseMusic();
  void CallStartPhaseHook();
  // The unit information overlay shows its marks only while the phases
  // change: its per-unit display is kept here and given back once.
  void HideUnitDisplays();
  void RestoreUnitDisplays();
  // False while the computer player has to wait (a battle runs).
  bool StartComputerPlayers();

  int32_t step_ = 1;
  std::vector<PhaseBanner*> banners_;
  uint8_t previousPhase_ = 0;
  uint8_t savedDisplayMode_ = 0;
  bool displaysHidden_ = false;
};

}  // namespace TMap
