#pragma once
// The tactical map mode: the scene task the scene switch creates for scene
// 8 ("TMap::RootTask"). It is the only map object the program's task tree
// knows; it keeps every map task in its own lists (TMap::TaskRegistry),
// chooses the input focus, runs, draws and reaps them each frame, and ends
// the scene with an exit kind. While it runs it is the map's registry
// (TMap::GetRoot). Main thread only.
//
// The start brings the stage up through the start-up task
// (TMap::Initialization): resident tables and packages, the stage, the
// first input state and the stage script. The map's windows are not part
// of the program yet: until they are, the first input state is a stand-in
// (Confirm clears the stage, Cancel gives up to the title) and the
// placeholder (GameFlow::PlaceholderMap), the running map the main save
// asks, runs beside the map, so the scene switch goes on through the map.
// The map's message log is its task 141 (TMap::Backlog).

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "common/source/system/save/savestream.h"

#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/resource/residentlists.h"
#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/unit/unitgroups.h"
#include "common/source/module/tmap/event/scriptbuffer.h"
#include "common/source/module/tmap/event/stageconditions.h"
#include "common/source/system/task/basetaskhandler.h"

namespace GameFlow {
class PlaceholderMap;
}
namespace Btl {
struct PresetRecord;
}

namespace TMap {

class CameraControl;
class Map;
class QuestContext;
class ResourceManager;
class ScriptSoundList;

class RootTask final : public BaseTaskHandler, public TaskRegistry {
 public:
  static constexpr const char* kTaskName = "TMap::RootTask";

  // Exit kinds; the start reads the kind as its mode (0 fresh, 2 restart).
  enum ExitKind : int32_t {
    kExitNone = 0,
    kExitStageClear = 1,
    kExitRetry = 2,
    kExitGameOverTitle = 3,
    kExitGameOverMenu = 4,
    kExitLoaded = 5,
  };
  // Root flag bits beyond the registry's.
  static constexpr uint16_t kFlagSkipInAdvance = 0x0008;
  static constexpr uint16_t kFlagCameraFollow = 0x0010;
  static constexpr uint16_t kFlagConfirmSkips = 0x0020;
  // Set by the script runner on every frame no hook runs, cleared while one does.
  static constexpr uint16_t kFlagScriptIdle = 0x0040;
  static constexpr uint16_t kFlagSkipAccepted = 0x0100;  // the skip dialog's choice
  // Passes of one frame while an event skip runs, each at ten times the
  // frame time.
  static constexpr int kMaxSkipPasses = 500;
  static constexpr float kSkipTimeScale = 10.0f;
  // The battle loader's and the management menu's names in the task tree.
  static constexpr const char* kBattleLoaderName = "Btl::Loader From TMap";
  static constexpr const char* kBriefingName = "TMap => Briefing";

  RootTask();
  ~RootTask() override;

  // The map's flags (the program tree's own stay BaseTaskHandler's).
  using TaskRegistry::GetFlags;

  // Registers the factory of scene 8 with the scene switch, and hands the
  // stage talk the map's captions.
  static void RegisterScene();

  void Start() override;
  // The program's children first, then the map's tasks by state.
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  // The scene ends: every map task is terminated and deleted, the root is
  // uninstalled and the end of the mode reported.
  void End() override;

  // Ends the scene with the exit kind (the task tree removes it next frame).
  void EndScene(ExitKind kind);
  // Retry in place: every map task but the kept services goes, and the
  // map starts again (the scene does not end). Asked from inside a map
  // task's Update, so it is carried out after the frame's pass, when no
  // task is running.
  void RestartStage();
  int32_t GetExitKind() const { return exitKind_; }

  // Experience gained by pilots in this stage's battles; a total that
  // leaves the 32-bit range becomes 0 (n <= 0) or 2,147,483,647.
  void AddStageExperience(int32_t n);
  int32_t GetStageExperience() const { return experienceTotal_; }
  // A share of the total for ranks 1..3 (a fifth, a tenth, a twentieth;
  // half of it when `half`), truncated; 0 for other ranks.
  int32_t GetExperienceBonus(int32_t rank, bool half) const;
  GameFlow::PlaceholderMap* GetPlaceholderMap() const { return placeholder_; }
  // The stage task's current map; null without a stage or before its
  // first map is chosen.
  Map* GetCurrentMap() const;
  // The map's resident tables, read by the start-up of a fresh map: the
  // map types table (null until read), the effect and map-weapon list, the
  // movie list and the act-ability effect list. The start-up fills them.
  const MapTypeTable* GetMapTypeTable() const { return residentLists_.mapTypes.get(); }
  const EffectList& GetEffectList() const { return residentLists_.effects; }
  const MovieList& GetMovieList() const { return residentLists_.movies; }
  const ActAbilityEffectList& GetActAbilityEffectList() const {
    return residentLists_.actAbilityEffects;
  }
  // The map effect of the character's special ability (its first or
  // second variant); 0 when the list does not name the character.
  uint32_t FindActAbilityEffect(const Database::SpecId& character, bool secondVariant) const {
    return residentLists_.actAbilityEffects.FindEffect(character, secondVariant);
  }
  ResidentLists& GetResidentLists() { return residentLists_; }
  // The stage's conditions, read by the start-up once the stage exists.
  StageConditions& GetStageConditions() { return stageConditions_; }
  StageConditions* GetConditions() override { return &stageConditions_; }
  // What the stage script keeps with the map (music per phase, battle
  // flags, hostility, music freeze, blink marks); reset with the stage.
  ScriptBuffer& GetScriptBuffer() { return scriptBuffer_; }
  const ScriptBuffer& GetScriptBuffer() const { return scriptBuffer_; }
  // The map restores a loaded main save's map state (not only its log).
  bool IsRestoringMap() const { return restoring_; }
  // The start-up's end: the exit kind goes back to none.
  void ClearExitKind() { exitKind_ = kExitNone; }

