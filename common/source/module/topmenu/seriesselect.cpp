#include "common/source/module/topmenu/seriesselect.h"

#include <string>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/stageflow.h"
#include "common/source/module/topmenu/stageselect.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenumovie.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/menubgm.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TopMenu {
namespace {

using Screens::kCancelSound;
using Screens::kDecideSound;
using Screens::kPageSound;
using Screens::kRefusedSound;
constexpr uint32_t kPreviousMask = 0x1020;  // Left | Left2
constexpr uint32_t kNextMask = 0x2008;      // Right | Right2
using Input::kAccelerate;
using Input::kCallFunction;
using Input::kCancel;
using Input::kConfirm;
using Input::kFirstPointer;
using Input::kSecondPointer;
using Input::kShowDetail;
using Screens::kAnyLevel;
using Screens::kFadeGroup;
constexpr int kLastSeriesWord = 33;
using Screens::kTopMenuMusic;

BriefingTask::BriefingTaskHandler* MakeTutorialWindow(int32_t tutorial, uint32_t layout) {
  return new BriefingCommon::TutorialWindow(tutorial, layout);
}

TopMenuSeriesSelect::TutorialFactory g_tutorial = MakeTutorialWindow;

const char* const kActionButtons[][2] = {{TopMenuSeriesSelect::kTour, "ProfileBtn"},
                                         {TopMenuSeriesSelect::kTour, "StageFrowBtn"},
                                         {TopMenuSeriesSelect::kTour, "BtnArrowL2"},
                                         {TopMenuSeriesSelect::kTour, "BtnArrowR2"},
                                         {TopMenuSeriesSelect::kBackground, "BtnSeries"}};

}  // namespace

void TopMenuSeriesSelect::SetTutorialFactory(TutorialFactory factory) {
  g_tutorial = factory ? std::move(factory) : TutorialFactory(MakeTutorialWindow);
}

TopMenuSeriesSelect::TopMenuSeriesSelect() = default;
TopMenuSeriesSelect::~TopMenuSeriesSelect() = default;

uint32_t TopMenuSeriesSelect::GetCurrentKey() const {
  return current_ >= 0 && current_ < seriesCount_
             ? entries_[static_cast<size_t>(current_)].seriesKey
             : 0;
}

void TopMenuSeriesSelect::Start() {
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kFadeGroup, 0.0f);
  fade_->AddInterpolation(kFadeGroup, BriefingTask::kCurveLinear, 0.0f, 0.2f, false);
  fade_->StartIPO(kFadeGroup, 0.0f, false);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  for (const SeriesEntry& entry : std::vector<SeriesEntry>(Task()->GetSeriesList())) {
    const Database::Series record = Database::FindSeries(entry.seriesKey);
    if (!record) continue;
    records_.push_back(record);
    entries_.push_back(entry);
    if (textures != nullptr) {
      const std::string path =
          "data/images/series_logo_l/" + SeriesCode(entry.seriesKey) + "_l" + ".txd";
      textures->AddTxdFile(path.c_str(), false, true, 0, 0.0f);
    }
  }
  seriesCount_ = static_cast<int>(records_.size());
  package_ = Task()->GetPackage();
  if (package_ != nullptr) BindLayouts();
  // Nothing to page through without a listed series.
  if (package_ == nullptr || seriesCount_ == 0) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  SelectSeries(current_, 0, false);
  skipOnce_ = TryDirectStageSelect();
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) {
    bg->SetMenuTitle(TopMenuBG::kTitleNone);
    if (!skipOnce_) bg->SetBackgroundCode(150);
  }
}

