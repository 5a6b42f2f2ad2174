#pragma once
// Sound-playing nodes: the wave holder every voice and sound-effect node
// builds on (its channel, its play state and its volume timeline), and the
// sound-effect nodes. A sound-effect node plays one effect of the loaded
// effect banks when the scene's draw first reaches its local frame 0; a
// plain one follows its volume timeline while it sounds and is stopped at
// its end frame, a switching one takes its effect from the bound unit's
// sound names, keeps its start volume and sounds to its natural end. A node
// acts on its channel only while the sound pool still records it as the
// channel's owner, so a channel the pool has given to another sound is left
// alone. Main thread only (set-up does nothing of its own).

#include <string>

#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/scenefileholder.h"

namespace Scene {

class SceneWaveHolder : public SceneFileHolder, public IWaveHolder {
 public:
  using SceneFileHolder::SceneFileHolder;

  // Stopped and reset for the scene's start.
  void OnStart() override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  // Plays with the volume scaled by `volumeFactor`; true when a channel
  // was taken.
  virtual bool Play(float volumeFactor) = 0;
  virtual bool IsPlaying() const = 0;
  // The channel is set and the pool still names this node its owner.
  virtual bool OwnsChannel() const = 0;

  // The volume timeline (percent) at the local frame, as a factor.
  float GetVolume() const;
  int GetChannelIfPlaying() const { return IsPlaying() ? channel : -1; }
  int GetChannel() const { return channel; }
  bool WasPlayed() const { return played; }

 protected:
  // The triage's volume override, else 1.
  float OverrideVolume() const;

  int channel = -1;
  bool played = false;
  bool started = false;
};

class SceneSe : public SceneWaveHolder, public ISeHolder {
 public:
  using SceneWaveHolder::SceneWaveHolder;

  // A plain effect is stopped once its node's duration has passed.
  void Advance(float step) override;
  // Plays at the first draw at local frame 0 or later; then a plain effect
  // follows the volume timeline.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // GetSeName + ".hqa".
  std::string GetFileName() const override;
  bool Play(float volumeFactor) override;
  void Stop() override;
  bool IsPlaying() const override;
  bool OwnsChannel() const override;
  void StopSe() override { Stop(); }

  // The effect's name without extension.
  virtual std::string GetSeName() const;
  virtual bool IsSwitching() const { return false; }
  virtual bool FollowsVolume() const { return true; }
};

// The effect named by the bound unit: sound slot 0..8 is name k mod 3 of
// group k / 3 of the unit's sound names (at most four characters); any
// other slot, or no unit, names none.
class SceneSwitchingSe final : public SceneSe {
 public:
  using SceneSe::SceneSe;
  std::string GetSeName() const override;
  bool IsSwitching() const override { return true; }
  bool FollowsVolume() const override { return false; }
};

}  // namespace Scene
