// Model and animation files: written by our writer, read back, and damaged
// on purpose.

#include "engine/serialization/modelfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawer/modeldrawer.h"
#include "engine/renderer/murmurhash3.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/geometry.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"
#include "engine/scenegraph/testsupport/recordingrenderer.h"
#include "engine/serialization/portablearchive.h"
#include "native/testsupport/logcapture.h"

namespace dav {
namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<Animation> Slide(float distance) {
  auto animation = std::make_shared<Animation>();
  auto channel = std::make_unique<AnimationChannel>();
  channel->kind = kAnimationTransform;
  channel->source = std::make_unique<AnimationSource>();
  std::vector<float> flat(32, 0.0f);
  for (int k = 0; k < 2; ++k) {
    for (int d = 0; d < 4; ++d) flat[k * 16 + d * 5] = 1.0f;
  }
  flat[16 + 12] = distance;
  channel->source->Build({0, 1}, flat);
  animation->AddChannel(std::move(channel));
  return animation;
}

// A cube model: node "body" holding two render objects of one shared
// cube geometry (positions, 16-bit indices) that share one fog block, one
// of them with the shared material "paint"; a camera, a light, a texture
// entry and an animation of the body.
std::unique_ptr<ModelDrawer> CubeModel(const VertexLayout& layout = GetPositionVertexLayout()) {
  auto* scene = new Scene("cube");
  auto* body = new RenderNode;
  scene->nodes.emplace("body", body);
  scene->GetRoot()->AddChild(body);
  body->SetPosition({1, 2, 3});

  const float positions[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const uint16_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                3, 2, 6, 3, 6, 7, 1, 5, 6, 1, 6, 2, 0, 3, 7, 0, 7, 4};
  GeometryPtr geometry(new Geometry);
  geometry->keepData = true;
  geometry->Build(kPrimitiveTriangles, layout, positions, 8, indices, 36, 2);

  auto* paint = new Material;
  paint->diffuse = {0.25f, 0.5f, 0.75f};
  TextureSampler skin;
  TextureSampler::SetIdFromName(&skin, "skin");
  paint->samplers = {skin};
  scene->materials.emplace("paint", paint);
  scene->textures.emplace("skin", std::make_shared<Texture>());

  auto fog = std::make_shared<FogParameter>();
  fog->enable = true;
  fog->density = 0.25f;
  for (const char* name : {"front", "back"}) {
    auto* object = new RenderObject;
    object->geometry = geometry.get();
    object->ownedGeometry = geometry;
    object->shader = nullptr;
    object->m_fog_parameter = fog;
    object->secondaryKey = static_cast<int32_t>(scene->renderObjects.size());
    scene->renderObjects.push_back(object);
    scene->renderObjectNames.emplace(name, object);
    body->AddChild(object);
  }
  scene->renderObjects[0]->sharedMaterial = paint;
  auto* mesh = new Mesh;
  mesh->renderObjects = scene->renderObjects;
  scene->meshes.emplace("cube", mesh);

  Camera* eye = scene->CreateCamera("eye");
  eye->fovY = 0.5f;
  eye->SetPosition({0, 0, 10});
  Light* sun = scene->CreateLight("sun");
  sun->type = Light::kPoint;
  sun->useFarAttenuation = true;
  sun->farAttenuationEnd = 42.0f;

  scene->animationLibrary.emplace("body", Slide(4.0f));
  scene->RebuildAnimationBounds();
  scene->lastKeyTime = 1.0f;

  auto drawer = std::make_unique<ModelDrawer>();
  drawer->SetScene(scene);
  drawer->SetPosition(5, 0, 0);
  drawer->GetTemplate().priority = 9;
  drawer->colorCorrection.enable = true;
  drawer->colorCorrection.hue = 0.5f;
  return drawer;
}

// A model of `count` named nodes under the root: each under the one before
// (a chain), or all side by side.
std::unique_ptr<ModelDrawer> TreeModel(int count, bool chain) {
  auto* scene = new Scene("tree");
  RenderNode* parent = scene->GetRoot();
  for (int i = 0; i < count; ++i) {
    auto* node = new RenderNode;
    scene->nodes.emplace("n" + std::to_string(i), node);
    parent->AddChild(node);
    if (chain) parent = node;
  }
  auto drawer = std::make_unique<ModelDrawer>();
  drawer->SetScene(scene);
  return drawer;
}

// Where the pointer stored after the map key `key` lies in a file: a
// reference, its class id and object id (each a size byte and that many
// magnitude bytes).
struct Span {
  size_t at = 0;
  size_t size = 0;
};
Span PointerAfterKey(const Bytes& bytes, const std::string& key) {
  Bytes pattern = {1, static_cast<uint8_t>(key.size())};
  pattern.insert(pattern.end(), key.begin(), key.end());
  const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  EXPECT_NE(found, bytes.end()) << key;
  const size_t at = static_cast<size_t>(found - bytes.begin()) + pattern.size();
  size_t end = at;
  for (int value = 0; value < 2; ++value) end += 1 + std::abs(static_cast<int8_t>(bytes[end]));
  return {at, end - at};
}
Bytes Part(const Bytes& bytes, Span span) {
  return Bytes(bytes.begin() + static_cast<long>(span.at),
               bytes.begin() + static_cast<long>(span.at + span.size));
}
Bytes Splice(Bytes bytes, Span span, const Bytes& with) {
  bytes.erase(bytes.begin() + static_cast<long>(span.at),
              bytes.begin() + static_cast<long>(span.at + span.size));
  bytes.insert(bytes.begin() + static_cast<long>(span.at), with.begin(), with.end());
  return bytes;
}
// An object id one past the one a stored reference names (a reference to
// the render node part of a render object), as the reference's bytes.
Bytes NextObject(const Bytes& reference) {
  const size_t idAt = 1 + std::abs(static_cast<int8_t>(reference[0]));
  Bytes next(reference.begin(), reference.begin() + static_cast<long>(idAt));
  uint64_t id = 0;
  for (int b = reference[idAt]; b > 0; --b) id = id << 8 | reference[idAt + static_cast<size_t>(b)];
  ++id;
  Bytes magnitude;
  for (; id != 0; id >>= 8) magnitude.push_back(static_cast<uint8_t>(id & 0xFF));
  next.push_back(static_cast<uint8_t>(magnitude.size()));
  next.insert(next.end(), magnitude.begin(), magnitude.end());
  return next;
}

class ModelFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Scene::UpdateAll(0.0f);
    Scene::UpdateAll(0.0f);
  }
  testing::ScopedRecordingRenderer device_;
};