void TopMenuSeriesSelect::BindLayouts() {
  for (const char* layout : {kTour, kBackground, kLogo}) {
    package_->SetVisible(true, layout);
    package_->SetAnime(1, layout, 0.0f, true, false, 1.0f, false);
  }
  layout_ = package_->FindLayout(kTour);
  for (const char* sprite : {"PrevSeries", "NextSeries"})
    if (auto* node = package_->GetNodeBase(kTour, sprite)) node->SetAlpha(0.0f, true);
  for (const char* arrow : {"ArrowLExt", "ArrowRExt"}) {
    auto* external = package_->GetNodeExternal(kTour, arrow);
    if (external == nullptr) continue;
    LayoutAnime::LayAniPackage* sub = external->GetPackage();
    if (sub != nullptr && sub->IsReady()) {
      sub->SetFollowsHost(false);
      sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    }
  }
  BindReturnButton(kTour, "return", [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer) Leave();
  });
  for (const auto& [layout, name] : kActionButtons) {
    LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(layout, name);
    if (button == nullptr) continue;
    button->SetAutoState(true);
    button->SetPressCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnButtonPress(b->GetButtonNumber(), mask);
    });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnButtonClick(b->GetButtonNumber(), mask);
    });
    button->SetHitTestEnabled(false);
  }
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kTour, "SeriesLoop")) {
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int row = node->AsLoop()->GetCurrentIndex();
      if (auto* button = package_->GetNodeButton(kTour, "SeriesBtn"))
        button->SetButtonState(row == current_ || row == hovered_ ? 2 : 0);
    });
    loop->SetLoopCount(seriesCount_, true);
    // After the completion the row of series marks moves left by half a
    // mark.
    loop->SetPositionX(GameFlags::GetWord(GameFlags::kCompletionWord) > 0
                           ? -(loop->GetItemInterval().x * 0.5f)
                           : 0.0f,
                       true);
  }
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kTour, "SeriesBtn")) {
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      hovered_ = package_->GetNodeLoop(kTour, "SeriesLoop")->GetCurrentIndex();
      PlaySe(kPageSound);
    });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != kFirstPointer) return;
      const int row = package_->GetNodeLoop(kTour, "SeriesLoop")->GetCurrentIndex();
      if (row == current_ || row < 0 || row >= seriesCount_) return;
      SelectSeries(row, 0, false);
      idle_ = 0.0f;
      autoMovieDone_ = false;
      state_ = kIdle;
      PlaySe(kDecideSound);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) { hovered_ = -1; });
    button->SetHitTestEnabled(false);
  }
}

bool TopMenuSeriesSelect::IsSeriesCleared() const {
  if (current_ < 0 || current_ >= seriesCount_) return false;
  for (int32_t stage : entries_[static_cast<size_t>(current_)].stageIds)
    if (!Briefing::StageClearBuffer::IsCleared(stage, kAnyLevel)) return false;
  return true;
}

bool TopMenuSeriesSelect::IsProfileAvailable() const {
  const Database::Stage final = Database::FindStage(kFinalStageId, false);
  return final && static_cast<uint32_t>(final.GetField4()) != GetCurrentKey();
}

void TopMenuSeriesSelect::SelectSeries(int index, int step, bool keepAnimation) {
  if (index < 0 || index >= seriesCount_) return;
  current_ = index;
  const SeriesEntry& entry = entries_[static_cast<size_t>(index)];
  if (package_ != nullptr) {
    for (const char* arrow : {"ArrowLExt", "ArrowRExt"})
      if (auto* node = package_->GetNodeBase(kTour, arrow)) node->SetVisible(true, true);
    if (auto* clear = package_->GetNodeBase(kLogo, "CLEAR"))
      clear->SetVisible(IsSeriesCleared(), true);
  }
  LayoutAnime::LayoutNodeText* name =
      package_ != nullptr ? package_->GetNodeText(kTour, "SeriesName") : nullptr;
  if (entry.musicSlot == kNoSeriesMusicSlot) {
    BriefingTask::PlayBgm(kNoSeriesMusic, -1.0f, 1);
    if (name != nullptr) name->SetStringId(kNoSeriesName, true);
  } else {
    // The series' music (the player's choice in the music editor, else the
    // slot's default) with the menu's fade and flag for this call only.
    Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
    bgm.PushParams();
    bgm.GetParams().fadeTime = -1.0f;
    bgm.GetParams().option = 1;
    Sound::PlaySeriesBgm(entry.musicSlot);
    bgm.PopParams();
    if (name != nullptr) {
      const char* text = Database::GetSeriesName(records_[static_cast<size_t>(index)]);
      name->SetText(text != nullptr ? text : "", true);
    }
  }
  if (package_ != nullptr) {
    if (auto* profile = package_->GetNodeBase(kTour, "ProfileFolder")) {
      profile->SetVisible(IsProfileAvailable(), true);
      profile->SetVisibleForAnimation(false, 3);
    }
  }
  UpdateSeriesPictures(step);
  if (step == 0) {
    SetUnitPicture("UnitImageL", current_, 'a');
    SetUnitPicture("UnitImageR", current_, 'a');
    SetUnitPicture("EUnitImage_a", current_, 'a');
    SetUnitPicture("EUnitImage_b", current_, 'b');
    SetUnitPicture("EUnitImage_c", current_, 'c');
    if (!keepAnimation && package_ != nullptr) {
      package_->SetAnime(5, kLogo, 1.0f, true, false, 1.0f, false);
      package_->SetAnime(5, kBackground, 1.0f, true, false, 1.0f, false);
    }
  }
}

