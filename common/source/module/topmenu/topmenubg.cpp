#include "common/source/module/topmenu/topmenubg.h"

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/zip.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/camera.h"
#include "native/log.h"

namespace TopMenu {

// ---- TopMenuBase ----------------------------------------------------------------

void TopMenuBase::Start() {
  package_ = Task()->GetPackage();
  if (package_ != nullptr) {
    layout_ = package_->FindLayout(kLayoutName);
    package_->SetLoop(false, kLayoutName);
    package_->SetVisible(true, kLayoutName);
    package_->SetAnime(1, kLayoutName, 0.0f, false, false, 1.0f, false);
  }
  ready_ = true;
}

void TopMenuBase::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void TopMenuBase::OnResume() {
  if (package_ != nullptr) package_->SetVisible(true, kLayoutName);
}

void TopMenuBase::PlayMenuAnime(int index, float startTime, bool play, bool reverse) {
  if (package_ != nullptr)
    package_->SetAnime(index, kLayoutName, startTime, play, false, 1.0f, reverse);
}

// ---- TopMenuBG ------------------------------------------------------------------

TopMenuBG::TopMenuBG() = default;
TopMenuBG::~TopMenuBG() = default;

void TopMenuBG::Start() {
  package_ = Task()->GetPackage();
  if (package_ != nullptr) {
    layout_ = package_->FindLayout(kLayoutName);
    package_->SetLoop(true, kLayoutName);
    package_->SetVisible(true, kLayoutName);
  }
  help_ = std::make_unique<CommonLayout::InformationMessage>();
}

void TopMenuBG::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ != nullptr && help_ != nullptr) help_->Update(param->deltaTime);
}

void TopMenuBG::Draw() {
  if (help_ != nullptr) help_->Draw();
}

void TopMenuBG::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void TopMenuBG::OnResume() {
  if (package_ != nullptr) package_->SetVisible(true, kLayoutName);
}

void TopMenuBG::SetBackgroundCode(int32_t code) {
  if (help_ == nullptr) return;
  code_ = code;
  if (code >= 0) {
    help_->SetMessageId(code);
  } else if (code >= -2) {
    help_->SetMessageId(CommonLayout::InformationMessage::kClear);
  } else {
    help_->SetMessageId(CommonLayout::InformationMessage::kClear);
    help_->SetMessageId(CommonLayout::InformationMessage::kHide);
  }
}

int32_t TopMenuBG::MenuTitleId(int index) {
  // Compared unsigned: a negative index gives no title either.
  const auto i = static_cast<unsigned>(index);
  return i < std::size(kMenuTitles) ? kMenuTitles[i] : 0;
}

void TopMenuBG::SetMenuTitle(int index) {
  if (package_ == nullptr) return;
  LayoutAnime::LayoutNodeText* text = package_->GetNodeText(kLayoutName, "MenuTitle");
  if (text == nullptr) return;
  const int32_t id = MenuTitleId(index);
  if (id != 0) {
    text->SetStringId(id, true);
  } else {
    text->SetText("", true);
  }
}

// ---- TopMenuEffectBG --------------------------------------------------------------

TopMenuEffectBG::TopMenuEffectBG() = default;

TopMenuEffectBG::~TopMenuEffectBG() {
  player_.reset();
  attached_.clear();
  zip_.reset();
  file_.reset();
}

std::string TopMenuEffectBG::AttachedEffectPath(const std::string& pointName) {
  const std::string name =
      pointName.empty() || pointName[0] != '@' ? pointName : pointName.substr(1);
  // Bounded like the names the data gives its files.
  if (name.empty() || name.size() > 64) return {};
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return {};
  }
  return std::string(kAttachedEffectFolder) + name + ".zip";
}

void TopMenuEffectBG::ReadAttachedEffects() {
  attached_.clear();
  for (const std::string& name : player_->GetAttachPointNames(0)) {
    Attached& point = attached_.emplace_back();
    point.path = AttachedEffectPath(name);
    if (point.path.empty()) {
      native::Log("[TopMenu] the attachment point %s names no effect file\n", name.c_str());
      continue;
    }
    point.file = std::make_unique<File::Handle>();
    if (!point.file->open(point.path.c_str())) {
      native::Log("[TopMenu] the attached effect %s cannot be opened\n", point.path.c_str());
      point.file.reset();
      continue;
    }
    point.file->read();
  }
}

