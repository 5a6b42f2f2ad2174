#include "common/source/module/title/bootlogo.h"

#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace Title {
namespace {

constexpr uint32_t kDecide = Input::kConfirm;
// The logo's animation: 0 Japanese, 1 every other language.
constexpr int kJapaneseLogo = 0;
constexpr int kOtherLogo = 1;
// The notice's appearing animation, and the icon's loop.
constexpr int kGuideAnimation = 1;
constexpr int kIconAnimation = 0;

}  // namespace

BootLogo::~BootLogo() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.RemoveLayout(kStudioName, false);
  manager.RemoveLayout(kGuideName, false);
}

void BootLogo::Start() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  manager.AddLayoutFile(kStudioPath, 1, nullptr, true);
  manager.AddLayoutFile(kGuidePath, 1, nullptr, true);
}

void BootLogo::SetUp() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  const bool japanese = Language::GetLanguage() == Language::kJapanese;
  studio_ = manager.IsPackageReady(kStudioName) ? manager.FindPackage(kStudioName) : nullptr;
  if (studio_ != nullptr) {
    studio_->SetVisible(true, nullptr);
    studio_->SetAnime(japanese ? kJapaneseLogo : kOtherLogo, nullptr, 0.0f, true, false, 1.0f,
                      false);
  }
  guide_ = manager.IsPackageReady(kGuideName) ? manager.FindPackage(kGuideName) : nullptr;
  if (guide_ != nullptr) {
    guide_->SetVisible(false, nullptr);
    guide_->SetAnime(kGuideAnimation, nullptr, 0.0f, false, false, 1.0f, false);
    guide_->StopAnime(nullptr);
    guide_->GetNodeBase(kGuideName, "Root")->SetPriority(kGuidePriority, false);
    guide_->GetNodeText(kGuideName, "Text")->SetStringId(kGuideMessage, true);
    // The save icon loops on its own from here on, while the notice itself
    // stays hidden.
    if (LayoutAnime::LayAniPackage* icon = guide_->FindSubPackage(kIconName)) {
      icon->SetFollowsHost(false);
      icon->SetAnime(kIconAnimation, nullptr, 0.0f, false, false, 1.0f, false);
      icon->SetLoop(true, nullptr);
      icon->StartAnime(icon->GetCurrentFrame(nullptr), nullptr, 1.0f, false);
    }
  }
  state_ = studio_ != nullptr ? kLogo : kGuideAppear;
}

void BootLogo::Update(const TaskUpdateParam& param) {
  const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
  const uint32_t held = param.buttons != nullptr ? param.buttons->held : 0;
  switch (state_) {
    case kWaitPackages: {
      // A package that cannot load is skipped: without the logo the notice
      // follows at once, without the notice the title.
      LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
      auto settled = [&manager](const char* name) {
        return manager.IsPackageReady(name) || manager.IsPackageUnavailable(name);
      };
      if (settled(kStudioName) && settled(kGuideName)) SetUp();
      break;
    }
    case kLogo: {
      const int skipFrame =
          Language::GetLanguage() == Language::kJapanese ? kSkipFrameJapanese : kSkipFrameOther;
      const bool fast = (held & kDecide) != 0 && studio_->GetCurrentFrame(kStudioName) >= skipFrame;
      studio_->SetSpeed(fast ? kFastSpeed : 1.0f, kStudioName);
      if (!studio_->IsAnimePlaying(nullptr)) state_ = kGuideAppear;
      break;
    }
    case kGuideAppear:
      if (guide_ == nullptr) {
        state_ = kEnd;
        break;
      }
      guide_->SetVisible(true, nullptr);
      guide_->StartAnime(guide_->GetCurrentFrame(kGuideName), nullptr, 1.0f, false);
      state_ = kGuideShown;
      break;
    case kGuideShown: {
      guideTime_ += param.deltaTime;
      const LayoutAnime::LayAniObject* layout = guide_->FindLayout(kGuideName);
      if (layout != nullptr && !layout->IsPlaying() &&
          ((pressed & kDecide) != 0 || guideTime_ > kGuideSeconds)) {
        if (studio_ != nullptr) studio_->SetVisible(false, nullptr);
        guide_->StartAnime(guide_->GetCurrentFrame(kGuideName), nullptr, 1.0f, true);
        state_ = kGuideDisappear;
      }
      break;
    }
    case kGuideDisappear:
      if (!guide_->IsAnimePlaying(nullptr)) state_ = kFinished;
      break;
    case kFinished:
      state_ = kEnd;
      break;
    case kEnd:
      RequestEnd();
      return;
    default:
      break;
  }
  BriefingTaskManager::Update(param);
}

void BootLogo::Draw() {
  if (studio_ != nullptr) studio_->Draw();
  if (guide_ != nullptr && state_ >= kGuideAppear) guide_->Draw();
  BriefingTaskManager::Draw();
}

}  // namespace Title
