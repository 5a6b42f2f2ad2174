#pragma once
// What lies under the units of the map: the current map's background model
// (entry 0 of "data/tmap/bg/<name>.zip", a ".pmdl" model whose ".png"
// textures are the package's ".dds" entries of the same stem, with up to 32
// parts "a01".."a32" the stage can show, hide or pause), the map's lights
// and the grid (tinted cell runs and an outline round the map).
//
// The stage owns it, gives it the map whenever the map changes, updates and
// draws it every frame and completes a map switch once the background has
// moved past its load (state above 9, not rising). A change of background
// covers the screen with a short fade (type 40), loads the new model and
// uncovers the screen; a map of the same background makes the model rise to
// the new placement instead. At most two models stay cached, so switching
// back and forth between two maps reuses them.
//
// The map record's fields read here: the second text is the background
// name (empty: no model), value80 the model's scale, value84..92 its
// position, value96 its animation speed, savedValue2 the hidden-part mask
// (saved with the map), savedValue1 the paused-part mask, value104 the
// rise mask (parts that stay on the ground while the model rises), the
// point-colour records the three lights (kind: enabled, point: angles in
// degrees, colour), each cell's value12 its grid colour index into the four
// colours, and the texture-substitution records (kind 0).
//
// A second, optional model floats over the background (FloatingObject,
// named by the map): the background gives it the map's name before it
// shows the map and draws it while the map has it shown.
//
// A package or model that cannot be loaded prints one line and the map
// goes on without a model. Main thread only: the model file is read in the
// update that starts it, since reading builds its
// device buffers, which only the thread holding the renderer's context may
// make; its textures are bound once it is read.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/timing/timinglistener.h"

namespace dav {
class ModelDrawer;
class RenderObject;
class Scene;
class Sprite3d;
class Texture;
}  // namespace dav

namespace TMap {

class FloatingObject;
class Map;
class Task;
class ZipLoader;

// The task that fades the map's objects out and in while the background
// rises to a new placement (type 42); it lives with the player's motions,
// which install its factory.
class ObjectFadeTask {
 public:
  virtual ~ObjectFadeTask() = default;
  // The objects are faded out and coming back.
  virtual bool IsHalfDone() const = 0;
};

// A background name of the stage file names a package of the background
// folder only: not empty, no folder separator, drive mark, ".." or
// control character.
bool IsPlainBackgroundName(const std::string& name);

class Background final : public TimingListener {
 public:
  enum State : int32_t {
    kFadeOut = 0,
    kWaitCover = 1,
    kChoosePackage = 10,
    kWaitPackage = 11,
    kStartModel = 12,
    kPlaceModel = 14,
    kFloating = 20,
    kWaitReady = 21,
    kPlaced = 25,
    kFadeIn = 30,
    kShown = 40,
    kRise = 50,
    kRiseStart = 51,
    kRising = 52,
    kFailed = 100,
  };
  static constexpr int kParts = 32;
  static constexpr size_t kCacheSize = 2;
  static constexpr uint16_t kFadeType = 40;
  // A restored map's start cover: while it exists the background makes no
  // cover of its own.
  static constexpr uint16_t kStartFadeType = 41;
  static constexpr uint16_t kFadeObjectsType = 42;
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr int32_t kFadePriority = 5000;
  static constexpr float kRiseSeconds = 0.2f;
  static constexpr float kPartFadeSeconds = 0.2f;
  static constexpr int32_t kGridPriority = 50300;
  // The map's objects get this long to report ready before the background
  // goes on without them (one line).
  static constexpr float kReadyWaitSeconds = 10.0f;
  // Timing ids: the rise, then a part's fade in (+ part) and out (+ part).
  static constexpr int32_t kTimingRise = 0;
  static constexpr int32_t kTimingPartIn = 10;
  static constexpr int32_t kTimingPartOut = 100;
  static constexpr const char* kFolder = "data/tmap/bg/";

