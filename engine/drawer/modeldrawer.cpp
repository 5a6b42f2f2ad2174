#include "engine/drawer/modeldrawer.h"

#include "engine/renderer/devicetexture.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/scene.h"

namespace dav {
namespace {

constexpr int kBlendOpaque = 0;
constexpr int kBlendTranslucent = 1;

bool IsTranslucent(const RenderObject& mesh) {
  const Material& material = mesh.GetMaterial();
  const TextureSampler* mask = RenderObject::FindTextureBinding(material, kTextureUsageTransparent);
  if (mask && mask->texture && mask->texture->Get()) return true;
  return material.alpha != 1.0f;
}

bool Usable(const Shader* shader) { return shader && shader->Get() && !shader->Get()->IsBroken(); }

}  // namespace

ModelDrawer::~ModelDrawer() { Scene::DeleteLater(modelScene); }

RenderObject* ModelDrawer::Draw(RenderNode* parent, Scene* scene) {
  RenderObject* drawn = DrawerBase::Draw(parent, scene);
  if (!drawn || !modelScene) return drawn;
  if (RenderNode* root = modelScene->GetRoot()) {
    drawn->AddChild(root);
    RenderNode::UpdateSubtree(root, false);
  }
  for (auto& [name, light] : modelScene->lights) {
    if (light) scene->frameLights.push_back(light);
  }
  for (RenderObject* mesh : modelScene->renderObjects) {
    if (mesh && mesh->geometry && mesh->shader) scene->renderList.push_back(mesh);
  }
  return drawn;
}

void ModelDrawer::Update() {
  Drawer3dBase::Update();
  if (!modelScene) return;
  modelScene->RebindTextureSources();
  const RenderObject& t = renderObject;
  for (RenderObject* mesh : modelScene->renderObjects) {
    if (!mesh) continue;
    mesh->priority = t.priority;
    // The mesh's blending decides whether another update is due: only a
    // change of its translucency since the last update asks for one (a
    // comparison after copying the template's state would differ for every
    // opaque mesh under a blending template, every frame).
    const bool wasBlended = mesh->renderState.m_blend_enable;
    const bool wroteDepth = mesh->renderState.m_depth_mask;
    mesh->renderState = t.renderState;
    mesh->SetColorMatrix(t.GetColorMatrix());
    mesh->SetRimLightParameter(t.GetRimLightParameter());
    mesh->SetHemisphereLightParameter(t.GetHemisphereLightParameter());
    mesh->SetFogParameter(t.GetFogParameter());
    mesh->SetOverglowParameter(t.GetOverglowParameter());
    mesh->SetBlendMode(IsTranslucent(*mesh) ? kBlendTranslucent : kBlendOpaque);
    if (mesh->renderState.m_blend_enable != wasBlended ||
        mesh->renderState.m_depth_mask != wroteDepth) {
      dirty = true;
    }
    Shader* program = GetFragmentLightingShaderProgram(*mesh);
    mesh->shader = Usable(program) ? program : GetVertexLightingShaderProgram(*mesh);
  }
}

void ModelDrawer::SetColorCorrection(const ColorCorrectionParameter& correction) {
  if (colorCorrection == correction) return;
  colorCorrection = correction;
  dirty = true;
}

void ModelDrawer::SetScene(Scene* scene) {
  if (scene == modelScene) return;
  Scene::DeleteLater(modelScene);
  modelScene = scene;
  dirty = true;
}

ModelDrawer* ModelDrawer::Clone() const {
  if (!modelScene) return nullptr;
  auto* copy = new ModelDrawer;
  copy->modelScene = modelScene->Clone();
  copy->renderObject = renderObject;
  copy->renderObject.SetRimLightParameter(renderObject.GetRimLightParameter());
  copy->renderObject.SetHemisphereLightParameter(renderObject.GetHemisphereLightParameter());
  copy->SetColorCorrection(colorCorrection);
  copy->dirty = true;
  return copy;
}

}  // namespace dav