// What a model file holds comes back: placement, template, correction, the
// tree in order, shared blocks and geometries as one object, the shared
// material by reference, cameras, lights, textures and the animations
// bound again by name.
TEST_F(ModelFileTest, ModelsComeBackAsWritten) {
  auto original = CubeModel();
  const Bytes bytes = WriteModel(*original);

  // The start of every model file.
  Bytes start = {1, 22};
  const std::string signature = "serialization::archive";
  start.insert(start.end(), signature.begin(), signature.end());
  start.insert(start.end(), {1,    15, 0,                 // library version 15, flags
                             1,    1,  1,    8, 0,        // model drawer: tracked, version 8, id 0
                             1,    1,  0,    1, 1,        // 3-D drawer base, id 1
                             1,    1,  0,    1, 2,        // drawer base, id 2
                             1,    1,  1,    2, 1,    3,  // render object, version 2, id 3
                             1,    1,  1,    1, 1,    4,  // render node, version 1, id 4
                             1,    1,  0,    1, 5,        // tree node, id 5
                             1,    1,  0,    1, 6,        // tree node base, id 6
                             0xFF, 1,  0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1});
  ASSERT_GT(bytes.size(), start.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(start.size())), start);

  ModelDrawer drawer;
  ASSERT_TRUE(ReadModel(bytes.data(), bytes.size(), &drawer));
  EXPECT_TRUE(drawer.IsDirty());
  EXPECT_EQ(drawer.position, (math::Vector3{5, 0, 0}));
  EXPECT_EQ(drawer.GetTemplate().priority, 9);
  EXPECT_EQ(drawer.colorCorrection, original->colorCorrection);
  Scene* scene = drawer.GetScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetName(), "cube");

  RenderNode* body = scene->FindNode("body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetParent(), scene->GetRoot());
  EXPECT_EQ(body->position, (math::Vector3{1, 2, 3}));
  ASSERT_EQ(scene->renderObjects.size(), 2u);
  RenderObject* front = scene->renderObjects[0];
  RenderObject* back = scene->renderObjects[1];
  EXPECT_EQ(body->GetFirstChild(), front) << "children in their order";
  EXPECT_EQ(front->GetNextSibling(), back);
  EXPECT_EQ(back->secondaryKey, 1);
  EXPECT_EQ(front->m_fog_parameter, back->m_fog_parameter) << "one fog block";
  EXPECT_EQ(front->GetFogParameter().density, 0.25f);
  EXPECT_EQ(front->ownedGeometry, back->ownedGeometry) << "one geometry";
  const Geometry* g = front->geometry;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->vertexCount, 8u);
  EXPECT_EQ(g->indexCount, 36u);
  EXPECT_EQ(g->layout.hash, GetPositionVertexLayout().hash);
  EXPECT_EQ(*testing::RecordingRenderer::GetBytes(g->indexBuffer.get()),
            original->GetScene()->renderObjects[0]->geometry->indexData)
      << "built from the stored indices";
  EXPECT_EQ(front->sharedMaterial, scene->materials.at("paint"));
  EXPECT_EQ(front->sharedMaterial->diffuse, (ColorRGB{0.25f, 0.5f, 0.75f}));
  ASSERT_EQ(front->sharedMaterial->samplers.size(), 1u);
  EXPECT_EQ(front->sharedMaterial->samplers[0].id, HashBytes("skin", 4));
  EXPECT_EQ(scene->meshes.at("cube")->renderObjects, scene->renderObjects);
  EXPECT_EQ(scene->renderObjectNames.find("back")->second, back);
  EXPECT_EQ(scene->textures.count("skin"), 1u);

  Camera* eye = scene->FindCamera("eye");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->fovY, 0.5f);
  EXPECT_TRUE(eye->matricesDirty);
  Light* sun = scene->FindLight("sun");
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->type, Light::kPoint);
  EXPECT_TRUE(sun->useFarAttenuation);
  EXPECT_EQ(sun->farAttenuationEnd, 42.0f);
  ASSERT_EQ(scene->animationBounds.size(), 1u);
  EXPECT_EQ(scene->animationBounds[0].node, body);
  EXPECT_EQ(scene->lastKeyTime, 1.0f);

  // Written again, the model gives the same bytes.
  EXPECT_EQ(WriteModel(drawer), bytes);
}

