#pragma once
// A drawable world: a root node, the name-keyed objects the scene owns,
// and the per-frame lists the render core fills while drawing it.
//
// Lifetime: the constructor registers the scene (from any thread) through
// an add queue; the next Scene::UpdateAll (DrawManager::Update) makes it
// live. A scene is never deleted directly: Scene::DeleteLater (any thread)
// queues it, and the next UpdateAll deletes it; its render objects and
// lights leave every other scene's frame lists then.
//
// Per frame: drawers instantiate pooled copies of their templates into the
// scene (DrawerBase::Draw), which land in the frame render list when
// drawable and always in slot 0 of the deletion ring; Render sorts and
// draws the frame render list and empties it; EndFrame turns the ring, so
// an instance made in frame N is deleted at the end of frame N + 2. A model
// drawer lends its own render objects and lights to the frame lists; of a
// scene not rendered in a frame, EndFrame keeps only the instances that
// still live.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/renderer/devicetexture.h"

namespace dav {

class Animation;
class Camera;
class Light;
class RenderNode;
class RenderObject;
class Renderer;
struct Material;

// The render objects that make up one named mesh (owned by the scene's
// render-object list).
struct Mesh {
  std::vector<RenderObject*> renderObjects;
};

class Scene {
 public:
  static constexpr int kSortByPriority = 0;
  static constexpr int kSortByDepth = 1;

  // One animation bound to a node or a material of the scene.
  struct AnimationBound {
    Animation* animation = nullptr;  // held by the animation library
    RenderNode* node = nullptr;
    Material* material = nullptr;
  };

  // Registers the new scene (see above). Without a root a plain render
  // node is made; a given root is owned from now on.
  explicit Scene(std::string name, RenderNode* root = nullptr);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The registry. Register and DeleteLater may be called from any thread;
  // the rest run on the main thread.
  static void Register(Scene* scene);
  static void DeleteLater(Scene* scene);
  // Merges the add queue, deletes the queued scenes, then updates every
  // live scene in registration order.
  static void UpdateAll(float seconds);
  // Turns the deletion ring of every live scene.
  static void EndFrameAll();
  // Render-core shutdown: the add queue joins the live list, both queues
  // are emptied and every live scene is deleted.
  static void DeleteAll();
  // Live scenes in registration order.
  static const std::vector<Scene*>& GetLiveScenes();
  // Scenes waiting in the add and delete queues.
  static size_t GetPendingAddCount();
  static size_t GetPendingDeleteCount();

  // While the animate flag is set: advances the clocks of the named nodes,
  // the cameras and the render objects by seconds x effective speed and
  // writes each render object's time and effective loop into its material.
  void Update(float seconds);
  // Adds the scene's lights to the frame light list and hands it to the
  // renderer, sorts the frame render list by the sort mode and draws it
  // (sort mode other than 0 and 1: nothing), then empties both lists.
  void Render(Renderer* renderer);
  // Turns the deletion ring and deletes the objects that fall out of it;
  // empties the frame light list and drops from the frame render list
  // everything but the scene's own instances that still live.
  void EndFrame();

  // Empties the animation bound list and binds each animation of the
  // library, in name order, to the material of its name, else to the node,
  // camera or light of its name (in that order); an animation whose name
  // matches nothing stays unbound.
  void RebuildAnimationBounds();

  // Replaces the texture of the texture-map entry of that name (an unknown
  // name adds nothing) and in every case asks for a rebinding.
  void SetTexture(std::string_view name, TexturePtr texture);
  // While a rebinding is asked for: every sampler of the material in use
  // of every owned render object takes the texture whose map name hashes
  // (HashBytes) to the sampler's id; samplers matching no name keep their
  // texture. Then the request is cleared.
  void RebindTextureSources();
  // Gives `target` the last key time of `source` and asks it for a
  // rebinding; for two different scenes the target's animation library and
  // texture map become copies of the source's (sharing the animations and
  // textures) and its bound list is rebuilt, so no bound refers to an
  // animation the library no longer holds.
  static void CopyAnimationsAndTextures(Scene* target, const Scene* source);
  // A new (registered) scene of the same name with a copy of the root, the
  // named nodes, cameras, lights, materials and render objects (pooled),
  // linked as in this scene: each copy under the copy of its nearest owned
  // ancestor, in the same order. Copied render objects use the copied
  // shared materials; meshes and the object names follow the copies. The
  // animation library and the texture map are shared, the last key time
  // and the rebinding request copied, and the bound list rebuilt. This
  // frame's drawer instances in the tree are not copied.
  Scene* Clone() const;

  // The named camera or light; made (with defaults) under `parent`, or the
  // root, when the name is new.
  Camera* CreateCamera(std::string_view name, RenderNode* parent = nullptr);
  Light* CreateLight(std::string_view name, RenderNode* parent = nullptr);
  RenderNode* FindNode(std::string_view name) const;
  Camera* FindCamera(std::string_view name) const;
  Light* FindLight(std::string_view name) const;
  // Destroys every light of the scene and empties its light table. The
  // frame's light list and the animation bounds forget them; a light's
  // children stay in the scene, unparented.
  void DeleteAllLights();

  const std::string& GetName() const { return name_; }
  RenderNode* GetRoot() const { return root_; }

  // Frame lists (render core).
  std::vector<RenderObject*> renderList;
  std::vector<RenderObject*> releaseLists[3];
  std::vector<Light*> frameLights;
  int sortMode = kSortByPriority;

  // Owned collections.
  std::map<std::string, RenderNode*, std::less<>> nodes;
  std::vector<RenderObject*> renderObjects;
  std::multimap<std::string, RenderObject*, std::less<>> renderObjectNames;
  std::map<std::string, Mesh*, std::less<>> meshes;
  std::map<std::string, Camera*, std::less<>> cameras;
  std::map<std::string, Light*, std::less<>> lights;
  std::map<std::string, TexturePtr, std::less<>> textures;
  std::map<std::string, Material*, std::less<>> materials;
  std::map<std::string, std::shared_ptr<Animation>, std::less<>> animationLibrary;
  std::vector<AnimationBound> animationBounds;
  float lastKeyTime = 0.0f;
  bool m_is_texture_source_rebinding_required = true;
  // Raised by the battle's model loaders when they replaced or added to the
  // scene's content (a model or an animation library loaded into it); the
  // scene's user lowers it once it has taken the change in.
  bool contentChanged = false;
  bool animate = false;
  // Scratch of the depth sort.
  std::vector<std::pair<RenderObject*, float>> depthList;

 private:
  friend struct SceneRegistry;
  // Deletes the owned collections, the instances still in the ring, then
  // the root.
  ~Scene();

  std::string name_;
  RenderNode* root_ = nullptr;
};

// Draws one render object with its render state (skipped when it is not
// visible in its hierarchy).
void DrawRenderObject(RenderObject* object, Renderer* renderer);

// End of frame of the render core, after the renderer has presented:
// every live scene's ring turns; with releasePools, the render-object and
// geometry pools return their free blocks to the heap.
void EndFrameRenderCore(bool releasePools);

}  // namespace dav
