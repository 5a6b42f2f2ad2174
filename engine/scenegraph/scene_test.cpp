#include "engine/scenegraph/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/drawer/drawerbase.h"
#include "engine/renderer/cgglprogram.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/gltestsupport.h"
#include "engine/scenegraph/blockpool.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"

namespace dav {
namespace {

// A node that counts its destructions: a scene's root (owned by the scene)
// tells when the scene is deleted.
int g_rootsDestroyed = 0;
class ProbeNode final : public RenderNode {
 public:
  ~ProbeNode() override { ++g_rootsDestroyed; }
};

size_t LiveRenderObjects() { return RenderObject::GetPool().GetUsedCount(); }

bool IsLive(Scene* scene) {
  const auto& live = Scene::GetLiveScenes();
  return std::find(live.begin(), live.end(), scene) != live.end();
}

// ---------------------------------------------------------------------------
// Registry.

// Scenes made on several threads wait in the add queue until the next
// update; deletion requests (also from other threads, also twice for one
// scene) take effect at the update after them, each scene deleted once.
TEST(SceneRegistryTest, QueuesFromThreadsTakeEffectAtTheNextUpdate) {
  Scene::UpdateAll(0.0f);
  const size_t before = Scene::GetLiveScenes().size();
  g_rootsDestroyed = 0;

  constexpr int kThreads = 4;
  constexpr int kPerThread = 25;
  std::vector<Scene*> made[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(new Scene("threaded", new ProbeNode));
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<Scene*> all;
  for (auto& list : made) all.insert(all.end(), list.begin(), list.end());

  EXPECT_EQ(Scene::GetPendingAddCount(), all.size());
  EXPECT_EQ(Scene::GetLiveScenes().size(), before);
  Scene::UpdateAll(0.0f);
  EXPECT_EQ(Scene::GetPendingAddCount(), 0u);
  ASSERT_EQ(Scene::GetLiveScenes().size(), before + all.size());
  for (Scene* scene : all) EXPECT_TRUE(IsLive(scene));
  // Each thread's scenes keep their order.
  for (auto& list : made) {
    const auto& live = Scene::GetLiveScenes();
    auto last = live.begin();
    for (Scene* scene : list) {
      auto it = std::find(last, live.end(), scene);
      ASSERT_NE(it, live.end());
      last = it;
    }
  }

  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (Scene* scene : made[t]) Scene::DeleteLater(scene);
    });
  }
  for (auto& thread : threads) thread.join();
  Scene::DeleteLater(all.front());  // a second request for the same scene
  EXPECT_EQ(Scene::GetPendingDeleteCount(), all.size() + 1);
  EXPECT_EQ(g_rootsDestroyed, 0);  // nothing is deleted before the update

  Scene::UpdateAll(0.0f);
  EXPECT_EQ(g_rootsDestroyed, static_cast<int>(all.size()));
  EXPECT_EQ(Scene::GetLiveScenes().size(), before);
  EXPECT_EQ(Scene::GetPendingDeleteCount(), 0u);
}

// A scene made and released in the same frame is merged, then deleted, by
// one update; a request for a scene already deleted is dropped.
TEST(SceneRegistryTest, MadeAndReleasedInOneFrame) {
  g_rootsDestroyed = 0;
  auto* scene = new Scene("short-lived", new ProbeNode);
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
  EXPECT_EQ(g_rootsDestroyed, 1);
  EXPECT_FALSE(IsLive(scene));
}