// Older class versions read as stored: missing fields keep defaults, a
// version-0 render object's default blocks make none, a version-0 sampler
// takes the hash of its stored name, and a version-0 animation's loop flag
// changes nothing.
TEST_F(ModelFileTest, OlderClassVersionsRead) {
  auto original = CubeModel();
  original->GetScene()->renderObjects[1]->m_fog_parameter.reset();
  ArchiveWriteOptions old;
  old.libraryVersion = 3;
  old.versions = {{"dav::RenderObject", 0}, {"dav::Material", 2},        {"dav::TextureSampler", 0},
                  {"dav::VertexLayout", 1}, {"dav::VertexAttribute", 0}, {"dav::Light", 0},
                  {"dav::RenderNode", 0},   {"dav::FogParameter", 0},    {"dav::Animation", 0}};
  const Bytes bytes = WriteModel(*original, old);
  ModelDrawer drawer;
  ASSERT_TRUE(ReadModel(bytes.data(), bytes.size(), &drawer));
  Scene* scene = drawer.GetScene();
  RenderObject* front = scene->renderObjects[0];
  RenderObject* back = scene->renderObjects[1];
  EXPECT_EQ(back->m_fog_parameter, nullptr) << "default fog, no block";
  ASSERT_NE(front->m_fog_parameter, nullptr);
  EXPECT_NE(front->m_fog_parameter, back->m_fog_parameter);
  EXPECT_EQ(front->GetFogParameter().density, 0.25f);
  ASSERT_EQ(front->sharedMaterial->samplers.size(), 1u);
  EXPECT_EQ(front->sharedMaterial->samplers[0].id, HashBytes("", 0));
  EXPECT_EQ(front->geometry->layout.hash, GetPositionVertexLayout().hash) << "recomputed";
  EXPECT_FALSE(scene->FindLight("sun")->useFarAttenuation) << "not stored before version 1";
  ASSERT_EQ(scene->animationBounds.size(), 1u);
  EXPECT_EQ(scene->animationLibrary.at("body")->channels.size(), 1u);
}

