#pragma once
// The base of every battle scene node.
//
// A node holds its message (in the scene's arena; nodes write resolved
// values back into it), its children (owned) and its place on the scene
// clock, evaluates the shared timelines of BaseNode (transform, visibility,
// colour, priority, blend and fog values) and runs the four traversals the
// scene manager drives:
//  - set-up (once, on the loading thread): decides whether the node plays
//    in this scene at all, adopts nodes offered by name and loads
//    resources (Setup);
//  - advance (main thread): the local frame and the node's own Advance;
//  - draw (main thread): the draw parameters handed down the tree, the
//    node's own Draw, whose render node its children hang under;
//  - the visit passes (OnStart, AfterSetup, AfterAdvance, AfterDraw,
//    IsReady), node first, then its children.
// Frame sums over a node's ancestors are taken in 64 bits and clamped to
// the 32-bit range where a frame is stored, so no data overflows them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/timeline.h"
#include "engine/drawer/colorcorrection.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/primitivedrawers.h"

namespace SceneEditorPb {
class BaseNode;
class PbTimelineBool;
class PbTimelineFloat;
class PbTimelineInt;
class PbTimelineVec2F;
class PbTimelineVec3F;
}  // namespace SceneEditorPb

namespace dav {
class Camera;
class Layer;
class Light;
class RenderNode;
}  // namespace dav

namespace Scene {

class SceneManager;
class SceneNodeContainer;
class SceneResource;
struct SceneRecord;
struct SceneUnitEntry;

using SceneNodeList = std::vector<SceneNodeContainer*>;

// The fog values a node hands down its subtree (BaseNode fields 6000 to
// 6900), passed along the draw as one value.
struct SceneFog {
  bool enabled = false;
  int32_t mode = 0;
  bool ignoreCamera = false;
  float density = 0.0f;
  float start = 0.0f;
  float middle = 0.0f;
  float end = 0.0f;
  float startDensity = 0.0f;
  float middleDensity = 0.0f;
  float endDensity = 0.0f;
  Color3 startColor;
  Color3 middleColor;
  Color3 color;
  Vec3 position;
  bool operator==(const SceneFog&) const = default;
};

// What triage nodes may change of a node for one draw. A colour
// correction (fog) part is written only by a triage of a higher priority
// than the one that wrote it last.
struct SceneNodeOverride {
  bool visibleSet = false;
  bool visible = false;
  Vec3 position;
  Vec3 rotation;  // radians
  Vec3 scale{1.0f, 1.0f, 1.0f};
  bool mirrorX = false;
  int32_t blendPriority = INT32_MIN;
  bool blendSet = false;
  dav::ColorCorrectionParameter blend;
  int32_t materialPriority = INT32_MIN;
  bool materialSet = false;
  SceneFog material;
  bool volumeSet = false;
  float volumeFactor = 1.0f;

  static const SceneNodeOverride& Default();
};

// The parameters of one draw level, copied to each child.
struct SceneDrawParam {
  dav::RenderNode* parentRenderNode = nullptr;
  dav::Layer* layerOverride = nullptr;  // off-screen nodes draw into their own layer
  int32_t priority = 0;
  dav::ColorCorrectionParameter blend;
  SceneFog material;
  // The first 3-D default layer's motion-blur and overglow requests as they
  // were when the scene draw began.
  bool motionBlurRequested = false;
  bool overglowRequested = false;
  bool underNull = false;  // below a null node
};

// Named attach points a node offers (models, cameras, lights).
class INullParent {
 public:
  virtual ~INullParent() = default;
  virtual dav::RenderNode* FindRenderNode(const std::string& name);
  virtual dav::Camera* FindCamera(const std::string& name);
  virtual dav::Light* FindLight(const std::string& name);
};

class SceneNodeContainer : public INullParent {
 public:
  // Builds the children of the message (field children) through the node
  // factory; in a sub-scene only the kinds a sub-scene builds.
  SceneNodeContainer(SceneEditorPb::BaseNode& node, SceneManager* manager);
  ~SceneNodeContainer() override;
  SceneNodeContainer(const SceneNodeContainer&) = delete;
  SceneNodeContainer& operator=(const SceneNodeContainer&) = delete;

