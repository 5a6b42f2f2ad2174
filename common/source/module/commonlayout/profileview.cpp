#include "common/source/module/commonlayout/profileview.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace CommonLayout {
namespace {

constexpr int kCurve = 9;
constexpr const char* kPanelButtons[] = {"BtnDefault", "BtnScale", "BtnTransform", "BtnOpenClose"};
// Units whose large picture is always the zoomable one.
constexpr Database::SpecId kLargePictureUnits[] = {
    Database::MakeSpecId("G1030U00400"), Database::MakeSpecId("G1030U00402"),
    Database::MakeSpecId("G1030U00500"), Database::MakeSpecId("G1030U00501")};

void SetFolderColour(LayoutAnime::LayAniPackage* package, const char* node, bool bright) {
  const float grey = 169.0f / 255.0f;
  const float c = bright ? 1.0f : grey;
  package->GetNodeBase(ProfileView::kButtonLayout, node)->SetColor({c, c, c, 1.0f}, true);
}

}  // namespace

ProfileView::ProfileView(int32_t priority, const Database::SpecId& id,
                         LayoutAnime::LayAniPackage* package, LayoutAnime::LayoutTexture* textures)
    : priority_(priority),
      package_(package),
      textures_(textures),
      notUnit_(id.GetKind() != 'U'),
      id_(id) {}

ProfileView::~ProfileView() {
  if (package_ != nullptr) {
    package_->SetVisible(false, kViewLayout);
    package_->SetVisible(false, kButtonLayout);
  }
}

void ProfileView::PlaySound(const char* name) const {
  Sound::Specific::GetSe().Play(name, nullptr);
}

LayoutAnime::LayoutNodeButton* ProfileView::Button(int index) const {
  return package_->GetNodeButton(kButtonLayout, kPanelButtons[index]);
}

void ProfileView::ClearDrag() {
  dragging_ = false;
  dragPointerX_ = dragPointerY_ = dragStartX_ = dragStartY_ = -1.0f;
}

bool ProfileView::Update(const TaskUpdateParam* param) {
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (groups_ != nullptr) groups_->Update(dt);
  switch (state_) {
    case kSetup:
      if (package_ == nullptr) return false;
      Setup();
      if (groups_ == nullptr) return false;
      state_ = kOpening;
      break;
    case kOpening:
      if (groups_->IsEnd(0) && !package_->IsAnimePlaying(kButtonLayout)) {
        SetButtonsEnabled(true);
        state_ = kInput;
      }
      break;
    case kInput:
      if (param != nullptr) HandleInput(param->buttons, param->mouse);
      break;
    case kClosing:
      if (groups_->IsEnd(0)) state_ = kDone;
      break;
    default:
      return false;
  }
  UpdateView(dt);
  if (textures_ != nullptr) textures_->Update(dt);
  if (!panelOpen_ && !package_->IsAnimePlaying(kButtonLayout)) {
    const LayoutAnime::Rect hit = Button(kOpenClose)->GetHitRect();
    const Input::MouseState* mouse = param != nullptr ? param->mouse : nullptr;
    const bool inside = mouse != nullptr && mouse->x >= hit.left && mouse->x <= hit.right &&
                        mouse->y >= hit.top && mouse->y <= hit.bottom;
    package_->SetFrame(inside ? kFoldedHoverFrame : kFoldedFrame, kButtonLayout);
  }
  return true;
}

void ProfileView::Setup() {
  groups_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  groups_->CreateGroup(0, 0.0f);
  groups_->AddInterpolation(0, kCurve, 0.0f, kFadeSeconds, false);
  groups_->StartIPO(0, 0.0f, false);
  panelOpen_ = true;
  zoomable_ = false;
  hasForms_ = false;
  CollectForms();
  x_ = kScreenWidth / 2;
  y_ = kScreenHeight / 2;
  ClearDrag();
  SetupLayout();
  LoadFormPicture();
}

