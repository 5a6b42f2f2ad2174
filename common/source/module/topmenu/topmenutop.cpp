#include "common/source/module/topmenu/topmenutop.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/config/config.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/groupdispatch/returndisplayer.h"
#include "common/source/module/topmenu/allclearbonus.h"
#include "common/source/module/topmenu/getdirectly.h"
#include "common/source/module/topmenu/newgetinfo.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/seriesselect.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topprofannounce.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/network/achievementrules.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TopMenu {
namespace {

using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kFirstPointer;
using Input::kUp;
using Screens::kCursorSound;
using Screens::kDecideSound;
using Screens::kRefusedSound;
constexpr int32_t kSpacingGroup = 0;
constexpr int32_t kListGroup = 1;
constexpr int32_t kDialogPriority = 2000;
using Screens::kAllClearBonusWord;
// Scene kinds of rows 1..5.
constexpr int32_t kRowKinds[] = {TopMenuTask::kNextBriefingRoom, TopMenuTask::kNextGroupDispatch,
                                 TopMenuTask::kNextQuestList, TopMenuTask::kNextGallery,
                                 TopMenuTask::kNextEditBgm};
constexpr int kRowStage = 0;
constexpr int kRowOptions = 6;
constexpr int kRowSaveLoad = 7;
constexpr int kRowTitle = 8;
constexpr int8_t kYes = 1;
constexpr int8_t kNo = 2;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

// ---- TopMenuSwitch --------------------------------------------------------------

void TopMenuSwitch::Start() {
  state_ = kWaitTextures;
  fadeIn_ = true;
  GameFlags::SetWord(TopMenuTop::kNoticeShownWord, 0);
}

void TopMenuSwitch::Update(BriefingTask::BriefingTaskParam*) {
  switch (state_) {
    case kWaitTextures: {
      LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
      // A dictionary that could not be read (said once by the registry)
      // does not hold the menu up: it goes on without those pictures.
      if (textures != nullptr && textures->IsLoading()) return;
      Task()->AddTask(new TopMenuBG, kScreenBG, false, -1);
      Task()->AddTask(new TopMenuEffectBG, kScreenEffectBG, false, -1);
      Task()->AddTask(new TopMenuBase, kScreenBase, false, -1);
      state_ = kWaitScreens;
      return;
    }
    case kWaitScreens: {
      auto* effect = static_cast<TopMenuEffectBG*>(GetTask(kScreenEffectBG));
      auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase));
      // An effect background that cannot be read does not hold the menu
      // up: it counts as settled.
      if (effect != nullptr && !effect->IsSettled()) return;
      if (base == nullptr || !base->IsReady()) return;
      base->PlayMenuAnime(2, 1.0f, false, false);
      SuspendTask(kScreenBase, -1);
      if (GameFlags::GetWord(kAllClearBonusWord) == 1) {
        // The completion bonus first; it fades the menu in itself.
        if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) {
          bg->SetBackgroundCode(-3);
          bg->SetMenuTitle(5);
        }
        Task()->AddTask(new TopAllClearBonus, kScreenAllClearBonus, true, GetId());
        SuspendTask(kSelf, -1);
        fadeIn_ = false;
        state_ = kMusic;
        return;
      }
      state_ = kMusic;
      [[fallthrough]];
    }
    case kMusic:
      BriefingTask::PlayBgm(kTopMenuMusic, -1.0f, 1);
      if (!NewGetInfo::HasNewAcquisitions()) {
        OpenTop();
        return;
      }
      state_ = kNotice;
      [[fallthrough]];
    case kNotice:
      if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetMenuTitle(5);
      Task()->AddTask(new NewGetInfo, kScreenNewGetInfo, true, GetId());
      fadeIn_ = false;
      GameFlags::SetWord(TopMenuTop::kNoticeShownWord, 1);
      state_ = kOpen;
      SuspendTask(kSelf, -1);
      return;
    case kOpen:
      OpenTop();
      return;
    default:
      return;
  }
}

void TopMenuSwitch::OpenTop() {
  // A screen before the menu that left it black (the bonus, when nothing
  // new is announced after it) does not keep it black.
  if (!fadeIn_ && Task()->IsFadeDone() && Task()->GetFadeAlpha() > 0.5f) fadeIn_ = true;
  if (fadeIn_) Task()->StartFade(true, 0.2f, false);
  Task()->AddTask(new TopMenuTop, kScreenTop, true, GetId());
  ResumeTask(kScreenBase, false);
  state_ = kWaitTextures;
  SuspendTask(kSelf, -1);
}

