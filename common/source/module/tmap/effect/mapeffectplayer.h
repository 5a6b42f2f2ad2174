#pragma once
// The map's effect task (type 28): loads one effect package through the
// map's resource manager, reads its "config.luac" (loop sections, sound
// cues, placement kind, facing rules, depth test), builds the engine
// effect player of that kind, plays it with its sound cues, can move it
// on a timed path, survives the release and reload of the map's resources
// around a battle scene, and ends itself when the effect is over.
//
// Waiters never poll the task itself: they keep a TMap::EffectHandle,
// which outlives the task and answers "finished or failed". A package
// that does not load prints one "[TMapEffectPlayer]" line and ends the
// task with the failed outcome, so no waiter stalls on a missing effect.
//
// Particle effects (placement kinds 1 and 3) are built by the factory set
// with SetParticleEffectFactory; without one they are played by the 2-D
// animation players. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "engine/math/vector.h"

class EffectPlayerBase;
namespace Zip {
class Handle;
}

namespace TMap {

class EffectLoader;
class EffectPlayer;
class TextEffector;
class Unit;

// The shared outcome of one effect task. An empty handle (no task was
// made) counts as failed, so it never holds a waiter.
class EffectHandle {
 public:
  enum Outcome : uint8_t { kRunning = 0, kFinished = 1, kFailed = 2 };

  EffectHandle() = default;

  // Finished, failed, or no effect at all.
  bool IsDone() const { return state_ == nullptr || state_->outcome != kRunning; }
  bool IsFailed() const { return state_ == nullptr || state_->outcome == kFailed; }
  bool IsFinished() const { return state_ != nullptr && state_->outcome == kFinished; }
  Outcome GetOutcome() const { return state_ == nullptr ? kFailed : state_->outcome; }
  // The task while it has not ended; null afterwards (never a deleted one).
  EffectPlayer* Get() const { return IsDone() ? nullptr : state_->task; }

 private:
  friend class EffectPlayer;
  struct State {
    Outcome outcome = kRunning;
    EffectPlayer* task = nullptr;
  };
  explicit EffectHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// Builds a particle player (screen mode for kind 3); null declines.
using ParticleEffectFactory = std::function<std::unique_ptr<EffectPlayerBase>(bool screen)>;
void SetParticleEffectFactory(ParticleEffectFactory factory);

class EffectPlayer : public Task, public TimingListener, public ResourceReloadManager::Reloader {
 public:
  static constexpr uint16_t kType = 28;
  // Play states.
  static constexpr int32_t kStateNew = 0;
  static constexpr int32_t kStateLoading = 1;
  static constexpr int32_t kStateBuilding = 2;
  static constexpr int32_t kStatePlaying = 10;
  static constexpr int32_t kStateFinished = 20;
  static constexpr int32_t kStateFailed = 100;
  // Placement kinds ("EffectType").
  static constexpr int32_t kKindMap = 0;
  static constexpr int32_t kKindParticle = 1;
  static constexpr int32_t kKindScreen = 2;
  static constexpr int32_t kKindParticleScreen = 3;
  // Draw priorities.
  static constexpr int32_t kMapPriority = 150200;
  static constexpr int32_t kScreenPriority = 50000;
  // The timing id of MoveTo.
  static constexpr int32_t kTimingMove = 10;
  // `flags` bits.
  static constexpr uint8_t kFlagStartPaused = 1u << 0;
  static constexpr uint8_t kFlagSound = 1u << 1;
  static constexpr uint8_t kFlagVisible = 1u << 2;
  static constexpr uint8_t kFlagStartTold = 1u << 3;
  static constexpr uint8_t kFlagFollowUnit = 1u << 4;
  // Direction value for none.
  static constexpr uint8_t kNoDirection = 4;
  // Most loop sections and sound cues read from a configuration.
  static constexpr size_t kMaxConfigEntries = 256;

  struct SoundCue {
    float time = 0.0f;  // frames of the engine player's clock
    std::string name;   // without ".hqa"
    bool loop = false;
    bool played = false;
    int32_t channel = -1;
  };
  struct LoopPoint {
    float from = 0.0f;
    float to = 0.0f;
  };
  // Told once, on the first playing frame.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnStart(EffectPlayer* effect) = 0;
  };

  // An effect package by name ("data/effect/<name>.zip", or the entry of
  // the resident effect package when it holds one) on `cell` (-1, -1: no
  // cell), playing animation `ssaIndex`.
  EffectPlayer(const std::string& name, int16_t cellX, int16_t cellY, uint8_t ssaIndex = 0);
  ~EffectPlayer() override;

  // The handle waiters keep.
  EffectHandle GetHandle() const { return EffectHandle(outcome_); }

