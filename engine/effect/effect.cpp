#include "engine/effect/effect.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/effect/effectdrawerbase.h"
#include "engine/effect/effectshaders.h"
#include "engine/effect/heathazesphere.h"
#include "engine/effect/workerpool.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/clock.h"
#include "engine/scenegraph/camera.h"
#include "native/log.h"

namespace dav::effect {
namespace {

int DefaultPlay(const char*, float, uint8_t, const void*) { return -1; }
void DefaultVolume(int, float, const void*) {}
void DefaultStop(int, float, const void*) {}

struct Hooks {
  SoundPlayFunc play = DefaultPlay;
  SoundVolumeFunc volume = DefaultVolume;
  SoundStopFunc stop = DefaultStop;
};

Hooks& H() {
  static Hooks hooks;
  return hooks;
}

// Guards the hooks while they are installed, reset and called. Recursive:
// a hook may well reach the effect code again. Never destroyed (a worker
// may still call a hook while the process exits).
std::recursive_mutex& HookLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

std::mutex& RandomLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

struct Lists {
  std::vector<EffectDrawerBase*> registry;
  std::vector<EffectDrawerBase*> drawList;
};

std::unique_ptr<Camera>& Camera2d() {
  static std::unique_ptr<Camera> camera;
  return camera;
}

// A copy of the 2-D layer's camera (a default one without that layer),
// placed half-way to its far plane on the z axis.
void SetUpCamera2d() {
  const Layer* layer = DrawManager::Get2dLayer().layer;
  const Camera* source = layer && layer->view ? layer->view->camera : nullptr;
  auto camera = source ? std::make_unique<Camera>(*source) : std::make_unique<Camera>();
  const math::Vector3 wanted{0.0f, 0.0f, camera->farPlane / 2.0f};
  if (!(camera->position == wanted)) {
    camera->SetPosition(wanted);
    camera->Invalidate();
    RenderNode::UpdateSubtree(camera.get(), false);
  }
  Camera2d() = std::move(camera);
}

// Never destroyed: drawers of other threads may unregister late.
Lists& L() {
  static auto* lists = new Lists;
  return *lists;
}

EffectManager::Impl*& Manager() {
  static EffectManager::Impl* manager = nullptr;
  return manager;
}

// Whether the main thread holds the effect list lock between the
// manager's update and its draw. An update that is not followed by a
// draw (a frame without render) must not take the lock a second time.
bool& ListLockHeld() {
  static bool held = false;
  return held;
}

// Signed shift right: the sign bit is copied in from the left.
uint32_t ShiftRightArithmetic(uint32_t value, int bits) {
  return static_cast<uint32_t>(static_cast<int32_t>(value) >> bits);
}

}  // namespace

uint32_t XorShift128::Next() {
  const uint32_t t = s0 ^ (s0 << 11);
  s0 = s1;
  s1 = s2;
  s2 = s3;
  s3 = s3 ^ t ^ ShiftRightArithmetic(t ^ ShiftRightArithmetic(s3, 11), 8);
  return s3;
}

void XorShift128::Seed(uint32_t t) {
  s0 = 1812433253u * (t ^ ShiftRightArithmetic(t, 30));
  s1 = 1812433253u * (s0 ^ ShiftRightArithmetic(s0, 30)) + 1u;
  s2 = 1812433253u * (s1 ^ ShiftRightArithmetic(s1, 30)) + 2u;
  s3 = 1812433253u * (s2 ^ ShiftRightArithmetic(s2, 30)) + 3u;
}

XorShift128& SharedRandom() {
  static XorShift128 random;
  return random;
}

uint32_t NextSharedRandom() {
  std::lock_guard<std::mutex> hold(RandomLock());
  return SharedRandom().Next();
}

CriticalSection& GetEffectListLock() {
  // Never destroyed: effect jobs on the worker threads take it.
  static CriticalSection* lock = new CriticalSection;
  return *lock;
}

bool Initialize(SoundPlayFunc play, SoundVolumeFunc volume, SoundStopFunc stop, void* reserved) {
  if (Manager() == nullptr) {
    auto* manager = new EffectManager::Impl(reserved);
    if (!manager->Started()) {
      native::Log("dav::effect::Initialize: the effect worker threads could not be started\n");
      delete manager;
      return false;
    }
    Manager() = manager;
  }
  if (play != nullptr && volume != nullptr && stop != nullptr) {
    std::lock_guard<std::recursive_mutex> hold(HookLock());
    Hooks& h = H();
    h.play = play;
    h.volume = volume;
    h.stop = stop;
  }
  return true;
}

void Finalize() {
  ResetSoundHooks();
  delete Manager();
  Manager() = nullptr;
}

bool IsInitialized() { return Manager() != nullptr; }

void ResetSoundHooks() {
  std::lock_guard<std::recursive_mutex> hold(HookLock());
  H() = Hooks{};
}

int CallPlaySound(const char* name, float volume, uint8_t loop, const void* owner) {
  std::lock_guard<std::recursive_mutex> hold(HookLock());
  return H().play(name, volume, loop, owner);
}

void CallSetSoundVolume(int channel, float volume, const void* owner) {
  std::lock_guard<std::recursive_mutex> hold(HookLock());
  H().volume(channel, volume, owner);
}

void CallStopSound(int channel, float fadeSeconds, const void* owner) {
  std::lock_guard<std::recursive_mutex> hold(HookLock());
  H().stop(channel, fadeSeconds, owner);
}

Camera* GetCamera2d() { return Camera2d().get(); }

void RegisterEffect(EffectDrawerBase* drawer) {
  // Between a frame's update and its draw the workers step the registry's
  // effects: a change to it (or the deletion of an effect) waits for them.
  WorkerPool::WaitIdle();
  L().registry.push_back(drawer);
}

void UnregisterEffect(EffectDrawerBase* drawer) {
  WorkerPool::WaitIdle();
  auto& registry = L().registry;
  auto it = std::find(registry.begin(), registry.end(), drawer);
  if (it != registry.end()) registry.erase(it);
  // Only an effect the main thread drew is listed, and then the main
  // thread deletes it: another thread's search only reads the list.
  auto& drawList = L().drawList;
  if (std::find(drawList.begin(), drawList.end(), drawer) != drawList.end())
    drawList.erase(std::remove(drawList.begin(), drawList.end(), drawer), drawList.end());
}

const std::vector<EffectDrawerBase*>& GetRegisteredEffects() { return L().registry; }

void AddToDrawList(EffectDrawerBase* drawer) {
  if (Manager() != nullptr) L().drawList.push_back(drawer);
}

const std::vector<EffectDrawerBase*>& GetDrawList() { return L().drawList; }

void UpdateJob(int index, float seconds) {
  const auto& registry = L().registry;
  if (index >= 0 && static_cast<std::size_t>(index) < registry.size())
    registry[static_cast<std::size_t>(index)]->TimeStep(seconds);
}

namespace EffectManager {

Impl::Impl(void* reserved) {
  DrawManager::AddChildManager(this);
  CreateEffectShaders();
  // Here, on the thread that owns the render context: effects made on
  // loader threads later share it without building one there.
  HeatHazeSphere::BuildSharedGeometry();
  {
    std::lock_guard<std::mutex> hold(RandomLock());
    SharedRandom().Seed(static_cast<uint32_t>(GetTimeMilliseconds()));
  }
  started_ = WorkerPool::Start(reserved);
  SetUpCamera2d();
}

Impl::~Impl() {
  DrawManager::RemoveChildManager(this);
  DestroyEffectShaders();
  HeatHazeSphere::ReleaseSharedGeometry();
  // A frame that updated without drawing still holds the list lock.
  if (ListLockHeld()) {
    WorkerPool::WaitIdle();
    ListLockHeld() = false;
    GetEffectListLock().Leave();
  }
  WorkerPool::Stop();
  Camera2d().reset();
}

void Impl::Update(float seconds) {
  if (ListLockHeld()) {
    // An update without a draw in between: last frame's jobs must be done
    // before the registry is handed out again.
    WorkerPool::WaitIdle();
  } else {
    GetEffectListLock().Enter();
    ListLockHeld() = true;
  }
  const auto& registry = L().registry;
  if (registry.empty()) return;
  WorkerPool::Dispatch(UpdateJob, static_cast<int>(registry.size()), seconds);
}

void Impl::Draw() {
  WorkerPool::WaitIdle();
  if (ListLockHeld()) {
    for (EffectDrawerBase* drawer : L().registry)
      if (drawer->GetTime() >= 0.0f) drawer->ExpireSounds();
    ListLockHeld() = false;
    GetEffectListLock().Leave();
  }
  auto& drawList = L().drawList;
  auto drawn = [](const EffectDrawerBase* d) {
    return d->GetTime() >= 0.0f && !d->IsRootFinished();
  };
  for (EffectDrawerBase* drawer : drawList)
    if (drawn(drawer)) drawer->PrepareFrame();
  WorkerPool::WaitIdle();
  for (EffectDrawerBase* drawer : drawList)
    if (drawn(drawer)) drawer->BuildFrame();
  drawList.clear();
}

Impl* Get() { return Manager(); }

}  // namespace EffectManager
}  // namespace dav::effect