// ---- TopMenuTop -----------------------------------------------------------------

TopMenuTop::TopMenuTop() = default;
TopMenuTop::~TopMenuTop() = default;

void TopMenuTop::Start() {
  cursor_ = static_cast<int>(GameFlags::GetWord(kCursorWord));
  if (cursor_ < 0 || cursor_ >= kRows) cursor_ = 0;
  ipo_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  ipo_->CreateGroup(kSpacingGroup, 0.0f);
  ipo_->AddInterpolation(kSpacingGroup, BriefingTask::kCurveSmoothStep, 0.0f, 0.2f, false);
  ipo_->CreateGroup(kListGroup, 0.0f);
  ipo_->AddInterpolation(kListGroup, BriefingTask::kCurveSmoothStep, 0.0f, 0.2f, false);
  ipo_->StartIPO(kSpacingGroup, 0.0f, false);
  ipo_->StartIPO(kListGroup, 0.0f, false);
  ipo_->FinishIPO(kListGroup, -1);
  package_ = Task()->GetPackage();
  if (package_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  layout_ = package_->FindLayout(kLayoutName);
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "Loop")) {
    loop->SetLoopCount(kRows, true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int row = node->AsLoop()->GetCurrentIndex();
      if (auto* folder = package_->GetNodeBase(kLayoutName, "BtnFolder"))
        folder->SetPriority(6 * (kRows - row), false);
      if (auto* button = package_->GetNodeButton(kLayoutName, "MenuButton"))
        button->SetButtonState(row == cursor_ ? 2 : 0);
      if (auto* text = package_->GetNodeText(kLayoutName, "command_name")) {
        text->SetVertexColor(0, {1.0f, 1.0f, 1.0f, 1.0f}, false);
        if (row >= 0 && row < kRows) text->SetStringId(kTextIds[row], false);
      }
    });
  }
  package_->SetVisible(true, kLayoutName);
  if (LayoutAnime::LayAniPackage* cursor = package_->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "MenuButton")) {
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kInput) return;
      const int row = package_->GetNodeLoop(kLayoutName, "Loop")->GetCurrentIndex();
      if (row != cursor_ && row >= 0 && row < kRows) {
        cursor_ = row;
        PlaySound(kCursorSound);
      }
      ShowBackgroundCode();
    });
    button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != kFirstPointer || state_ != kInput) return;
      const int row = package_->GetNodeLoop(kLayoutName, "Loop")->GetCurrentIndex();
      if (row >= 0 && row < kRows) cursor_ = row;
      OnDecide();
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ == kInput) ShowBackgroundCode();
    });
    button->SetHitTestEnabled(false);
  }
  SetMenuTitle(1);
  ShowBackgroundCode();
}

int32_t TopMenuTop::GetBackgroundCode() const { return kBackgroundCodes[cursor_]; }

void TopMenuTop::ShowBackgroundCode() const {
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG)))
    bg->SetBackgroundCode(GetBackgroundCode());
}

void TopMenuTop::SetMenuTitle(int index) const {
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetMenuTitle(index);
}

void TopMenuTop::SetPointerInput(bool on) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "MenuButton"))
    button->SetHitTestEnabled(on);
}

int32_t TopMenuTop::GetJumpStage(uint32_t* seriesKey) const {
  int32_t stage = 0;
  if (cursor_ != kRowStage || jumpStage_ != 0) {
    stage = jumpStage_;
  } else {
    stage = static_cast<int32_t>(GameFlags::GetWord(kLastStageWord));
  }
  uint32_t key = 0;
  if (stage == 0 || !Task()->FindSeriesOfStage(stage, &key)) return 0;
  if (seriesKey != nullptr) *seriesKey = key;
  return stage;
}

void TopMenuTop::SetJumpStage(int32_t stage) {
  jumpStage_ = stage;
  if (stage > 0 && GetTask(kScreenSeriesSelect) == nullptr) state_ = kJump;
}

void TopMenuTop::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr) return;
  ipo_->Update(param->deltaTime);
  Step(param);
  UpdateReturnDisplayer(*param);
  ApplyMenuFade();
}

