#include "tools/modelsample/samplemodel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"

namespace ModelSample {
namespace {

using namespace dav;

constexpr float kHalfSize = 30.0f;
constexpr int kTurnKeys = 17;  // a key every 22.5 degrees, both ends included
constexpr float kPi = 3.14159265f;

// One face of a box of half extents `half`: 4 vertices (position, normal)
// and two triangles.
void AddFace(std::vector<float>* vertices, std::vector<uint16_t>* indices, int axis, float sign,
             const float half[3]) {
  const auto base = static_cast<uint16_t>(vertices->size() / 6);
  const int u = (axis + 1) % 3;
  const int v = (axis + 2) % 3;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    float p[3] = {};
    p[axis] = sign * half[axis];
    p[u] = c[0] * half[u];
    p[v] = c[1] * half[v] * sign;
    float n[3] = {};
    n[axis] = sign;
    vertices->insert(vertices->end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
  }
  indices->insert(indices->end(),
                  {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                   static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
}

GeometryPtr Faces(std::initializer_list<std::pair<int, float>> faces, const float half[3]) {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  for (auto [axis, sign] : faces) AddFace(&vertices, &indices, axis, sign, half);
  VertexLayout layout;
  layout.AddAttribute(3, kVertexElementFloat, 0);
  layout.AddAttribute(3, kVertexElementFloat, 2);
  GeometryPtr geometry(new Geometry);
  geometry->keepData = true;
  geometry->Build(kPrimitiveTriangles, layout, vertices.data(),
                  static_cast<uint32_t>(vertices.size() / 6), indices.data(),
                  static_cast<uint32_t>(indices.size()), sizeof(uint16_t));
  return geometry;
}

}  // namespace

// A matrix channel through the given rows (row vectors), keyed evenly.
std::unique_ptr<AnimationChannel> BuildTurnChannel() {
  std::vector<float> keys;
  std::vector<float> flat;
  for (int k = 0; k < kTurnKeys; ++k) {
    const float t = kTurnSeconds * static_cast<float>(k) / (kTurnKeys - 1);
    const float a = 2.0f * kPi * static_cast<float>(k) / (kTurnKeys - 1);
    keys.push_back(t);
    const float c = std::cos(a), s = std::sin(a);
    flat.insert(flat.end(), {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
  }
  auto channel = std::make_unique<AnimationChannel>();
  channel->kind = kAnimationTransform;
  channel->source = std::make_unique<AnimationSource>();
  channel->source->Build(keys, flat);
  return channel;
}

GeometryPtr BuildBox(float halfX, float halfY, float halfZ) {
  const float half[3] = {halfX, halfY, halfZ};
  return Faces({{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}}, half);
}

namespace {

std::unique_ptr<AnimationChannel> ColourCycle() {
  auto channel = std::make_unique<AnimationChannel>();
  channel->kind = kAnimationDiffuse;
  channel->source = std::make_unique<AnimationSource>();
  channel->source->Build({0, 1, 2, 3},
                         {1, 0.2f, 0.2f, 0.2f, 1, 0.2f, 0.2f, 0.2f, 1, 1, 0.2f, 0.2f});
  return channel;
}

}  // namespace

std::unique_ptr<ModelDrawer> BuildCube() {
  auto* scene = new Scene("cube");
  auto* body = new RenderNode;
  scene->nodes.emplace("body", body);
  scene->GetRoot()->AddChild(body);

  auto* paint = new Material;
  paint->ambient = {0.3f, 0.3f, 0.3f};
  paint->diffuse = {0.9f, 0.6f, 0.2f};
  paint->alpha = 1.0f;
  scene->materials.emplace("paint", paint);

  // Fog far beyond the cube: one block, shared by both meshes.
  auto fog = std::make_shared<FogParameter>();
  fog->enable = true;
  fog->mode = 0;
  fog->start = 1000.0f;
  fog->end = 2000.0f;
  const float half[3] = {kHalfSize, kHalfSize, kHalfSize};
  const GeometryPtr sides = Faces({{0, 1}, {0, -1}, {2, 1}, {2, -1}}, half);
  const GeometryPtr caps = Faces({{1, 1}, {1, -1}}, half);
  for (const auto& [name, geometry] : {std::pair{"sides", sides}, std::pair{"caps", caps}}) {
    auto* object = new RenderObject;
    object->geometry = geometry.get();
    object->ownedGeometry = geometry;
    object->sharedMaterial = paint;
    object->m_fog_parameter = fog;
    scene->renderObjects.push_back(object);
    scene->renderObjectNames.emplace(name, object);
    body->AddChild(object);
  }
  auto* mesh = new Mesh;
  mesh->renderObjects = scene->renderObjects;
  scene->meshes.emplace("cube", mesh);

  Camera* eye = scene->CreateCamera("eye");
  eye->SetPosition({0, 40, 150});
  Light* sun = scene->CreateLight("sun");
  sun->type = Light::kDirectional;
  sun->direction = {-0.4f, -0.6f, -0.7f};

  scene->animationLibrary = BuildAnimations();
  scene->RebuildAnimationBounds();
  scene->lastKeyTime = kTurnSeconds;

  auto drawer = std::make_unique<ModelDrawer>();
  drawer->SetScene(scene);
  drawer->SetPosition(0, 50, 0);
  return drawer;
}

AnimationLibrary BuildAnimations() {
  AnimationLibrary library;
  auto body = std::make_shared<Animation>();
  body->AddChannel(BuildTurnChannel());
  library.emplace("body", body);
  auto paint = std::make_shared<Animation>();
  paint->AddChannel(ColourCycle());
  library.emplace("paint", paint);
  return library;
}

bool WriteSampleData(const std::string& root) {
  auto write = [&](const char* path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path file = std::filesystem::path(root) / path;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  };
  std::vector<uint8_t> modelFile;
  {
    // The drawer goes before the scenes are deleted: its destructor queues
    // its own scene for deletion, and a queued pointer that outlived the
    // scene would later delete whatever scene is made at that address
    // (a layer's, once the draw manager starts).
    const auto cube = BuildCube();
    modelFile = WriteModel(*cube);
  }
  const bool model = write(kModelPath, modelFile) && write(kBattleModelPath, modelFile);
  const bool animations = write(kAnimationPath, WriteAnimationLibrary(BuildAnimations()));
  Scene::DeleteAll();
  return model && animations;
}

}  // namespace ModelSample