// The animate flag enables the clocks: named nodes, cameras and render
// objects advance by seconds x effective speed; each render object's time
// and effective loop reach the material it draws with.
TEST(SceneRegistryTest, AnimatedScenesAdvanceTheirClocks) {
  auto* scene = new Scene("clocks");
  auto* parent = new RenderNode;
  parent->animationSpeed = 2.0f;
  parent->animationLoop = false;
  scene->nodes.emplace("parent", parent);
  scene->GetRoot()->AddChild(parent);
  auto* object = new RenderObject;
  object->animationSpeed = 0.5f;
  parent->AddChild(object);
  scene->renderObjects.push_back(object);
  auto* independent = new RenderObject;
  independent->inheritAnimationSpeed = false;
  independent->animationSpeed = 3.0f;
  Material shared;
  independent->sharedMaterial = &shared;
  scene->GetRoot()->AddChild(independent);
  scene->renderObjects.push_back(independent);
  Camera* camera = scene->CreateCamera("camera", parent);

  Scene::UpdateAll(1.0f);  // registered now: not animated yet
  EXPECT_EQ(object->animationTime, 0.0f);
  scene->animate = true;
  Scene::UpdateAll(0.5f);
  EXPECT_FLOAT_EQ(parent->animationTime, 1.0f);
  EXPECT_FLOAT_EQ(camera->animationTime, 1.0f);
  EXPECT_FLOAT_EQ(object->animationTime, 0.5f);
  EXPECT_FLOAT_EQ(object->material.animationTime, 0.5f);
  EXPECT_FALSE(object->material.animationLoop);  // the parent does not loop
  EXPECT_FLOAT_EQ(shared.animationTime, 1.5f);
  EXPECT_TRUE(shared.animationLoop);
  EXPECT_EQ(independent->material.animationTime, 0.0f);  // the shared one is in use
  Scene::DeleteLater(scene);
  Scene::UpdateAll(0.0f);
}

// ---------------------------------------------------------------------------
// Pools.

// A pool refills 1024 blocks at a time, and gives free blocks back only
// when asked; blocks in use are untouched.
TEST(RenderObjectPoolTest, GrowsBy1024AndReleasesOnlyFreeBlocks) {
  BlockPool& pool = RenderObject::GetPool();
  RenderObject::ReleasePool();
  ASSERT_EQ(pool.GetFreeCount(), 0u);
  const size_t refills = pool.GetRefillCount();
  const size_t used = pool.GetUsedCount();
  EXPECT_GE(pool.GetBlockSize(), sizeof(RenderObject));

  std::vector<RenderObject*> objects;
  for (int i = 0; i < 1024; ++i) objects.push_back(new RenderObject);
  EXPECT_EQ(pool.GetRefillCount(), refills + 1);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  objects.push_back(new RenderObject);  // the 1,025th
  EXPECT_EQ(pool.GetRefillCount(), refills + 2);
  EXPECT_EQ(pool.GetFreeCount(), 1023u);
  EXPECT_EQ(pool.GetUsedCount(), used + 1025);

  RenderObject* kept = objects.back();
  objects.pop_back();
  kept->priority = 77;
  for (RenderObject* object : objects) delete object;
  EXPECT_EQ(pool.GetFreeCount(), 1023u + 1024u);
  RenderObject::ReleasePool();
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  EXPECT_EQ(kept->priority, 77);
  EXPECT_EQ(pool.GetUsedCount(), used + 1);
  delete kept;
  EXPECT_EQ(pool.GetFreeCount(), 1u);
  // A freed block is taken again first.
  auto* again = new RenderObject;
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(kept));
  delete again;
}

TEST(GeometryPoolTest, SharedGeometriesComeFromThePool) {
  Geometry::ReleasePool();
  BlockPool& pool = Geometry::GetPool();
  const size_t used = pool.GetUsedCount();
  {
    GeometryPtr a(new Geometry);
    GeometryPtr b = a;
    EXPECT_EQ(pool.GetUsedCount(), used + 1);
    EXPECT_EQ(pool.GetFreeCount(), 1023u);
  }
  EXPECT_EQ(pool.GetUsedCount(), used);
  EXPECT_EQ(pool.GetFreeCount(), 1024u);
  Geometry::ReleasePool();
  EXPECT_EQ(pool.GetFreeCount(), 0u);
}

// ---------------------------------------------------------------------------
// Drawing with the GL device.

const char* const kVertexSource = R"(#version 450
layout(location = 0) in vec3 aPosition;
uniform float uDrawTag;
out float vTag;
void main() {
  gl_Position = vec4(aPosition, 1.0);
  vTag = uDrawTag;
}
)";

const char* const kFragmentSource = R"(#version 450
in float vTag;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oOverglow;
void main() {
  oColor = vec4(vTag, 0.0, 1.0 - vTag, 1.0);
  oOverglow = vec4(0.0);
}
)";