void TopMenuTop::UpdateReturnDisplayer(const BriefingTask::BriefingTaskParam& param) {
  GroupDispatch::GroupDispatchReturnDisplayer* displayer = Task()->GetReturnDisplayer();
  if (displayer == nullptr) return;
  if (param.param != nullptr) {
    displayer->Update(*param.param);
  } else {
    displayer->Update(BriefingTask::FrameParam(&param));
  }
}

void TopMenuTop::Step(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kEntry:
      if (!Task()->IsFadeDone()) return;
      if (!PendingDirectAcquisitions().empty()) {
        // Directly delivered units and parts go to the capture list after
        // the notice.
        dialog_ = std::make_unique<CommonLayout::CommonDialog>(
            kDialogPriority, kRewardsDeliveredMessage, kYes, kConfirm,
            CommonLayout::CommonDialog::DefaultPosition,
            CommonLayout::CommonDialog::DefaultPosition, true, true);
        deliverDirect_ = true;
        postWaitState_ = kCompletionNotice;
        state_ = kWaitDialog;
        return;
      }
      state_ = kCompletionNotice;
      [[fallthrough]];
    case kCompletionNotice:
      if (GameFlags::GetWord(GameFlags::kCompletionWord) == 1) {
        GameFlags::SetWord(GameFlags::kCompletionWord, 2);
        dialog_ = std::make_unique<CommonLayout::CommonDialog>(
            kDialogPriority, kCompletionMessage, kYes, kConfirm,
            CommonLayout::CommonDialog::DefaultPosition,
            CommonLayout::CommonDialog::DefaultPosition, true, true);
        postWaitState_ = kEntryChecks;
        state_ = kWaitDialog;
        return;
      }
      state_ = kEntryChecks;
      [[fallthrough]];
    case kEntryChecks:
      state_ = kWaitIpo;
      jumpStage_ = 0;
      SetMenuTitle(1);
      ShowBackgroundCode();
      // The collection announcement is made once per top screen; it ends
      // by itself.
      if (!announcementCreated_) {
        announcementCreated_ = true;
        Task()->AddTask(new TopProfAnnounce, TopProfAnnounce::kScreenId, false, -1);
      }
      UpdateAchievements();
      StartSavePromptIfDue();
      return;
    case kWaitIpo:
      if (!ipo_->IsEnd(-1)) return;
      StartTrialCheck();
      return;
    case kArm:
      SetPointerInput(true);
      ShowBackgroundCode();
      state_ = kInput;
      return;
    case kInput:
      HandleInput(*param);
      return;
    case kChoice:
      if (ipo_->IsEnd(kListGroup)) StartChoice();
      return;
    case kJump:
      if (jumpStage_ != 0) {
        Task()->AddTask(new TopMenuSeriesSelect, kScreenSeriesSelect, true, GetId());
        SuspendTask(kSelf, -1);
      }
      state_ = kEntryChecks;
      return;
    case kSaveLoadFadeOut:
    case kSaveLoadOpen:
    case kSaveLoadReturn:
      UpdateSaveLoad();
      return;
    case kOptions:
      UpdateOptions(param);
      return;
    case kWaitDialog: {
      if (wait_) {
        if (!RunWait(*param)) state_ = postWaitState_;
        return;
      }
      if (dialog_ == nullptr) {
        state_ = postWaitState_;
        return;
      }
      const int8_t result = dialog_->UpdateMain(param->buttons, param->mouse, param->deltaTime);
      if (result == 0) return;
      dialog_.reset();
      if (deliverDirect_) {
        deliverDirect_ = false;
        if (!DeliverDirectAcquisitions()) {
          // Too little room in the capture list: the player first chooses
          // what to let go (screen 19), which then delivers the rest.
          StartScreenWait([] { return new TopMenuGetDirectly; }, TopMenuGetDirectly::kScreenId,
                          postWaitState_, false);
          return;
        }
        ShowBackgroundCode();
      }
      if (result != kYes || postWaitState_ != kArm) {
        state_ = postWaitState_;
        return;
      }
      // The return to the title was confirmed.
      nextKind_ = TopMenuTask::kNextTitle;
      Task()->StartFade(false, 0.0f, false);
      state_ = kLeave;
      return;
    }
    case kLeave:
      if (!Task()->IsFadeDone()) return;
      Task()->SetNextScene(nextKind_);
      state_ = kEnded;
      return;
    default:
      return;
  }
}

