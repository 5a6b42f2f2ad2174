#pragma once
// What the scene player asks of particular node families, whatever their
// class: the camera manager's current camera, and stopping the sounds of
// sound-effect and effect nodes when a scene is cut short. The families
// implement these beside SceneNodeContainer; the player finds them with
// dynamic_cast, so a scene without such nodes simply has nothing to ask.

namespace dav {
class Camera;
}

namespace Scene {

// The camera-manager node: the camera the scene looks through at its
// current frame, or null.
class ISceneCameraManager {
 public:
  virtual ~ISceneCameraManager() = default;
  virtual dav::Camera* GetCurrentCamera() = 0;
};

// A node that plays a wave (voices, sound effects): stops it at once.
class IWaveHolder {
 public:
  virtual ~IWaveHolder() = default;
  virtual void Stop() = 0;
};

// A node that plays sound effects of its own (effects): stops them.
class ISeHolder {
 public:
  virtual ~ISeHolder() = default;
  virtual void StopSe() = 0;
};

// A voice whose level can drive a lip-synced face: the channel it plays on
// (-1 while silent), and the mark a cut-in sets when it takes the voice
// for its face (the voice then skips the battle's speaker checks).
// A voice whose level moves a lip-synced face.
class ILipSyncVoice {
 public:
  virtual ~ILipSyncVoice() = default;
  // The channel whose level drives the face, or -1.
  virtual int GetLipSyncChannel() const = 0;
  // The voice hangs on a cut-in face: the voice player's checks are off.
  virtual void MarkCutinVoice() = 0;
};

}  // namespace Scene
