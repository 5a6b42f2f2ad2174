#include "engine/layer/layer.h"

#include <algorithm>

#include "engine/drawer/drawerbase.h"
#include "engine/layer/view.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

std::vector<Layer*>& Layers() {
  static std::vector<Layer*> layers;
  return layers;
}

}  // namespace

Layer::Layer() { cornerColors.Reset(1); }

Layer::~Layer() {
  View::Destroy(view);
  view = nullptr;
  Scene::DeleteLater(scene);
  scene = nullptr;
}

Layer* Layer::Create() {
  Layer* layer = new Layer;
  Layers().push_back(layer);
  return layer;
}

void Layer::Destroy(Layer* layer) {
  std::vector<Layer*>& layers = Layers();
  auto it = std::find(layers.begin(), layers.end(), layer);
  if (it == layers.end()) return;
  layers.erase(it);
  delete layer;
}

const std::vector<Layer*>& Layer::GetLayers() { return Layers(); }

RenderObject* Layer::Draw(DrawerBase* drawer, RenderNode* parent) {
  if (!drawer || !scene) return nullptr;
  return drawer->Draw(parent ? parent : scene->GetRoot(), scene);
}

RenderObject* Layer::Draw(DrawerBase* drawer) {
  return Draw(drawer, scene ? scene->GetRoot() : nullptr);
}

void Layer::Render(Renderer* renderer) {
  if (view) view->Render(renderer, overglowFilter.enable ? 2 : 1);
}

const Layer::LightMap& Layer::GetLights() const {
  static const LightMap empty;
  return scene ? scene->lights : empty;
}

const std::vector<Light*>& Layer::GetFrameLights() const {
  static const std::vector<Light*> empty;
  return scene ? scene->frameLights : empty;
}

void Layer::SetScene(Scene* newScene) {
  if (newScene == scene) return;
  Scene::DeleteLater(scene);
  scene = newScene;
}

void Layer::SetView(View* newView) {
  if (newView == view) return;
  View::Destroy(view);
  view = newView;
}

RenderObject* NullLayer::Draw(DrawerBase*, RenderNode*) { return nullptr; }

RenderObject* NullLayer::Draw(DrawerBase*) { return nullptr; }

void NullLayer::Render(Renderer*) {}

FrameBufferDescription LayerFrameBuffer(const math::Size2& size, uint32_t colors, bool depth,
                                        bool stencil, uint32_t multisample) {
  FrameBufferDescription d;
  d.width = size.width;
  d.height = size.height;
  d.colorCount = colors;
  d.colorFormat = 0;
  d.depth = depth;
  d.stencil = stencil;
  d.multisample = multisample;
  d.flag0 = false;
  d.flag1 = true;
  return d;
}

Layer* BuildLayer(const char* sceneName, int sortMode, const char* cameraName, const char* viewName,
                  const math::Size2& size, const FrameBufferDescription* description) {
  Layer* layer = Layer::Create();
  auto* scene = new Scene(sceneName);
  scene->sortMode = sortMode;
  layer->SetScene(scene);
  Camera* camera = cameraName ? scene->CreateCamera(cameraName) : nullptr;
  View* view = View::Create(viewName);
  layer->SetView(view);
  view->scene = scene;
  view->camera = camera;
  view->viewport[0] = 0.0f;
  view->viewport[1] = 0.0f;
  view->viewport[2] = size.width;
  view->viewport[3] = size.height;
  if (description) view->Setup(*description);
  return layer;
}

}  // namespace dav