// Every draw records its object and sends the object's tag (its material
// shininess) to the shader as a colour.
std::vector<const RenderObject*> g_drawn;
void RecordDraw(CgParameter& parameter, const RenderObject& object) {
  g_drawn.push_back(&object);
  parameter.SetFloat(object.GetMaterial().shininess);
}
const UniformSetterEntry kSetters[] = {{"uDrawTag", RecordDraw}};

class QuadDrawer final : public DrawerBase {
 public:
  QuadDrawer(const GeometryPtr& geometry, Shader* shader, float tag) {
    renderObject.ownedGeometry = geometry;
    renderObject.geometry = geometry.get();
    renderObject.shader = shader;
    renderObject.material.shininess = tag;
    renderObject.renderState.m_cull_face_enable = false;
    SetBlendMode(0);
  }
  int updates = 0;
  void Update() override {
    ++updates;
    DrawerBase::Update();
  }
};

class SceneDrawTest : public testing::GlRendererTest {
 protected:
  void SetUp() override {
    GlRendererTest::SetUp();
    if (HasFatalFailure()) return;
    RenderObject::InstallMaterialSamplerSource();
    SetUniformSetterTable(kSetters, 1);
    vertex_ = renderer_->CreateVertexProgram(kVertexSource, 0);
    fragment_ = renderer_->CreateFragmentProgram(kFragmentSource, 0);
    shader_.pipeline = renderer_->CreateShader(vertex_.get(), fragment_.get());
    ASSERT_FALSE(shader_.pipeline->IsBroken());
    VertexLayout layout;
    layout.AddAttribute(3, kVertexElementFloat, 0);
    const float vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    geometry_.reset(new Geometry);
    geometry_->Build(kPrimitiveTriangles, layout, vertices, 4, indices, 6, 2, renderer_);
    scene_ = new Scene("draw test");
    Scene::UpdateAll(0.0f);
    g_drawn.clear();
  }
  void TearDown() override {
    drawers_.clear();
    Scene::DeleteLater(scene_);
    Scene::UpdateAll(0.0f);
    geometry_.reset();
    shader_.pipeline.reset();
    fragment_.reset();
    vertex_.reset();
    SetUniformSetterTable(nullptr, 0);
    GlRendererTest::TearDown();
  }

  QuadDrawer* AddDrawer(float tag) {
    drawers_.push_back(std::make_unique<QuadDrawer>(geometry_, &shader_, tag));
    return drawers_.back().get();
  }

  // Indices into `instances` in the order they were drawn.
  static std::vector<int> DrawOrder(const std::vector<RenderObject*>& instances) {
    std::vector<int> order;
    for (const RenderObject* drawn : g_drawn) {
      auto it = std::find(instances.begin(), instances.end(), drawn);
      order.push_back(it == instances.end() ? -1 : static_cast<int>(it - instances.begin()));
    }
    return order;
  }

  std::unique_ptr<CgProgram> vertex_;
  std::unique_ptr<CgProgram> fragment_;
  Shader shader_;
  GeometryPtr geometry_;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<QuadDrawer>> drawers_;
};

