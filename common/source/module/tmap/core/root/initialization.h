#pragma once
// The map's start-up task: it brings a stage up. A step machine: each
// Update continues from the stored step and falls through to the next as
// long as nothing has to be waited for.
//
//   0..5  the resident files, one at a time through the resource manager:
//         the map types table, the effect and map-weapon lists, the scout
//         lines, the movie list and the act-ability effect list (the scout
//         lines and the movie list may be missing; the others end the map)
//   6     the character conversion list started by the root's start
//   7..9  the resident packages: the common texture dictionary, the
//         common script zip and the map layout package, then the effect
//         package, then the stage's minimap dictionary
//   10    a restored map: its cover (a holding fade, type 41) and its
//         string tables; otherwise pool 0 copied into pool 2 (not on a
//         retry); the units' effect factory installed; the stage and the
//         unit information overlay created
//   11    the stage's conditions (may be missing)
//   12    once the stage is ready: the first input state, the cursor
//         display switches and the stage script's runner
//   13    the enemy units' power-ups (the list loads a step per frame)
//   12    (also) the score panel and the help line; a restored map's
//         music cross-fades over 4 s until the start-up ends
//   18    checks that the stage still exists and waits until the battle
//         tables (a step of their start-up each frame), the unit
//         information overlay (its effect plays or has failed) and the
//         score panel (no gain showing) are ready; the panel then takes
//         the stage's score
//   15    (the second variant) waits for the last action and battle to
//         end, then clears the first variant's script, turn, units and
//         maps and asks the stage for the second variant's script
//   20    once the stage has it, the second variant's script runner
//   21    starts the script's "Startup" hook (not on a restored map,
//         whose "LoadScriptTable" ran in steps 16 and 17)
//   22    the start-up ends; a restored map's cover, once whole, clears
//   23    failure: one diagnostic, the map scene ends back to the menu
//
// A retry in place (the root's exit kind 2) starts at step 10: the
// resident files and packages are kept. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/random/sharedrandom.h"

struct lua_State;

namespace TMap {

class BinaryLoader;

class RootTask;

class Initialization final : public Task {
 public:
  enum Step : uint8_t {
    kStepMapTypes = 0,
    kStepEffectList = 1,
    kStepMapWeaponList = 2,
    kStepScoutMessages = 3,
    kStepMovieList = 4,
    kStepActAbilityEffects = 5,
    kStepCharacterConversion = 6,
    kStepPackages = 7,
    kStepEffectPackage = 8,
    kStepMiniMap = 9,
    kStepStage = 10,
    kStepStageConditions = 11,
    kStepStandingTasks = 12,
    kStepPowerUps = 13,
    kStepNextFrame = 14,
    kStepContinue = 15,
    kStepRestoredLinks = 16,
    kStepLoadScriptTable = 17,
    kStepWaitReady = 18,
    kStepContinueScript = 20,
    kStepStartup = 21,
    kStepEnd = 22,
    kStepFailed = 23,
  };
  // Priority of the start-up among the map's tasks.
  static constexpr int32_t kPriority = INT32_MIN + 2;

  // Takes its first step from the running root (GetRoot()): 10 on a retry
  // in place, else 15 to go on with the stage's second variant on the
  // same maps (`continueStage`), else 0.
  explicit Initialization(bool continueStage = false);
  ~Initialization() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // The help line is hidden while the map starts.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  uint8_t GetStep() const { return step_; }
  bool IsRetry() const { return retry_; }

  // Loads the map's string tables of the current stage for the current
  // language: "TMapStringTable" (or "...2" on a second variant) from the
  // stage folder's "stringTable/<language>/", "VoiceTable" ("VoiceTable2")
  // from the stage folder, "ScoutMessageTable", and the stage talk's
  // "StageCommentStringTable" and "StageCommentVoiceTable" when the first
  // is not loaded yet. A table the data lacks stays unloaded.
  static void ReloadStringTables();
  // The stage string table folder of a language index for the stage
  // folder `stageFolder`.
  static std::string GetStageStringFolder(int language, const std::string& stageFolder);

 private:
  // One resident file step; true when the step is over (read, skipped or
  // failed: `step_` then holds the failure step).
  bool ReadResidentFile(const char* path, bool required);
  void HandResidentFile(const uint8_t* data, uint32_t size, const char* path);
  void Fail(const char* why, const char* what);
  void CreateStandingTasks();
  // Step 15: the first variant's units go, the maps wait for the second
  // variant's script; false while a unit's action or a battle still runs.
  bool ContinueStage(RootTask* root);
  void CreateScriptRunner();
  // False while the step has to wait.
  bool RunStep(RootTask* root);

  uint8_t step_ = kStepMapTypes;
  bool retry_ = false;
  bool restoring_ = false;
  bool failed_ = false;
  // The battle module's resident start-up, a step per frame, is done.
  bool residentDone_ = false;
  std::shared_ptr<BinaryLoader> file_;
  float savedMusicTime_ = 0.0f;
  MersenneTwister random_;
  std::unique_ptr<PowerUpList> powerUps_;
  lua_State* scriptThread_ = nullptr;
  // Bit 0: this task showed the now-loading indicator; bit 1: the music's
  // cross-fade was on when the start-up began.
  static constexpr uint8_t kFlagMusicCrossfade = 1u << 1;
  uint8_t flags_ = 0;
};

}  // namespace TMap
