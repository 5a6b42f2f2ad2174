#pragma once
// The battle's background wipes: full-screen effect sets on the 2-D layer
// that hide a scene switch. Each wipe closes over the screen (its start
// effect), holds while the screen is covered (its loop effect) and opens
// again (its end effect); on the moment of full cover it calls its end
// callback, and the battle switches scenes underneath.
//
//   counter wipe:  the switch to the defending side's counter-attack; the
//                  closing half in the colour of side 0's army, the
//                  opening half in side 1's; plays once per battle.
//   background-change wipe:  a change of battle background between two
//                  scenes; one package per wipe name, any number of times.
//
// Packages are loaded by the players' updates, one stage per update while
// no wipe plays; a missing package, entry or effect leaves that wipe out
// and the battle goes on without it. Main thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"

namespace dav::effect {
class EffectDrawer2d;
class EffectFactory;
}  // namespace dav::effect

namespace Btl {

// Wipe frames are counted at 30 per second with this frame length.
inline constexpr float kWipeFrameLength = 0.033333331f;
// An end effect that reports no end of its own counts as finished here.
inline constexpr int32_t kWipeLongestEffectFrames = 300;

// One screen effect of a wipe: its factory and its instance on the 2-D
// layer, with the wipe's own play state (shown, looping, forced frame).
// The wipe keeps its own clock of the shown effect, so that "finished"
// does not depend on the effect system's workers running.
class WipeEffect {
 public:
  WipeEffect();
  ~WipeEffect();
  WipeEffect(const WipeEffect&) = delete;
  WipeEffect& operator=(const WipeEffect&) = delete;

  // The factory of the package's entry with its textures bound, and a
  // hidden instance at that draw priority and scale; false (nothing kept)
  // when the entry is missing or its definition is rejected.
  bool Create(Zip::Handle* package, const char* entry, int32_t priority, float scale);
  void Release();
  bool Exists() const { return drawer_ != nullptr; }

  void Show(bool shown);
  bool IsShown() const { return shown_; }
  void SetLooping(bool looping);
  // Holds the instance on that frame (it no longer runs by itself).
  void ForceFrame(int32_t frame);
  // Frames of one pass of the effect (at most kWipeLongestEffectFrames).
  int32_t GetFrameCount() const;
  // The frame the instance's clock has reached.
  int32_t GetCurrentFrame() const;
  // Advances the shown, unforced instance by the time step.
  void Step(float seconds);
  // A shown, non-looping instance that ran its frames (or whose effect
  // ended); a released instance counts as finished.
  bool IsFinished() const;
  void SetColor(float r, float g, float b, float a);
  // Turned by half a turn about the vertical axis: on the screen, a
  // left-right mirror.
  void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
  bool IsMirrored() const { return mirrored_; }
  // Shown and playing from its first frame.
  void Restart();
  // Where the instance stands on the 2-D layer and its scale (the HUD
  // places its effects; wipes stand at the origin at their own scale).
  void Place(float x, float y, float scale);
  void SetPriority(int32_t priority) { priority_ = priority; }
  // Draws the shown instance into the 2-D default layer.
  void Draw();

 private:
  std::unique_ptr<dav::effect::EffectFactory> factory_;
  std::unique_ptr<dav::effect::EffectDrawer2d> drawer_;
  int32_t priority_ = 0;
  float scale_ = 1.0f;
  bool shown_ = false;
  bool looping_ = false;
  bool forced_ = false;
  bool mirrored_ = false;
  float elapsed_ = 0.0f;
  float x_ = 0.0f;
  float y_ = 0.0f;
  float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The colour package of an army code ("01_blue", ...); null for a code
// without one.
const char* CounterWipeColour(int32_t armyCode);

using WipeEndCallback = void (*)();

class CounterWipePlayer {
 public:
  static constexpr int kInstances = 4;
  CounterWipePlayer(int32_t armyCode0, int32_t armyCode1, WipeEndCallback onEnd);
  ~CounterWipePlayer();

  // Loads while loading is not finished (one stage per call); then plays.
  // With `hold`, a covered wipe stays covered.
  void Update(float seconds, bool hold);
  void Draw();
  // Starts closing, once loaded, when it is not playing.
  void Start(bool mirror);
  bool IsCovered() const { return state_ == 1; }
  bool IsPlaying() const;
  bool IsLoaded() const { return loaderStep_ == -1 && effects_[3].Exists(); }
  int32_t GetState() const { return state_; }
  const WipeEffect& Effect(int index) const { return effects_[index]; }

 private:
  void LoadStage();

  int32_t armyCodes_[2];
  WipeEndCallback onEnd_;
  std::shared_ptr<ZipHolder> package_;
  WipeEffect effects_[kInstances];
  int32_t state_ = -1;
  float elapsed_ = 0.0f;
  int32_t loaderStep_ = 0;
};

class BgChangeWipePlayer {
 public:
  BgChangeWipePlayer(const std::set<std::string>& names, WipeEndCallback onEnd);
  ~BgChangeWipePlayer();

  void Update(float seconds, bool hold);
  void Draw();
  // Starts the wipe of that name; nothing for an unknown name, while a
  // wipe plays or while loading.
  void Start(const char* name, bool mirror);
  bool IsCovered() const { return current_ != nullptr && state_ == 1; }
  bool IsPlaying() const;
  bool IsLoaded() const { return loaderStep_ == -1; }
  // Names whose package loaded, in load order.
  std::vector<std::string> LoadedNames() const;
  int32_t GetState() const { return state_; }

 private:
  struct Loader {
    std::string name;
    std::shared_ptr<ZipHolder> package;
    WipeEffect effects[3];
    bool failed = false;
  };
  void LoadStage();

  std::vector<std::unique_ptr<Loader>> loaders_;
  Loader* current_ = nullptr;
  int32_t state_ = -1;
  float elapsed_ = 0.0f;
  WipeEndCallback onEnd_;
  int32_t loaderStep_ = 0;
};

}  // namespace Btl
