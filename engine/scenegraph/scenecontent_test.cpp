// What a scene owns and how it binds, shares and copies it: cameras and
// lights by name, animation bounds, texture rebinding, and whole-scene
// copies.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/drawer/drawerbase.h"
#include "engine/renderer/murmurhash3.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/blockpool.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/material.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

// Scenes register themselves; each test hands its scenes back.
class SceneContentTest : public ::testing::Test {
 protected:
  Scene* Make(const char* name) {
    scenes_.push_back(new Scene(name));
    return scenes_.back();
  }
  void Adopt(Scene* scene) { scenes_.push_back(scene); }
  void TearDown() override {
    for (Scene* scene : scenes_) Scene::DeleteLater(scene);
    Scene::UpdateAll(0.0f);
  }

 private:
  std::vector<Scene*> scenes_;
};

int CountChildren(const RenderNode* node) {
  int count = 0;
  for (const RenderNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) ++count;
  return count;
}

uint32_t Id(const char* name) { return HashBytes(name, std::char_traits<char>::length(name)); }

// A name makes one camera or light; asking again returns it unchanged and
// adds nothing to the tree. Names are exact and case-sensitive.
TEST_F(SceneContentTest, CamerasAndLightsAreMadeOnceByName) {
  Scene* scene = Make("names");
  RenderNode* rig = new RenderNode;
  scene->nodes.emplace("rig", rig);
  scene->GetRoot()->AddChild(rig);

  Camera* camera = scene->CreateCamera("main", rig);
  EXPECT_EQ(camera->GetParent(), rig);
  EXPECT_TRUE(camera->matricesDirty);
  camera->fovY = 1.0f;
  EXPECT_EQ(scene->CreateCamera("main"), camera);
  EXPECT_EQ(camera->fovY, 1.0f);
  EXPECT_EQ(camera->GetParent(), rig);
  Light* light = scene->CreateLight("sun");
  EXPECT_EQ(light->GetParent(), scene->GetRoot());
  EXPECT_EQ(scene->CreateLight("sun", rig), light);
  EXPECT_EQ(CountChildren(scene->GetRoot()), 2);
  EXPECT_EQ(CountChildren(rig), 1);

  EXPECT_EQ(scene->FindCamera("main"), camera);
  EXPECT_EQ(scene->FindCamera("Main"), nullptr);
  EXPECT_EQ(scene->FindCamera("sun"), nullptr);
  EXPECT_EQ(scene->FindLight("sun"), light);
  EXPECT_EQ(scene->FindNode("rig"), rig);
  EXPECT_EQ(scene->FindNode(std::string_view("rig\0", 4)), nullptr);
  EXPECT_EQ(scene->FindNode(""), nullptr);
}

// Each animation binds to the material of its name, else to the node,
// camera or light of its name; materials win, and a name matching nothing
// gives no bound.
TEST_F(SceneContentTest, AnimationsBindByName) {
  Scene* scene = Make("bounds");
  auto* shared = new RenderNode;
  scene->nodes.emplace("both", shared);
  auto* steel = new Material;
  scene->materials.emplace("both", steel);
  scene->materials.emplace("empty", nullptr);
  auto* empty = new RenderNode;
  scene->nodes.emplace("empty", empty);
  Camera* camera = scene->CreateCamera("cam");
  Light* light = scene->CreateLight("lamp");
  std::shared_ptr<Animation> animations[5];
  const char* names[5] = {"both", "cam", "empty", "lamp", "unmatched"};
  for (int i = 0; i < 5; ++i) {
    animations[i] = std::make_shared<Animation>();
    scene->animationLibrary.emplace(names[i], animations[i]);
  }
  scene->animationBounds.push_back({});  // emptied first

  scene->RebuildAnimationBounds();
  struct Expected {
    const Animation* animation;
    const RenderNode* node;
    const Material* material;
  } const expected[] = {
      {animations[0].get(), nullptr, steel},
      {animations[1].get(), camera, nullptr},
      {animations[2].get(), empty, nullptr},
      {animations[3].get(), light, nullptr},
  };
  ASSERT_EQ(scene->animationBounds.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scene->animationBounds[i].animation, expected[i].animation);
    EXPECT_EQ(scene->animationBounds[i].node, expected[i].node);
    EXPECT_EQ(scene->animationBounds[i].material, expected[i].material);
  }
}

