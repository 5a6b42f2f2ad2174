#include "common/source/module/battle/battleflow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battlelog.h"
#include "common/source/module/battle/hud/ui.h"
#include "common/source/module/battle/mapwipe.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/sceneposteffect.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/battle/slatecursor.h"
#include "common/source/module/battle/wipes.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/thread/thread.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/asyncwork.h"
#include "engine/platform/clock.h"
#include "engine/platform/filesystem/path.h"
#include "native/log.h"

namespace Btl {

namespace {

constexpr float kMaxSceneStep = 0.13346666f;
// Frames the gate holds a new loader thread back after a scene switch.
constexpr int kGateFrames = 5;
constexpr uint32_t kSkipButton = 1u << 8;
constexpr uint32_t kResultButton = 1u << 7;
constexpr float kSceneSoundFadeSeconds = 2.0f;

bool BattleDataFileExists(const std::string& path) {
  return dav::filesystem::PathExists((MwCore::Fs::GetRootPath() + path).c_str());
}

// A player built on a copy of one scene record, with its file (empty when
// the record's name gives none) and the name the record gave.
struct ScenePlayerEntry {
  ScenePlayerEntry(const Scene::SceneRecord& record, std::string file, std::string sceneName)
      : player(record), path(std::move(file)), name(std::move(sceneName)) {}
  Scene::ScenePlayer player;
  std::string path;
  std::string name;
};

// Loader state, shared by the main thread and the loader threads. Only
// `busy`, `gate`, `retireDone` and `abortRequested` are written by both
// sides; the rest is written before a thread starts or read after `busy`
// is seen clear.
struct LoaderState {
  std::unique_ptr<ScenePlayerEntry> current;  // main thread only
  std::unique_ptr<ScenePlayerEntry> next;
  std::unique_ptr<ScenePlayerEntry> retired;
  std::atomic<bool> retireDone{true};
  std::atomic<bool> busy{false};
  std::atomic<uint32_t> gate{0};
  std::atomic<bool> abortRequested{false};
  bool (*job)() = nullptr;
  bool jobResult = true;
  dav::Thread* thread = nullptr;
  // Whether the running thread's job is counted as work begun (see
  // CountLoaderWork); guarded by countMutex together with busy's clearing.
  std::mutex countMutex;
  bool counted = false;
};

LoaderState& LoaderShared() {
  static LoaderState state;
  return state;
}

// The deferred deletion of the player that went off screen: runs once, on
// whichever side claims it first.
void RunRetireJob() {
  LoaderState& s = LoaderShared();
  if (s.retireDone.exchange(true)) return;
  s.retired.reset();
}

void Retire(std::unique_ptr<ScenePlayerEntry>& entry) {
  LoaderState& s = LoaderShared();
  RunRetireJob();  // a player still waiting goes first
  s.retired = std::move(entry);
  s.retireDone.store(false);
}

bool LoadSceneJob() {
  LoaderState& s = LoaderShared();
  RunRetireJob();
  ScenePlayerEntry* entry = s.next.get();
  if (entry == nullptr) return false;
  if (entry->path.empty()) {
    Log(0, "エラー：シーン名\"%s\"にはファイルがありません", entry->name.c_str());
    return false;
  }
  if (!entry->player.SyncLoad(entry->path.c_str())) {
    Log(0, "エラー：\"%s\"の読み込みに失敗しました", entry->path.c_str());
    return false;
  }
  // A load that is cut short or never gets ready does not hold the battle:
  // the wait ends on the abort and after the time-out.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kSceneReadyTimeoutMs);
  while (!entry->player.IsLoaded()) {
    if (s.abortRequested.load()) return false;
    if (std::chrono::steady_clock::now() >= until) {
      Log(0, "エラー：\"%s\"の準備が時間内に終わりませんでした", entry->path.c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void DeleteWipes();

bool ExitJob() {
  LoaderState& s = LoaderShared();
  RunRetireJob();
  Retire(s.current);
  RunRetireJob();
  Retire(s.next);
  RunRetireJob();
  DeleteWipes();
  GetFileCache().Clear();
  ClearTextures();
  ClearEffectPackages();
  return true;
}

void LoaderThreadMain() {
  LoaderState& s = LoaderShared();
  // The gate is a barrier: the thread starts its job only once the main
  // thread has let it go.
  uint32_t expected = 0;
  while (!s.gate.compare_exchange_strong(expected, 1)) {
    expected = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(32));
  }
  s.gate.store(0);
  AcquireLoaderContext();
  s.jobResult = s.job();
  ReleaseLoaderContext();
  std::lock_guard<std::mutex> lock(s.countMutex);
  s.busy.store(false, std::memory_order_release);
  if (s.counted) {
    s.counted = false;
    dav::EndAsyncWork();
  }
}

// A fixed-step run's frames wait for the work begun before them: a loader
// thread past its gate is counted from the frame that let it go, so the
// frame that sees its result is the same on every run. (One held at the
// gate is not counted: the main thread lets it go frames later.)
void CountLoaderWork() {
  LoaderState& s = LoaderShared();
  if (!dav::IsFixedStep()) return;
  std::lock_guard<std::mutex> lock(s.countMutex);
  if (s.counted || !s.busy.load(std::memory_order_acquire)) return;
  s.counted = true;
  dav::BeginAsyncWork();
}

void JoinLoaderThread() {
  LoaderState& s = LoaderShared();
  if (s.thread == nullptr) return;
  Platform::Thread::Join(s.thread);
  Platform::Thread::Destroy(s.thread);
  s.thread = nullptr;
}

bool LoaderBusy() {
  LoaderState& s = LoaderShared();
  if (s.busy.load(std::memory_order_acquire)) return true;
  JoinLoaderThread();
  return false;
}

void StartLoaderThread(bool (*job)()) {
  LoaderState& s = LoaderShared();
  JoinLoaderThread();
  s.job = job;
  s.busy.store(true, std::memory_order_release);
  Platform::ThreadDesc desc;
  desc.name = "btl_scene_loader";
  desc.priorityClass = 2;
  desc.stackSize = 1024 * 1024;
  s.thread = Platform::Thread::Create(desc, [] { LoaderThreadMain(); });
  if (s.thread == nullptr) {
    native::Log("[Btl] the scene loader thread could not be started\n");
    s.jobResult = false;
    s.busy.store(false, std::memory_order_release);
    return;
  }
  if (s.gate.load() == 0) CountLoaderWork();
}

void TakeGate() { LoaderShared().gate.store(1); }
void ReleaseGate() {
  LoaderShared().gate.store(0);
  CountLoaderWork();
}

// The battle's slate and the positions of the scene on screen and the one
// loading.
struct Flow {
  Slate* slate = nullptr;
  SlateCursor cursor;
  bool sceneEndRequested = false;
  bool soundsStopped = false;
  bool cameraSaved = false;
  dav::Camera* savedCamera = nullptr;
  // Made by the battle's start, deleted by the exit job.
  std::unique_ptr<CounterWipePlayer> counterWipe;
  std::unique_ptr<BgChangeWipePlayer> bgChangeWipe;
};

Flow& TheFlow() {
  static Flow flow;
  return flow;
}

SceneReport& Report() {
  static SceneReport report;
  return report;
}

// The record of the scene on screen; null before the first.
const Scene::SceneRecord* CurrentRecord() {
  Flow& f = TheFlow();
  if (f.slate == nullptr || f.cursor.currentRecord >= f.slate->records.size()) return nullptr;
  return f.slate->records[f.cursor.currentRecord].get();
}

bool NoMoreScenes() {
  Flow& f = TheFlow();
  return f.slate == nullptr || f.cursor.NoMoreScenes(*f.slate);
}

void OnSceneEnd() { TheFlow().sceneEndRequested = true; }

// What the scene players report goes to the battle's report and to the
// HUD.
void SceneHit(int shotNo, int unitIndex) {
  RecordSceneHit(shotNo, unitIndex);
  OnSceneHit(shotNo, unitIndex);
}
int SceneResult() {
  RecordSceneResult();
  OnSceneResult();
  return 0;
}
void SceneUiTrigger(int kind) {
  RecordSceneUiTrigger(kind);
  OnSceneUiTrigger(kind);
}

void DeleteWipes() {
  Flow& f = TheFlow();
  f.counterWipe.reset();
  f.bgChangeWipe.reset();
}

// The army code of a side's first request; one without a wipe colour when
// the side has none.
int32_t FirstArmyCode(const Slate& slate, int side) {
  const auto& requests = slate.requests[side];
  return requests.empty() ? -1 : static_cast<int32_t>(requests.front().armyCode);
}

void CreateWipes(const Slate& slate) {
  Flow& f = TheFlow();
  f.counterWipe = std::make_unique<CounterWipePlayer>(FirstArmyCode(slate, 0),
                                                      FirstArmyCode(slate, 1), &OnSceneEnd);
  std::set<std::string> names;
  for (const auto& record : slate.records) {
    for (const Scene::SceneBgEntry& bg : record->bgs) {
      if (bg.code != 0 && bg.dataB != nullptr && bg.dataB[0] != '\0') names.insert(bg.dataB);
    }
  }
  f.bgChangeWipe = std::make_unique<BgChangeWipePlayer>(names, &OnSceneEnd);
}

void StepWipes(float step, bool hold) {
  Flow& f = TheFlow();
  if (f.bgChangeWipe) f.bgChangeWipe->Update(step, hold);
  if (f.counterWipe) f.counterWipe->Update(step, hold);
}

bool AnyWipeCovers() {
  Flow& f = TheFlow();
  return (f.counterWipe && f.counterWipe->IsCovered()) ||
         (f.bgChangeWipe && f.bgChangeWipe->IsCovered());
}

bool AnyWipePlays() {
  Flow& f = TheFlow();
  return (f.counterWipe && f.counterWipe->IsPlaying()) ||
         (f.bgChangeWipe && f.bgChangeWipe->IsPlaying());
}

void StartNextSceneLoad() {
  Flow& f = TheFlow();
  LoaderState& s = LoaderShared();
  s.abortRequested.store(false);
  if (NoMoreScenes()) {
    // Nothing to load: the job would report false at once, so no thread.
    s.next.reset();
    s.jobResult = false;
    return;
  }
  Scene::SceneRecord* record = f.cursor.NextRecord(*f.slate);
  // The record's later files play with its file counter on them.
  if (f.cursor.nextEntry != 0) ++record->currentFile;
  const char* name = record->files[f.cursor.nextEntry].name;
  const std::optional<std::string> path =
      SceneFilePath(name, *record, *f.slate, BattleDataFileExists);
  s.next = std::make_unique<ScenePlayerEntry>(
      *record, path.value_or(std::string()),
      std::string(name, strnlen(name, sizeof(record->files[0].name))));
  s.next->player.SetEndCallback(&OnSceneEnd);
  s.next->player.SetHitCallback(&SceneHit);
  s.next->player.SetResultCallback(&SceneResult);
  s.next->player.SetUiTriggerCallback(&SceneUiTrigger);
  s.next->player.SetUseSceneCamera(true);
  StartLoaderThread(&LoadSceneJob);
}

void StopCurrentSceneSounds() {
  Flow& f = TheFlow();
  LoaderState& s = LoaderShared();
  if (f.soundsStopped || s.current == nullptr) return;
  f.soundsStopped = true;
  // The scene's sounds fade out over two seconds instead of the effect
  // player's usual stop.
  Sound::Specific::Se& se = Sound::Specific::GetSe();
  se.PushParams();
  se.GetParams().fadeTime = kSceneSoundFadeSeconds;
  s.current->player.StopSoundEffects();
  se.PopParams();
}

// Main thread, loader idle: the loaded player goes on screen.
bool SwitchToLoadedPlayer() {
  LoaderState& s = LoaderShared();
  Flow& f = TheFlow();
  if (s.jobResult && s.next != nullptr) {
    StopCurrentSceneSounds();
    Retire(s.current);
    s.current = std::move(s.next);
    s.current->player.Start();
    f.soundsStopped = false;
    // The HUD follows the scene on screen, reading the player's own copy
    // of its record.
    UiBeginScene(&s.current->player, &s.current->player.GetSceneResource().GetSceneRecord());
    UiPrepareScene();
    return true;
  }
  Retire(s.next);
  return false;
}

void Advance() {
  Flow& f = TheFlow();
  if (f.slate != nullptr) f.cursor.Advance(*f.slate);
}

dav::Layer* FirstLayer3d() { return dav::DrawManager::Get3dLayers().defaultLayer; }

// The scene players point the first 3-D layer at their cameras; the
// layer gets its own back before any player is deleted.
void SaveCamera() {
  Flow& f = TheFlow();
  f.savedCamera = Scene::FirstLayerCamera();
  f.cameraSaved = true;
}
void RestoreCamera() {
  Flow& f = TheFlow();
  if (!f.cameraSaved) return;
  dav::Layer* layer = FirstLayer3d();
  if (layer != nullptr && layer->view != nullptr) layer->view->camera = f.savedCamera;
}

// A new scene starts without the glow and afterimage history of the one
// before: both 3-D default layers restart the two on their next draw.
void RequestSceneRenderStateReset() {
  dav::DrawManager::Layer3dHolder& layers = dav::DrawManager::Get3dLayers();
  for (dav::Layer* layer : {layers.defaultLayer, layers.nearLayer}) {
    if (layer == nullptr) continue;
    layer->overglowRestart = true;
    layer->afterimageRestart = true;
  }
}

void LogSceneStart() {
  LoaderState& s = LoaderShared();
  if (s.current != nullptr) Log(0, "再生開始 \"%s\"", s.current->path.c_str());
}

// A change of background hides behind a wipe: near the end of a scene
// that is not the last one and does not lead into the counter, when the
// next scene is still loading or two background scenes of different
// backgrounds meet.
bool ShouldStartBgChangeWipe() {
  Flow& f = TheFlow();
  LoaderState& s = LoaderShared();
  if (f.slate == nullptr || s.current == nullptr || NoMoreScenes()) return false;
  if (f.cursor.NextStartsCounter(*f.slate)) return false;
  const Scene::ScenePlayer& player = s.current->player;
  if (!(player.GetEndFrame() < player.GetCurrentFrame() + 5)) return false;
  if (LoaderBusy()) return true;
  const Scene::SceneRecord& current = *f.slate->records[f.cursor.currentRecord];
  const Scene::SceneRecord& next = *f.slate->records[f.cursor.nextRecord];
  return current.sceneKind == 10 && next.sceneKind == 10 && current.bgs[1].code != next.bgs[1].code;
}

void StartBgChangeWipe() {
  Flow& f = TheFlow();
  if (NoMoreScenes() || !f.bgChangeWipe) return;
  const Scene::SceneRecord* next = f.cursor.NextRecord(*f.slate);
  const int side = next->side == 0 ? 0 : 1;
  const bool mirror = IsEnemySideArmy(static_cast<uint32_t>(FirstArmyCode(*f.slate, 1 - side)),
                                      static_cast<uint32_t>(FirstArmyCode(*f.slate, side)));
  const uint32_t file = std::min<uint32_t>(next->currentFile, 5);
  const uint32_t view = next->files[file].view;
  if (view >= static_cast<uint32_t>(Scene::SceneRecord::kBgCount)) return;
  f.bgChangeWipe->Start(next->bgs[view].dataB, mirror);
}

namespace Detail {

class IPhase {
 public:
  virtual ~IPhase() = default;
  virtual IPhase* Update(float dt, const Input::ButtonState* input) = 0;
  virtual void Draw() {}
  virtual void Enter() {}
  virtual void Leave() {}
};

class FirstLoadPhase final : public IPhase {
 public:
  IPhase* Update(float dt, const Input::ButtonState* input) override;
  void Enter() override {
    loadStarted = false;
    waitLogged = false;
  }
  bool loadStarted = false;
  bool waitLogged = false;
};

class PlayPhase final : public IPhase {
 public:
  IPhase* Update(float dt, const Input::ButtonState* input) override;
  // The wipes first; the scene under a covering wipe is not drawn.
  void Draw() override {
    Flow& f = TheFlow();
    if (f.counterWipe) f.counterWipe->Draw();
    if (f.bgChangeWipe) f.bgChangeWipe->Draw();
    if (!AnyWipeCovers() && LoaderShared().current != nullptr) {
      LoaderShared().current->player.Draw();
    }
  }
  void Enter() override {
    gateCountdown.reset();
    if (LoaderShared().current != nullptr) LoaderShared().current->player.Update(0.0f);
  }
  void Leave() override { ReleaseGate(); }
  std::optional<int> gateCountdown;
};

class ResultPhase final : public IPhase {
 public:
  IPhase* Update(float dt, const Input::ButtonState* input) override;
  // The HUD shows the battle's outcome under its flash.
  void Enter() override {
    SceneResult();
    UiStartFlash();
  }
  void Draw() override {
    if (LoaderShared().current != nullptr) LoaderShared().current->player.Draw();
  }
};

class AbortPhase final : public IPhase {
 public:
  IPhase* Update(float dt, const Input::ButtonState* input) override;
  void Enter() override {
    native::Log("Aborting battle...\n");
    ClearMapWipeReady();
    SceneResult();
    UiStartFlash();
    RestoreCamera();
    ReleaseGate();
  }
};

class ExitPhase final : public IPhase {
 public:
  IPhase* Update(float dt, const Input::ButtonState* input) override;
  void Enter() override {
    RestoreCamera();
    // No scene draws from here on: what its nodes asked of the layers ends.
    Scene::ClearPostEffectRequests();
    TakeGate();
    gateCountdown = kGateFrames;
    StartLoaderThread(exitJob);
  }
  void Leave() override { ReleaseGate(); }
  bool (*exitJob)() = &ExitJob;
  std::optional<int> gateCountdown;
};

class EndPhase final : public IPhase {
 public:
  IPhase* Update(float, const Input::ButtonState*) override { return this; }
};

FirstLoadPhase firstLoadPhase;
PlayPhase playPhase;
ResultPhase resultPhase;
AbortPhase abortPhase;
ExitPhase exitPhase;
EndPhase endPhase;

IPhase* currentPhase = &endPhase;
IPhase* nextPhase = &endPhase;

void CountGateDown(std::optional<int>& countdown) {
  if (!countdown) return;
  if (--*countdown < 0) {
    ReleaseGate();
    countdown.reset();
  }
}

IPhase* FirstLoadPhase::Update(float, const Input::ButtonState*) {
  // The wipes load their packages meanwhile.
  StepWipes(0.0f, false);
  if (!loadStarted) {
    StartNextSceneLoad();
    loadStarted = true;
  }
  if (LoaderBusy()) return this;
  if (GetHandOverState() != kHandOverReleased) {
    if (!waitLogged) native::Log("[Btl] waiting for TMAP to dispose...\n");
    waitLogged = true;
    return this;
  }
  if (!SwitchToLoadedPlayer()) {
    // The failed file is skipped (the loader logged it); the battle opens
    // with the first scene that loads.
    Advance();
    if (NoMoreScenes()) {
      native::Log("最初のシーンの読み込みに失敗したため戦闘を終了します\n");
      return &abortPhase;
    }
    StartNextSceneLoad();
    return this;
  }
  SaveCamera();
  Advance();
  StartNextSceneLoad();
  // The first scene plays: the map wipe opens.
  RequestMapUncover();
  LogSceneStart();
  return &playPhase;
}

IPhase* PlayPhase::Update(float dt, const Input::ButtonState*) {
  LoaderState& s = LoaderShared();
  Flow& f = TheFlow();
  ScenePlayerEntry* current = s.current.get();
  if (NoMoreScenes() &&
      (f.sceneEndRequested || current == nullptr || current->player.IsNearEnd())) {
    return &resultPhase;
  }
  CountGateDown(gateCountdown);
  const float step = std::min(dt, kMaxSceneStep);
  // A covered wipe holds while the next scene still loads or a battle
  // line is still spoken.
  StepWipes(step, LoaderBusy() || Sound::Specific::GetVoice().HasActiveSlot());
  // The scene is frozen under the cover.
  if (AnyWipeCovers()) return this;
  const bool finished = current == nullptr || current->player.IsFinished();
  if (f.sceneEndRequested || (finished && !AnyWipePlays())) {
    // A scene asks to end once: the request waits for a busy loader.
    if (!LoaderBusy()) {
      f.sceneEndRequested = false;
      Advance();
      // After a failed load the previous, finished player stays current and
      // the switch repeats once the following load has run; only a scene
      // that went on screen is reported as started.
      const bool switched = SwitchToLoadedPlayer();
      TakeGate();
      StartNextSceneLoad();
      RestoreCamera();
      gateCountdown = kGateFrames;
      RequestSceneRenderStateReset();
      // The new scene's lines are not refused for the old scene's.
      Sound::Specific::GetVoice().ClearSlots();
      if (switched) LogSceneStart();
    }
  }
  current = s.current.get();
  if (current != nullptr) current->player.Update(step);
  // An attack whose hit never fired still shows its outcome before the end.
  if (current != nullptr &&
      current->player.GetEndFrame() - current->player.GetCurrentFrame() < 45) {
    UiFlushPendingDamage();
  }
  if (current == nullptr || current->player.IsFinished()) StopCurrentSceneSounds();
  if (current == nullptr || f.slate == nullptr) return this;
  if (!NoMoreScenes() && f.cursor.NextStartsCounter(*f.slate) && current->player.IsNearEnd()) {
    if (f.counterWipe) {
      f.counterWipe->Start(IsEnemySideArmy(static_cast<uint32_t>(FirstArmyCode(*f.slate, 0)),
                                           static_cast<uint32_t>(FirstArmyCode(*f.slate, 1))));
    }
  } else if (ShouldStartBgChangeWipe()) {
    StartBgChangeWipe();
  }
  // While a cut-in of an attack or a special scene is on screen the HUD
  // steps aside (its display mode 1).
  if (GetCurrentHudMode() == 0) {
    const uint32_t kind = current->player.GetSceneResource().GetSceneRecord().sceneKind;
    const bool attackKind = kind == 2 || kind == 4 || kind == 6 || kind == 9;
    UiSetDisplayMode(current->player.IsCutinPlaying() && attackKind ? 1 : 0);
  }
  return this;
}

IPhase* ResultPhase::Update(float dt, const Input::ButtonState* input) {
  LoaderState& s = LoaderShared();
  RecordSceneResult();
  if (s.current != nullptr) s.current->player.Update(std::min(dt, kMaxSceneStep));
  if (LoaderBusy()) return this;
  const bool pressed = input != nullptr && (input->triggered & kResultButton) != 0;
  if (pressed || s.current == nullptr || s.current->player.IsFinished()) return &exitPhase;
  return this;
}

IPhase* AbortPhase::Update(float, const Input::ButtonState*) {
  LoaderState& s = LoaderShared();
  if (s.busy.load(std::memory_order_acquire)) {
    s.abortRequested.store(true);
    if (s.next != nullptr) s.next->player.AbortLoad();
  }
  if (LoaderBusy()) return this;
  StopCurrentSceneSounds();
  native::Log("Battle aborted\n");
  return &exitPhase;
}

IPhase* ExitPhase::Update(float, const Input::ButtonState*) {
  CountGateDown(gateCountdown);
  if (LoaderBusy()) return this;
  return &endPhase;
}

void SwitchPhase() {
  if (currentPhase == nextPhase) return;
  currentPhase->Leave();
  nextPhase->Enter();
  currentPhase = nextPhase;
}

}  // namespace Detail

}  // namespace

const SceneReport& GetSceneReport() { return Report(); }

void RecordSceneHit(int shotNo, int unitIndex) {
  SceneReport& report = Report();
  const Scene::SceneRecord* record = CurrentRecord();
  if (report.resultShown || record == nullptr) return;
  const uint32_t kind = record->sceneKind;
  if (kind != 3 && kind != 4 && kind != 7 && kind != 10) return;
  int unit = unitIndex;
  if (record->isGroupBattle != 0) {
    // A group battle names the struck unit by its shot: unit entry 9 + shot.
    const int entry = 9 + shotNo;
    if (shotNo < 1 || entry >= Scene::SceneRecord::kUnitCount) return;
    if (record->units[entry].unitId == 0) return;
    unit = record->units[entry].requestIndex;
  }
  if (unit < 0 || unit >= SceneReport::kUnits) return;
  ++report.hits[unit];
  report.lastShot = shotNo;
}

int RecordSceneResult() {
  Report().resultShown = true;
  return 0;
}

void RecordSceneUiTrigger(int kind) {
  const Scene::SceneRecord* record = CurrentRecord();
  if (kind == 0 || GetCurrentHudMode() == 2 || (record != nullptr && record->isGroupBattle != 0))
    return;
  Report().uiTrigger = kind;
}

bool IsSkipPressed(const Input::ButtonState* buttons, const Input::MouseState* mouse) {
  return (buttons != nullptr && (buttons->triggered & kSkipButton) != 0) ||
         (mouse != nullptr && (mouse->released & 3u) != 0);
}

void BeginBattleFlow(Slate* slate) {
  using namespace Detail;
  Flow& f = TheFlow();
  f = Flow{};
  Report() = SceneReport{};
  f.slate = slate;
  if (slate != nullptr) {
    f.cursor.Reset(*slate);
    CreateWipes(*slate);
  }
  LoaderState& s = LoaderShared();
  JoinLoaderThread();
  s.busy.store(false);
  s.jobResult = true;
  s.gate.store(0);
  s.abortRequested.store(false);
  firstLoadPhase.Enter();
  exitPhase.exitJob = &ExitJob;
  currentPhase = nextPhase = &firstLoadPhase;
}

bool UpdateBattleFlow(float dt, const Input::ButtonState* buttons, const Input::MouseState* mouse) {
  using namespace Detail;
  if (IsSkipPressed(buttons, mouse) && currentPhase != &exitPhase && currentPhase != &endPhase) {
    nextPhase = &abortPhase;
    SwitchPhase();
  }
  SwitchPhase();
  nextPhase = currentPhase->Update(dt, buttons);
  return currentPhase == &endPhase;
}

void DrawBattleFlow() { Detail::currentPhase->Draw(); }

int32_t GetCounterWipeState() {
  using namespace Detail;
  // From the exit phase on the exit job releases the wipes on its loader
  // thread: the main thread no longer looks at them.
  if (currentPhase == &exitPhase || currentPhase == &endPhase) return -1;
  const Flow& f = TheFlow();
  return f.counterWipe ? f.counterWipe->GetState() : -1;
}

void FinishBattleFlow() {
  using namespace Detail;
  if (currentPhase != &endPhase) {
    if (currentPhase != &exitPhase) {
      nextPhase = &abortPhase;
      SwitchPhase();
    }
    while (currentPhase != &endPhase) {
      SwitchPhase();
      nextPhase = currentPhase->Update(0.0f, nullptr);
      if (nextPhase == currentPhase) WaitFrame();
    }
  }
  JoinLoaderThread();
  RestoreCamera();
  // The scenes set the 3-D layers' mirror, colour filter and lights on
  // each draw; the map draws into the same layers after the battle and
  // must not inherit what the last scene left (a scene staged from the
  // enemy's half would show the map mirrored).
  if (TheFlow().cameraSaved) Scene::SceneManager::ResetLayerSettings();
  TheFlow().cameraSaved = false;
}

}  // namespace Btl
