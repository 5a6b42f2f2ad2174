#pragma once
// The engine's particle-effect system (namespace dav::effect): its life
// cycle with the graphics engine, the sound hooks through which effects
// play sound effects without knowing the audio engine, the per-frame
// manager the draw manager steps as a child manager, and the shared
// xorshift-128 generator of the effect code.
//
// There is one effect system per process. Initialize creates the manager
// (which registers itself with dav::DrawManager and starts the three
// worker threads); Finalize puts the default hooks back and deletes it.

#include <cstdint>
#include <vector>

#include "engine/platform/criticalsection.h"
#include "engine/renderer/drawmanager.h"

namespace dav {
class Camera;
}

namespace dav::effect {

// Plays a sound effect by name; returns the channel, negative when nothing
// plays. `owner` identifies the effect that plays it.
using SoundPlayFunc = int (*)(const char* name, float volume, uint8_t loop, const void* owner);
// Changes the volume of a channel the owner still holds.
using SoundVolumeFunc = void (*)(int channel, float volume, const void* owner);
// Stops a channel the owner still holds; a negative fade time means the
// player's own fade.
using SoundStopFunc = void (*)(int channel, float fadeSeconds, const void* owner);

class EffectDrawerBase;

// Creates the effect system; installs the three hooks only when all three
// are given (otherwise the defaults stay: play returns -1, the others do
// nothing). `reserved` is handed to the worker pool and not used. False
// (and no effect system) when the worker threads cannot all be started.
bool Initialize(SoundPlayFunc play, SoundVolumeFunc volume, SoundStopFunc stop, void* reserved);
// Puts the default hooks back, then deletes the effect system. Safe when
// it was never created.
void Finalize();
bool IsInitialized();

// Puts the three default hooks back. The hooks are installed, reset and
// called under one lock: the stop hook is called from the worker threads
// (an effect that restarts in its update stops its sounds), and the
// sound side is not made for two callers at once.
void ResetSoundHooks();
int CallPlaySound(const char* name, float volume, uint8_t loop, const void* owner);
void CallSetSoundVolume(int channel, float volume, const void* owner);
void CallStopSound(int channel, float fadeSeconds, const void* owner);

// The xorshift-128 generator of the effect code. Right shifts propagate
// the sign bit, as the effect data's random sequences were made with.
struct XorShift128 {
  // The generator's standard initial state.
  uint32_t s0 = 123456789u;
  uint32_t s1 = 362436069u;
  uint32_t s2 = 521288629u;
  uint32_t s3 = 88675123u;

  // One step; its value is the new fourth word.
  uint32_t Next();
  // The four words from a 32-bit value t by the rule
  // s(i) = 1812433253 * (s(i-1) ^ (s(i-1) >> 30)) + i, with s(-1) = t and
  // i counted from 0.
  void Seed(uint32_t t);
};

// The process-wide generator: the standard initial state until the effect
// system is created, then reseeded from the millisecond clock. Effect code
// steps it through NextSharedRandom, which holds a lock: the main thread
// and the update jobs on the workers draw from it at the same time.
XorShift128& SharedRandom();
uint32_t NextSharedRandom();

namespace EffectManager {

// The per-frame manager. Construction registers it with the draw manager,
// seeds SharedRandom and starts the worker pool; destruction removes it
// and stops the pool.
class Impl final : public IChildManager {
 public:
  Impl(void* reserved);
  ~Impl() override;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Last step of the engine's frame update: takes the effect list lock
  // (held until Draw) and hands this frame's simulation to the workers,
  // one job per registered effect.
  void Update(float seconds) override;
  // First step of the engine's render: waits for the workers, expires the
  // timed sounds of every registered effect, lets go of the effect list
  // lock, then prepares and builds every effect drawn this frame.
  void Draw() override;
  // False when the worker pool could not start.
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// The live manager, null while the system is not initialised.
Impl* Get();

}  // namespace EffectManager

// Guards the registry of live effects; held by the main thread from the
// manager's update to its draw.
CriticalSection& GetEffectListLock();

// The camera of 2-D effect drawers: a copy of the engine's 2-D layer
// camera taken when the effect system starts, placed at (0, 0, far / 2).
// Null while the system is not running.
Camera* GetCamera2d();

// The registry of live effects, in order of registration. The caller
// holds the effect list lock. Unregistering removes the first occurrence
// and keeps the order of the rest, and takes the effect off this frame's
// draw list (an effect deleted after its draw is not prepared).
void RegisterEffect(EffectDrawerBase* drawer);
void UnregisterEffect(EffectDrawerBase* drawer);
const std::vector<EffectDrawerBase*>& GetRegisteredEffects();
// Main thread: the effect was drawn into a layer this frame (twice when
// drawn twice); the manager's draw prepares and builds it and empties the
// list. Without a running effect system nothing is listed: no draw would
// empty the list.
void AddToDrawList(EffectDrawerBase* drawer);
const std::vector<EffectDrawerBase*>& GetDrawList();
// The job each worker runs per registered effect: advances registry entry
// `index` by `seconds`.
void UpdateJob(int index, float seconds);

}  // namespace dav::effect