// The priority sort is stable: by priority, then the secondary key, both
// signed; objects equal on both keep their drawing order. The last object
// drawn covers the window.
TEST_F(SceneDrawTest, PrioritySortTable) {
  struct Item {
    int32_t priority;
    int32_t secondary;
  };
  struct Case {
    const char* what;
    std::vector<Item> items;  // in drawing order
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"equal keys keep drawing order", {{0, 0}, {0, 0}, {0, 0}}, {0, 1, 2}},
      {"priority ascending", {{10000, 0}, {-1, 0}, {50500, 0}, {0, 0}}, {1, 3, 0, 2}},
      {"secondary breaks ties", {{5, 2}, {5, -3}, {4, 9}, {5, 2}}, {2, 1, 0, 3}},
      {"limits", {{INT_MAX, 0}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}, {0, 0}}, {2, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RenderObject*> instances;
    for (size_t i = 0; i < c.items.size(); ++i) {
      QuadDrawer* drawer = AddDrawer(static_cast<float>(i + 1) / 8.0f);
      drawer->renderObject.priority = c.items[i].priority;
      drawer->renderObject.secondaryKey = c.items[i].secondary;
      instances.push_back(drawer->Draw(nullptr, scene_));
    }
    g_drawn.clear();
    renderer_->Clear(kClearColor);
    scene_->Render(renderer_);
    EXPECT_EQ(DrawOrder(instances), c.expected);
    EXPECT_TRUE(scene_->renderList.empty());
    // On screen: the colour of the last object drawn.
    const float lastTag = static_cast<float>(c.expected.back() + 1) / 8.0f;
    auto pixel = testing::ReadPixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(pixel[0], lastTag * 255.0f, 1.5f);
    EXPECT_NEAR(pixel[2], (1.0f - lastTag) * 255.0f, 1.5f);
    drawers_.clear();
  }
}

// The depth sort: priority, secondary key, opaque before blended, opaque
// front to back, blended back to front, in the space of the renderer's
// camera.
TEST_F(SceneDrawTest, DepthSortTable) {
  struct Item {
    int32_t priority;
    bool blend;
    float z;  // world z; the camera at the origin looks down -z
  };
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"opaque nearest first", {{0, false, -50}, {0, false, -10}}, {1, 0}},
      {"blended farthest first", {{0, true, -10}, {0, true, -50}}, {1, 0}},
      {"opaque before blended",
       {{0, true, -50}, {0, false, -80}, {0, true, -5}, {0, false, -1}},
       {3, 1, 0, 2}},
      {"priority first", {{0, false, -10}, {-1, true, -1}}, {1, 0}},
      {"equal depth keeps order", {{0, true, -7}, {0, true, -7}, {0, false, -7}}, {2, 0, 1}},
  };
  scene_->sortMode = Scene::kSortByDepth;
  Camera* camera = scene_->CreateCamera("camera");
  renderer_->SetCamera(camera);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RenderObject*> instances;
    for (size_t i = 0; i < c.items.size(); ++i) {
      QuadDrawer* drawer = AddDrawer(0.5f);
      drawer->renderObject.priority = c.items[i].priority;
      drawer->SetBlendMode(c.items[i].blend ? 1 : 0);
      drawer->renderObject.SetPosition({0.0f, 0.0f, c.items[i].z});
      instances.push_back(drawer->Draw(nullptr, scene_));
    }
    g_drawn.clear();
    scene_->Render(renderer_);
    EXPECT_EQ(DrawOrder(instances), c.expected);
    drawers_.clear();
  }
  // The camera's own transform counts: turned around, far becomes behind.
  camera->SetTransform({0, 0, 0}, {0.0f, 1.0f, 0.0f, 0.0f}, {1, 1, 1});
  QuadDrawer* a = AddDrawer(0.5f);
  a->renderObject.SetPosition({0, 0, 10});
  QuadDrawer* b = AddDrawer(0.5f);
  b->renderObject.SetPosition({0, 0, 50});
  std::vector<RenderObject*> instances = {a->Draw(nullptr, scene_), b->Draw(nullptr, scene_)};
  g_drawn.clear();
  scene_->Render(renderer_);
  EXPECT_EQ(DrawOrder(instances), (std::vector<int>{0, 1}));
  renderer_->SetCamera(nullptr);
}

// A sort mode other than 0 and 1 draws nothing and still empties the
// frame lists; the lights handed to the renderer are the frame lights,
// then the scene's own in name order.
TEST_F(SceneDrawTest, UnknownSortModeDrawsNothingAndLightsReachTheRenderer) {
  Light* b = scene_->CreateLight("b");
  Light* a = scene_->CreateLight("a");
  Light frameLight;
  scene_->frameLights.push_back(&frameLight);
  scene_->sortMode = 2;
  AddDrawer(0.5f)->Draw(nullptr, scene_);
  scene_->Render(renderer_);
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_TRUE(scene_->renderList.empty());
  EXPECT_TRUE(scene_->frameLights.empty());
  EXPECT_EQ(renderer_->GetLights(), (std::vector<Light*>{&frameLight, a, b}));
  renderer_->SetLights({});
}