  // ---- Task ----
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // Stops the engine player; state 20.
  void Terminate(const TaskParam& param) override;
  void End() override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  virtual bool IsPlaying() const { return state == kStatePlaying; }
  // A world position (ignored without an engine player).
  virtual void SetPosition(const dav::math::Vector3& worldPosition);
  // The cell's centre on the ground.
  virtual void SetCellPosition(int16_t x, int16_t y);
  // The unit standing on `cell` of the stage's current map, or null.
  virtual Unit* FindAttachedObject() const;

  // ---- TimingListener ----
  void OnTiming(TimingParameter* timing) override;

  // ---- Reloader ----
  // Keeps the play position and drops the engine player and the package.
  void ReleaseResources() override;
  // Asks for the package again.
  void ReloadResources() override;
  // True once the package is back (the engine player rebuilt at its kept
  // time) or failed to come back (the effect then ends as failed).
  bool IsReloaded() override;

  void SetSsaIndex(uint8_t index);
  void SetRotation(float degrees);
  // Moves the engine player from where it stands to `target` over
  // `seconds` on the root's timing manager (a move under way gives way).
  void MoveTo(const dav::math::Vector3& target, float seconds);
  // The cell under the engine player; (-1, -1) without one.
  void GetCell(int16_t* x, int16_t* y) const;
  // Leaves the loop section being played (see EffectPlayerBase::ExitLoop);
  // false without an engine player.
  bool RemoveLoopPoint();
  float GetPlayTime() const;
  // Stops the engine player; the next Update ends the task as finished.
  void Stop();
  // Pauses or resumes the engine player (one that started paused waits
  // for its creator); nothing without one.
  void SetPaused(bool paused);
  // Whether the engine player starts over at its end instead of
  // finishing; nothing without one.
  void SetLoop(bool loop);
  // The engine player's uniform scale and play time (seconds); nothing
  // without one.
  void SetEngineScale(float scale);
  void SetEngineTime(float seconds);
  // The play speed, kept for a rebuilt engine player too.
  void SetEngineSpeed(float factor);
  // The engine player's vertical and horizontal flips (kept across a
  // reload); nothing without one.
  void SetFlipVertical(bool on);
  void SetFlipHorizontal(bool on);
  // The engine player stops when the frame's input (as this task gets it)
  // brings decide or the primary pointer button; kept across a reload.
  void SetStopOnInput(bool on);

  const EffectPlayerBase* GetEnginePlayer() const { return player_.get(); }
  const std::string& GetName() const { return name_; }
  // The configuration's decorated text; null when it names none.
  const TextEffector* GetTextEffector() const { return textEffector_.get(); }
  const std::vector<SoundCue>& GetSoundCues() const { return soundCues; }

  // Set by callers before the first Update.
  uint8_t direction = kNoDirection;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t priorityOverride = -1;
  float speed = 1.0f;
  uint8_t flags = kFlagSound | kFlagVisible | kFlagFollowUnit;
  Listener* startListener = nullptr;  // not owned

  // Play state and the configuration read from the package.
  int32_t state = kStateNew;
  int32_t drawPriority = kMapPriority;
  uint8_t ssaIndex = 0;
  int16_t cellX = -1;
  int16_t cellY = -1;
  int32_t useType = 0;
  int32_t effectType = kKindMap;
  int32_t rotationType = 0;
  std::vector<LoopPoint> loopPoints;
  std::vector<SoundCue> soundCues;
  bool stopSoundsAtEnd = true;
  bool depthTest = true;

 protected:
  // Reads the package's "config.luac" (when it has one) and builds the
  // engine player of its kind from the package; false (nothing built) for
  // a kind the player refuses or without a package.
  bool BuildPlayer(Zip::Handle* zip);
  // Whether this player can show an effect of `kind`; the map's shows
  // every kind. A refusal says why once.
  virtual bool AcceptsKind(int32_t kind) const;

 private:
  void RequestPackage();
  void ReadConfiguration(Zip::Handle* zip);
  void PlayStep(const TaskParam& param);
  void PlayDueCues();
  void StopKeptChannels();
  // The attached unit's piece offset for its layer; zero for screen and
  // particle-screen kinds, without flag bit 4 or without a unit.
  dav::math::Vector3 AttachedOffset() const;

  std::string name_;
  std::shared_ptr<EffectLoader> package_;
  std::unique_ptr<EffectPlayerBase> player_;
  std::unique_ptr<TextEffector> textEffector_;
  std::shared_ptr<EffectHandle::State> outcome_;
  float lastSoundTime_ = 0.0f;
  dav::math::Vector3 position_{0.0f, 0.0f, 0.0f};
  dav::math::Vector3 moveTarget_{0.0f, 0.0f, 0.0f};
  // Kept across a release: the engine player's time and pause.
  bool released_ = false;
  float keptTime_ = 0.0f;
  bool keptPaused_ = false;
  bool stopOnInput_ = false;
  bool flipVertical_ = false;
  bool flipHorizontal_ = false;
};

}  // namespace TMap
