#include "common/source/module/topmenu/stageselect.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/seriesselect.h"
#include "common/source/module/topmenu/stageflow.h"
#include "common/source/module/topmenu/stagestart.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TopMenu {
namespace {

using Screens::kCancelSound;
using Screens::kCursorSound;
using Screens::kDecideSound;
using Screens::kPageSound;
constexpr const char* kTour = TopMenuSeriesSelect::kTour;
constexpr const char* kLogo = TopMenuSeriesSelect::kLogo;
using Input::kAccelerate;
using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kFirstPointer;
using Input::kLeft2;
using Input::kRight2;
using Input::kSecondPointer;
using Input::kShowDetail;
using Input::kUp;
using Screens::kAnyLevel;
using Screens::kFadeGroup;
// The shown stage changes in the middle of the slide.
constexpr int kSlideSwapFrames = 6;

const char* const kButtons[][2] = {{TopMenuStageSelect::kLayoutName, "BtnStage"},
                                   {TopMenuStageSelect::kLayoutName, "BtnArrowUp"},
                                   {TopMenuStageSelect::kLayoutName, "BtnArrowDown"},
                                   {kTour, "BtnPrevSeries"},
                                   {kTour, "BtnNextSeries"},
                                   {kTour, "StageFrowBtn"}};

}  // namespace

TopMenuStageSelect::TopMenuStageSelect(uint32_t seriesKey) : seriesKey_(seriesKey) {}
TopMenuStageSelect::~TopMenuStageSelect() = default;

std::string TopMenuStageSelect::StagePictureName(int32_t stageId) {
  return "st_bg" + StageCode(stageId) + "_l";
}

Database::Stage TopMenuStageSelect::GetCursorStage() const {
  if (cursor_ < 0 || cursor_ >= GetStageCount()) return Database::Stage();
  return stages_[static_cast<size_t>(cursor_)];
}

void TopMenuStageSelect::Start() {
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kFadeGroup, 0.0f);
  fade_->AddInterpolation(kFadeGroup, BriefingTask::kCurveLinear, 0.0f, 0.2f, false);
  fade_->StartIPO(kFadeGroup, 1.0f, false);
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) {
    bg->SetBackgroundCode(130);
    bg->SetMenuTitle(TopMenuBG::kTitleNone);
  }
  package_ = Task()->GetPackage();
  if (package_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  BindLayouts();
  BuildStageList();
  if (auto* top = static_cast<TopMenuTop*>(GetTask(kScreenTop))) {
    const int32_t jump = top->GetJumpStage(nullptr);
    for (int i = 0; jump != 0 && i < GetStageCount(); ++i)
      if (stages_[static_cast<size_t>(i)].GetId() == jump) cursor_ = target_ = i;
  }
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  for (const SeriesEntry& entry : Task()->GetSeriesList()) {
    seriesKeys_.push_back(entry.seriesKey);
    if (textures != nullptr) {
      const std::string path =
          "data/images/series_logo_s/" + SeriesCode(entry.seriesKey) + "_s.txd";
      textures->AddTxdFile(path.c_str(), false, true, 0, 0.0f);
    }
  }
}

void TopMenuStageSelect::BindLayouts() {
  layout_ = package_->FindLayout(kLayoutName);
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  BindReturnButton(kTour, "return", [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer) Leave();
  });
  for (const auto& [layout, name] : kButtons) {
    LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(layout, name);
    if (button == nullptr) continue;
    button->SetAutoState(true);
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnButtonClick(b->GetButtonNumber(), mask);
    });
    button->SetHitTestEnabled(false);
  }
}

void TopMenuStageSelect::BuildStageList() {
  wrap_ = true;
  std::vector<Database::Stage> all;
  Database::CollectStagesWithField4(static_cast<int32_t>(seriesKey_), &all);
  for (const Database::Stage& stage : all) {
    if (Briefing::StageClearBuffer::Contains(stage.GetId()) &&
        Briefing::StageClearBuffer::GetStageClearCount(stage.GetId()) < 1)
      wrap_ = false;
  }
  stages_.clear();
  const int index = Task()->FindSeriesIndex(seriesKey_);
  seriesIndex_ = index < 0 ? 0 : index;
  if (index >= 0) {
    for (int32_t id : Task()->GetSeriesList()[static_cast<size_t>(index)].stageIds) {
      const Database::Stage stage = Database::FindStage(id, false);
      if (stage) stages_.push_back(stage);
    }
  }
  if (cursor_ >= GetStageCount()) cursor_ = target_ = 0;
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures == nullptr) return;
  auto add = [textures](int32_t id) {
    const std::string path = "data/images/stage_img/l/" + StagePictureName(id) + ".txd";
    textures->AddTxdFile(path.c_str(), false, true, 0, 0.0f);
  };
  if (const Database::Stage stage = GetCursorStage()) add(stage.GetId());
  for (const Database::Stage& stage : stages_) add(stage.GetId());
}