// Samplers take the texture whose name hashes to their id, in the material
// each object draws with, while a rebinding is asked for; samplers of no
// known name keep theirs. SetTexture replaces only known names, and always
// asks for a rebinding.
TEST_F(SceneContentTest, TexturesRebindBySamplerId) {
  Scene* scene = Make("textures");
  auto a = std::make_shared<Texture>();
  auto b = std::make_shared<Texture>();
  Texture stray;
  scene->textures.emplace("a.png", a);
  scene->textures.emplace("b.png", b);

  auto* own = new RenderObject;
  own->material.samplers.resize(2);
  TextureSampler::SetIdFromName(&own->material.samplers[0], "a.png");
  EXPECT_EQ(own->material.samplers[0].id, Id("a.png"));
  own->material.samplers[1].id = Id("missing.png");
  own->material.samplers[1].texture = &stray;
  auto* sharing = new RenderObject;
  auto* metal = new Material;
  metal->samplers.resize(1);
  metal->samplers[0].id = Id("b.png");
  scene->materials.emplace("metal", metal);
  sharing->sharedMaterial = metal;
  sharing->material.samplers.resize(1);
  sharing->material.samplers[0].id = Id("a.png");  // not in use
  scene->renderObjects = {own, sharing};

  EXPECT_TRUE(scene->m_is_texture_source_rebinding_required);
  scene->RebindTextureSources();
  EXPECT_FALSE(scene->m_is_texture_source_rebinding_required);
  EXPECT_EQ(own->material.samplers[0].texture, a.get());
  EXPECT_EQ(own->material.samplers[1].texture, &stray);
  EXPECT_EQ(metal->samplers[0].texture, b.get());
  EXPECT_EQ(sharing->material.samplers[0].texture, nullptr);

  // Without a request nothing is rebound.
  own->material.samplers[0].texture = nullptr;
  scene->RebindTextureSources();
  EXPECT_EQ(own->material.samplers[0].texture, nullptr);

  auto replacement = std::make_shared<Texture>();
  scene->SetTexture("unknown.png", replacement);
  EXPECT_EQ(scene->textures.size(), 2u);
  EXPECT_TRUE(scene->m_is_texture_source_rebinding_required);
  scene->SetTexture("a.png", replacement);
  EXPECT_EQ(scene->textures.at("a.png"), replacement);
  scene->RebindTextureSources();
  EXPECT_EQ(own->material.samplers[0].texture, replacement.get());
}

// A scene takes another's key time, library and textures (sharing them)
// and binds the new library to its own objects; with itself only the time
// and the rebinding request change. A missing scene is reported.
TEST_F(SceneContentTest, AnimationsAndTexturesCopyBetweenScenes) {
  Scene* source = Make("source");
  source->lastKeyTime = 3.0f;
  auto walk = std::make_shared<Animation>();
  source->animationLibrary.emplace("leg", walk);
  source->textures.emplace("skin", std::make_shared<Texture>());

  Scene* target = Make("target");
  auto* leg = new RenderNode;
  target->nodes.emplace("leg", leg);
  auto old = std::make_shared<Animation>();
  std::weak_ptr<Animation> oldWatch = old;
  target->animationLibrary.emplace("leg", std::move(old));
  target->RebuildAnimationBounds();
  target->m_is_texture_source_rebinding_required = false;

  Scene::CopyAnimationsAndTextures(target, source);
  EXPECT_EQ(target->lastKeyTime, 3.0f);
  EXPECT_TRUE(target->m_is_texture_source_rebinding_required);
  EXPECT_EQ(target->animationLibrary.at("leg"), walk);
  EXPECT_EQ(target->textures.at("skin"), source->textures.at("skin"));
  EXPECT_TRUE(oldWatch.expired());
  ASSERT_EQ(target->animationBounds.size(), 1u);
  EXPECT_EQ(target->animationBounds[0].animation, walk.get());
  EXPECT_EQ(target->animationBounds[0].node, leg);

  source->lastKeyTime = 5.0f;
  source->m_is_texture_source_rebinding_required = false;
  Scene::CopyAnimationsAndTextures(source, source);
  EXPECT_EQ(source->lastKeyTime, 5.0f);
  EXPECT_TRUE(source->m_is_texture_source_rebinding_required);
  EXPECT_EQ(source->animationLibrary.size(), 1u);

  native::testing::LogCapture log;
  Scene::CopyAnimationsAndTextures(nullptr, source);
  Scene::CopyAnimationsAndTextures(target, nullptr);
  EXPECT_EQ(log.Text(),
            "## dav::Scene::CopyAnimationsAndTextures - no target scene\n"
            "## dav::Scene::CopyAnimationsAndTextures - no source scene\n");
}

