#include "common/source/module/tmap/window/menu/systemcommandbar.h"

#include <algorithm>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/playerturn/input/firstcommandoperation.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr const char* kLayout = SystemCommandBar::kLayoutName;
constexpr int32_t kDrawPriority = 3010;
constexpr uint8_t kFlagSetUp = 1u << 0;
// The button was released; the menu opens on the next update (the
// release comes inside the layout's draw).
constexpr uint8_t kFlagReleased = 1u << 1;

}  // namespace

SystemCommandBar::SystemCommandBar() : Task(kTypeId, false) {}

SystemCommandBar::~SystemCommandBar() = default;

LayoutAnime::LayAniPackage* SystemCommandBar::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

void SystemCommandBar::Initialize(const TaskParam& param) {
  (void)param;
  AddMapLayoutPackage(kLayout);
}

bool SystemCommandBar::ShouldHide() {
  TaskRegistry* root = GetRoot();
  const Task* focus = root != nullptr ? root->GetFocusTask() : nullptr;
  // The sortie placement's state would also keep it, off its placement
  // points; the map has no such state yet.
  return focus == nullptr || focus->GetTypeId() != TaskType::kFirstCommandOperation;
}

void SystemCommandBar::OpenSystemMenu() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* first =
      dynamic_cast<FirstCommandOperation*>(root->FindTask(TaskType::kFirstCommandOperation));
  if (first != nullptr) first->OpenSystemMenu();
}

bool SystemCommandBar::HitTest(const Input::MouseState& mouse) const {
  LayoutAnime::LayAniPackage* package = (barFlags_ & kFlagSetUp) != 0 ? Package() : nullptr;
  if (alpha_ <= 0.0f || package == nullptr) return false;
  const LayoutAnime::Rect rect = package->GetNodeButton(kLayout, "Button")->GetScreenRect();
  return mouse.x >= rect.left && mouse.x < rect.right && mouse.y >= rect.top &&
         mouse.y < rect.bottom;
}

void SystemCommandBar::Update(const TaskParam& param) {
  LayoutAnime::LayAniPackage* package = Package();
  if ((barFlags_ & kFlagReleased) != 0) {
    barFlags_ &= static_cast<uint8_t>(~kFlagReleased);
    Sound::Specific::GetSe().Play(kOpenSound, nullptr);
    OpenSystemMenu();
  }
  switch (fadeState_) {
    case kNotSetUp:
      if (package == nullptr) {
        if (!layoutReported_ && LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayout)) {
          layoutReported_ = true;
          alpha_ = 0.0f;
          native::Log("## SystemCommandBar: the layout %s cannot be had; no system button\n",
                      kLayout);
        }
        return;
      }
      barFlags_ |= kFlagSetUp;
      package->SetVisible(true, kLayout);
      package->GetNodeBase(kLayout, "Root")->SetPriority(kDrawPriority, false);
      if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayout, "Button")) {
        button->SetAutoState(true);
        button->SetButtonEnabled(true);
        button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == Input::kFirstPointer) barFlags_ |= kFlagReleased;
        });
      }
      fadeState_ = kIdle;
      break;
    case kFadingIn:
      alpha_ = std::min(1.0f, alpha_ + param.deltaTime / kFadeSeconds);
      package = Package();
      if (package != nullptr) package->GetNodeBase(kLayout, "Root")->SetAlpha(alpha_, false);
      if (alpha_ >= 1.0f) fadeState_ = kIdle;
      break;
    case kFadingOut:
      alpha_ = std::max(0.0f, alpha_ - param.deltaTime / kFadeSeconds);
      if (package != nullptr) package->GetNodeBase(kLayout, "Root")->SetAlpha(alpha_, false);
      if (alpha_ <= 0.0f) fadeState_ = kIdle;
      break;
    default:
      break;
  }
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  const Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  if (package == nullptr || map == nullptr) return;
  const bool wanted =
      !ShouldHide() && map->IsCursorIdle(true) && map->GetUnitAtCursor(false) == nullptr;
  if (wanted && alpha_ < 1.0f) {
    package->SetInputEnable(true, true, kLayout);
    fadeState_ = kFadingIn;
  } else if (!wanted && alpha_ > 0.0f) {
    package->SetInputEnable(false, true, kLayout);
    fadeState_ = kFadingOut;
  }
}

void SystemCommandBar::Draw(const TaskParam& param) {
  (void)param;
  if ((barFlags_ & kFlagSetUp) == 0) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}

void SystemCommandBar::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false);
}

}  // namespace TMap