// Deleting the lights takes them out of the table, the frame's light list
// and the animation bounds; lights from elsewhere and other bounds stay,
// and a name can be made again.
TEST_F(SceneDrawTest, DeletingAllLightsForgetsThemEverywhere) {
  Light* a = scene_->CreateLight("a");
  scene_->CreateLight("b");
  Light outside;
  RenderNode* node = scene_->GetRoot();
  scene_->frameLights = {a, &outside};
  scene_->animationBounds = {{nullptr, a, nullptr}, {nullptr, node, nullptr}};
  scene_->DeleteAllLights();
  EXPECT_TRUE(scene_->lights.empty());
  EXPECT_EQ(scene_->FindLight("a"), nullptr);
  EXPECT_EQ(scene_->FindLight("b"), nullptr);
  EXPECT_EQ(scene_->frameLights, (std::vector<Light*>{&outside}));
  ASSERT_EQ(scene_->animationBounds.size(), 1u);
  EXPECT_EQ(scene_->animationBounds[0].node, node);
  Light* again = scene_->CreateLight("a");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetParent(), scene_->GetRoot());
  scene_->frameLights.clear();
  scene_->animationBounds.clear();
  scene_->DeleteAllLights();
}

// Objects inherit invisibility from their parents only while they inherit
// visibility; an invisible object costs no renderer call.
TEST_F(SceneDrawTest, HiddenParentsHideInheritingObjects) {
  RenderNode* hidden = new RenderNode;
  hidden->visible = false;
  scene_->nodes.emplace("hidden", hidden);
  scene_->GetRoot()->AddChild(hidden);
  QuadDrawer* inheriting = AddDrawer(0.25f);
  QuadDrawer* independent = AddDrawer(0.75f);
  independent->renderObject.inheritVisible = false;
  QuadDrawer* self = AddDrawer(0.5f);
  self->renderObject.visible = false;
  std::vector<RenderObject*> instances = {inheriting->Draw(hidden, scene_),
                                          independent->Draw(hidden, scene_),
                                          self->Draw(nullptr, scene_)};
  EXPECT_EQ(instances[0]->GetParent(), hidden);
  testing::GlCallRecorder recorder;
  scene_->Render(renderer_);
  EXPECT_EQ(DrawOrder(instances), (std::vector<int>{1}));
  std::vector<std::string> calls = recorder.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "glDrawElements"), 1);
}

// The second colour target always blends (factors one, one for alpha); its
// alpha equation is the object's only while the object glows, and reverse
// subtraction otherwise. The other targets take the object's blending.
TEST_F(SceneDrawTest, SecondTargetCarriesTheOverglowMask) {
  QuadDrawer* drawer = AddDrawer(0.5f);
  drawer->SetBlendMode(2);  // additive
  auto blendState = [](GLenum what, GLuint index) {
    GLint value = -1;
    gl::GetIntegeri_v(what, index, &value);
    return value;
  };
  struct Case {
    bool glow;
    GLint alphaEquation1;
  } const cases[] = {{false, GL_FUNC_REVERSE_SUBTRACT}, {true, GL_FUNC_ADD}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glow);
    drawer->renderObject.SetOverglowParameter({c.glow});
    drawer->Draw(nullptr, scene_);
    scene_->Render(renderer_);
    EXPECT_TRUE(gl::IsEnabledi(GL_BLEND, 1));
    EXPECT_EQ(blendState(GL_BLEND_EQUATION_ALPHA, 1), c.alphaEquation1);
    EXPECT_EQ(blendState(GL_BLEND_SRC_ALPHA, 1), GL_ONE);
    EXPECT_EQ(blendState(GL_BLEND_DST_ALPHA, 1), GL_ONE);
    EXPECT_EQ(blendState(GL_BLEND_SRC_RGB, 1), GL_ONE);
    EXPECT_EQ(blendState(GL_BLEND_DST_RGB, 1), GL_ONE);
    for (GLuint i : {0u, 2u, 3u}) {
      EXPECT_TRUE(gl::IsEnabledi(GL_BLEND, i));
      EXPECT_EQ(blendState(GL_BLEND_EQUATION_ALPHA, i), GL_FUNC_ADD);
      EXPECT_EQ(blendState(GL_BLEND_DST_ALPHA, i), GL_ONE_MINUS_SRC_ALPHA);
    }
  }
  drawer->SetBlendMode(0);
  drawer->Draw(nullptr, scene_);
  scene_->Render(renderer_);
  EXPECT_FALSE(gl::IsEnabledi(GL_BLEND, 0));
  EXPECT_TRUE(gl::IsEnabledi(GL_BLEND, 1));
}