  Background();
  // Cancels its timings and lets go of its models and sprites.
  ~Background() override;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Chooses the next state when the map changes (nothing for the same
  // map; null only forgets the map). A new background name covers the
  // screen first unless `immediate` or a cover of type 40 is already up;
  // the same name rises to the new placement.
  void SetMap(Map* map, bool immediate);
  // One step of the state machine; `seconds` is the frame's time.
  void Update(float seconds);
  void Draw();
  // Deletes every cached model but the current one.
  void PruneCache();
  // Rebuilds the grid sprites for the current map.
  void BuildGrid();
  void SetupLights();
  // Shows or hides the 32 parts at once from the map's hidden-part mask.
  void ApplyPartMask();
  // Shows or hides the parts that changed, each with a short fade.
  void FadePartsToMask();
  // Script operations (from state 40 on for the pauses); a part that the
  // model lacks prints one line and changes nothing.
  void PauseModelAnimation(bool pause);
  void PausePart(const char* name, bool pause);
  void SetPartVisible(const char* name, bool visible);
  // Makes the object fade of a rise; null: the model rises without one.
  using ObjectFadeFactory = Task* (*)();
  static void SetObjectFadeFactory(ObjectFadeFactory factory);

  // The stage's lists have loaded: a placed background fades in.
  void OnStageListsReady();

  void OnTiming(TimingParameter* timing) override;

  int32_t GetState() const { return state_; }
  // No model is loading and the switch may complete.
  bool IsSwitchable() const { return state_ > 9 && state_ != kRise && state_ != kRiseStart; }
  const std::string& GetName() const { return name_; }
  dav::ModelDrawer* GetModel() const { return model_; }
  size_t GetCacheCount() const { return cache_.size(); }
  size_t GetGridRunCount() const { return gridRuns_.size(); }
  bool IsPartShown(int part) const { return part >= 0 && part < kParts && partShown_[part]; }
  const Map* GetMap() const { return map_; }
  // The grid sprites drawn by the last Draw.
  size_t GetDrawnGridCount() const { return drawnGrid_; }
  const FloatingObject& GetFloatingObject() const { return *floating_; }
  // The last Draw drew the floating object.
  bool IsFloatingObjectDrawn() const { return floatingDrawn_; }

  // The render objects an engine scene keeps under a node name.
  static std::vector<dav::RenderObject*> FindNodeObjects(const dav::Scene* scene, const char* name);
  // The part number (1..32) of a name "a<n>"; 0 for another name.
  static int ReadPartNumber(const char* name);

 private:
  struct CacheEntry {
    std::string path;
    std::unique_ptr<dav::ModelDrawer> model;
    std::array<float, kParts> alpha{};
  };
  struct GridRun {
    std::unique_ptr<dav::Sprite3d> sprite;
    uint8_t colourIndex = 0;
    std::array<float, 4> colour{};
  };

  std::string PathOf(const Map* map) const;
  CacheEntry* FindCache(const std::string& path);
  // Binds the package's ".dds" entries to the read model and notes its
  // parts' alphas; false without a scene.
  bool FinishModel(ZipLoader* package, CacheEntry* entry);
  void PlaceModel();
  bool AreMapObjectsReady() const;
  void SetPartAlpha(int part, float alpha);

  Map* map_ = nullptr;
  int32_t state_ = kFadeOut;
  std::string name_;
  std::shared_ptr<ZipLoader> package_;
  dav::ModelDrawer* model_ = nullptr;  // owned by its cache entry
  std::array<float, 3> riseFrom_{};
  std::array<float, 3> riseTo_{};
  std::vector<GridRun> gridRuns_;
  std::array<std::unique_ptr<dav::Sprite3d>, 4> outline_;
  std::array<float, 4> outlineColour_{};
  std::vector<std::unique_ptr<CacheEntry>> cache_;
  std::array<float, kParts> partAlpha_{};
  std::array<bool, kParts> partShown_{};
  CacheEntry* current_ = nullptr;
  std::unique_ptr<FloatingObject> floating_;
  float readyWait_ = 0.0f;
  // The cover of this change has been let go.
  bool released_ = false;
  size_t drawnGrid_ = 0;
  bool floatingDrawn_ = false;
};

}  // namespace TMap