  // 0 <= localFrame <= duration.
  virtual bool IsActiveFrame(int localFrame) const;
  // The override's visibility when a triage set it, else the visible
  // timeline at the local frame.
  virtual bool IsVisible(SceneDrawParam& param);
  virtual bool CanFlip() const { return false; }
  virtual void SetReferenced(bool value) { referenced = value; }
  virtual void OnStart() {}
  virtual void OnSeek(int globalFrame) { (void)globalFrame; }
  // step in seconds.
  virtual void Advance(float step) = 0;
  // The render node the children hang under; null ends the subtree.
  virtual dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) = 0;
  // Before the active test of the set-up; may clear `active`.
  virtual void Prepare() {}
  // Loads resources and checks data (loading thread).
  virtual void Setup() {}
  virtual void AfterSetup() {}
  virtual void AfterAdvance() {}
  virtual void AfterDraw() {}
  virtual bool IsReady() { return true; }
  virtual void SetupChildren(const int* kindFilter);
  virtual void ApplyDrawParam(SceneDrawParam& param, const SceneNodeList& overrideNodes);
  virtual int GetLocalFrame() const { return localFrame; }
  virtual int GetContentFrame() const;
  // A triage node's effect on the override of a node it selects (while
  // the triage is visible); other nodes change nothing.
  virtual void ApplyTriageIfVisible(SceneNodeOverride& target) const { (void)target; }

  // Traversals.
  void SetupTree(const int* kindFilter);
  void AdvanceTree(int64_t frame, int64_t accumulatedStart, float step);
  // Every node's local frame for the scene's frame, counted as the advance
  // counts it (the starts of the node and its ancestors in this scene),
  // then its OnSeek.
  void SeekTree(int globalFrame);
  void DrawTree(SceneDrawParam& param, const SceneNodeList& overrideNodes);
  void VisitStart();
  void VisitAfterSetup();
  void VisitAfterAdvance();
  void VisitAfterDraw();
  bool VisitIsReady();

  bool IsActive() const { return active; }
  void SetActive(bool value) { active = value; }
  void DeactivateUnless(bool value) { active = active && value; }
  int32_t GetKind() const;
  const std::string& GetName() const;
  int32_t GetStartFrame() const;
  int32_t GetDuration() const;
  int64_t GetEndFrame() const { return endFrame; }
  int64_t GetAbsoluteStartFrame() const;
  int ToLocalFrame(int64_t globalFrame) const;
  bool IsActiveNow() const { return IsActiveFrame(GetLocalFrame()); }
  // The node plays in the scene's motion kind (BaseNode.variation_mask
  // against the record's terrainFlags).
  bool MatchesMotionKind() const;
  // The node never ends: its duration runs to the last int32 frame (the
  // message is rewritten).
  void PlayForever();
  // Moves the node on its parent's clock: start frame and duration
  // rewritten in the message, the end frame with them.
  void SetTiming(int32_t start, int32_t duration);

  SceneManager* GetManager() const { return manager; }
  SceneResource* GetSceneResource() const;
  // The resource's record, or an all-zero one without a resource.
  const SceneRecord& GetSceneRecord() const;
  SceneManager* GetTopManager() const;
  int32_t GetUnitSlot() const;
  // The record's unit entry of the node's slot; null for a slot outside
  // the record's units.
  const SceneUnitEntry* GetUnitData() const;
  float GetUnitYOffset() const { return unitYOffset; }
  bool IsUnitAssigned() const;
  bool IsSceneMirrored() const;
  bool IsFlippedX() const;

  const SceneEditorPb::BaseNode& GetMessage() const { return *node; }
  SceneEditorPb::BaseNode* MutableMessage() { return node; }
  SceneNodeContainer* GetParent() const { return parent; }
  void SetParent(SceneNodeContainer* value) { parent = value; }
  const SceneNodeList& GetChildList() const { return hasAdopted ? drawChildren : children; }
  const SceneNodeList& GetChildren() const { return children; }
  const SceneNodeOverride& GetOverride() const { return override_; }
  dav::RenderNode* GetRenderNode() const { return renderNode; }
  dav::RenderNode* GetParentRenderNode() const { return parentRenderNode; }
  bool IsAdopted() const { return adopted; }
  // A carried node free to be adopted again (its claimer's scene is gone).
  void ReleaseAdoption() {
    adopted = false;
    parent = nullptr;
  }
  bool IsReferenced() const { return referenced; }

