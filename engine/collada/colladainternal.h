#pragma once
// The COLLADA importer's steps, shared by its source files (and their
// tests). Everything here works on one document opened by Import and on
// the scene being built; nothing is kept between imports.
//
// Shared rules: objects are named by the id of the element they come
// from, and a scene table that already holds the name is reused unchanged;
// document values are doubles stored as floats; angles are degrees stored
// as radians; positions and directions (x, y, z) become (x, z, -y), and a
// 4x4 transform M (stored row by row for column vectors) becomes
// Rx(+90) x transpose(M) x Rx(-90) for the engine's row vectors.

#include <dae.h>
#include <dom/domCOLLADA.h>
#include <dom/domCommon_color_or_texture_type.h>
#include <dom/domCommon_float_or_param_type.h>
#include <dom/domCommon_newparam_type.h>
#include <dom/domElements.h>
#include <dom/domFx_sampler2D_common.h>
#include <dom/domFx_surface_common.h>
#include <dom/domFx_surface_init_common.h>
#include <dom/domFx_surface_init_from_common.h>
#include <dom/domProfile_COMMON.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/collada/vertexweld.h"
#include "engine/math/matrix4x4.h"
#include "engine/renderer/vertexlayout.h"
#include "engine/scenegraph/animation.h"

namespace dav {

class Camera;
class Light;
class RenderNode;
class RenderObject;
class Scene;
class Texture;
struct Material;
struct Mesh;
struct TextureSampler;

namespace collada {

namespace dom = ColladaDOM141;

// --- Shared helpers --------------------------------------------------------

// pi as the single-precision constant the importer converts angles with.
inline constexpr float kPi = 3.1415927f;
// Node levels below the visual scene (counting library nodes reached
// through <instance_node>) that are imported; deeper nodes are reported and
// left out, so that a chain of instances cannot exhaust the stack.
inline constexpr int kMaxNodeDepth = 256;
// Channel kind of a channel that drives nothing (dropped).
inline constexpr int32_t kChannelUnrecognised = 12;

// The text, or "" for a missing one.
inline std::string Text(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}
// The element's id, or "" without one.
std::string IdOf(daeElement* element);
// The attribute's text, or "" when the element lacks it.
std::string AttributeOf(daeElement* element, const char* name);
// Child elements with exactly that element name, in document order.
std::vector<daeElement*> ChildrenNamed(daeElement* element, std::string_view name);
// The first child element with that name, or null.
daeElement* FirstChildNamed(daeElement* element, std::string_view name);

// Degrees to radians with the single-precision pi.
inline float Radians(float degrees) { return degrees * (kPi / 180.0f); }
// A document double as a float; false for values that are not finite as
// floats (NaN, infinities and doubles beyond the float range).
bool ToFiniteFloat(double value, float* out);
// Rx(+90) x transpose(m) x Rx(-90): a document transform (16 values row by
// row, column vectors, Z up) as an engine matrix (row vectors, Y up).
math::Matrix4x4 ConvertMatrix(const float values[16]);

// The element a URI attribute names: only references into the same
// document ("#id") are followed; null when it names nothing there.
daeElement* Resolve(const daeURI& uri);

// Logs "## dav::collada::<where> - <message>\n".
void Report(const char* where, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- Animation groups (animation import) ------------------------------------

// The key values of one <source> of an <animation>.
struct SourceValues {
  std::string id;
  std::vector<float> values;
};

// One recognised <channel>: where it points, what it drives, and copies of
// its key times and key values (converted for its kind on the copy, so two
// channels sharing a source each convert their own).
struct ChannelDesc {
  std::string targetNodeId;
  std::string targetSid;
  int32_t kind = kChannelUnrecognised;
  std::vector<float> keyTimes;
  std::vector<float> keyValues;
};

// One <animation> of <library_animations>, waiting to be bound to the
// first owner (node, camera or effect) that asks for one of its targets.
struct AnimationGroup {
  // Sampler id -> semantic -> key values (null: no source of that id).
  std::map<std::string, std::map<std::string, const SourceValues*>> samplers;
  std::map<std::string, std::unique_ptr<SourceValues>> sources;
  std::vector<ChannelDesc> channels;
  bool used = false;
};

// The groups of one document in document order, with an index of the
// (owner id, sid) pairs their channels target, both folded to lower case.
class AnimationGroupList {
 public:
  void Add(std::unique_ptr<AnimationGroup> group);
  // The first unused group (in document order) with a channel targeting
  // (ownerId, sid), compared without regard to case; marked used. Null
  // when there is none.
  AnimationGroup* Find(std::string_view ownerId, std::string_view sid);
  const std::vector<std::unique_ptr<AnimationGroup>>& Groups() const { return groups_; }

 private:
  struct Candidates {
    std::vector<AnimationGroup*> groups;  // document order, no repeats
    size_t next = 0;                      // groups before it are all used
  };
  std::vector<std::unique_ptr<AnimationGroup>> groups_;
  std::unordered_map<std::string, Candidates> byTarget_;
};

void ReadAnimationGroups(dom::domCOLLADA* root, AnimationGroupList* groups);
std::unique_ptr<AnimationGroup> ImportAnimation(dom::domAnimation* animation);
std::unique_ptr<SourceValues> ReadSource(dom::domSource* source);
std::map<std::string, const SourceValues*> ReadSampler(const AnimationGroup& group,
                                                       dom::domSampler* sampler);
// The channel's description, or false when it is dropped.
bool ImportChannel(const AnimationGroup& group, dom::domChannel* channel, ChannelDesc* out);
AnimationGroup* FindAnimationGroup(AnimationGroupList* groups, std::string_view ownerId,
                                   std::string_view sid);
void BuildAnimation(Scene* scene, const AnimationGroup& group, const std::string& name);
Animation* GetOrCreateAnimation(Scene* scene, const std::string& name);

// --- Materials and effects ----------------------------------------------------

// Material symbol of a primitive -> the bound material (null allowed).
using MaterialBindings = std::map<std::string, Material*>;

MaterialBindings ImportBindMaterial(Scene* scene, dom::domBind_material* bindMaterial,
                                    AnimationGroupList* groups);
Material* ImportInstanceMaterial(Scene* scene, dom::domInstance_material* instance,
                                 AnimationGroupList* groups);
Material* ImportMaterial(Scene* scene, dom::domMaterial* material, AnimationGroupList* groups);
Material* ImportEffect(Scene* scene, dom::domEffect* effect, AnimationGroupList* groups);
Texture* GetOrCreateTexture(Scene* scene, daeElement* image);
Material* GetOrCreateMaterial(Scene* scene, const std::string& name);
Material* FindMaterial(Scene* scene, const std::string& name);

// --- Meshes -------------------------------------------------------------------

// One vertex attribute of a primitive: where its values come from.
struct VertexStream {
  uint32_t components = 0;  // values per vertex (the accessor stride)
  uint64_t offset = 0;      // index offset within one vertex of <p>
  const dom::domListOfFloats* data = nullptr;
  uint8_t location = 18;
  std::string semantic;
};

Mesh* ImportInstanceGeometry(Scene* scene, dom::domInstance_geometry* instance, bool weld,
                             AnimationGroupList* groups, const std::string& nodeName);
Mesh* ImportInstanceController(Scene* scene, dom::domInstance_controller* instance, bool weld,
                               AnimationGroupList* groups, const std::string& nodeName);
Mesh* ImportGeometry(Scene* scene, dom::domGeometry* geometry, const MaterialBindings& bindings,
                     bool weld, const std::string& nodeName);
void ImportTriangles(Scene* scene, Mesh* mesh, dom::domTriangles* triangles,
                     const MaterialBindings& bindings, bool weld, const std::string& nodeName);
// Fills the layout and one stream per input; false (with a diagnostic)
// when the primitive cannot be drawn from them.
bool BuildVertexLayout(dom::domTriangles* triangles, VertexLayout* layout,
                       std::vector<VertexStream>* streams, const std::string& geometryId);
uint8_t GetVertexSemantic(std::string_view semantic);
RenderObject* CreateRenderObject(Scene* scene, const std::string& name);
void CreateGeometry(RenderObject* object);
Mesh* GetOrCreateMesh(Scene* scene, const std::string& name);
Mesh* FindMesh(Scene* scene, const std::string& name);

// --- Lights and cameras ---------------------------------------------------------

Light* ImportLight(Scene* scene, dom::domLight* light);
Camera* ImportCamera(Scene* scene, dom::domCamera* camera, AnimationGroupList* groups);

// --- Nodes ----------------------------------------------------------------------

RenderNode* ImportNode(Scene* scene, RenderNode* parent, dom::domNode* node, bool weld,
                       AnimationGroupList* groups, int depth = 0);
RenderNode* CreateNode(Scene* scene, const std::string& name, RenderNode* parent);
void ImportNodeTransforms(Scene* scene, RenderNode* renderNode, dom::domNode* node,
                          AnimationGroupList* groups);
// Hangs `child` under `parent` (unlinking it from where it was) and marks
// it and its subtree out of date.
void AttachChild(RenderNode* parent, RenderNode* child);

// --- Document -------------------------------------------------------------------

Scene* ImportDocument(dom::domCOLLADA* root, bool weld);
bool CheckAuthoringTool(dom::domCOLLADA* root);

}  // namespace collada
}  // namespace dav