void TopMenuSeriesSelect::SetUnitPicture(const char* sprite, int series, char which) {
  if (package_ == nullptr || series < 0 || series >= seriesCount_) return;
  const std::string name =
      "top_" + SeriesCode(entries_[static_cast<size_t>(series)].seriesKey) + which + "_u";
  SetSpriteTexture(package_->GetNodeSprite(kLogo, sprite), Task()->GetLayoutTexture(), name);
}

void TopMenuSeriesSelect::SetLogo(const char* sprite, int series) {
  if (package_ == nullptr || series < 0 || series >= seriesCount_) return;
  SetSpriteTexture(package_->GetNodeSprite(kLogo, sprite), Task()->GetLayoutTexture(),
                   SeriesCode(entries_[static_cast<size_t>(series)].seriesKey) + "_l");
}

void TopMenuSeriesSelect::UpdateSeriesPictures(int step) {
  const int count = seriesCount_;
  left_ = right_ = effect_ = current_;
  bool newIsLeft = true;
  if (step < 0) {
    right_ = WrapIndex(current_, 1, count);
  } else if (step > 0) {
    left_ = WrapIndex(current_, -1, count);
    newIsLeft = false;
  }
  if (package_ == nullptr) return;
  if (step != 0) {
    const int animation = step > 0 ? 2 : 3;
    package_->SetAnime(animation, kLogo, 0.0f, true, false, 1.0f, false);
    package_->SetAnime(animation, kBackground, 0.0f, true, false, 1.0f, false);
  }
  SetUnitPicture("UnitImageL", left_, 'a');
  SetUnitPicture("UnitImageR", right_, 'a');
  const int shown = newIsLeft ? left_ : right_;
  SetUnitPicture("EUnitImage_a", shown, 'a');
  SetUnitPicture("EUnitImage_b", shown, 'b');
  SetUnitPicture("EUnitImage_c", shown, 'c');
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  const int first = WrapIndex(current_, newIsLeft ? -1 : -2, count);
  const int effectFirst = WrapIndex(current_, -1, count);
  for (int i = 0; i < 4; ++i) {
    const std::string strip = "BG0" + std::to_string(i + 1);
    const int series = WrapIndex(first, i, count);
    const int effectSeries = WrapIndex(effectFirst, i, count);
    SetSpriteTexture(package_->GetNodeSprite(kBackground, strip.c_str()), textures,
                     "top_" + SeriesCode(entries_[static_cast<size_t>(series)].seriesKey) + "a_bg",
                     "series_img");
    SetSpriteTexture(
        package_->GetNodeSprite(kBackground, ("E" + strip).c_str()), textures,
        "top_" + SeriesCode(entries_[static_cast<size_t>(effectSeries)].seriesKey) + "a_bg",
        "series_img");
  }
}

