#pragma once
// One running battle scene: the node tree of one scene file, its clock at
// 30 frames per second, the node lists that need scene-wide handling, the
// one-time set-up and the per-frame advance and draw, and the end, result
// and hit reporting through the scene resource.
//
// A scene player owns the top-level manager; external nodes own the
// managers of their sub-scenes, which point back at their parent manager.
// Time t seconds is frame round(t * 30). Set-up runs on the loading
// thread; everything else on the main thread. The abort flag is the only
// value another thread writes while Setup runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/scenenode.h"
#include "common/source/module/battle/scene/sceneresource.h"

namespace SceneEditorPb {
class SceneManager;
}

namespace Scene {

class SceneCutinManager;
class SceneFile;

class SceneManager {
 public:
  static constexpr double kFrameRate = 30.0;
  static constexpr int kHitCountUnits = 10;

  // Builds the whole node tree of the file; the root stays null when the
  // file has no root node or its root is not of kind 1.
  SceneManager(std::unique_ptr<SceneFile> file, SceneManager* parent);
  // The same, but null for a file without a valid root node: a scene
  // without its root has nothing to play and is rejected.
  static std::unique_ptr<SceneManager> Build(std::unique_ptr<SceneFile> file, SceneManager* parent);
  virtual ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // One-time set-up of the tree; a null filter sets up every node, a
  // filter only the nodes of that kind (with their subtrees).
  void Setup(const int* kindFilter = nullptr);
  // Rewinds to frame 0 and clears the per-play latches.
  void Start();
  // Ignored for a negative frame.
  void Seek(int frame);
  // True when the frame changed since the previous advance.
  bool Advance(float dt);
  void Draw();
  void DrawTree(SceneDrawParam& param, const SceneNodeList& extraOverrideNodes);
  bool IsReady();

  // The frame at which the last advance ran (after Start or Seek, the frame
  // set).
  int GetCurrentFrame() const;
  // Within 15 frames of the root's end.
  bool IsNearEnd() const;
  bool IsFinished() const { return finished; }
  void RequestAbort() { abortRequested = true; }
  bool IsAbortRequested() const { return abortRequested; }
  // Each at most once per play: the resource's end / result callback.
  void RequestEnd();
  void RequestResult();
  void Pause() { paused = true; }
  bool IsPaused() const { return paused; }
  bool IsSetUp() const { return setUp; }
  bool IsPlaying() const { return playing; }
  void SetPlaying() { playing = true; }
  void SetPlayerMode() { playerMode = true; }
  void SetFilterLimited() { filterLimited = true; }
  bool IsFilterLimited() const { return filterLimited; }
  void SetUnit(bool side, int index) {
    cutinSide = side;
    unitIndex = index;
    unitAssigned = true;
  }
  int GetUnitIndex() const { return unitIndex; }
  bool GetCutinSide() const { return cutinSide; }
  bool IsUnitAssigned() const { return unitAssigned; }
  // -1 for a sub-scene and for an index outside 0..9.
  int GetUnitHitCount(int index) const;

  void SetParentManager(SceneManager* value) { parentManager = value; }
  SceneManager* GetParentManager() const { return parentManager; }
  void SetSceneResource(SceneResource* value) { resource = value; }
  SceneResource* GetSceneResource() const { return resource; }
  SceneRoot* GetRoot() const { return root; }
  SceneManager* GetTopManager();
  void SetFileName(const std::string& path);
  const std::string& GetFileName() const { return fileName; }
  const std::string& GetDirectory() const { return directory; }
  void SetNullParentLinks(const SceneNodeList& nodes) { nullParentLinks = nodes; }
  SceneNodeList& GetNullParentLinks() { return nullParentLinks; }
  // The scene keeps every variant (no node ends, no motion kind is dropped).
  bool KeepsAllVariants() const;
  const SceneEditorPb::SceneManager& GetMessage() const;

  void CollectNodes(SceneNodeList& out);
  void CollectManagers(std::vector<SceneManager*>& out);
  SceneNodeContainer* FindNodeByName(const std::string& name);
  SceneNodeContainer* FindNode(const std::function<bool(SceneNodeContainer*)>& predicate);
  // Back to the default render settings of both 3-D default layers.
  static void ResetLayerSettings();

  const SceneNodeList& GetTriages() const { return triages; }
  const SceneNodeList& GetExternals() const { return externals; }
  const SceneNodeList& GetWaveHolders() const { return waveHolders; }
  const SceneNodeList& GetFirearms() const { return firearms; }
  const SceneNodeList& GetCutinTriggers() const { return cutinTriggers; }
  // Effect and bullet nodes that play sound effects of their own.
  const SceneNodeList& GetSeHolders() const { return seHolders; }
  SceneNodeContainer* GetBackground() const { return background; }
  const std::vector<int64_t>& GetStopFrames() const { return stopFrames; }
  // The cut-ins of a scene file with a cut-in manager message; null
  // without one.
  SceneCutinManager* GetCutinManager() const { return cutinManager.get(); }
  const SceneNodeList& GetGeneralCutins() const { return generalCutins; }
  const SceneNodeList& GetCrossCutinVoices() const { return crossCutinVoices; }
  SceneNodeContainer* GetStopInTrigger() const { return stopInTrigger; }
  // The last cockpit, cockpit background and general face node of the tree
  // (a cut-in fills them after loading the scene); null without one.
  SceneNodeContainer* GetCockpit() const { return cockpit; }
  SceneNodeContainer* GetCockpitBg() const { return cockpitBg; }
  SceneNodeContainer* GetGeneralCharaSsa() const { return generalCharaSsa; }
  SceneNodeContainer* GetStopOutTrigger() const { return stopOutTrigger; }
  double GetTime() const { return time; }

 private:
  void Register(SceneNodeContainer* node);
  void CountHits();
  // Keeps the first trigger of each cut-in kind and lists the frames the
  // player advance stops on.
  void ScheduleCutins();
  static int64_t ToFrame(double seconds);

  std::string fileName;
  std::string directory;
  SceneManager* parentManager = nullptr;
  std::unique_ptr<SceneFile> file;
  std::unique_ptr<SceneCutinManager> cutinManager;
  SceneResource* resource = nullptr;
  SceneRoot* root = nullptr;
  SceneNodeContainer* background = nullptr;
  std::vector<int64_t> stopFrames;
  SceneNodeList triages;
  SceneNodeList nullParentLinks;
  SceneNodeList waveHolders;
  SceneNodeList firearms;
  SceneNodeList externals;
  SceneNodeList cutinTriggers;
  SceneNodeList generalCutins;
  SceneNodeList crossCutinVoices;
  SceneNodeList seHolders;
  SceneNodeContainer* cockpit = nullptr;
  SceneNodeContainer* cockpitBg = nullptr;
  SceneNodeContainer* generalCharaSsa = nullptr;
  SceneNodeContainer* stopInTrigger = nullptr;
  SceneNodeContainer* stopOutTrigger = nullptr;
  int unitIndex = 0;
  bool cutinSide = false;
  bool unitAssigned = false;
  double prevTime = 0.0;
  double time = 0.0;
  bool setUp = false;
  bool endRequested = false;
  bool resultRequested = false;
  bool finished = false;
  bool paused = false;
  bool playerMode = false;
  bool filterLimited = false;
  bool playing = false;
  int hitCounts[kHitCountUnits] = {};
  std::atomic<bool> abortRequested{false};
};

}  // namespace Scene