  // The map's part of a main save taken on the map (the placeholder's map
  // save hands the stream here): the stage number, then the map state
  // (mapstate.cpp tells the sequence).
  static constexpr uint32_t kMapStateVersion = 0x01250000;
  void WriteMapState(SaveLoad::SaveStream& stream);
  // Puts a saved map state back once the stage restored for it is ready:
  // root fields, stage, dialogue log and units. False, with one
  // diagnostic, for a state of another version, a damaged or lying one, a
  // unit whose member is gone or cannot stand on its map: the caller ends
  // the map rather than run it half restored.
  bool RestoreMapState(const std::vector<uint8_t>& image);
  // A state of a save taken before the map kept more than its dialogue
  // log: the log's stored form alone.
  static bool IsLogOnlyMapState(const std::vector<uint8_t>& image);
  // True while a loaded map state waits for the stage.
  bool IsRestorePending() const { return !pendingState_.empty(); }
  // Drawn from the shared generator when the scene is made (0 to
  // 2,147,483,647); the start-up's own generator starts from it.
  uint32_t GetRandomSeed() const { return randomSeed_; }
  // The play time (whole minutes) when the stage started; the stage's
  // results count the minutes played since.
  int32_t GetStageStartPlayMinutes() const { return stageStartPlayMinutes_; }
  // Hours x 60 + minutes of the play-time counter.
  static int32_t CurrentPlayMinutes();
  // The icon cache's size while the map runs.
  static constexpr int kIconCacheEntries = 60;
  // ---- map state (mapstate.cpp) ----
  // What a retry or a give-up puts back (saved with the map state).
  BriefingRestorationBuffer& GetRestorationBuffer() { return restoration_.Get(); }
  // The stage begins (roottaskrestore.cpp): the capture list and, unless
  // the stage only plays its opening event, the player's units on the
  // map, the score and the stage-condition flag go into the buffer.
  void TakeStageStartSnapshot();
  // Puts the campaign back as the stage began; the map's score takes the
  // start score. `full` also gives back the quests and gauge points.
  void RestoreStageStart(bool full);
  // The dialogue log as the first turn begins, kept in the buffer (saved
  // with it) and given back to the log on a retry; false, the log as it
  // was, without a log, a kept image or for a damaged one.
  void KeepStageStartBacklog();
  bool RestoreStageStartBacklog();
  // A retry's freshly read stage conditions take back the event-battle
  // challenge status the stage began with.
  void RestoreConditionFlag();
  // The music a restored map plays: the saved music when the database
  // knows it, else the stage's own music for the saved phase; -1 plays
  // nothing. Played with a 0.8-second fade.
  static constexpr float kRestoredMusicFade = 0.8f;
  int32_t ChooseRestoredMusic() const;
  // ---- end map state ----
  // The music the phase change started (saved with the map).
  void SetMusicNumber(int32_t number) { musicNumber_ = number; }

  // The armies' relations on this map: the script state's hostility rows,
  // installed for the unit rules (SetArmyRelationTable) once the stage has
  // loaded, until the scene ends. False before that.
  bool HasArmyRelations() const { return relationsInstalled_; }
  const ArmyRelationTable& GetArmyRelations() const { return scriptBuffer_.GetHostilityRows(); }

  // The map's resource manager (type 80), null before the start made it.
  ResourceManager* GetResourceManager() const;
  // The stage script runner (type 34) exists and its fade covers the map.
  bool IsEventFadeCovering() const;
  // Empties `out`, then every live task that holds reloadable resources,
  // in list order.
  void CollectReloaders(std::vector<ResourceReloadManager::Reloader*>* out) const;

