#include "common/source/module/battle/scene/sceneexternal.h"

#include <cstdlib>
#include <new>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/bgcode.h"
#include "common/source/module/battle/scene/nodefactory.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/database/voicekey.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/offscreenlayer.h"
#include "engine/layer/view.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Scene {

// ---- External scenes -----------------------------------------------------------

SceneExternal::~SceneExternal() = default;

void SceneExternal::OnStart() {
  if (SceneManager* sub = GetSubSceneManager()) sub->Start();
}

void SceneExternal::OnSeek(int globalFrame) {
  (void)globalFrame;
  // The node's local frame as the seek just set it; a frame before the
  // node's start is negative, and the sub-scene ignores it.
  if (SceneManager* sub = GetSubSceneManager()) sub->Seek(localFrame);
}

void SceneExternal::SeekSubScene(int frame) {
  if (SceneManager* sub = GetSubSceneManager()) sub->Seek(frame);
}

void SceneExternal::Advance(float step) {
  SceneManager* sub = GetSubSceneManager();
  if (sub != nullptr && IsActiveFrame(GetLocalFrame())) sub->Advance(step);
}

dav::RenderNode* SceneExternal::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  SceneManager* sub = GetSubSceneManager();
  if (sub == nullptr) return nullptr;
  dav::RenderNode* own =
      node->draw_space() == SceneEditorPb::DRAW_SPACE_2D ? Draw2d(param) : Draw3d(param, false);
  SceneDrawParam inner = param;
  inner.parentRenderNode = own;
  sub->DrawTree(inner, overrideNodes);
  return own;
}

bool SceneExternal::IsReady() {
  SceneManager* sub = GetSubSceneManager();
  return sub == nullptr || sub->IsReady();
}

void SceneExternal::Setup() {
  subScene.reset();
  // The path as the kind resolves it (an action scene builds its own from
  // the unit's tables), checked once here for every kind.
  const std::string path = GetFilePath();
  constexpr std::string_view kDataPrefix = "data/";
  if (path.compare(0, kDataPrefix.size(), kDataPrefix) != 0 ||
      LeavesDataFolder(path.substr(kDataPrefix.size())))
    return;
  // A scene that plays itself, directly or through its sub-scenes, would
  // load without end: the chain is bounded and checked for the path.
  int depth = 0;
  for (SceneManager* m = manager; m != nullptr; m = m->GetParentManager()) {
    if (m->GetFileName() == path) {
      native::Log("External scene %s plays itself: not loaded\n", path.c_str());
      return;
    }
    ++depth;
  }
  if (depth > kMaxSubSceneDepth) {
    native::Log("External scene %s nested deeper than %d: not loaded\n", path.c_str(),
                kMaxSubSceneDepth);
    return;
  }
  SceneLoader loader;
  subScene = loader.LoadSubScene(path.c_str(), manager, IsFlippedX());
  if (subScene == nullptr) return;
  subScene->SetFileName(path);
  subScene->SetSceneResource(manager != nullptr ? manager->GetSceneResource() : nullptr);
  if (SceneRoot* root = subScene->GetRoot()) root->SetParent(this);
  if (manager != nullptr && manager->IsUnitAssigned()) {
    subScene->SetUnit(manager->GetCutinSide(), manager->GetUnitIndex());
  }
  OnSubSceneLoaded();
  subScene->Setup();
}

// ---- Weak external scenes --------------------------------------------------------

SceneWeakExternal::SceneWeakExternal(SceneEditorPb::BaseNode& message, SceneManager* owner)
    : SceneExternal(message, owner) {
  auto* weak = message.mutable_file_holder()->mutable_external_node()->mutable_weak_external_node();
  for (SceneEditorPb::BaseNode& carriedNode : *weak->mutable_injected_nodes()) {
    if (SceneNodeContainer* built = CreateNode(carriedNode, owner)) carried.push_back(built);
  }
}

SceneWeakExternal::~SceneWeakExternal() {
  // The sub-scene goes first: its nodes may hold the carried ones as
  // adopted children.
  subScene.reset();
  for (SceneNodeContainer* n : carried) delete n;
}

void SceneWeakExternal::Setup() {
  for (SceneNodeContainer* n : carried) n->ReleaseAdoption();
  SceneExternal::Setup();
}

void SceneWeakExternal::OnSubSceneLoaded() { subScene->SetNullParentLinks(carried); }

// ---- Background scenes ----------------------------------------------------------

SceneBgExternal::~SceneBgExternal() {
  // The scene's resource may be gone already: only what the set-up noted is
  // used.
  if (shown == nullptr || !Btl::GetPreloadedScenes().Holds(shown)) return;
  if (shown->GetParentManager() != manager) return;
  shown->SetParentManager(nullptr);
  shown->SetSceneResource(nullptr);
}