void ProfileView::SetupLayout() {
  using namespace LayoutAnime;
  LayAniPackage* xmark = package_->FindSubPackage("Xmark");
  LayoutNodeButton* close = xmark != nullptr ? xmark->GetNodeButton("Xmark", "Button") : nullptr;
  if (close != nullptr) {
    close->SetAutoState(true);
    close->SetClickCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == 1) OnCloseButton();
    });
    close->SetHitTestEnabled(false);
  }
  package_->SetVisible(true, kViewLayout);
  package_->PlayAnime(0, true, kViewLayout, false, true, 0.0f, 1.0f);
  package_->SetVisible(true, kButtonLayout);
  package_->PlayAnime(2, true, kButtonLayout, false, false, 0.0f, 1.0f);
  package_->GetNodeBase(kViewLayout, "Root")->SetPriority(priority_, true);
  package_->GetNodeBase(kButtonLayout, "Root")->SetPriority(priority_, true);
  package_->GetNodeSwitch(kViewLayout, "SWImage")->SetSwitchIndex(0, true);
  for (int i = 0; i < 4; ++i) {
    LayoutNodeButton* button = Button(i);
    button->SetAutoState(true);
    button->SetButtonNumber(i);
    button->SetClickCallback([this, i](LayoutNodeButton*, unsigned int mask) {
      if (mask == 1) OnPanelButton(i);
    });
    button->SetHitTestEnabled(false);
  }
  SetFolderColour(package_, "FolScale", zoomable_);
  SetFolderColour(package_, "FolFormChange", hasForms_);
  package_->GetNodeSwitch(kButtonLayout, "SWTransform")->SetSwitchIndex(hasForms_ ? 0 : 1, true);
}

void ProfileView::CollectForms() {
  forms_.assign(1, id_);
  const Database::MachineSpec spec = Database::FindMachineSpec(id_);
  if (!spec) return;
  if (!spec.IsWarship() && !spec.IsSfs()) {
    sizeClass_ = spec.GetSizeClass();
    if (std::find(std::begin(kLargePictureUnits), std::end(kLargePictureUnits), id_) !=
        std::end(kLargePictureUnits))
      sizeClass_ = 6;
    zoomable_ = sizeClass_ >= kZoomableFrom && sizeClass_ != Database::MachineSpec::kNoSize;
  }
  const bool warships = spec.IsWarship();
  const int32_t count = warships ? Database::GetWarshipSpecCount() : Database::GetUnitSpecCount();
  for (int32_t i = 0; i < count; ++i) {
    const Database::MachineSpec other =
        warships ? Database::GetWarshipSpec(i) : Database::GetUnitSpec(i);
    if (!other || !(other.GetSecondId() == spec.GetSecondId())) continue;
    if (std::find(forms_.begin(), forms_.end(), other.GetId()) == forms_.end())
      forms_.push_back(other.GetId());
  }
  hasForms_ = forms_.size() > 1;
}

void ProfileView::LoadFormPicture() {
  const Database::SpecId form = forms_[static_cast<size_t>(currentForm_)];
  const char* suffix = "_status";
  const char* folder = "data/images/unit_status/";
  if (notUnit_) {
    suffix = "_lvup";
    folder = "data/images/ws_lvup/";
  } else if (zoomable_) {
    if (package_ != nullptr)
      package_->GetNodeSwitch(kViewLayout, "SWImage")->SetSwitchIndex(1, true);
    suffix = "_g";
    folder = "data/images/profile/";
  }
  textureName_ = Database::formatSpecId(form) + suffix;
  dictionaryPath_ = folder + textureName_ + ".txd";
  if (textures_ != nullptr && !textures_->HasDictionary(textureName_))
    textures_->AddTxd(dictionaryPath_.c_str(), 1, true);
}

void ProfileView::NextForm() {
  if (forms_.size() < 2) return;
  currentForm_ = (currentForm_ + 1) % static_cast<int32_t>(forms_.size());
  LoadFormPicture();
}

