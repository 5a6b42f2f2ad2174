#include "engine/effect/effect.h"

#include "engine/effect/workerpool.h"
#include "engine/platform/clock.h"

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

CriticalSection& GetEffectListLock() {
  // Never destroyed: effect jobs on the worker threads take it.
  static CriticalSection* lock = new CriticalSection;
  return *lock;
}

void Initialize(SoundPlayFunc play, SoundVolumeFunc volume, SoundStopFunc stop, void* reserved) {
  if (Manager() == nullptr) Manager() = new EffectManager::Impl(reserved);
  if (play != nullptr && volume != nullptr && stop != nullptr) {
    Hooks& h = H();
    h.play = play;
    h.volume = volume;
    h.stop = stop;
  }
}

void Finalize() {
  ResetSoundHooks();
  delete Manager();
  Manager() = nullptr;
}

bool IsInitialized() { return Manager() != nullptr; }

void ResetSoundHooks() { H() = Hooks{}; }

int CallPlaySound(const char* name, float volume, uint8_t loop, const void* owner) {
  return H().play(name, volume, loop, owner);
}

void CallSetSoundVolume(int channel, float volume, const void* owner) {
  H().volume(channel, volume, owner);
}

void CallStopSound(int channel, float fadeSeconds, const void* owner) {
  H().stop(channel, fadeSeconds, owner);
}

namespace EffectManager {

Impl::Impl(void* reserved) {
  DrawManager::AddChildManager(this);
  SharedRandom().Seed(static_cast<uint32_t>(GetTimeMilliseconds()));
  WorkerPool::Start(reserved);
}

Impl::~Impl() {
  DrawManager::RemoveChildManager(this);
  // A frame that updated without drawing still holds the list lock.
  if (ListLockHeld()) {
    WorkerPool::WaitIdle();
    ListLockHeld() = false;
    GetEffectListLock().Leave();
  }
  WorkerPool::Stop();
}

void Impl::Update(float /*seconds*/) {
  if (!ListLockHeld()) {
    GetEffectListLock().Enter();
    ListLockHeld() = true;
  }
  // The simulation of the live effects is handed to the workers here, one
  // job per registered effect; with no effect registered nothing is
  // published.
}

void Impl::Draw() {
  WorkerPool::WaitIdle();
  if (ListLockHeld()) {
    ListLockHeld() = false;
    GetEffectListLock().Leave();
  }
}

Impl* Get() { return Manager(); }

}  // namespace EffectManager
}  // namespace dav::effect
