#include "tools/modelsample/mapbackground.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/drawer/modeldrawer.h"
#include "engine/scenegraph/animation.h"
#include "engine/scenegraph/scene.h"
#include "engine/serialization/modelfile.h"
#include "tools/layoutsample/zipwriter.h"
#include "tools/modelsample/samplemodel.h"

namespace ModelSample {
namespace {

// The sample maps are 12 x 10 cells of 64 world units: the slab covers
// them with a margin, just below the ground; the cube turns over the
// map's first corner (its turn animation sets its whole transform).
constexpr float kSlabCentre[3] = {384.0f, -12.0f, 320.0f};
constexpr float kSlabHalf[3] = {470.0f, 8.0f, 400.0f};
constexpr float kCubeCentre[3] = {0.0f, 0.0f, 0.0f};
constexpr float kCubeHalf = 36.0f;

// A part: a node of that name holding one box.
void AddPart(dav::Scene* scene, const char* name, dav::GeometryPtr geometry,
             dav::Material* material, const float centre[3]) {
  auto* node = new dav::RenderNode;
  scene->nodes.emplace(name, node);
  scene->GetRoot()->AddChild(node);
  node->SetPosition({centre[0], centre[1], centre[2]});
  auto* object = new dav::RenderObject;
  object->geometry = geometry.get();
  object->ownedGeometry = std::move(geometry);
  object->sharedMaterial = material;
  scene->renderObjects.push_back(object);
  scene->renderObjectNames.emplace(name, object);
  node->AddChild(object);
}

dav::Material* AddMaterial(dav::Scene* scene, const char* name, dav::ColorRGB ambient,
                           dav::ColorRGB diffuse, float alpha = 1.0f) {
  auto* material = new dav::Material;
  material->ambient = ambient;
  material->diffuse = diffuse;
  material->alpha = alpha;
  scene->materials.emplace(name, material);
  return material;
}

// The model file of a scene whose render objects form one mesh.
std::vector<uint8_t> WriteSceneModel(dav::Scene* scene, const char* name) {
  auto mesh = new dav::Mesh;
  mesh->renderObjects = scene->renderObjects;
  scene->meshes.emplace(name, mesh);
  dav::ModelDrawer drawer;
  drawer.SetScene(scene);
  return dav::WriteModel(drawer);
}

// The cloud slabs: centre and half size, high over the 768 x 640 map.
struct Cloud {
  const char* name;
  float centre[3];
  float half[3];
};
constexpr Cloud kClouds[] = {
    {"c01", {200.0f, 220.0f, 160.0f}, {150.0f, 6.0f, 90.0f}},
    {"c02", {560.0f, 250.0f, 300.0f}, {180.0f, 6.0f, 110.0f}},
    {"c03", {320.0f, 200.0f, 520.0f}, {130.0f, 6.0f, 80.0f}},
};

std::vector<uint8_t> BuildCloudModelFile() {
  auto* scene = new dav::Scene(kFloatingObjectName);
  dav::Material* cloud =
      AddMaterial(scene, "cloud", {0.80f, 0.82f, 0.86f}, {0.92f, 0.94f, 0.97f}, kCloudAlpha);
  for (const Cloud& c : kClouds) {
    AddPart(scene, c.name, BuildBox(c.half[0], c.half[1], c.half[2]), cloud, c.centre);
  }
  return WriteSceneModel(scene, kFloatingObjectName);
}

std::vector<uint8_t> BuildModelFile() {
  auto* scene = new dav::Scene(kMapBackgroundName);
  AddPart(scene, "a01", BuildBox(kSlabHalf[0], kSlabHalf[1], kSlabHalf[2]),
          AddMaterial(scene, "ground", {0.10f, 0.14f, 0.22f}, {0.16f, 0.22f, 0.34f}), kSlabCentre);
  AddPart(scene, "a02", BuildBox(kCubeHalf, kCubeHalf, kCubeHalf),
          AddMaterial(scene, "beacon", {0.35f, 0.28f, 0.12f}, {0.85f, 0.65f, 0.25f}), kCubeCentre);
  auto turn = std::make_shared<dav::Animation>();
  turn->AddChannel(BuildTurnChannel());
  scene->animationLibrary.emplace("a02", turn);
  scene->RebuildAnimationBounds();
  scene->lastKeyTime = kTurnSeconds;
  return WriteSceneModel(scene, kMapBackgroundName);
}

// A package whose entry 0 is the model file.
std::string ModelPackage(const char* name, const std::vector<uint8_t>& model) {
  LayoutSample::ZipWriter zip;
  zip.Add(std::string(name) + ".pmdl", std::string(model.begin(), model.end()));
  return zip.Finish();
}

bool WritePackage(const std::string& root, const char* path, const std::string& bytes) {
  const std::filesystem::path file = std::filesystem::path(root) / path;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

std::string BuildMapBackgroundPackage() {
  return ModelPackage(kMapBackgroundName, BuildModelFile());
}

std::string BuildFloatingObjectPackage() {
  return ModelPackage(kFloatingObjectName, BuildCloudModelFile());
}

bool WriteMapBackground(const std::string& root) {
  return WritePackage(root, kMapBackgroundPath, BuildMapBackgroundPackage()) &&
         WritePackage(root, kFloatingObjectPath, BuildFloatingObjectPackage());
}

}  // namespace ModelSample