// A drawer stored with another version reads nothing more and keeps the
// scene it has; a damaged file throws the archive's exception, leaves the
// drawer's scene as it was and frees what it had read.
TEST_F(ModelFileTest, DamagedFilesLeaveTheDrawerAsItWas) {
  auto original = CubeModel();
  ArchiveWriteOptions seven;
  seven.versions = {{"dav::ModelDrawer", 7}};
  const Bytes other = WriteModel(*original, seven);
  ModelDrawer drawer;
  Scene* kept = new Scene("kept");
  drawer.SetScene(kept);
  EXPECT_FALSE(ReadModel(other.data(), other.size(), &drawer));
  EXPECT_EQ(drawer.GetScene(), kept);

  const Bytes bytes = WriteModel(*original);
  int thrown = 0;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    try {
      ReadModel(bytes.data(), cut, &drawer);
      ADD_FAILURE() << "a file cut at " << cut << " was read";
    } catch (const boost::archive::archive_exception&) {
      ++thrown;
    }
    ASSERT_EQ(drawer.GetScene(), kept);
    Scene::UpdateAll(0.0f);
  }
  EXPECT_EQ(thrown, static_cast<int>(bytes.size()));

  // Every byte changed in turn: read or refused, never anything else
  // (a damaged index list is reported by the geometry).
  native::testing::LogCapture quiet;
  for (size_t at = 0; at < bytes.size(); ++at) {
    Bytes damaged = bytes;
    damaged[at] ^= 0xA5;
    ModelDrawer target;
    try {
      ReadModel(damaged.data(), damaged.size(), &target);
    } catch (const boost::archive::archive_exception&) {
    }
    Scene::UpdateAll(0.0f);
  }
}