bool TopMenuStageSelect::IsSliding() const { return package_->IsAnimePlaying(kLayoutName); }

void TopMenuStageSelect::SetButtonsEnabled(bool on) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(on);
  for (const auto& [layout, name] : kButtons)
    if (auto* button = package_->GetNodeButton(layout, name)) button->SetHitTestEnabled(on);
}

void TopMenuStageSelect::Leave() {
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
  state_ = kLeave;
  SetButtonsEnabled(false);
  PlaySe(kCancelSound);
}

void TopMenuStageSelect::OnSeriesChanged() {
  if (seriesKeys_.empty()) return;
  seriesKey_ = seriesKeys_[static_cast<size_t>(seriesIndex_)];
  cursor_ = target_ = 0;
  BuildStageList();
  if (auto* series = static_cast<TopMenuSeriesSelect*>(GetTask(kScreenSeriesSelect))) {
    for (int i = 0; i < series->GetSeriesCount(); ++i)
      if (series->GetEntries()[static_cast<size_t>(i)].seriesKey == seriesKey_)
        series->SelectSeries(i, 0, true);
  }
}

void TopMenuStageSelect::ShowStage(int32_t stageId) {
  const std::vector<SeriesEntry>& list = Task()->GetSeriesList();
  for (size_t s = 0; s < list.size(); ++s) {
    const std::vector<int32_t>& ids = list[s].stageIds;
    const auto found = std::find(ids.begin(), ids.end(), stageId);
    if (found == ids.end()) continue;
    seriesKey_ = list[s].seriesKey;
    seriesIndex_ = 0;
    for (size_t k = 0; k < seriesKeys_.size(); ++k)
      if (seriesKeys_[k] == seriesKey_) seriesIndex_ = static_cast<int>(k);
    cursor_ = target_ = 0;
    BuildStageList();
    for (int i = 0; i < GetStageCount(); ++i)
      if (stages_[static_cast<size_t>(i)].GetId() == stageId) cursor_ = target_ = i;
    if (auto* series = static_cast<TopMenuSeriesSelect*>(GetTask(kScreenSeriesSelect))) {
      for (int i = 0; i < series->GetSeriesCount(); ++i)
        if (series->GetEntries()[static_cast<size_t>(i)].seriesKey == seriesKey_)
          series->SelectSeries(i, 0, true);
    }
    return;
  }
}

void TopMenuStageSelect::OnButtonClick(int id, unsigned int mask) {
  if (mask != kFirstPointer) return;
  const int count = GetStageCount();
  switch (id) {
    case kStage:
      if (count == 0) return;
      state_ = kOpenStart;
      SetButtonsEnabled(false);
      PlaySe(kDecideSound);
      return;
    case kArrowUp:
    case kArrowDown: {
      if (count < 2) return;
      lastStep_ = id == kArrowUp ? -1 : 1;
      target_ = WrapIndex(cursor_, lastStep_, count);
      SetButtonsEnabled(false);
      package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, lastStep_ < 0);
      state_ = kArm;
      PlaySe(kCursorSound);
      return;
    }
    case kFlow:
      fade_->StartIPO(kFadeGroup, 0.0f, true);
      state_ = kToFlow;
      PlaySe(kDecideSound);
      SetButtonsEnabled(false);
      return;
    case kPrevSeries:
    case kNextSeries:
      if (seriesKeys_.empty()) return;
      seriesIndex_ =
          WrapIndex(seriesIndex_, id == kPrevSeries ? -1 : 1, static_cast<int>(seriesKeys_.size()));
      PlaySe(kPageSound);
      OnSeriesChanged();
      return;
    default:
      return;
  }
}

void TopMenuStageSelect::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  const bool sliding = IsSliding();
  int value = sliding && target_ != cursor_ ? target_ : cursor_;
  const bool accelerate = (param.buttons.held & kAccelerate) != 0;
  lastStep_ = BriefingTask::MoveCursorIndex(param.buttons, kUp, kDown, &value, GetStageCount(),
                                            wrap_, true, accelerate, nullptr);
  if (lastStep_ != 0) {
    PlaySe(kCursorSound);
    if (accelerate) {
      cursor_ = target_ = value;
      return;
    }
    if (sliding && target_ != cursor_) cursor_ = target_;
    native::Log("[0]:%2d [1]:%2d :%2d\n", cursor_, target_, value);
    target_ = value;
    SetButtonsEnabled(false);
    package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, lastStep_ < 0);
    return;
  }
  if (sliding) return;
  SetButtonsEnabled(true);
  const int seriesCount = static_cast<int>(seriesKeys_.size());
  if (BriefingTask::MoveCursorIndex(param.buttons, kLeft2, kRight2, &seriesIndex_, seriesCount,
                                    true, true, false, kPageSound) != 0) {
    OnSeriesChanged();
    return;
  }
  const uint32_t pressed = param.buttons.triggered;
  if ((pressed & kShowDetail) != 0) {
    OnButtonClick(kFlow, kFirstPointer);
  } else if ((pressed & kConfirm) != 0) {
    OnButtonClick(kStage, kFirstPointer);
  } else if ((pressed & kCancel) != 0 || (param.mouse.triggered & kSecondPointer) != 0) {
    Leave();
  }
}

