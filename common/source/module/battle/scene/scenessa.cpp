#include "common/source/module/battle/scene/scenessa.h"

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/nodeinterfaces.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenefileholder.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "engine/layer/layer.h"
#include "native/log.h"

namespace Scene {
namespace {

constexpr float kFrameSeconds = 1.0f / 30.0f;

bool EndsWithLip(const std::string& path) {
  static constexpr char kLip[] = "_lip";
  return path.size() >= 4 && path.compare(path.size() - 4, 4, kLip) == 0;
}

}  // namespace

int32_t SsaLoopFrame(int32_t f, bool loop, int32_t start, int32_t end, int32_t count) {
  if (!loop) return f;
  const int64_t length = int64_t{end} - start;
  const int64_t frame = f;
  if (frame >= start && frame < int64_t{start} + count) {
    return length > 0 ? static_cast<int32_t>(start + (frame - start) % length) : f;
  }
  if (frame >= int64_t{start} + count) {
    const int64_t on = frame - count + (length > 0 ? count % length : 0);
    return static_cast<int32_t>(on);
  }
  return f;
}

SceneSsaBase::SceneSsaBase(SceneEditorPb::BaseNode& node, SceneManager* manager)
    : SceneDirectoryHolder(node, manager) {
  animationId_ = EvalInt(node.directory_holder().ssa_base_node().animation_id(), 0.0f);
}

SceneSsaBase::~SceneSsaBase() = default;

void SceneSsaBase::Setup() {
  DropDrawer();
  lipSync_.SetPlayer(nullptr);
  player_.reset();
  lipSyncFace_ = false;
  const std::string path = GetFilePath();
  native::Log("Ssa try to load : %s\n", path.c_str());
  if (LeavesDataFolder(node->directory_holder().directory_path())) return;
  player_ = Btl::LoadExsAnimation(path, animationId_, IsFlippedX());
  if (player_ == nullptr) return;
  OnPlayerLoaded();
  // Timed from outside: no loop, no stop, evaluated on every update.
  player_->unbounded = 1;
  player_->alwaysEvaluate = 1;
  player_->SetAnimationById(animationId_);
  lipSyncFace_ = EndsWithLip(path);
  lipSync_.SetPlayer(lipSyncFace_ ? player_.get() : nullptr);
  MakeDrawer();
}

void SceneSsaBase::Advance(float step) {
  (void)step;
  if (player_ == nullptr) return;
  if (player_->currentAnimation < 0) player_->SetAnimationById(animationId_);
  const float local = static_cast<float>(GetLocalFrame());
  if (lipSyncVoice_ != nullptr) {
    lipSync_.Update(lipSyncVoice_->GetLipSyncChannel());
  } else {
    player_->SetVariant(EvalInt(node->directory_holder().ssa_base_node().pattern_set(), local));
  }
  const int32_t f = SsaLoopFrame(GetContentFrame(), node->loop(), node->loop_start_frame(),
                                 node->loop_end_frame(), node->loop_frame_count());
  player_->time = static_cast<float>(f) * kFrameSeconds;
  player_->Update(0.0f);
}

void SceneSsaBase::SetLipSyncVoice(ILipSyncVoice* voice) {
  lipSyncVoice_ = voice;
  if (voice != nullptr) voice->MarkCutinVoice();
}

dav::RenderNode* SceneSsaBase::FindRenderNode(const std::string& name) {
  return player_ != nullptr ? player_->GetLocator(name) : nullptr;
}

void SceneSsa::MakeDrawer() {
  drawer_ = std::make_unique<dav::SsaDrawer3d>();
  drawer_->player = player_.get();
  // Inside a mobile-unit action scene the animation takes its stencil
  // settings, as the scene's models do.
  for (SceneNodeContainer* p = parent; p != nullptr; p = p->GetParent()) {
    if (p->GetKind() != SceneEditorPb::NODE_TYPE_MS_ACTION_SCENE_NODE) continue;
    const SceneEditorPb::BaseNode& host = p->GetMessage();
    node->set_stencil_test(host.stencil_test());
    node->set_stencil_function(host.stencil_function());
    node->set_stencil_operation(host.stencil_operation());
    node->set_stencil_reference(host.stencil_reference() & 0xFFu);
    break;
  }
}

dav::RenderNode* SceneSsa::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (drawer_ == nullptr) return nullptr;
  ApplyTransform3d(*drawer_, param, false, true);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(drawer_.get(), param.parentRenderNode);
}

void SceneSsa2d::MakeDrawer() {
  drawer_ = std::make_unique<dav::SsaDrawer2d>();
  drawer_->player = player_.get();
}

dav::RenderNode* SceneSsa2d::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (player_ == nullptr || drawer_ == nullptr) return nullptr;
  ApplyTransform2d(*drawer_, param, true);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(drawer_.get(), param.parentRenderNode);
}

std::string SceneGeneralCharaSsa::GetFilePath() const {
  return MakeGeneralCharaLipPath(charaName_);
}

void SceneGeneralCharaSsa::OnPlayerLoaded() {
  // The situation's part hangs under the face's top part.
  const std::string situation = GetCutinSceneName(situation_);
  if (situation.empty()) return;
  player_->ReparentPart(situation.c_str(), "chara_top");
}

void SceneSsaBillboard::MakeDrawer() {
  drawer_ = std::make_unique<dav::SsaDrawerBillboard>();
  drawer_->player = player_.get();
}

dav::RenderNode* SceneSsaBillboard::Draw(SceneDrawParam& param,
                                         const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (drawer_ == nullptr) return nullptr;
  ApplyTransform3d(*drawer_, param, false, true);
  dav::Layer* layer = GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(drawer_.get(), param.parentRenderNode);
}

}  // namespace Scene
