#include "common/source/module/battle/scene/scenemovie.h"

#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/scenesprite.h"
#include "common/source/system/file/file.h"
#include "common/source/system/movie/movieplayer.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/sprite.h"
#include "engine/layer/layer.h"
#include "native/log.h"

namespace Scene {
namespace {

// The path before its last separator, without the separators directly
// before the file name; empty without a folder.
std::string FolderOf(const std::string& path) {
  size_t end = path.find_last_of("/\\");
  if (end == std::string::npos) return std::string();
  while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  return path.substr(0, end);
}

bool Showing(Movie::Status status) {
  return status == Movie::kReady || status == Movie::kPlaying || status == Movie::kPlayEnd;
}

dav::RenderNode* DrawInto(SceneNodeContainer& node, const SceneDrawParam& param,
                          dav::DrawerBase& drawer) {
  dav::Layer* layer = node.GetLayer(param);
  if (layer == nullptr || layer->scene == nullptr) return nullptr;
  return layer->Draw(&drawer, param.parentRenderNode);
}

}  // namespace

SceneSrmBase::~SceneSrmBase() { Release(); }

void SceneSrmBase::Release() {
  // The player reads the image: it goes first.
  player_.reset();
  if (image_ != nullptr) File::FreeBuffer(image_);
  image_ = nullptr;
  started_ = false;
}

std::string SceneSrmBase::GetFileName() const {
  return WithExtension(FileNameOf(node->file_holder().file_path()), ".umv");
}

std::string SceneSrmBase::GetFilePath() const {
  return JoinDataPath("data/",
                      JoinDataPath(FolderOf(node->file_holder().file_path()), GetFileName()));
}

void SceneSrmBase::Setup() {
  Release();
  const std::string path = GetFilePath();
  // The battle plays movies on its own clock: one frame a seek step.
  player_ = std::make_unique<Movie::Player>(true, false);
  if (LeavesDataFolder(path.substr(5))) return;
  const bool mirroredRequest = IsUnitAssigned() && IsFlippedX();
  uint32_t size = 0;
  bool usedMirrored = false;
  image_ = Btl::ReadCutinFile(path, &size, mirroredRequest, &usedMirrored);
  if (image_ == nullptr) return;
  native::Log("SRM Load (reversal req %s, used %s), BasePath : %s\n",
              mirroredRequest ? "YES" : "NO", usedMirrored ? "YES" : "NO", path.c_str());
  player_->OpenMemory(path, image_, size);
}

void SceneSrmBase::OnStart() {
  if (player_ != nullptr) {
    const Movie::Status status = player_->GetStatus();
    if (status == Movie::kPlaying || status == Movie::kPlayEnd) {
      player_->StopImmediately();
      Setup();
    }
  }
  started_ = false;
}

void SceneSrmBase::Advance(float step) {
  (void)step;
  if (player_ == nullptr) return;
  const Movie::Status status = player_->GetStatus();
  if (status == Movie::kError) return;
  if (GetLocalFrame() >= 0 && (status == Movie::kReady || status == Movie::kStop) && !started_) {
    player_->Start();
    started_ = true;
  }
  player_->Seek(GetLocalFrame());
}

dav::RenderNode* SceneSrmBase::Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) {
  (void)overrideNodes;
  if (player_ == nullptr || !Showing(player_->GetStatus())) return nullptr;
  return DrawFrame(param);
}

bool SceneSrmBase::IsReady() {
  if (player_ == nullptr) return true;
  if (player_->GetStatus() == Movie::kError) {
    Release();
    return true;
  }
  if (player_->IsPreparing()) {
    player_->Update();
    return false;
  }
  return true;
}

dav::RenderNode* SceneSrm::DrawFrame(SceneDrawParam& param) {
  dav::Sprite3d sprite;
  ApplyTransform3d(sprite, param, false, false);
  ApplySpriteFlip(*this, sprite.flipU, sprite.textureBinding, sprite);
  if (!MutablePlayer()->BindFrameToSprite3d(&sprite)) return nullptr;
  return DrawInto(*this, param, sprite);
}

dav::RenderNode* SceneSrm2d::DrawFrame(SceneDrawParam& param) {
  dav::Sprite sprite;
  ApplyTransform2d(sprite, param, false);
  ApplySpriteFlip(*this, sprite.flipU, sprite.textureBinding, sprite);
  if (!MutablePlayer()->BindFrameToSprite(&sprite)) return nullptr;
  return DrawInto(*this, param, sprite);
}

dav::RenderNode* SceneSrm2dStyle::DrawFrame(SceneDrawParam& param) {
  dav::SrmSprite3d sprite;
  ApplyTransform3d(sprite, param, false, false);
  ApplySpriteFlip(*this, sprite.flipU, sprite.textureBinding, sprite);
  if (const SceneResource* resource = GetSceneResource()) {
    if (dav::Camera* camera = resource->GetCurrentCamera()) sprite.camera = camera;
  }
  sprite.distance =
      EvalFloat(node->file_holder().srm_base_node().srm_2d_style_node().camera_distance(),
                static_cast<float>(GetLocalFrame()));
  if (!MutablePlayer()->BindFrameToSprite3d(&sprite)) return nullptr;
  return DrawInto(*this, param, sprite);
}

}  // namespace Scene
