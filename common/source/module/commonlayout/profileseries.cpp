#include "common/source/module/commonlayout/profileseries.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {

std::string ProfileSeries::LogoTextureName(uint32_t seriesCode) {
  return Database::formatSeriesCode(seriesCode) + "_l";
}

std::string ProfileSeries::LogoDictionaryPath(uint32_t seriesCode) {
  const std::string path = "data/images/series_logo_l/" + LogoTextureName(seriesCode) + ".txd";
  if (Database::formatSeriesCode(seriesCode) == "G9982")
    return LayoutAnime::GetLocalizedLayoutPath(path.c_str());
  return path;
}

bool ProfileSeries::Update(const TaskUpdateParam* param) {
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (groups_ != nullptr) groups_->Update(dt);
  switch (state_) {
    case kStart:
      Setup();
      if (package_ == nullptr || groups_ == nullptr || !series_) return false;
      state_ = kOpening;
      break;
    case kOpening:
      if (groups_->IsEnd(0) && !package_->IsAnimePlaying(kLayout)) {
        SetButtonsEnabled(true);
        state_ = kInput;
      }
      break;
    case kInput:
      if (param != nullptr && param->buttons != nullptr && param->mouse != nullptr)
        HandleInput(param->buttons, param->mouse);
      break;
    case kSubStep:
      if (currentStep_ && currentStep_(param)) break;
      currentStep_ = nullptr;
      state_ = kOpening;
      break;
    case kClosing:
      if (groups_->IsEnd(0)) state_ = kDone;
      break;
    default:
      return false;
  }
  if (textures_ != nullptr) {
    UpdateView(dt);
    textures_->Update(dt);
  }
  if (line_ != nullptr) line_->Update(dt);
  return true;
}

void ProfileSeries::Setup() {
  groups_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  groups_->CreateGroup(0, 0.0f);
  groups_->AddInterpolation(0, 9, 0.0f, 0.2f, false);
  groups_->StartIPO(0, 1.0f, false);
  textures_ = std::make_unique<LayoutAnime::LayoutTexture>(kTextureBudget);
  series_ = Database::FindSeriesProfile(seriesCode_);
  SetupLayout();
  if (package_ == nullptr || !series_) return;
  ShowPage();
  SetInformationMessage(-999);
}

void ProfileSeries::ShowPage() {
  const char* name = series_.GetSeriesName();
  seriesName_ = name != nullptr ? name : "";
  ShowName(seriesName_);
  pictureName_ = LogoTextureName(seriesCode_);
  if (!textures_->HasDictionary(pictureName_))
    textures_->AddTxd(LogoDictionaryPath(seriesCode_).c_str(), 1, true);
  auto [texture, fade] = textures_->GetTexture(pictureName_.c_str());
  package_->GetNodeSprite(kLayout, spriteName_)->SetTexture(texture, fade, false);
  const char* text = series_.GetText();
  text_ = text != nullptr ? text : "";
  ShowProfileText(text_);
}

void ProfileSeries::HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse) {
  const bool accelerate = (buttons->held & Input::kAccelerate) != 0;
  BriefingTask::MoveCursorIndex(*buttons, Input::kUp, Input::kDown, &scrollLine_,
                                std::max(0, lineCount_ - kVisibleLines), false, true, accelerate,
                                "sa00080.hqa");
  if ((buttons->triggered & Input::kCancel) != 0 || (mouse->triggered & 2u) != 0) OnCloseButton(1);
}

void ProfileSeries::UpdateView(float dt) {
  UpdateScroll(dt);
  package_->GetNodeBase(kLayout, "Root")->SetAlpha(groups_->CalcIPO(0, 0, 0.0f, 1.0f), true);
  auto [texture, fade] = textures_->GetTexture(pictureName_.c_str());
  package_->GetNodeSprite(kLayout, spriteName_)->SetTexture(texture, fade, false);
}

}  // namespace CommonLayout