void TopMenuStageSelect::UpdateStageView() {
  const Database::Stage stage = GetCursorStage();
  if (auto* title = package_->GetNodeText(kLayoutName, "StageTitle")) {
    const char* text = stage ? Database::GetStageTitle(stage) : nullptr;
    title->SetText(text != nullptr ? text : "", true);
  }
  if (auto* number = package_->GetNodeText(kLayoutName, "Stage_No"))
    number->SetText(Language::ToFullWidthNumber(cursor_ + 1, 2, true, false).c_str(), true);
  if (auto* clear = package_->GetNodeBase(kLayoutName, "CLEAR"))
    clear->SetVisible(stage && Briefing::StageClearBuffer::IsCleared(stage.GetId(), kAnyLevel),
                      true);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (stage)
    SetSpriteTexture(package_->GetNodeSprite(kLayoutName, "StageImage"), textures,
                     StagePictureName(stage.GetId()));
  const int count = static_cast<int>(seriesKeys_.size());
  if (count > 0) {
    SetSpriteTexture(
        package_->GetNodeSprite(kTour, "PrevSeries"), textures,
        SeriesCode(seriesKeys_[static_cast<size_t>(WrapIndex(seriesIndex_, -1, count))]) + "_s");
    SetSpriteTexture(
        package_->GetNodeSprite(kTour, "NextSeries"), textures,
        SeriesCode(seriesKeys_[static_cast<size_t>(WrapIndex(seriesIndex_, 1, count))]) + "_s");
  }
}

void TopMenuStageSelect::UpdateFade() {
  const float alpha = fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f);
  for (const char* layout : {kTour, kLogo, kLayoutName})
    if (auto* root = package_->GetNodeBase(layout, "Root")) root->SetAlpha(alpha, false);
  if (target_ != cursor_ && package_->GetPlayedFrames(kLayoutName) > kSlideSwapFrames)
    cursor_ = target_;
  const int count = GetStageCount();
  auto* up = package_->GetNodeBase(kLayoutName, "UpArrow");
  auto* down = package_->GetNodeBase(kLayoutName, "DownArrow");
  if (wrap_) {
    if (up != nullptr) up->SetVisible(count >= 2, true);
    if (down != nullptr) down->SetVisible(count >= 2, true);
  } else {
    if (up != nullptr) up->SetVisible(cursor_ > 0, true);
    if (down != nullptr) down->SetVisible(cursor_ < count - 1, true);
  }
}

void TopMenuStageSelect::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || fade_ == nullptr) return;
  fade_->Update(param->deltaTime);
  switch (state_) {
    case kIntro:
      if (IsSliding() || !fade_->IsEnd(kFadeGroup)) break;
      state_ = kArm;
      [[fallthrough]];
    case kArm:
      if (IsSliding()) break;
      SetButtonsEnabled(true);
      if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(130);
      state_ = kInput;
      HandleInput(*param);
      break;
    case kInput:
      HandleInput(*param);
      break;
    case kOpenStart:
      if (const Database::Stage stage = GetCursorStage()) {
        Task()->AddTask(new TopMenuStageStart(cursor_, stage), kScreenStageStart, true, GetId());
        package_->SetAnime(7, kLogo, 0.0f, true, false, 1.0f, false);
        package_->SetAnime(3, kTour, 0.0f, true, false, 1.0f, false);
        SuspendTask(kSelf, -1);
      }
      state_ = kArm;
      break;
    case kToFlow:
      if (!fade_->IsEnd(kFadeGroup)) break;
      flowStart_ = GetCursorStage() ? GetCursorStage().GetId() : -1;
      if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
        base->PlayMenuAnime(7, 0.0f, true, true);
      Task()->AddTask(new TopMenuStageFlow(&flowStart_), kScreenStageFlow, true, GetId());
      SuspendTask(kSelf, -1);
      state_ = kFromFlow;
      break;
    case kFromFlow:
      if (flowStart_ >= 0) ShowStage(flowStart_);
      state_ = kFlowFadeIn;
      break;
    case kFlowFadeIn:
      fade_->StartIPO(kFadeGroup, 0.0f, false);
      state_ = kIntro;
      break;
    case kLeave:
      if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
        base->PlayMenuAnime(4, 0.0f, true, true);
      state_ = kEnded;
      EndTask(kSelf, -1);
      break;
    default:
      break;
  }
  UpdateStageView();
  UpdateFade();
}

void TopMenuStageSelect::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void TopMenuStageSelect::OnSuspend() { End(); }

void TopMenuStageSelect::OnResume() {
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  BindReturnButton(kTour, "return", [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer) Leave();
  });
}

}  // namespace TopMenu