// Instances live through the end of their own frame and the next, and are
// deleted at the end of the one after; drawers without a program go to
// the ring but not into the render list.
TEST_F(SceneDrawTest, DeletionRingFreesInstancesTwoFramesLater) {
  QuadDrawer* drawer = AddDrawer(0.5f);
  QuadDrawer* undrawable = AddDrawer(0.5f);
  undrawable->renderObject.shader = nullptr;
  const size_t base = LiveRenderObjects();
  // Live instances after each end of frame, one drawable and one not drawn
  // per frame.
  const size_t expected[] = {2, 4, 4, 4};
  for (size_t frame = 0; frame < std::size(expected); ++frame) {
    SCOPED_TRACE(frame);
    drawer->Draw(nullptr, scene_);
    undrawable->Draw(nullptr, scene_);
    EXPECT_EQ(scene_->renderList.size(), 1u);
    EXPECT_EQ(LiveRenderObjects(), base + expected[frame] + (frame >= 2 ? 2 : 0));
    scene_->Render(renderer_);
    EndFrameRenderCore(false);
    EXPECT_EQ(LiveRenderObjects(), base + expected[frame]);
  }
  // The template ran its update once.
  EXPECT_EQ(drawer->updates, 1);
  // An instance of frame N is gone at the end of frame N + 2.
  RenderObject* first = drawer->Draw(nullptr, scene_);
  first->priority = 4242;
  EndFrameRenderCore(false);
  EndFrameRenderCore(false);
  EXPECT_EQ(first->priority, 4242);  // still alive (ASan would object otherwise)
  EndFrameRenderCore(false);
  EXPECT_EQ(LiveRenderObjects(), base);
  g_drawn.clear();
  scene_->Render(renderer_);
  EXPECT_TRUE(g_drawn.empty());  // not rendered since: purged, not drawn
  // Deleting the scene frees what its ring still holds.
  drawer->Draw(nullptr, scene_);
  undrawable->Draw(nullptr, scene_);
  EXPECT_EQ(LiveRenderObjects(), base + 2);
  Scene::DeleteLater(scene_);
  Scene::UpdateAll(0.0f);
  scene_ = nullptr;
  EXPECT_EQ(LiveRenderObjects(), base);
}

// Instances of a scene that is not rendered for a while leave its render
// list when they are deleted, so a later render never sees them.
TEST_F(SceneDrawTest, UnrenderedScenesDropDeletedInstances) {
  QuadDrawer* drawer = AddDrawer(0.5f);
  for (int frame = 0; frame < 5; ++frame) {
    drawer->Draw(nullptr, scene_);
    EndFrameRenderCore(false);
  }
  EXPECT_EQ(scene_->renderList.size(), 2u);  // frames 3 and 4 are alive
  scene_->Render(renderer_);
  EXPECT_EQ(g_drawn.size(), 2u);
}