void TopMenuTop::UpdateAchievements() {
  // After the new-acquisition notice: the collection, when it changed.
  if (GameFlags::GetWord(kNoticeShownWord) != 0) {
    if (GameFlags::GetWord(kCollectionChangedWord) != 0)
      Achievement::CheckCollection(Briefing::GetCampaignRecords());
    GameFlags::SetWord(kNoticeShownWord, 0);
    GameFlags::SetWord(kCollectionChangedWord, 0);
  }
  // Back from a stage: the collection, the quests and the option parts.
  if (GameFlags::GetWord(kStageStartedWord) != 0) {
    GameFlags::SetWord(kStageStartedWord, 0);
    Achievement::CheckCollectionFull(Briefing::GetCampaignRecords());
  }
}

void TopMenuTop::ApplyMenuFade() {
  LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "Loop");
  // The rows spread from one another as group 0 runs; the list fades with
  // group 1.
  loop->SetItemIntervalY(
      static_cast<int>(kRowSpacing * ipo_->CalcIPO(kSpacingGroup, 0, 0.0f, 1.0f)));
  loop->SetAlpha(ipo_->CalcIPO(kListGroup, 0, 0.0f, 1.0f), false);
}

void TopMenuTop::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  if (BriefingTask::MoveCursorIndex(param.buttons, kUp, kDown, &cursor_, kRows, true, true, false,
                                    kCursorSound) != 0) {
    ShowBackgroundCode();
    return;
  }
  if ((param.buttons.triggered & kConfirm) != 0) OnDecide();
}

void TopMenuTop::OnDecide() {
  if (state_ != kInput) return;
  state_ = kChoice;
  if (cursor_ == kRowStage) {
    if (Task()->GetSeriesList().empty()) {
      // No opened stage: there is no series to choose from.
      Task()->BuildSeriesList();
      if (Task()->GetSeriesList().empty()) {
        PlaySound(kRefusedSound);
        state_ = kInput;
        return;
      }
    }
    ipo_->StartIPO(kListGroup, 0.0f, true);
  } else if (cursor_ == kRowOptions) {
    OpenOptions();
  } else if (cursor_ == kRowSaveLoad) {
    Task()->StartFade(false, 0.5f, false);
    state_ = kSaveLoadFadeOut;
  } else if (cursor_ == kRowTitle) {
    postWaitState_ = kArm;
    dialog_ = std::make_unique<CommonLayout::CommonDialog>(
        kDialogPriority, "d00140", kYes, kConfirm, kNo, kCancel,
        CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
        true, true);
    state_ = kWaitDialog;
  }
  PlaySound(kDecideSound);
  SetPointerInput(false);
}

void TopMenuTop::StartChoice() {
  GameFlags::SetWord(kCursorWord, static_cast<uint32_t>(cursor_));
  if (cursor_ == kRowStage) {
    Task()->BuildSeriesList();
    if (auto* base = static_cast<TopMenuBase*>(GetTask(kScreenBase)))
      base->PlayMenuAnime(GetJumpStage(nullptr) != 0 ? 8 : 3, 0.0f, true, false);
    Task()->AddTask(new TopMenuSeriesSelect, kScreenSeriesSelect, true, GetId());
    state_ = kEntryChecks;
    ipo_->StartIPO(kListGroup, 0.0f, false);
    SuspendTask(kSelf, -1);
    return;
  }
  if (cursor_ >= 1 && cursor_ <= 5) {
    nextKind_ = kRowKinds[cursor_ - 1];
    Task()->StartFade(false, 0.5f, false);
    state_ = kLeave;
    return;
  }
  state_ = kArm;
}

void TopMenuTop::Draw() {
  if (jumpStage_ == 0) {
    if (GroupDispatch::GroupDispatchReturnDisplayer* displayer = Task()->GetReturnDisplayer())
      displayer->Draw();
  }
  if (dialog_ != nullptr) dialog_->Draw();
  if (config_ != nullptr) config_->Draw();
}

void TopMenuTop::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void TopMenuTop::OnResume() {
  if (package_ != nullptr) package_->SetVisible(true, kLayoutName);
}

}  // namespace TopMenu