bool TopMenuEffectBG::AttachEffects() {
  for (Attached& point : attached_) {
    if (point.file == nullptr) continue;
    if (!point.unpacking) {
      if (point.file->wait(false)) return false;
      const uint8_t* data =
          point.file->getState() == File::Handle::kDone ? point.file->getData() : nullptr;
      point.zip = std::make_unique<Zip::Handle>();
      if (data == nullptr || !point.zip->open(data, point.file->getSize()) ||
          point.zip->getCount() == 0) {
        native::Log("[TopMenu] the attached effect %s cannot be read\n", point.path.c_str());
        point.zip.reset();
        point.file.reset();
        continue;
      }
      point.zip->load(-1);
      point.unpacking = true;
    }
    if (point.zip->isAnyBusy(false)) return false;
  }
  // In point order: effect i follows point i; a point without a package
  // carries an effect player without effect, which does nothing.
  for (Attached& point : attached_) player_->AddAttachedEffect(point.zip.get());
  return true;
}

const char* TopMenuEffectBG::PathFor(uint32_t completionWord) {
  return completionWord != 0 ? kCompletedPath : kPath;
}

void TopMenuEffectBG::PlaceCamera() {
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->view == nullptr || layer->view->camera == nullptr) return;
  dav::Camera* camera = layer->view->camera;
  const dav::math::Vector3 eye{0.0f, 0.0f, 80.0f};
  if (!(camera->position.x == eye.x && camera->position.y == eye.y &&
        camera->position.z == eye.z)) {
    camera->SetPosition(eye);
    dav::RenderNode::UpdateSubtree(camera, false);
  }
  const dav::math::Vector3 look{0.0f, 0.0f, -1.0f};
  const dav::math::Vector3 up{0.0f, 1.0f, 0.0f};
  if (!(camera->lookDirection.x == look.x && camera->lookDirection.y == look.y &&
        camera->lookDirection.z == look.z && camera->upDirection.x == up.x &&
        camera->upDirection.y == up.y && camera->upDirection.z == up.z)) {
    camera->lookDirection = look;
    camera->upDirection = up;
    dav::RenderNode::UpdateSubtree(camera, false);
  }
  camera->farPlane = 10000.0f;
  camera->fovY = 0.7853982f;
  camera->matricesDirty = true;
}

void TopMenuEffectBG::Start() {
  player_ = std::make_unique<EffectPlayerMap>(0);
  file_ = std::make_unique<File::Handle>();
  path_ = PathFor(GameFlags::GetWord(GameFlags::kCompletionWord));
  state_ = kReading;
  if (!file_->open(path_)) {
    native::Log("[TopMenu] %s cannot be opened\n", path_);
    state_ = kFailed;
  } else {
    file_->read();
  }
  PlaceCamera();
}

void TopMenuEffectBG::Update(BriefingTask::BriefingTaskParam* param) {
  UpdateEffect(param->deltaTime);
}

void TopMenuEffectBG::UpdateEffect(float deltaTime) {
  switch (state_) {
    case kReading: {
      if (file_->wait(false)) return;
      const uint8_t* data = file_->getState() == File::Handle::kDone ? file_->getData() : nullptr;
      zip_ = std::make_unique<Zip::Handle>();
      // The file request keeps the bytes; the reader reads them in place.
      if (data == nullptr || !zip_->open(data, file_->getSize()) || zip_->getCount() == 0) {
        native::Log("[TopMenu] the effect background %s cannot be read\n", path_);
        state_ = kFailed;
        return;
      }
      zip_->load(-1);
      state_ = kUnpacking;
      [[fallthrough]];
    }
    case kUnpacking:
      if (zip_->isAnyBusy(false)) return;
      player_->Load(zip_.get());
      player_->setSSAIndex(0);
      ReadAttachedEffects();
      state_ = kAttaching;
      [[fallthrough]];
    case kAttaching:
      if (!AttachEffects()) return;
      // The attached effects loop with the animation.
      player_->SetLoop(true);
      state_ = kRunning;
      [[fallthrough]];
    case kRunning:
      player_->Update(deltaTime);
      return;
    default:
      return;
  }
}

void TopMenuEffectBG::Draw() {
  if (player_ != nullptr && state_ == kRunning) player_->Draw();
}

}  // namespace TopMenu