// Template instantiation: fog, overglow and colour matrix follow the
// template into blocks of the instance's own; rim and hemisphere light do
// not; geometry is shared.
TEST(RenderObjectTest, InstancesCopyTheirTemplate) {
  RenderObject tmpl;
  FogParameter fog;
  fog.enable = true;
  fog.mode = 3;
  tmpl.SetFogParameter(fog);
  tmpl.SetOverglowParameter({true});
  math::Matrix4x4 tint;
  tint.m[0] = 0.5f;
  tmpl.SetColorMatrix(tint);
  tmpl.SetRimLightParameter({true});
  tmpl.ownedGeometry.reset(new Geometry);
  tmpl.geometry = tmpl.ownedGeometry.get();
  EXPECT_FALSE(tmpl.SetFogParameter(fog));  // unchanged: nothing happens

  auto* instance = new RenderObject;
  *instance = tmpl;
  EXPECT_EQ(instance->GetFogParameter().mode, 3);
  EXPECT_NE(instance->m_fog_parameter, tmpl.m_fog_parameter);
  EXPECT_TRUE(instance->GetOverglowParameter().enable);
  EXPECT_EQ(instance->GetColorMatrix().m[0], 0.5f);
  EXPECT_FALSE(instance->GetRimLightParameter().enable);
  EXPECT_EQ(instance->m_rim_light_parameter, nullptr);
  EXPECT_EQ(instance->ownedGeometry.use_count(), 2);
  delete instance;

  // Setting a default value on an object without a block allocates none.
  RenderObject plain;
  EXPECT_FALSE(plain.SetFogParameter(FogParameter{}));
  EXPECT_EQ(plain.m_fog_parameter, nullptr);

  // Blend modes change the template only when a byte changes.
  EXPECT_TRUE(plain.SetBlendMode(3));
  EXPECT_FALSE(plain.SetBlendMode(3));
  EXPECT_EQ(plain.renderState.m_blend_equation_rgb, 2);
  EXPECT_EQ(plain.renderState.m_blend_src_factor_rgb, 6);
  EXPECT_FALSE(plain.renderState.m_depth_mask);
  EXPECT_TRUE(plain.SetBlendMode(0));
  EXPECT_FALSE(plain.renderState.m_blend_enable);
  EXPECT_TRUE(plain.renderState.m_depth_mask);
  EXPECT_EQ(plain.renderState.m_blend_equation_rgb, 2);  // kept
}

// ---------------------------------------------------------------------------
// Through the draw manager.

// Update merges and deletes scenes; EndFrame turns the rings and serves a
// pool-release request once; Finalize deletes every scene, queued ones
// too.
TEST(DrawManagerRenderCoreTest, FramesDriveTheRegistryRingsAndPools) {
  native::NativeWindow* window =
      native::NativeWindow::Create(64, 48, "render core test", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  if (!DrawManager::Initialize(window, math::Size2{64, 48})) {
    DrawManager::Finalize();
    native::NativeWindow::Destroy(window);
    GTEST_SKIP() << "no graphics device";
  }
  g_rootsDestroyed = 0;
  auto* scene = new Scene("frames", new ProbeNode);
  DrawManager::Update(0.016f);
  ASSERT_TRUE(IsLive(scene));

  DrawerBase drawer;
  const size_t before = LiveRenderObjects();
  // The default layers composite their images with a few instances of
  // their own every frame; their count is steady after two frames.
  for (int frame = 0; frame < 3; ++frame) DrawManager::DrawAndEndFrame();
  const size_t base = LiveRenderObjects();
  for (int frame = 0; frame < 4; ++frame) {
    drawer.Draw(nullptr, scene);
    DrawManager::Update(0.016f);
    DrawManager::Draw();
    DrawManager::EndFrame();
  }
  EXPECT_EQ(LiveRenderObjects(), base + 2);

  BlockPool& pool = RenderObject::GetPool();
  ASSERT_GT(pool.GetFreeCount(), 0u);
  DrawManager::RequestPoolRelease();
  DrawManager::RequestPoolRelease();
  DrawManager::DrawAndEndFrame();
  EXPECT_EQ(pool.GetFreeCount(), 0u);  // the ring freed one, then the release
  EXPECT_EQ(Geometry::GetPool().GetFreeCount(), 0u);
  DrawManager::DrawAndEndFrame();
  EXPECT_GT(pool.GetFreeCount(), 0u);  // served once: no second release

  auto* queued = new Scene("never merged", new ProbeNode);
  (void)queued;
  DrawManager::Finalize();
  EXPECT_EQ(g_rootsDestroyed, 2);
  EXPECT_EQ(LiveRenderObjects(), before);
  native::NativeWindow::Destroy(window);
}

}  // namespace
}  // namespace dav