// A clone has copies of everything the scene owns, linked the same way
// and in the same order, with the copied materials in use; it shares the
// library and textures; this frame's drawer instances stay behind.
TEST_F(SceneContentTest, ClonesCopyTheOwnedTree) {
  Scene* scene = Make("model");
  scene->lastKeyTime = 2.5f;
  scene->m_is_texture_source_rebinding_required = false;
  RenderNode* root = scene->GetRoot();
  root->SetPosition({0, 1, 0});
  auto* arm = new RenderNode;
  arm->SetTransform({1, 0, 0}, math::Quaternion::FromAngleZ(0.5f), {2, 2, 2});
  scene->nodes.emplace("arm", arm);
  root->AddChild(arm);
  Camera* camera = scene->CreateCamera("eye", arm);
  camera->fovY = 0.5f;
  auto* metal = new Material;
  metal->shininess = 7.0f;
  scene->materials.emplace("metal", metal);
  Material outside;
  auto* hand = new RenderObject;
  hand->SetPosition({0, 0, 3});
  hand->sharedMaterial = metal;
  auto* plate = new RenderObject;
  plate->sharedMaterial = &outside;  // not the scene's: kept
  arm->AddChild(plate);
  camera->AddChild(hand);
  scene->renderObjects = {hand, plate};
  scene->renderObjectNames.emplace("part", hand);
  scene->renderObjectNames.emplace("part", plate);
  scene->meshes.emplace("body", new Mesh{{hand, plate}});
  Light* sun = scene->CreateLight("sun");
  sun->intensity = 4.0f;
  // A subtree that hangs from nothing keeps its shape too.
  auto* loose = new RenderNode;
  auto* looseChild = new RenderNode;
  loose->AddChild(looseChild);
  scene->nodes.emplace("loose", loose);
  scene->nodes.emplace("looseChild", looseChild);
  auto swing = std::make_shared<Animation>();
  scene->animationLibrary.emplace("arm", swing);
  scene->textures.emplace("skin", std::make_shared<Texture>());
  DrawerBase drawer;
  RenderObject* instance = drawer.Draw(arm, scene);
  ASSERT_NE(instance, nullptr);

  const size_t pooled = RenderObject::GetPool().GetUsedCount();
  Scene* copy = scene->Clone();
  Adopt(copy);
  EXPECT_EQ(RenderObject::GetPool().GetUsedCount(), pooled + 2);
  EXPECT_EQ(copy->GetName(), "model");
  EXPECT_EQ(copy->lastKeyTime, 2.5f);
  EXPECT_FALSE(copy->m_is_texture_source_rebinding_required);
  EXPECT_EQ(copy->GetRoot()->position, root->position);
  EXPECT_NE(copy->GetRoot(), root);

  RenderNode* armCopy = copy->FindNode("arm");
  Camera* cameraCopy = copy->FindCamera("eye");
  Light* sunCopy = copy->FindLight("sun");
  ASSERT_TRUE(armCopy && cameraCopy && sunCopy);
  EXPECT_NE(armCopy, arm);
  EXPECT_EQ(cameraCopy->fovY, 0.5f);
  EXPECT_EQ(sunCopy->intensity, 4.0f);
  ASSERT_EQ(copy->renderObjects.size(), 2u);
  RenderObject* handCopy = copy->renderObjects[0];
  RenderObject* plateCopy = copy->renderObjects[1];
  EXPECT_NE(handCopy, hand);

  // Links and order: root -> arm, sun; arm -> eye, plate (not the
  // instance); eye -> hand; the loose pair stays a pair.
  EXPECT_EQ(copy->GetRoot()->GetFirstChild(), armCopy);
  EXPECT_EQ(armCopy->GetNextSibling(), sunCopy);
  EXPECT_EQ(armCopy->GetFirstChild(), cameraCopy);
  EXPECT_EQ(cameraCopy->GetNextSibling(), plateCopy);
  EXPECT_EQ(plateCopy->GetNextSibling(), nullptr);
  EXPECT_EQ(handCopy->GetParent(), cameraCopy);
  EXPECT_EQ(copy->FindNode("loose")->GetParent(), nullptr);
  EXPECT_EQ(copy->FindNode("looseChild")->GetParent(), copy->FindNode("loose"));
  // ... so the copies stand where the originals stand.
  handCopy->RefreshWorldTransform();
  hand->RefreshWorldTransform();
  EXPECT_EQ(handCopy->worldPosition, hand->worldPosition);

  // Materials, names, meshes.
  Material* metalCopy = copy->materials.at("metal");
  EXPECT_NE(metalCopy, metal);
  EXPECT_EQ(metalCopy->shininess, 7.0f);
  EXPECT_EQ(handCopy->sharedMaterial, metalCopy);
  EXPECT_EQ(plateCopy->sharedMaterial, &outside);
  auto [first, last] = copy->renderObjectNames.equal_range("part");
  std::vector<RenderObject*> named;
  for (auto it = first; it != last; ++it) named.push_back(it->second);
  EXPECT_EQ(named, (std::vector<RenderObject*>{handCopy, plateCopy}));
  EXPECT_EQ(copy->meshes.at("body")->renderObjects,
            (std::vector<RenderObject*>{handCopy, plateCopy}));

  // Shared library and textures, bound to the copies.
  EXPECT_EQ(copy->animationLibrary.at("arm"), swing);
  EXPECT_EQ(copy->textures.at("skin"), scene->textures.at("skin"));
  ASSERT_EQ(copy->animationBounds.size(), 1u);
  EXPECT_EQ(copy->animationBounds[0].node, armCopy);
  EXPECT_TRUE(copy->releaseLists[0].empty());
}

}  // namespace
}  // namespace dav