  // Hand-overs. The battle scene's loader becomes a child of this task in
  // the program's tree (the map keeps running beside it): with the battle
  // control's data (nothing without a battle control, type 5), or with a
  // scripted battle animation's preset record (which must outlive the
  // loader). The management menu takes the map's place in the tree; the
  // map comes back when it ends.
  void StartBattleScene();
  void StartBattleAnimationScene(const Btl::PresetRecord* record);
  void GoToBriefing(intptr_t argument);

  // Camera, keyed look-ups, sortie (roottaskcamera.cpp)
  // The map's camera is TMap::GetCameraControl() while the map runs.
  // Zooms it to `scale` by a short zoom action (type 10), ending a zoom
  // action still alive; nothing when the camera is at that scale.
  static constexpr float kZoomStepSeconds = 0.075f;
  void ZoomCamera(float scale);
  // The sortie placement (type 123) shows the unit the menu asks for;
  // nothing without it.
  void ShowSortieUnit(intptr_t argument);
  // The blink round a unit (type 8) with the key, and the goal-area
  // renderer (type 45) with the name; new list first, then the live list,
  // ended tasks included. Null when none.
  Task* FindBlinkAroundUnitClass(uintptr_t key) const;
  Task* FindGoalAreaRenderer(std::string_view name) const;

  // The script's voices and sound effects (made by a fresh start,
  // updated at the end of every frame, stopped when the map's tasks go and
  // deleted when the map mode ends); null outside the map mode
  ScriptSoundList* GetScriptSoundList() const { return scriptSounds_.get(); }

 private:
  // Every map task, the resource manager last.
  void DestroyAllTasks();
  // The frame's skip requests (the confirm button while the event fade
  // covers the map, the stage talk's request, the skip dialog's choice);
  // starting a skip consumes the frame's input.
  void HandleSkipRequests(TaskParam& frame);
  // The root's own saved fields, in either direction of the stream.
  void SerializeRootFields(SaveLoad::SaveStream& stream);
  // Restores the waiting map state once the stage is ready (ends the map
  // when it cannot).
  void RestorePendingState();
  // Installs the relation table once the stage is ready.
  void InstallArmyRelations();
  void RemoveArmyRelations();
  // One pass, or while an event skip runs up to kMaxSkipPasses faster
  // passes, each with an idle frame of the program.
  void RunPasses(const TaskParam& frame);

  int32_t exitKind_ = kExitNone;
  bool restartPending_ = false;
  // The current phase lives in TaskRegistry (GetPhase)
  int32_t experienceTotal_ = 0;
  uint32_t randomSeed_ = 0;
  int32_t stageStartPlayMinutes_ = 0;
  // The music playing; -1 while the map plays none.
  int32_t musicNumber_ = -1;
  std::vector<uint8_t> pendingState_;
  bool restoring_ = false;
  GameFlow::PlaceholderMap* placeholder_ = nullptr;
  ResidentLists residentLists_;
  StageConditions stageConditions_;
  ScriptBuffer scriptBuffer_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  bool relationsInstalled_ = false;
  // ---- map state (mapstate.cpp) ----
  InstalledRestorationBuffer restoration_;
  // ---- end map state ----

  // The camera's life with the map (roottaskcamera.cpp)
  // Start: builds the control on a fresh start (default 3-D camera),
  // places the camera, turns and sets it up on a fresh start, then the
  // options' height.
  void StartCamera(bool fresh);
  // After the frame's passes: the camera follows the cursor (root flag
  // kFlagCameraFollow, unless the event fade covers the map), then this
  // frame's shake.
  void UpdateCamera();
  // End of the map mode: the control goes.
  void EndCamera();
  // The rest of the map mode's end (roottaskfinish.cpp): the stage's
  // string tables are unloaded unless a closing stage talk follows, which
  // a cleared stage then leads to; the character conversion list goes,
  // the engine's pools are released, the music crossfade and the voice
  // ducking are back on, the 2-D and 3-D layers lose their colour filters
  // and the now-loading overlay fades.
  void FinishMapMode();
  std::unique_ptr<CameraControl> camera_;

  // Defined in roottaskend.cpp.
  // The player's units leave the map as the campaign knows them: a
  // machine changed on the map gets its spec back, and a carrier platform
  // lets go of its rider (before the map's tasks and units go).
  void GiveBackPlayerUnits();
  // The script's sounds stop and their handles go (the map's tasks are
  // gone).
  void StopScriptSounds();
  // The end's calls into the subsystems beside the map, and the lists the
  // map mode owns.
  void EndNeighbours();
  std::unique_ptr<ScriptSoundList> scriptSounds_;

  // The quest check's view of the map (its current map's units, the live
  // battle control's battle, the stage task's stage and turn, the results
  // screen), installed for as long as the map mode runs.
  void InstallQuestContext();
  std::unique_ptr<QuestContext> questContext_;
};

}  // namespace TMap
