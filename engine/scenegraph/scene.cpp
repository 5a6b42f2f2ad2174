#include "engine/scenegraph/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "engine/platform/criticalsection.h"
#include "engine/renderer/murmurhash3.h"
#include "engine/renderer/renderer.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/renderobject.h"
#include "native/log.h"

namespace dav {

// Process-wide registry of scenes. The live list belongs to the main
// thread; the two queues are shared with loader threads under the lock,
// and their sizes are mirrored in atomics so the main thread can skip the
// lock when nothing is queued.
struct SceneRegistry {
  std::vector<Scene*> live;
  std::vector<Scene*> addQueue;
  std::vector<Scene*> deleteQueue;
  std::atomic<size_t> pendingAdds{0};
  std::atomic<size_t> pendingDeletes{0};
  CriticalSection lock;

  // Immortal: scenes may be queued or deleted during static destruction.
  static SceneRegistry& Get() {
    static SceneRegistry* registry = new SceneRegistry;
    return *registry;
  }

  // Deletes a scene. Another scene's frame lists may still name its
  // render objects or lights (a model drawer hands its scene's own to the
  // scene it is drawn into): they leave those lists first.
  static void Destroy(Scene* scene) {
    std::vector<const void*> owned;
    for (RenderObject* object : scene->renderObjects) owned.push_back(object);
    for (auto& [key, light] : scene->lights) owned.push_back(light);
    if (!owned.empty()) {
      std::sort(owned.begin(), owned.end());
      auto forget = [&owned](Scene* other) {
        auto named = [&owned](const void* item) {
          return std::binary_search(owned.begin(), owned.end(), item);
        };
        std::erase_if(other->renderList, named);
        std::erase_if(other->frameLights, named);
      };
      SceneRegistry& r = Get();
      for (Scene* other : r.live) forget(other);
      ScopedCriticalSection lock(r.lock);
      for (Scene* other : r.addQueue) forget(other);
    }
    delete scene;
  }
};

namespace {

// Sort keys of one render-list entry. `key` orders by priority, then the
// secondary key (both signed, biased to unsigned); `depth` is the second
// level of the depth sort (see Scene::Render).
struct SortEntry {
  uint64_t key;
  uint32_t blend;
  float depth;
  RenderObject* object;
};

uint64_t PriorityKey(const RenderObject& object) {
  return (uint64_t{static_cast<uint32_t>(object.priority) ^ 0x80000000u} << 32) |
         uint64_t{static_cast<uint32_t>(object.secondaryKey) ^ 0x80000000u};
}

// Far enough outside any target to stand for "beyond it", small enough to
// convert to a pixel index safely.
constexpr float kFarPixel = 1.0e8f;

// The pixels drawing the object into the current target can write: the
// corners of its geometry's box taken through its program's placement and
// the viewport, rounded outwards, with a margin of a pixel (and of half the
// line width for lines and points). False when that cannot be bounded: an
// unknown placement, no box, or a corner on or behind the eye plane.
bool DrawnPixels(RenderObject& object, const Renderer& renderer, PixelRect* drawn) {
  const Geometry* geometry = object.geometry;
  if (!geometry || !geometry->hasBounds || !object.shader) return false;
  const VertexPlacement placement = object.shader->placement;
  math::Matrix4x4 transform;  // identity for clip-space positions
  math::Vector3 shift{0.0f, 0.0f, 0.0f};
  switch (placement) {
    case VertexPlacement::kWorldHalfPixel:
      shift = {0.5f, -0.5f, 0.0f};
      [[fallthrough]];
    case VertexPlacement::kWorld: {
      object.RefreshWorldTransform();
      const math::Matrix4x4* viewProjection = &math::Matrix4x4::Identity();
      if (Camera* camera = renderer.GetCamera()) {
        camera->Refresh();
        viewProjection = &camera->viewProjection;
      }
      transform = math::Matrix4x4::Multiply(object.worldMatrix, *viewProjection);
      // The shift is added in world space: fold it into the translation.
      const float* v = viewProjection->m;
      for (int c = 0; c < 4; ++c) transform.m[12 + c] += shift.x * v[c] + shift.y * v[4 + c];
      break;
    }
    case VertexPlacement::kClip:
    case VertexPlacement::kClipAsIs:
      break;
    case VertexPlacement::kUnknown:
      return false;
  }
  const bool flip = placement != VertexPlacement::kClipAsIs && renderer.IsOffscreen();
  const int32_t* viewport = renderer.GetViewportBox();
  const float* t = transform.m;
  float minX = kFarPixel, minY = kFarPixel, maxX = -kFarPixel, maxY = -kFarPixel;
  for (int corner = 0; corner < 8; ++corner) {
    const float x = (corner & 1) ? geometry->boundsMax[0] : geometry->boundsMin[0];
    const float y = (corner & 2) ? geometry->boundsMax[1] : geometry->boundsMin[1];
    const float z = (corner & 4) ? geometry->boundsMax[2] : geometry->boundsMin[2];
    float clip[4];
    for (int c = 0; c < 4; ++c) clip[c] = x * t[c] + y * t[4 + c] + z * t[8 + c] + t[12 + c];
    // Clipping at the eye plane would cut the shape where the box's
    // projection says nothing: only boxes wholly in front are bounded.
    if (!(clip[3] > 1.0e-6f)) return false;
    float ndcX = clip[0] / clip[3];
    float ndcY = clip[1] / clip[3];
    if (flip) ndcY = -ndcY;
    const float px = static_cast<float>(viewport[0]) + (ndcX + 1.0f) * 0.5f * viewport[2];
    const float py = static_cast<float>(viewport[1]) + (ndcY + 1.0f) * 0.5f * viewport[3];
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  const RenderState& state = object.renderState;
  const bool thin = geometry->primitive == kPrimitivePoints ||
                    geometry->primitive == kPrimitiveLines || state.m_front_polygon_mode != 0 ||
                    state.m_back_polygon_mode != 0;
  // Wide lines and points reach half their width to either side.
  const float margin =
      1.0f + (thin ? std::ceil(std::clamp(state.m_line_width, 1.0f, 1024.0f) * 0.5f) : 0.0f);
  auto pixel = [](float v) { return static_cast<int32_t>(std::clamp(v, -kFarPixel, kFarPixel)); };
  drawn->left = pixel(std::floor(minX - margin));
  drawn->bottom = pixel(std::floor(minY - margin));
  drawn->right = pixel(std::ceil(maxX + margin));
  drawn->top = pixel(std::ceil(maxY + margin));
  return true;
}

std::vector<SortEntry>& Scratch() {
  static std::vector<SortEntry> entries;
  return entries;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry.

Scene::Scene(std::string name, RenderNode* root) : name_(std::move(name)), root_(root) {
  if (!root_) root_ = new RenderNode;
  Register(this);
}

Scene::~Scene() {
  for (auto& [key, node] : nodes) delete node;
  for (RenderObject* object : renderObjects) delete object;
  for (auto& [key, mesh] : meshes) delete mesh;
  for (auto& [key, camera] : cameras) delete camera;
  for (auto& [key, light] : lights) delete light;
  for (auto& [key, material] : materials) delete material;
  for (auto& list : releaseLists) {
    for (RenderObject* object : list) delete object;
    list.clear();
  }
  delete root_;
}

void Scene::Register(Scene* scene) {
  if (!scene) return;
  SceneRegistry& r = SceneRegistry::Get();
  ScopedCriticalSection lock(r.lock);
  r.addQueue.push_back(scene);
  r.pendingAdds.store(r.addQueue.size());
}

void Scene::DeleteLater(Scene* scene) {
  if (!scene) return;
  SceneRegistry& r = SceneRegistry::Get();
  ScopedCriticalSection lock(r.lock);
  r.deleteQueue.push_back(scene);
  r.pendingDeletes.store(r.deleteQueue.size());
}

void Scene::UpdateAll(float seconds) {
  SceneRegistry& r = SceneRegistry::Get();
  if (r.pendingAdds.load() != 0) {
    ScopedCriticalSection lock(r.lock);
    r.live.insert(r.live.end(), r.addQueue.begin(), r.addQueue.end());
    r.addQueue.clear();
    r.pendingAdds.store(0);
  }
  if (r.pendingDeletes.load() != 0) {
    std::vector<Scene*> queued;
    {
      ScopedCriticalSection lock(r.lock);
      queued.swap(r.deleteQueue);
      r.pendingDeletes.store(0);
    }
    // A scene queued twice is found once; one not live (yet, or any more)
    // is dropped.
    for (Scene* scene : queued) {
      auto it = std::find(r.live.begin(), r.live.end(), scene);
      if (it == r.live.end()) continue;
      r.live.erase(it);
      SceneRegistry::Destroy(scene);
    }
  }
  for (Scene* scene : r.live) scene->Update(seconds);
}

void Scene::EndFrameAll() {
  for (Scene* scene : SceneRegistry::Get().live) scene->EndFrame();
}

void Scene::DeleteAll() {
  SceneRegistry& r = SceneRegistry::Get();
  std::vector<Scene*> doomed;
  {
    ScopedCriticalSection lock(r.lock);
    r.live.insert(r.live.end(), r.addQueue.begin(), r.addQueue.end());
    r.addQueue.clear();
    r.deleteQueue.clear();
    r.pendingAdds.store(0);
    r.pendingDeletes.store(0);
    doomed.swap(r.live);
  }
  for (Scene* scene : doomed) SceneRegistry::Destroy(scene);
}

const std::vector<Scene*>& Scene::GetLiveScenes() { return SceneRegistry::Get().live; }

size_t Scene::GetPendingAddCount() { return SceneRegistry::Get().pendingAdds.load(); }

size_t Scene::GetPendingDeleteCount() { return SceneRegistry::Get().pendingDeletes.load(); }

// ---------------------------------------------------------------------------
// Per-scene work.

void Scene::Update(float seconds) {
  if (!animate) return;
  // The bound animations first, each at its target's clock; then the
  // clocks advance.
  for (const AnimationBound& bound : animationBounds) {
    if (!bound.animation) continue;
    if (bound.material) {
      bound.animation->ApplyToMaterial(bound.material, bound.material->animationTime,
                                       bound.material->animationLoop);
    } else if (bound.node) {
      bound.animation->ApplyToNode(bound.node, bound.node->animationTime,
                                   bound.node->IsAnimationLoopInTree());
    }
  }
  for (auto& [key, node] : nodes) {
    if (node) node->animationTime += seconds * node->GetAnimationSpeedInTree();
  }
  for (auto& [key, camera] : cameras) {
    if (camera) camera->animationTime += seconds * camera->GetAnimationSpeedInTree();
  }
  for (RenderObject* object : renderObjects) {
    if (!object) continue;
    object->animationTime += seconds * object->GetAnimationSpeedInTree();
    Material& material = object->GetMaterial();
    material.animationTime = object->animationTime;
    material.animationLoop = object->IsAnimationLoopInTree();
  }
}

void Scene::Render(Renderer* renderer) {
  if (!renderer) {
    frameLights.clear();
    renderList.clear();
    return;
  }
  for (auto& [key, light] : lights) frameLights.push_back(light);
  renderer->SetLights(frameLights);

  std::vector<SortEntry>& entries = Scratch();
  entries.clear();
  if (sortMode == kSortByPriority) {
    entries.reserve(renderList.size());
    for (RenderObject* object : renderList) {
      entries.push_back({PriorityKey(*object), 0, 0.0f, object});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
  } else if (sortMode == kSortByDepth) {
    const math::Matrix4x4* view = &math::Matrix4x4::Identity();
    if (Camera* camera = renderer->GetCamera()) {
      camera->Refresh();
      view = &camera->view;
    }
    const float* v = view->m;
    depthList.clear();
    depthList.reserve(renderList.size());
    entries.reserve(renderList.size());
    for (RenderObject* object : renderList) {
      object->RefreshWorldTransform();
      const math::Vector3& p = object->worldPosition;
      float z = v[2] * p.x + v[6] * p.y + v[10] * p.z + v[14];
      depthList.emplace_back(object, z);
      // A NaN depth would break the ordering: it sorts as the farthest.
      if (std::isnan(z)) z = -std::numeric_limits<float>::infinity();
      const bool blend = object->renderState.m_blend_enable;
      // Blended back to front (z ascending), opaque front to back.
      entries.push_back({PriorityKey(*object), blend ? 1u : 0u, blend ? z : -z, object});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
      if (a.key != b.key) return a.key < b.key;
      if (a.blend != b.blend) return a.blend < b.blend;
      return a.depth < b.depth;
    });
    depthList.clear();
  }
  for (const SortEntry& entry : entries) DrawRenderObject(entry.object, renderer);
  entries.clear();
  frameLights.clear();
  renderList.clear();
}

void Scene::EndFrame() {
  // Slots (0, 1, 2) become (old 2, old 0, old 1); the new slot 0 holds the
  // instances of two frames ago.
  std::vector<RenderObject*> oldest = std::move(releaseLists[2]);
  releaseLists[2] = std::move(releaseLists[1]);
  releaseLists[1] = std::move(releaseLists[0]);
  releaseLists[0] = std::move(oldest);
  std::vector<RenderObject*>& doomed = releaseLists[0];
  // The frame's lights are gathered again by every frame that renders.
  frameLights.clear();
  // A scene that was not rendered this frame still lists what was drawn
  // into it. Its own instances stay listed while they live; what another
  // scene lent it (a model's render objects, listed again by every draw)
  // and instances deleted now leave the list, so it never names an object
  // after its deletion nor grows from frame to frame.
  if (!renderList.empty()) {
    std::vector<RenderObject*> alive = releaseLists[1];
    alive.insert(alive.end(), releaseLists[2].begin(), releaseLists[2].end());
    std::sort(alive.begin(), alive.end());
    std::erase_if(renderList, [&alive](RenderObject* object) {
      return !std::binary_search(alive.begin(), alive.end(), object);
    });
  }
  for (RenderObject* object : doomed) delete object;
  doomed.clear();
}

Camera* Scene::CreateCamera(std::string_view name, RenderNode* parent) {
  if (Camera* existing = FindCamera(name)) return existing;
  auto* camera = new Camera;
  cameras.emplace(std::string(name), camera);
  (parent ? parent : root_)->AddChild(camera);
  RenderNode::UpdateSubtree(camera, false);
  return camera;
}

Light* Scene::CreateLight(std::string_view name, RenderNode* parent) {
  if (Light* existing = FindLight(name)) return existing;
  auto* light = new Light;
  lights.emplace(std::string(name), light);
  (parent ? parent : root_)->AddChild(light);
  RenderNode::UpdateSubtree(light, false);
  return light;
}

void Scene::DeleteAllLights() {
  if (lights.empty()) return;
  std::vector<const void*> doomed;
  doomed.reserve(lights.size());
  for (auto& [key, light] : lights) doomed.push_back(light);
  std::sort(doomed.begin(), doomed.end());
  const auto isDoomed = [&doomed](const void* item) {
    return std::binary_search(doomed.begin(), doomed.end(), item);
  };
  std::erase_if(frameLights, isDoomed);
  std::erase_if(animationBounds,
                [&isDoomed](const AnimationBound& bound) { return isDoomed(bound.node); });
  for (auto& [key, light] : lights) delete light;
  lights.clear();
}

void Scene::RebuildAnimationBounds() {
  animationBounds.clear();
  for (auto& [name, animation] : animationLibrary) {
    if (!animation) continue;
    AnimationBound bound;
    bound.animation = animation.get();
    auto material = materials.find(name);
    if (material != materials.end() && material->second) {
      bound.material = material->second;
    } else {
      RenderNode* node = FindNode(name);
      if (!node) node = FindCamera(name);
      if (!node) node = FindLight(name);
      if (!node) continue;
      bound.node = node;
    }
    animationBounds.push_back(bound);
  }
}

void Scene::SetTexture(std::string_view name, TexturePtr texture) {
  auto it = textures.find(name);
  if (it != textures.end()) it->second = std::move(texture);
  m_is_texture_source_rebinding_required = true;
}

void Scene::RebindTextureSources() {
  if (!m_is_texture_source_rebinding_required) return;
  std::unordered_map<uint32_t, Texture*> byId;
  for (auto& [name, texture] : textures)
    byId.emplace(HashBytes(name.data(), name.size()), texture.get());
  for (RenderObject* object : renderObjects) {
    if (!object) continue;
    for (TextureSampler& sampler : object->GetMaterial().samplers) {
      auto it = byId.find(sampler.id);
      if (it != byId.end()) sampler.texture = it->second;
    }
  }
  m_is_texture_source_rebinding_required = false;
}

void Scene::CopyAnimationsAndTextures(Scene* target, const Scene* source) {
  if (!target || !source) {
    native::Log("## dav::Scene::CopyAnimationsAndTextures - no %s scene\n",
                target ? "source" : "target");
    return;
  }
  target->lastKeyTime = source->lastKeyTime;
  target->m_is_texture_source_rebinding_required = true;
  if (target == source) return;
  target->animationLibrary = source->animationLibrary;
  target->textures = source->textures;
  target->RebuildAnimationBounds();
}

namespace {

using NodeMap = std::unordered_map<const RenderNode*, RenderNode*>;

// Appends the copy of every owned node below `node` (in child order) under
// the copy of its nearest owned ancestor, `copyParent`.
void LinkCopies(const RenderNode* node, RenderNode* copyParent, const NodeMap& copies) {
  for (const RenderNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    RenderNode* parentBelow = copyParent;
    auto it = copies.find(child);
    if (it != copies.end()) {
      copyParent->AddChild(it->second);
      parentBelow = it->second;
    }
    LinkCopies(child, parentBelow, copies);
  }
}

}  // namespace

Scene* Scene::Clone() const {
  auto* copy = new Scene(name_, new RenderNode(*root_));
  copy->lastKeyTime = lastKeyTime;
  copy->m_is_texture_source_rebinding_required = m_is_texture_source_rebinding_required;

  NodeMap copies;
  copies.emplace(root_, copy->root_);
  std::unordered_map<const Material*, Material*> materialCopies;
  for (auto& [name, material] : materials) {
    Material* made = material ? new Material(*material) : nullptr;
    copy->materials.emplace(name, made);
    if (material) materialCopies.emplace(material, made);
  }
  for (auto& [name, node] : nodes) {
    if (!node) continue;
    auto* made = new RenderNode(*node);
    copy->nodes.emplace(name, made);
    copies.emplace(node, made);
  }
  for (auto& [name, camera] : cameras) {
    if (!camera) continue;
    auto* made = new Camera(*camera);
    copy->cameras.emplace(name, made);
    copies.emplace(camera, made);
  }
  for (auto& [name, light] : lights) {
    if (!light) continue;
    auto* made = new Light(*light);
    copy->lights.emplace(name, made);
    copies.emplace(light, made);
  }
  std::unordered_map<const RenderObject*, RenderObject*> objectCopies;
  for (RenderObject* object : renderObjects) {
    if (!object) continue;
    auto* made = new RenderObject(*object);
    if (object->sharedMaterial) {
      auto it = materialCopies.find(object->sharedMaterial);
      if (it != materialCopies.end()) made->sharedMaterial = it->second;
    }
    copy->renderObjects.push_back(made);
    copies.emplace(object, made);
    objectCopies.emplace(object, made);
  }
  for (auto& [name, object] : renderObjectNames) {
    auto it = objectCopies.find(object);
    if (it != objectCopies.end()) copy->renderObjectNames.emplace(name, it->second);
  }
  for (auto& [name, mesh] : meshes) {
    if (!mesh) continue;
    auto* made = new Mesh;
    for (RenderObject* object : mesh->renderObjects) {
      auto it = objectCopies.find(object);
      if (it != objectCopies.end()) made->renderObjects.push_back(it->second);
    }
    copy->meshes.emplace(name, made);
  }

  // The tree under the root, then owned subtrees that hang from nothing.
  LinkCopies(root_, copy->root_, copies);
  for (auto& [original, made] : copies) {
    if (original != root_ && !original->GetParent()) LinkCopies(original, made, copies);
  }

  copy->animationLibrary = animationLibrary;
  copy->textures = textures;
  copy->RebuildAnimationBounds();
  return copy;
}

RenderNode* Scene::FindNode(std::string_view name) const {
  auto it = nodes.find(name);
  return it != nodes.end() ? it->second : nullptr;
}

Camera* Scene::FindCamera(std::string_view name) const {
  auto it = cameras.find(name);
  return it != cameras.end() ? it->second : nullptr;
}

Light* Scene::FindLight(std::string_view name) const {
  auto it = lights.find(name);
  return it != lights.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------
// Drawing one object.

void DrawRenderObject(RenderObject* object, Renderer* renderer) {
  // Shaders bind the textures of the material an object draws with; the
  // source is installed before the first object is drawn.
  static const bool samplerSourceInstalled = (RenderObject::InstallMaterialSamplerSource(), true);
  (void)samplerSourceInstalled;
  if (!object || !renderer || !object->IsVisibleInHierarchy()) return;
  const RenderState& s = object->renderState;
  renderer->SetColorMask(s.m_color_mask_red, s.m_color_mask_green, s.m_color_mask_blue,
                         s.m_color_mask_alpha);
  renderer->SetAlphaTestEnable(s.m_alpha_test_enable);
  renderer->SetAlphaFunc(s.m_alpha_test_func, s.m_alpha_test_ref);
  renderer->SetDepthTest(s.m_depth_test_enable);
  renderer->SetDepthWrite(s.m_depth_mask);
  renderer->SetStencilTestEnable(s.m_stencil_test_enable);
  renderer->SetStencilWriteMask(s.m_stencil_mask);
  renderer->SetStencilFunc(s.m_stencil_test_func, s.m_stencil_test_ref, s.m_stencil_test_mask);
  renderer->SetStencilOp(s.m_stencil_op_fail, s.m_stencil_op_depth_fail, s.m_stencil_op_depth_pass);
  renderer->SetCullEnable(s.m_cull_face_enable);
  renderer->SetCullFace(s.m_cull_face);
  renderer->SetFrontFace(s.m_front_face);

  // The second colour target carries the overglow mask: it always blends,
  // adding with factors one and one, and unless the object glows its alpha
  // is subtracted from the mask.
  constexpr uint32_t kReverseSubtract = 2;
  constexpr uint32_t kOne = 1;
  const bool glows = object->GetOverglowParameter().enable;
  for (uint32_t i = 0; i < 4; ++i) {
    if (i == 1) {
      renderer->SetBlendEnable(i, true);
      renderer->SetBlendEquation(i, s.m_blend_equation_rgb,
                                 glows ? s.m_blend_equation_alpha : kReverseSubtract);
      renderer->SetBlendFunc(i, s.m_blend_src_factor_rgb, s.m_blend_dst_factor_rgb, kOne, kOne);
    } else {
      renderer->SetBlendEnable(i, s.m_blend_enable);
      renderer->SetBlendEquation(i, s.m_blend_equation_rgb, s.m_blend_equation_alpha);
      renderer->SetBlendFunc(i, s.m_blend_src_factor_rgb, s.m_blend_dst_factor_rgb,
                             s.m_blend_src_factor_alpha, s.m_blend_dst_factor_alpha);
    }
  }

  renderer->SetFrontPolygonMode(s.m_front_polygon_mode);
  renderer->SetBackPolygonMode(s.m_back_polygon_mode);
  renderer->SetLineWidth(s.m_line_width);
  renderer->SetLineStippleEnable(s.m_line_stipple_enable);
  renderer->SetLineStipple(static_cast<uint32_t>(s.m_line_stipple_factor),
                           s.m_line_stipple_pattern);

  DrawCall call;
  call.object = object;
  call.shader = object->shader ? object->shader->Get() : nullptr;
  if (const Geometry* geometry = object->geometry) {
    call.primitive = geometry->primitive;
    call.vertexCount = geometry->vertexCount;
    call.vertexBuffer = geometry->vertexBuffer.get();
    call.layout = &geometry->layout;
    // Index size 0: the vertices are drawn in order.
    if (geometry->indexSize != 0) {
      call.indexCount = geometry->indexCount;
      call.indexSize = geometry->indexSize;
      call.indexBuffer = geometry->indexBuffer.get();
    }
  }
  if (object->hasScissor) call.scissor = &object->scissor;
  if (renderer->IsTrackingDrawnBounds()) {
    call.bounded = DrawnPixels(*object, *renderer, &call.drawn);
  }
  renderer->DrawPrimitives(call);
}

void EndFrameRenderCore(bool releasePools) {
  Scene::EndFrameAll();
  if (releasePools) {
    RenderObject::ReleasePool();
    Geometry::ReleasePool();
  }
}

}  // namespace dav