  bool EvalBool(const SceneEditorPb::PbTimelineBool& timeline, float frame) const;
  int32_t EvalInt(const SceneEditorPb::PbTimelineInt& timeline, float frame) const;
  float EvalFloat(const SceneEditorPb::PbTimelineFloat& timeline, float frame) const;
  Vec2 EvalVec2(const SceneEditorPb::PbTimelineVec2F& timeline, float frame) const;
  Vec3 EvalVec3(const SceneEditorPb::PbTimelineVec3F& timeline, float frame) const;
  Rgba EvalVertexColor(int corner) const;

  // The node's transform at its local frame on top of the override
  // (position added, rotation added in radians and multiplied per axis,
  // scale multiplied and mirrored), and the same without the override.
  Vec3 EvalPosition3d(bool withBase = true) const;
  Vec3 EvalRotation3d(bool withBase = true) const;
  Vec3 EvalScale3d(bool withBase = true) const;
  Vec2 EvalPosition2d(bool withBase = true) const;
  float EvalRotation2d(bool withBase = true) const;
  Vec2 EvalScale2d(bool withBase = true) const;

  void ApplyTransform2d(dav::Drawer2dBase& drawer, SceneDrawParam& param, bool withFlip);
  void ApplyTransform3d(dav::Drawer3dBase& drawer, SceneDrawParam& param, bool nullTurn,
                        bool withFlip);
  // The built-in null drawer placed and drawn under the parameters' parent
  // render node; the instance (null when the layer draws nothing).
  dav::RenderNode* Draw2d(SceneDrawParam& param);
  dav::RenderNode* Draw3d(SceneDrawParam& param, bool nullTurn);
  // The layer override, else the 2-D default layer for a 2-D node, else
  // the first 3-D default layer when layer_3d gives 1 and the second
  // otherwise.
  dav::Layer* GetLayer(const SceneDrawParam& param) const;

  // This node, then the subtree of GetChildList, continuing at the root of
  // an external node's sub-scene instead of the node's own children.
  void CollectNodes(SceneNodeList& out);
  SceneNodeContainer* FindInSubtree(const std::function<bool(SceneNodeContainer*)>& predicate);
  SceneNodeContainer* FindAncestor(const std::function<bool(SceneNodeContainer*)>& predicate);
  // The manager an external node plays; none for other nodes.
  virtual SceneManager* GetSubSceneManager() const { return nullptr; }

 protected:
  void SeekSubtree(int globalFrame, int64_t accumulatedStart);
  // Applies the drawer parameters every drawable node shares.
  void ApplyDrawerParams(dav::DrawerBase& drawer, const SceneDrawParam& param, uint8_t cullFace);

  SceneManager* manager = nullptr;
  SceneEditorPb::BaseNode* node = nullptr;
  SceneNodeContainer* parent = nullptr;
  SceneNodeList children;
  int localFrame = 0;
  int64_t endFrame = 0;
  dav::RenderNode* renderNode = nullptr;
  dav::RenderNode* parentRenderNode = nullptr;
  SceneNodeOverride override_;
  bool active = false;
  bool hasAdopted = false;
  bool adopted = false;
  bool referenced = false;
  float unitYOffset = 0.0f;
  SceneNodeList drawChildren;
  SceneDrawParam childParam;
  dav::NullDrawer2d nullDrawer2d;
  dav::NullDrawer3d nullDrawer3d;
  SceneFog material;
  bool flagParam = false;
  dav::ColorCorrectionParameter blend;
};

// The node of every kind whose own class is not built yet: it keeps its
// place on the clock, its transform and its children, and draws a
// transform-only node in 3-D (2-D for a 2-D node) so its children are
// placed as the scene file says; it plays nothing of its own.
class ScenePlainNode : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
};

// Whether a child of that kind is built for a sub-scene: with the limited
// filter (sub-scenes of action scenes) kinds 12, 30, 31, 32, 48, 50, 57 to
// 64, 75, 76, 95 and 109 are dropped, otherwise 12, 30, 32 and 50; kind 49
// only when the scene keeps all variants.
bool IsKindCreated(int32_t kind, bool keepAllVariants);
bool IsKindCreatedLight(int32_t kind, bool keepAllVariants);

}  // namespace Scene