// Damage that changing single bytes does not make, through the reader the
// game uses: references to what the reader did not create (a member of
// another object, the reader's own drawer template, a base part) or to an
// object of another class, objects owned twice, node trees too deep, data
// the device would read outside its buffers and counts beyond the file.
// Each is refused with the drawer's scene as it was, nothing leaked and
// nothing freed that the file did not make (the sanitizer watches).
TEST_F(ModelFileTest, StructuralDamageIsRefused) {
  auto cube = [](const std::function<void(ModelDrawer&, Scene&)>& hostile,
                 const std::function<void(ModelDrawer&, Scene&)>& undo) {
    auto model = CubeModel();
    hostile(*model, *model->GetScene());
    Bytes bytes = WriteModel(*model);
    undo(*model, *model->GetScene());
    return bytes;
  };
  auto layout = [](uint8_t offset, uint32_t stride) {
    VertexLayout changed = GetPositionVertexLayout();
    changed.attributes[0].offset = offset;
    changed.stride = stride;
    return WriteModel(*CubeModel(changed));
  };
  struct Case {
    const char* what;
    std::function<Bytes()> file;
  };
  const Case cases[] = {
      {"a node names the drawer's template",
       [&] {
         return cube([](ModelDrawer& d, Scene& s) { s.nodes.emplace("a", &d.GetTemplate()); },
                     [](ModelDrawer&, Scene& s) { s.nodes.erase("a"); });
       }},
      {"a material names the material inside a render object",
       [&] {
         return cube([](ModelDrawer&,
                        Scene& s) { s.materials.emplace("a", &s.renderObjects[1]->material); },
                     [](ModelDrawer&, Scene& s) { s.materials.erase("a"); });
       }},
      {"a node names the render node part of a render object",
       [] {
         const Bytes bytes = WriteModel(*CubeModel());
         return Splice(bytes, PointerAfterKey(bytes, "body"),
                       NextObject(Part(bytes, PointerAfterKey(bytes, "front"))));
       }},
      {"a camera entry names a light",
       [] {
         const Bytes bytes = WriteModel(*CubeModel());
         return Splice(bytes, PointerAfterKey(bytes, "eye"),
                       Part(bytes, PointerAfterKey(bytes, "sun")));
       }},
      {"a camera entry names a light's object as a camera",
       [] {
         const Bytes bytes = WriteModel(*CubeModel());
         const Bytes eye = Part(bytes, PointerAfterKey(bytes, "eye"));
         const Bytes sun = Part(bytes, PointerAfterKey(bytes, "sun"));
         Bytes named(eye.begin(), eye.begin() + 1 + std::abs(static_cast<int8_t>(eye[0])));
         named.insert(named.end(), sun.begin() + 1 + std::abs(static_cast<int8_t>(sun[0])),
                      sun.end());
         return Splice(bytes, PointerAfterKey(bytes, "eye"), named);
       }},
      {"the root is named again as a node",
       [&] {
         return cube([](ModelDrawer&, Scene& s) { s.nodes.emplace("a", s.GetRoot()); },
                     [](ModelDrawer&, Scene& s) { s.nodes.erase("a"); });
       }},
      {"a light is a named node too",
       [&] {
         return cube([](ModelDrawer&, Scene& s) { s.nodes.emplace("a", s.FindLight("sun")); },
                     [](ModelDrawer&, Scene& s) { s.nodes.erase("a"); });
       }},
      {"two animations share a channel",
       [&] {
         return cube(
             [](ModelDrawer&, Scene& s) {
               auto other = std::make_shared<Animation>();
               other->channels.emplace_back(s.animationLibrary.at("body")->channels[0].get());
               s.animationLibrary.emplace("other", other);
             },
             [](ModelDrawer&, Scene& s) {
               (void)s.animationLibrary.at("other")->channels[0].release();
               s.animationLibrary.erase("other");
             });
       }},
      {"two channels share a source",
       [&] {
         return cube(
             [](ModelDrawer&, Scene& s) {
               auto other = Slide(1.0f);
               other->channels[0]->source.reset(
                   s.animationLibrary.at("body")->channels[0]->source.get());
               s.animationLibrary.emplace("other", other);
             },
             [](ModelDrawer&, Scene& s) {
               (void)s.animationLibrary.at("other")->channels[0]->source.release();
               s.animationLibrary.erase("other");
             });
       }},
      {"a chain of 5,000 nodes", [] { return WriteModel(*TreeModel(5000, true)); }},
      {"a chain one node deeper than 256 ancestors",
       [] { return WriteModel(*TreeModel(257, true)); }},
      {"a vertex attribute reaching past the stride", [&] { return layout(4, 12); }},
      {"a stride of 0 under an attribute", [&] { return layout(0, 0); }},
      {"a vertex list counting 2^32 - 1 words",
       [] {
         const Bytes bytes = WriteModel(*CubeModel());
         // 24 words, item version 0, then the first word, -1.0f.
         const Bytes words = {1, 24, 0, 4, 0, 0, 0x80, 0xBF};
         const auto at = std::search(bytes.begin(), bytes.end(), words.begin(), words.end());
         EXPECT_NE(at, bytes.end());
         return Splice(bytes, {static_cast<size_t>(at - bytes.begin()), 2},
                       {4, 0xFF, 0xFF, 0xFF, 0xFF});
       }},
  };
  ModelDrawer drawer;
  Scene* kept = new Scene("kept");
  drawer.SetScene(kept);
  for (const Case& c : cases) {
    const Bytes bytes = c.file();
    Scene::UpdateAll(0.0f);
    EXPECT_THROW(ReadModel(bytes.data(), bytes.size(), &drawer), boost::archive::archive_exception)
        << c.what;
    EXPECT_EQ(drawer.GetScene(), kept) << c.what;
    Scene::UpdateAll(0.0f);
  }
}