bool TopMenuSeriesSelect::TryDirectStageSelect() {
  auto* top = static_cast<TopMenuTop*>(GetTask(kScreenTop));
  uint32_t key = 0;
  if (top != nullptr && top->GetJumpStage(&key) != 0) {
    if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(0);
    for (int i = 0; i < seriesCount_; ++i)
      if (entries_[static_cast<size_t>(i)].seriesKey == key) current_ = i;
    SelectSeries(current_, 0, false);
    fade_->StartIPO(kFadeGroup, 1.0f, false);
    Task()->AddTask(new TopMenuStageSelect(GetCurrentKey()), kScreenStageSelect, true, GetId());
    package_->SetAnime(2, kTour, 1.0f, true, false, 1.0f, false);
    package_->SetAnime(4, kLogo, 1.0f, true, false, 1.0f, false);
    package_->SetAnime(4, kBackground, 1.0f, true, false, 1.0f, false);
    SetButtonsEnabled(false);
    SuspendTask(kSelf, -1);
    idle_ = kIdleSeconds;
    autoMovieDone_ = true;
    state_ = kFromStageSelect;
    return true;
  }
  const uint32_t last = GameFlags::GetWord(kLastSeriesWord);
  if (last != 0) {
    for (int i = 0; i < seriesCount_; ++i)
      if (entries_[static_cast<size_t>(i)].seriesKey == last) SelectSeries(i, 0, false);
  }
  return false;
}

bool TopMenuSeriesSelect::IsSliding() const {
  return package_ != nullptr &&
         (package_->IsAnimePlaying(kLogo) || package_->IsAnimePlaying(kBackground));
}

void TopMenuSeriesSelect::SetButtonsEnabled(bool on) {
  if (package_ == nullptr) return;
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(on);
  if (auto* series = package_->GetNodeButton(kTour, "SeriesBtn")) series->SetHitTestEnabled(on);
  for (const auto& [layout, name] : kActionButtons)
    if (auto* button = package_->GetNodeButton(layout, name)) button->SetHitTestEnabled(on);
}

void TopMenuSeriesSelect::Leave() {
  state_ = kLeave;
  fade_->StartIPO(kFadeGroup, 0.0f, true);
  SetButtonsEnabled(false);
  PlaySe(kCancelSound);
}

void TopMenuSeriesSelect::OnButtonPress(int id, unsigned int mask) {
  if (mask != kFirstPointer) return;
  if (id == kPrevious || id == kNext) {
    pressed_ = id;
  } else if (id == kSeries) {
    if (pressed_ == 0) pressed_ = kSeries;
  } else {
    pressed_ = 0;
  }
}

void TopMenuSeriesSelect::OnButtonClick(int id, unsigned int mask) {
  if (mask != kFirstPointer) return;
  if (IsSliding()) {
    pressed_ = 0;
    return;
  }
  switch (id) {
    case kProfile:
      if (!IsProfileAvailable()) {
        PlaySe(kRefusedSound);
        return;
      }
      StartProfileMovie();
      PlaySe(kDecideSound);
      SetButtonsEnabled(false);
      return;
    case kFlow:
      fade_->StartIPO(kFadeGroup, 0.0f, true);
      state_ = kToFlow;
      PlaySe(kDecideSound);
      SetButtonsEnabled(false);
      return;
    case kPrevious:
    case kNext: {
      if (pressed_ == kSeries) return;
      const int step = id == kPrevious ? -1 : 1;
      idle_ = 0.0f;
      autoMovieDone_ = false;
      state_ = kPageOut;
      lastStep_ = step;
      current_ = WrapIndex(current_, step, seriesCount_);
      package_->SetAnime(6, kLogo, 0.0f, true, false, 1.0f, false);
      PlaySe(kPageSound);
      pressed_ = 0;
      return;
    }
    case kSeries:
      if (pressed_ != kSeries) return;
      package_->SetAnime(2, kTour, 0.0f, true, false, 1.0f, false);
      package_->SetAnime(4, kLogo, 0.0f, true, false, 1.0f, false);
      package_->SetAnime(4, kBackground, 0.0f, true, false, 1.0f, false);
      state_ = kToStageSelect;
      PlaySe(kDecideSound);
      SetButtonsEnabled(false);
      pressed_ = 0;
      return;
    default:
      return;
  }
}