std::string SceneBgExternal::GetFileName() const {
  const SceneResource* resource = GetSceneResource();
  const SceneBgEntry* bg = resource != nullptr ? resource->GetSelectedBackground() : nullptr;
  if (bg == nullptr) return std::string();
  const std::string code = BgCodeText(bg->code);
  // Only a code of letters and digits names a file of the folder.
  for (const char c : code) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return std::string();
  }
  return code.empty() ? code : WithExtension(code, ".asp");
}

std::string SceneBgExternal::GetFilePath() const {
  return JoinDataPath("data/battle/bg/scene/", GetFileName());
}

SceneManager* SceneBgExternal::GetSubSceneManager() const {
  const SceneResource* resource = GetSceneResource();
  return resource != nullptr ? resource->GetBgSceneManager() : nullptr;
}

void SceneBgExternal::Setup() {
  shown = nullptr;
  const std::string path = GetFilePath();
  native::Log("Bg Scene Load, Source %s\n", path.c_str());
  SceneResource* resource = GetSceneResource();
  if (resource == nullptr) return;
  if (GetFileName().empty()) {
    resource->SetBgSceneManager(nullptr);
    return;
  }
  resource->LoadBgScene(path);
  SceneManager* bg = GetSubSceneManager();
  shown = bg;
  if (bg == nullptr) return;
  if (bg->IsSetUp()) {
    resyncPending = true;
    return;
  }
  bg->SetParentManager(manager);
  bg->SetSceneResource(resource);
  bg->Setup();
}

void SceneBgExternal::Advance(float step) {
  SceneManager* bg = GetSubSceneManager();
  if (resyncPending && bg != nullptr) {
    bg->SetParentManager(manager);
    bg->SetSceneResource(manager != nullptr ? manager->GetSceneResource() : nullptr);
    bg->Seek(bg->GetCurrentFrame());
  }
  resyncPending = false;
  SceneExternal::Advance(step);
}

// ---- Off-screen external scenes -------------------------------------------------

namespace {

constexpr float kDefaultLayerWidth = 1280.0f;
constexpr float kDefaultLayerHeight = 720.0f;

// The first set-up fixes the size: the view of the default layer the node
// stands for, 1280 x 720 when that layer has no view.
void ChooseSize(OffscreenTarget& target, const dav::Layer* model) {
  if (target.sized) return;
  target.sized = true;
  target.width = kDefaultLayerWidth;
  target.height = kDefaultLayerHeight;
  if (model == nullptr || model->view == nullptr) return;
  const float width = model->view->viewport[2];
  const float height = model->view->viewport[3];
  if (width >= 1.0f && height >= 1.0f) {
    target.width = width;
    target.height = height;
  }
}

// Draws the sub-scene into the target's layer (made now when it is not
// yet) under a transform-only root and queues the layer for this frame;
// false when there is no layer to draw into. A node inside another
// off-screen scene gets that scene's layer back for its own sprite.
template <typename RootDrawer>
bool DrawIntoLayer(OffscreenTarget& target, bool is3d, SceneManager& sub,
                   const SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  if (target.layer == nullptr && target.sized) {
    target.layer =
        is3d ? dav::OffscreenLayer::Create3d(target.width, target.height, false, false)
             : dav::OffscreenLayer::Create(0.0f, 0.0f, target.width, target.height, false, false);
  }
  if (target.layer == nullptr) return false;
  dav::Layer* layer = target.layer->GetLayer();
  if (layer == nullptr || layer->scene == nullptr) return false;
  RootDrawer root;
  SceneDrawParam inner = param;
  inner.parentRenderNode = layer->Draw(&root);
  inner.layerOverride = layer;
  sub.DrawTree(inner, overrideNodes);
  target.layer->RequestDraw();
  return true;
}

}  // namespace

OffscreenTarget::~OffscreenTarget() {
  if (layer != nullptr) dav::OffscreenLayer::Release(layer);
}

void SceneOffscreen2d::Setup() {
  SceneExternal::Setup();
  ChooseSize(target, dav::DrawManager::Get2dLayer().layer);
}

dav::RenderNode* SceneOffscreen2d::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  SceneManager* sub = GetSubSceneManager();
  if (sub == nullptr) return nullptr;
  if (!DrawIntoLayer<dav::NullDrawer2d>(target, false, *sub, param, overrideNodes)) return nullptr;
  dav::Sprite sprite;
  ApplyTransform2d(sprite, param, true);
  sprite.SetTexture(target.layer->GetTexture());
  DecorateSprite(sprite);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&sprite, param.parentRenderNode);
}

void SceneOffscreen3d::Setup() {
  SceneExternal::Setup();
  ChooseSize(target, dav::DrawManager::Get3dLayers().defaultLayer);
}

dav::RenderNode* SceneOffscreen3d::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  SceneManager* sub = GetSubSceneManager();
  if (sub == nullptr) return nullptr;
  if (!DrawIntoLayer<dav::NullDrawer3d>(target, true, *sub, param, overrideNodes)) return nullptr;
  dav::Sprite3d sprite;
  ApplyTransform3d(sprite, param, false, true);
  sprite.SetTexture(target.layer->GetTexture());
  DecorateSprite(sprite);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&sprite, param.parentRenderNode);
}