void ProfileView::HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse) {
  const float beforeX = x_, beforeY = y_;
  if (buttons != nullptr) {
    x_ += kMoveStep *
          static_cast<float>(Input::GetButtonAxis(buttons->held, Input::kLeft, Input::kRight));
    y_ += kMoveStep *
          static_cast<float>(Input::GetButtonAxis(buttons->held, Input::kUp, Input::kDown));
  }
  if (mouse != nullptr) {
    if (!dragging_ && (mouse->triggered & 1u) != 0) {
      dragging_ = true;
      dragPointerX_ = mouse->x;
      dragPointerY_ = mouse->y;
      dragStartX_ = x_;
      dragStartY_ = y_;
    } else if (dragging_ && (mouse->held & 1u) != 0) {
      x_ = dragStartX_ + mouse->x - dragPointerX_;
      y_ = dragStartY_ + mouse->y - dragPointerY_;
    }
    if (dragging_ && (mouse->released & 1u) != 0) ClearDrag();
  }
  if (x_ != beforeX || y_ != beforeY) {
    x_ = std::clamp(x_, 0.0f, kScreenWidth);
    y_ = std::clamp(y_, 0.0f, kScreenHeight);
    return;
  }
  const uint32_t pressed = buttons != nullptr ? buttons->triggered : 0;
  if ((pressed & Input::kShowDetail) != 0) {
    OnPanelButton(kOpenClose);
  } else if ((pressed & Input::kConfirm) != 0) {
    OnPanelButton(kTransform);
  } else if ((pressed & Input::kAccelerate) != 0) {
    OnPanelButton(kScale);
  } else if ((pressed & Input::kReset) != 0) {
    OnPanelButton(kDefault);
  } else if ((pressed & Input::kCancel) != 0 ||
             (mouse != nullptr && (mouse->triggered & 2u) != 0)) {
    OnCloseButton();
  }
}

void ProfileView::OnPanelButton(int button) {
  switch (button) {
    case kDefault:
      zoomed_ = false;
      x_ = kScreenWidth * 0.5f;
      y_ = kScreenHeight * 0.5f;
      ClearDrag();
      PlaySound("sa00010.hqa");
      break;
    case kScale:
      if (!zoomable_) {
        PlaySound("sa00070.hqa");
        break;
      }
      zoomed_ = !zoomed_;
      if (package_ != nullptr)
        package_->GetNodeSwitch(kButtonLayout, "SWScaling")->SetSwitchIndex(zoomed_ ? 1 : 0, true);
      PlaySound("sa00010.hqa");
      break;
    case kTransform:
      if (forms_.size() < 2) {
        PlaySound("sa00070.hqa");
        break;
      }
      NextForm();
      PlaySound("sb10240.hqa");
      break;
    case kOpenClose:
      panelOpen_ = !panelOpen_;
      if (package_ != nullptr)
        package_->PlayAnime(panelOpen_ ? 2 : 1, true, kButtonLayout, false, false, 0.0f, 1.0f);
      PlaySound("sa00010.hqa");
      break;
    default:
      break;
  }
}

void ProfileView::OnCloseButton() {
  if (groups_ != nullptr) groups_->StartIPO(0, 0.0f, true);
  state_ = kClosing;
  PlaySound("sa00040.hqa");
  SetButtonsEnabled(false);
}

void ProfileView::SetButtonsEnabled(bool on) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayAniPackage* xmark = package_->FindSubPackage("Xmark"))
    xmark->GetNodeButton("Xmark", "Button")->SetHitTestEnabled(on);
  for (int i = 0; i < 4; ++i) {
    bool enabled = on;
    if (i == kScale && !zoomable_) enabled = false;
    if (i == kTransform && !hasForms_) enabled = false;
    Button(i)->SetHitTestEnabled(enabled);
  }
}

void ProfileView::UpdateView(float) {
  if (package_ == nullptr) return;
  const float alpha = groups_ != nullptr ? groups_->CalcIPO(0, 0, 0.0f, 1.0f) : 0.0f;
  package_->GetNodeBase(kViewLayout, "Root")->SetAlpha(alpha, true);
  package_->GetNodeBase(kButtonLayout, "Root")->SetAlpha(alpha, true);
  if (textures_ != nullptr) {
    auto [texture, fade] = textures_->GetTexture(textureName_.c_str());
    package_->GetNodeSprite(kViewLayout, zoomable_ ? "ImageL" : "Image")
        ->SetTexture(texture, fade, false);
  }
  LayoutAnime::LayoutNodeBase* image = package_->GetNodeBase(kViewLayout, "FolImage");
  image->SetPosition(x_, y_, true);
  const float scale = zoomed_ ? 0.5f : 1.0f;
  image->SetScale(scale, scale);
  const bool idle = !package_->IsAnimePlaying(kButtonLayout);
  for (int i = 0; i < 4; ++i) Button(i)->SetHitTestEnabled(idle);
}

}  // namespace CommonLayout