void TopMenuSeriesSelect::StartProfileMovie() {
  Task()->StartFade(false, kMovieFadeSeconds, false);
  subState_ = 0;
  state_ = kProfileMovie;
  wait_ = [this](BriefingTask::BriefingTaskParam&) {
    if (subState_ == 0) {
      if (Task()->IsFadeDone()) {
        Task()->AddTask(new TopMenuMovie(GetCurrentKey()), kScreenMovie, true, GetId());
        if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(-3);
        idle_ = kIdleSeconds;
        autoMovieDone_ = true;
        SuspendTask(kSelf, -1);
        subState_ = 10;
      }
      return true;
    }
    if (subState_ == 10) {
      if (GetTask(kScreenMovie) != nullptr) return true;
      Task()->StartFade(true, kMovieFadeSeconds, false);
      subState_ = -1;
    }
    return false;
  };
}

void TopMenuSeriesSelect::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  if (IsSliding()) return;
  const int step = BriefingTask::MoveCursorIndex(param.buttons, kPreviousMask, kNextMask, &current_,
                                                 seriesCount_, true, true, false, kPageSound);
  if (step != 0) {
    idle_ = 0.0f;
    autoMovieDone_ = false;
    if ((param.buttons.held & kAccelerate) != 0) {
      SelectSeries(current_, 0, false);
      state_ = kIdle;
    } else {
      lastStep_ = step;
      state_ = kPageOut;
      package_->SetAnime(6, kLogo, 0.0f, true, false, 1.0f, false);
    }
    return;
  }
  const uint32_t pressed = param.buttons.triggered;
  if ((pressed & kConfirm) != 0) {
    pressed_ = kSeries;
    OnButtonClick(kSeries, kFirstPointer);
  } else if ((pressed & kShowDetail) != 0) {
    OnButtonClick(kFlow, kFirstPointer);
  } else if ((pressed & kCallFunction) != 0) {
    OnButtonClick(kProfile, kFirstPointer);
  } else if ((pressed & kCancel) != 0 || (param.mouse.triggered & kSecondPointer) != 0) {
    Leave();
  }
}

void TopMenuSeriesSelect::UpdateFade() {
  const float alpha = fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f);
  for (const char* layout : {kTour, kBackground, kLogo})
    if (auto* root = package_->GetNodeBase(layout, "Root")) root->SetAlpha(alpha, false);
  SetLogo("SeiresLogoL", left_);
  SetLogo("SeiresLogoR", right_);
  SetLogo("EffectLogo", effect_);
}