// ---- Action scenes --------------------------------------------------------------

namespace {

// The unit's scene name in the cell a code selects: a second character 'm'
// picks the second table; the number after the two characters counts from
// 1. Nothing for a number outside the table.
bool ResolveSceneCode(const SceneUnitEntry& unit, const std::string& code, std::string* out) {
  int table = 0;
  std::string rest = code;
  if (code.size() >= 2) {
    table = code[1] == 'm' ? 1 : 0;
    rest = code.substr(2);
  }
  const long number = std::strtol(rest.c_str(), nullptr, 10);
  if (number < 1 || number > 9) return false;
  const char* cell = unit.actionCodes[table * 9 + (number - 1)];
  size_t length = 0;
  while (length < sizeof(unit.actionCodes[0]) && cell[length] != '\0') ++length;
  out->assign(cell, length);
  return true;
}

}  // namespace

void SceneActionScene::Setup() {
  const int32_t slot = node->unit_index();
  if (slot < 1) {
    native::Log("DataWarning !!! : ActionScene Unit no not set. please edit scene data\n");
    return;
  }
  const SceneUnitEntry* unit = GetUnitData();
  const uint32_t unitId = unit != nullptr ? unit->unitId : 0;
  SetUnitName(Database::PackedSpecId{unitId}.ToString());
  if (unitId == 0) {
    native::Log("Somehow ActionScene unitId value is INVALID_ID\n");
    return;
  }
  const std::string code = GetSceneCode();
  native::Log("%s ActionScene [%s]\n", GetTypeFolder(), code.c_str());
  std::string resolved;
  if (!ResolveSceneCode(*unit, code, &resolved)) {
    native::Log("%s ActionScene code [%s] names no scene of the unit\n", GetTypeFolder(),
                code.c_str());
    return;
  }
  SetSceneCode(resolved);
  native::Log("%s ActionScene no %d, Unit %s, Scene %s\n", GetTypeFolder(), slot,
              GetUnitName().c_str(), GetSceneCode().c_str());
  SceneWeakExternal::Setup();
}

std::string SceneActionScene::GetFileName() const { return WithExtension(GetSceneCode(), ".asp"); }

std::string SceneActionScene::GetFilePath() const {
  const std::string& code = GetSceneCode();
  std::string motion = "motion";
  if (node->unit_index() >= 1) {
    if (const SceneUnitEntry* unit = GetUnitData()) {
      size_t length = 0;
      while (length < sizeof(unit->motionSuffix) && unit->motionSuffix[length] != '\0') ++length;
      motion.append(unit->motionSuffix, length);
    }
  }
  std::string path =
      JoinDataPath("data/battle/action_scene/", !code.empty() && code[0] == 'g' ? "gca" : "target");
  path = JoinDataPath(path, GetTypeFolder());
  path = JoinDataPath(path, GetUnitName());
  path = JoinDataPath(path, motion);
  return JoinDataPath(path, GetFileName());
}

namespace {

const SceneEditorPb::ActionSceneNode& ActionMessage(const SceneEditorPb::BaseNode& n) {
  return n.file_holder().external_node().weak_external_node().action_scene_node();
}

SceneEditorPb::ActionSceneNode* MutableActionMessage(SceneEditorPb::BaseNode* n) {
  return n->mutable_file_holder()
      ->mutable_external_node()
      ->mutable_weak_external_node()
      ->mutable_action_scene_node();
}

}  // namespace

const std::string& SceneMsActionScene::GetUnitName() const {
  return ActionMessage(*node).ms_action_scene_node().unit_spec_id();
}
const std::string& SceneMsActionScene::GetSceneCode() const {
  return ActionMessage(*node).ms_action_scene_node().scene_code();
}
void SceneMsActionScene::SetUnitName(const std::string& value) {
  MutableActionMessage(node)->mutable_ms_action_scene_node()->set_unit_spec_id(value);
}
void SceneMsActionScene::SetSceneCode(const std::string& value) {
  MutableActionMessage(node)->mutable_ms_action_scene_node()->set_scene_code(value);
}

const std::string& SceneWsActionScene::GetUnitName() const {
  return ActionMessage(*node).ws_action_scene_node().unit_spec_id();
}
const std::string& SceneWsActionScene::GetSceneCode() const {
  return ActionMessage(*node).ws_action_scene_node().scene_code();
}
void SceneWsActionScene::SetUnitName(const std::string& value) {
  MutableActionMessage(node)->mutable_ws_action_scene_node()->set_unit_spec_id(value);
}
void SceneWsActionScene::SetSceneCode(const std::string& value) {
  MutableActionMessage(node)->mutable_ws_action_scene_node()->set_scene_code(value);
}

}  // namespace Scene