// Long sibling lists nest as deep in a file as the list is long, and a
// chain of nodes up to 256 ancestors deep is within bounds: both load,
// and come back in their order.
TEST_F(ModelFileTest, WideTreesAndChainsWithinTheBoundLoad) {
  struct Case {
    int count;
    bool chain;
  } cases[] = {{5000, false}, {256, true}};
  for (const Case& c : cases) {
    const Bytes bytes = WriteModel(*TreeModel(c.count, c.chain));
    ModelDrawer drawer;
    ASSERT_TRUE(ReadModel(bytes.data(), bytes.size(), &drawer)) << c.count;
    Scene* scene = drawer.GetScene();
    ASSERT_EQ(scene->nodes.size(), static_cast<size_t>(c.count));
    const RenderNode* expectedParent = scene->GetRoot();
    const RenderNode* previous = nullptr;
    for (int i = 0; i < c.count; ++i) {
      const RenderNode* node = scene->FindNode("n" + std::to_string(i));
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(node->GetParent(), expectedParent) << i;
      if (c.chain) {
        expectedParent = node;
      } else {
        EXPECT_EQ(node->GetPreviousSibling(), previous) << i;
      }
      previous = node;
    }
    EXPECT_EQ(WriteModel(drawer), bytes);
  }
}

// An animation library replaces the model's and binds by name; a name
// matching nothing binds nothing; the body then moves through the scene's
// update.
TEST_F(ModelFileTest, AnimationLibrariesReplaceAndRebind) {
  auto model = CubeModel();
  AnimationLibrary library;
  library.emplace("body", Slide(10.0f));
  library.emplace("ghost", Slide(1.0f));
  const Bytes bytes = WriteAnimationLibrary(library);
  const AnimationLibrary read = ReadAnimationLibrary(bytes.data(), bytes.size());
  ASSERT_EQ(read.size(), 2u);
  ApplyAnimationLibrary(model.get(), read);
  Scene* scene = model->GetScene();
  ASSERT_EQ(scene->animationBounds.size(), 1u);
  EXPECT_EQ(scene->animationBounds[0].animation, read.at("body").get());
  RenderNode* body = scene->FindNode("body");
  body->animationTime = 0.5f;
  scene->animate = true;
  Scene::UpdateAll(0.0f);
  scene->Update(0.0f);
  EXPECT_FLOAT_EQ(body->position.x, 5.0f);

  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_THROW(ReadAnimationLibrary(bytes.data(), cut), boost::archive::archive_exception);
  }

  // Two names may share one animation; two animations may not share one
  // channel (it would have two owners).
  AnimationLibrary shared;
  shared.emplace("a", Slide(1.0f));
  shared.emplace("b", shared.at("a"));
  const Bytes sharing = WriteAnimationLibrary(shared);
  const AnimationLibrary both = ReadAnimationLibrary(sharing.data(), sharing.size());
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both.at("a"), both.at("b"));
  auto other = std::make_shared<Animation>();
  other->channels.emplace_back(shared.at("a")->channels[0].get());
  shared["b"] = other;
  const Bytes hostile = WriteAnimationLibrary(shared);
  (void)other->channels[0].release();
  EXPECT_THROW(ReadAnimationLibrary(hostile.data(), hostile.size()),
               boost::archive::archive_exception);
}

}  // namespace
}  // namespace dav