void TopMenuSeriesSelect::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || fade_ == nullptr) return;
  fade_->Update(param->deltaTime);
  switch (state_) {
    case kIntro:
      if (!fade_->IsEnd(kFadeGroup)) break;
      state_ = kTutorial;
      if (g_tutorial) {
        // The window is there from the next frame on.
        Task()->AddTask(g_tutorial(kTutorialId, kTutorialLayout), kScreenTutorial, true, GetId());
        break;
      }
      [[fallthrough]];
    case kTutorial:
      if (GetTask(kScreenTutorial) != nullptr) break;
      state_ = kArm;
      [[fallthrough]];
    case kArm:
      if (!skipOnce_ && Task()->IsFadeDone() && !package_->IsAnimePlaying(kLogo)) {
        if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) {
          bg->SetMenuTitle(TopMenuBG::kTitleNone);
          bg->SetBackgroundCode(150);
        }
        SetButtonsEnabled(true);
        state_ = kIdle;
      }
      skipOnce_ = false;
      break;
    case kIdle:
      if (idle_ < kIdleSeconds) {
        idle_ += param->deltaTime;
        HandleInput(*param);
      } else if (!autoMovieDone_ && IsProfileAvailable()) {
        StartProfileMovie();
        SetButtonsEnabled(false);
      } else {
        state_ = kInput;
      }
      break;
    case kInput:
      HandleInput(*param);
      break;
    case kPageOut:
      if (package_->IsAnimePlaying(kLogo)) break;
      SelectSeries(current_, lastStep_, false);
      state_ = kPageSlide;
      break;
    case kPageSlide:
      if (package_->IsAnimePlaying(kLogo)) break;
      // The slide is over: the logo layout comes back to rest, where it
      // shows the left picture of each pair, so both pictures of a pair now
      // show the series paged to (the banner keeps the slide's end, which
      // shows it already).
      left_ = right_ = effect_ = current_;
      SetUnitPicture("UnitImageL", current_, 'a');
      SetUnitPicture("UnitImageR", current_, 'a');
      package_->SetAnime(5, kLogo, 0.0f, true, false, 1.0f, false);
      state_ = kPageIn;
      break;
    case kPageIn:
      if (package_->IsAnimePlaying(kLogo)) break;
      state_ = kIdle;
      break;
    case kToStageSelect:
      if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
        base->PlayMenuAnime(4, 0.0f, true, false);
      Task()->AddTask(new TopMenuStageSelect(GetCurrentKey()), kScreenStageSelect, true, GetId());
      SuspendTask(kSelf, -1);
      idle_ = kIdleSeconds;
      autoMovieDone_ = true;
      state_ = kFromStageSelect;
      break;
    case kFromStageSelect:
      if (GetTask(kScreenStageSelect) == nullptr && !skipOnce_) {
        package_->SetAnime(2, kTour, 0.0f, true, false, 1.0f, true);
        package_->SetAnime(4, kLogo, 0.0f, true, false, 1.0f, true);
        package_->SetAnime(4, kBackground, 0.0f, true, false, 1.0f, true);
        state_ = kArm;
      } else {
        skipOnce_ = false;
      }
      break;
    case kToFlow: {
      if (package_->IsAnimePlaying(kBackground) || !fade_->IsEnd(kFadeGroup)) break;
      if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
        base->PlayMenuAnime(6, 0.0f, true, true);
      const SeriesEntry* entry =
          current_ < seriesCount_ ? &entries_[static_cast<size_t>(current_)] : nullptr;
      flowStart_ = entry != nullptr && !entry->stageIds.empty() ? entry->stageIds.front() : 0;
      Task()->AddTask(new TopMenuStageFlow(&flowStart_), kScreenStageFlow, true, GetId());
      fade_->StartIPO(kFadeGroup, 0.0f, false);
      SuspendTask(kSelf, -1);
      idle_ = kIdleSeconds;
      autoMovieDone_ = true;
      state_ = kFromFlow;
      break;
    }
    case kFromFlow:
      if (flowStart_ >= 1) {
        skipOnce_ = TryDirectStageSelect();
        state_ = kFromStageSelect;
      } else {
        state_ = kArm;
      }
      break;
    case kProfileMovie:
      if (!RunWait(*param)) state_ = kArm;
      break;
    case kLeave:
      if (package_->IsAnimePlaying(kBackground) || !fade_->IsEnd(kFadeGroup)) break;
      if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
        base->PlayMenuAnime(3, 0.0f, true, true);
      BriefingTask::PlayBgm(kTopMenuMusic, -1.0f, 1);
      state_ = kEnded;
      EndTask(kSelf, -1);
      break;
    default:
      break;
  }
  UpdateFade();
}

void TopMenuSeriesSelect::OnResume() {
  BindReturnButton(kTour, "return", [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer) Leave();
  });
  if (auto* button =
          package_ != nullptr ? package_->GetNodeButton(kTour, "StageFrowBtn") : nullptr) {
    button->SetPressCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnButtonPress(b->GetButtonNumber(), mask);
    });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton* b, unsigned int mask) {
      OnButtonClick(b->GetButtonNumber(), mask);
    });
  }
}

void TopMenuSeriesSelect::End() {
  if (package_ == nullptr) return;
  for (const char* layout : {kTour, kBackground, kLogo}) package_->SetVisible(false, layout);
}

}  // namespace TopMenu
