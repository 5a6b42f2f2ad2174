#pragma once
// The data the nodes of one battle scene share, and the node at the top of
// every scene tree.
//
// A scene player holds one SceneResource by value and points its top-level
// manager at it; every node reaches it through its manager. It keeps a
// private copy of the scene record, the four callbacks to the battle HUD,
// the camera nodes by number, the camera-manager node, the background
// sub-scene and the camera-shake generator. It owns none of the nodes or
// managers it points to.

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "common/source/module/battle/scene/scenenode.h"
#include "common/source/module/battle/scene/scenerecord.h"

namespace dav {
class Camera;
}

namespace Scene {

class SceneManager;

// The camera shake: a bullet trigger starts it at a strength, it holds its
// full amplitude for a while and then decays; the null camera reads the
// offset each frame.
class SceneImpulseGenerator {
 public:
  // Restarts from the full amplitude; stays at rest for a strength or hold
  // of 0 or less. strengthPercent 100 is the full shake.
  void Start(int strengthPercent, int holdFrames, int decayFrames);
  // Seconds; the amplitude decays once the hold time has passed.
  void Update(float seconds);
  double GetOffset() const;
  void Reset();
  void SetGain(float value) { gain = value; }

  double GetAmplitude() const { return amplitude; }

 private:
  double amplitude = 0.0;
  double strength = 0.0;
  double holdTime = 0.0;
  double gain = 1.0;
  double decayRate = 0.0;
  float elapsed = 0.0f;
  static constexpr double kBaseAmplitude = 5.0;
  static constexpr double kThreshold = 0.0001;
};

class SceneResource {
 public:
  using UiTriggerCallback = void (*)(int kind);
  using HitCallback = void (*)(int shotNo, int unitIndex);
  using EndCallback = void (*)();
  using ResultCallback = int (*)();

  SceneResource() = default;
  virtual ~SceneResource() = default;
  SceneResource(const SceneResource&) = delete;
  SceneResource& operator=(const SceneResource&) = delete;

  void CopyRecord(const SceneRecord& value) { record = value; }
  const SceneRecord& GetSceneRecord() const { return record; }

  void SetEndCallback(EndCallback callback) { endCallback = callback; }
  void SetHitCallback(HitCallback callback) { hitCallback = callback; }
  void SetResultCallback(ResultCallback callback) { resultCallback = callback; }
  void SetUiTriggerCallback(UiTriggerCallback callback) { uiTriggerCallback = callback; }
  EndCallback GetEndCallback() const { return endCallback; }
  ResultCallback GetResultCallback() const { return resultCallback; }
  UiTriggerCallback GetUiTriggerCallback() const { return uiTriggerCallback; }
  // The hit callback with both values in this order; without one a line
  // says so.
  void OnHit(int shotNo, int unitIndex);

  // The first registration of a number wins.
  void RegisterCamera(int number, SceneNodeContainer* camera);
  SceneNodeContainer* FindCamera(int number) const;
  // Only when the number holds this very node.
  void UnregisterCamera(int number, SceneNodeContainer* camera);
  void SetCameraManager(SceneNodeContainer* node) { cameraManager = node; }
  SceneNodeContainer* GetCameraManager() const { return cameraManager; }
  // The camera the camera-manager node looks through now; null without a
  // camera manager or camera.
  dav::Camera* GetCurrentCamera() const;

  SceneImpulseGenerator& GetImpulseGenerator() { return impulseGenerator; }
  const SceneImpulseGenerator& GetImpulseGenerator() const { return impulseGenerator; }
  // A value in [low, high) from the scene's own generator (the camera
  // shake's offsets); the sequence starts the same in every scene.
  float RandomFloatBetween(float low, float high);

  void SetBgSceneManager(SceneManager* value) { bgSceneManager = value; }
  SceneManager* GetBgSceneManager() const { return bgSceneManager; }
  // The background sub-scene of that scene file: the one kept in the
  // battle's preloaded scenes under the path when there is one, else the
  // file loaded now and handed to that store (which owns it; the resource
  // only borrows it). A file that cannot be loaded leaves none.
  void LoadBgScene(const std::string& path);
  // The background entry the file in use views; null when the record's
  // file index or view lies outside its tables.
  const SceneBgEntry* GetSelectedBackground() const;
  // Whether the battle backgrounds named by the selected background's code
  // are of a terrain where shots raise bombs and units cast shadows (any of
  // the terrain bits 0x492); false without a selected background.
  bool IsSelectedBackgroundFlagged() const;

 private:
  SceneNodeContainer* cameraManager = nullptr;
  SceneManager* bgSceneManager = nullptr;
  std::map<int, SceneNodeContainer*> cameras;
  SceneRecord record;
  UiTriggerCallback uiTriggerCallback = nullptr;
  HitCallback hitCallback = nullptr;
  EndCallback endCallback = nullptr;
  ResultCallback resultCallback = nullptr;
  SceneImpulseGenerator impulseGenerator;
  std::minstd_rand random;
};

// The node at the top of every scene tree (kind 1).
class SceneRoot : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  // In a top-level scene: the shake scale (percent) at the local frame,
  // times 0.01, becomes the impulse generator's gain.
  void Advance(float step) override;
  // A transform-only 3-D node every top-level node hangs under.
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  // The first background sub-scene child (kind 50) first: the others may
  // refer to the background it loads.
  void SetupChildren(const int* kindFilter) override;
  // The playback speed at the local frame, clamped to 0.1..1.
  float GetSpeed() const;
};

}  // namespace Scene
