#include "common/source/module/tmap/core/root/gameover.h"

#include <algorithm>
#include <utility>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/root/mapdialog.h"
#include "common/source/module/tmap/core/root/mapsaveload.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

constexpr const char* kLayout = GameOver::kLayoutName;
constexpr int16_t kButtonNormal = 0;
constexpr int16_t kButtonDisabled = 1;
constexpr int16_t kButtonFocused = 2;

struct Command {
  int32_t text;
  int32_t help;
};
constexpr Command kCommands[GameOver::kChoiceCount] = {
    {105807, GameOver::kHelpRetry}, {100060, GameOver::kHelpLoad}, {105808, GameOver::kHelpGiveUp}};

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

RootTask* MapRoot() { return dynamic_cast<RootTask*>(GetRoot()); }

constexpr int8_t kAnswerYes = 1;

void SetHelpLinePriority(int32_t priority) {
  TaskRegistry* root = GetRoot();
  auto* line = root != nullptr
                   ? dynamic_cast<InformationMessage*>(root->FindTask(InformationMessage::kTypeId))
                   : nullptr;
  if (line != nullptr) line->SetLinePriority(priority);
}

// The music fades out over two seconds; the record of the track that was
// playing survives the stop.
void FadeOutMusic(float seconds) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = seconds;
  bgm.StopAll();
  bgm.PopParams();
}

}  // namespace

GameOver::GameOver(bool confirm)
    : LayoutTask(kTypeId, true, false), state_(confirm ? kConfirming : kWaitLayout) {}

GameOver::~GameOver() = default;

bool GameOver::IsChoiceEnabled(int32_t choice) {
  // Load is offered even while an auto-save runs: the load list then
  // ends at once and the commands come back.
  return choice >= kRetry && choice < kChoiceCount;
}

void GameOver::Draw(const TaskParam& param) {
  if (state_ >= kFadingIn) LayoutTask::Draw(param);
}

void GameOver::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = state_ == kChoosing ? kCommands[choice_].help : -3;
}

void GameOver::OnInitialize(const TaskParam& param) {
  (void)param;
  SetHelpLinePriority(kHelpLineRaisedPriority);
  if (state_ != kConfirming) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) {
    End();
    return;
  }
  auto* question = new CommonDialog(kConfirmPriority, Database::GetLayStringById(kConfirmQuestion),
                                    kAnswerYes, Input::kConfirm, 2, Input::kCancel,
                                    CommonLayout::CommonDialog::DefaultPosition,
                                    CommonLayout::CommonDialog::DefaultPosition, true, true);
  question->SetEventListener(this);
  root->AddTask(question, kPriorityLast);
  question_ = question;
}

void GameOver::OnTerminate(const TaskParam& param) {
  (void)param;
  SetHelpLinePriority(kHelpLinePriority);
  if (question_ != nullptr) {
    question_->SetEventListener(nullptr);
    question_->End();
    question_ = nullptr;
  }
}

bool GameOver::OnTaskEnd(Task* task) {
  (void)task;
  return false;
}

void GameOver::OnTaskRemoved(Task* task) {
  if (task != question_) return;
  const bool yes = static_cast<CommonDialog*>(task)->GetResult() == kAnswerYes;
  question_ = nullptr;
  if (!yes) {
    // The player stays on the stage.
    End();
    return;
  }
  state_ = kWaitLayout;
}

void GameOver::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // Without its screen the stage is given up (once the player has said
  // yes): a lost stage must leave the map.
  choice_ = kGiveUp;
  if (state_ == kWaitLayout) state_ = kStartFadeOut;
}

void GameOver::StartScreen() {
  LayAniPackage* package = GetPackage();
  package->SetLoop(true, nullptr);
  package->StartAnime(-1, nullptr, 1.0f, false);
  package->SetVisible(true, nullptr);
  if (LayoutNodeBase* root = package->FindNode(kLayout, "Root")) {
    root->SetPriority(kRootPriority, false);
    root->SetAlpha(0.0f, false);
  }
  if (auto* loop = package->FindNodeOfClass<LayoutNodeLoop>(kLayout, "CommandLoop")) {
    loop->SetLoopCount(kChoiceCount, false);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { ShowCommand(loop->GetCurrentIndex()); });
    if (auto* button = package->FindNodeOfClass<LayoutNodeButton>(kLayout, "CommandButton")) {
      button->SetCursorEnterCallback([this, loop](LayoutNodeButton*) {
        const int row = loop->GetCurrentIndex();
        if (state_ != kChoosing || row == choice_ || row < 0 || row >= kChoiceCount) return;
        choice_ = row;
        PlaySe("sa00140.hqa");
      });
      button->SetReleaseCallback([this, loop](LayoutNodeButton*, unsigned int mask) {
        if (state_ == kChoosing && mask == Input::kFirstPointer) {
          choice_ = std::clamp(loop->GetCurrentIndex(), 0, kChoiceCount - 1);
          clicked_ = true;
        }
      });
    }
  }
  // The chosen row's mark loops its own animation, whatever the screen's
  // layout plays.
  if (LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
  if (TaskRegistry* root = GetRoot())
    root->StartTiming(kTimingFadeIn, 0.0f, kFadeInSeconds, this, false, false);
  GetCursorDisplayState().visible = false;
  Sound::Specific::GetBgm().Play(kMusic);
  state_ = kFadingIn;
}

void GameOver::ShowCommand(int row) {
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (package == nullptr || row < 0 || row >= kChoiceCount) return;
  const bool enabled = IsChoiceEnabled(row);
  if (auto* button = package->FindNodeOfClass<LayoutNodeButton>(kLayout, "CommandButton")) {
    button->SetButtonState(!enabled         ? kButtonDisabled
                           : row == choice_ ? kButtonFocused
                                            : kButtonNormal);
  }
  if (auto* selected = package->FindNodeOfClass<LayoutNodeSwitch>(kLayout, "IsSelected"))
    selected->SetSwitchIndex(row == choice_ ? 0 : 1, false);
  const char* text = Database::GetMessageText(kCommands[row].text);
  if (text[0] == '\0') return;
  auto* shown = package->FindNodeOfClass<LayoutNodeText>(kLayout, "EnabledText");
  auto* dimmed = package->FindNodeOfClass<LayoutNodeText>(kLayout, "DisabledText");
  if (shown != nullptr) {
    shown->SetText(text, false);
    shown->SetVisible(enabled, false);
  }
  if (dimmed != nullptr) {
    dimmed->SetText(text, false);
    dimmed->SetVisible(!enabled, false);
  }
}

void GameOver::OnUpdate(const TaskParam& param) {
  if (state_ == kWaitLayout) {
    if (IsLayoutFailed()) {
      state_ = kStartFadeOut;
    } else if (GetLayoutState() == kLayoutReady) {
      StartScreen();
      return;
    } else {
      return;
    }
  }
  if (state_ == kChoosing) {
    int32_t next = choice_;
    if (StepListCursor(&next, kChoiceCount, *param.buttons, Input::kUp, Input::kDown, false) != 0) {
      choice_ = next;
      PlaySe("sa00140.hqa");
      return;
    }
    const bool decide = (param.buttons->triggered & Input::kConfirm) != 0;
    const bool clicked = std::exchange(clicked_, false);
    if (!decide && !clicked) return;
    if (!IsChoiceEnabled(choice_)) {
      PlaySe("sa00070.hqa");
      return;
    }
    PlaySe("sa00010.hqa");
    if (choice_ == kLoad) {
      TaskRegistry* root = GetRoot();
      if (root == nullptr) return;
      auto* screen = new MapSaveLoad(MapSaveLoad::kLoadList, false);
      root->AddTask(screen, kPriorityLast);
      loadScreen_ = screen;
      state_ = kLoading;
      return;
    }
    state_ = kStartFadeOut;
    return;
  }
  clicked_ = false;
  if (state_ == kLoading) {
    // A loaded save ends the map from the load list; back here, the
    // player cancelled.
    const TaskRegistry* root = GetRoot();
    if (root != nullptr && root->IsTaskAlive(loadScreen_)) return;
    loadScreen_ = nullptr;
    state_ = kChoosing;
    return;
  }
  if (state_ != kStartFadeOut) return;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  auto* fade = new Fade(Fade::kFadeOut, kFadeOutSeconds, false);
  fade->priority = kFadePriority;
  fade->listener = this;
  root->AddTask(fade, kPriorityLast);
  state_ = kFadingOut;
}

void GameOver::OnTiming(TimingParameter* timing) {
  if (timing->key.id != kTimingFadeIn) return;
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  if (LayoutNodeBase* root = package != nullptr ? package->FindNode(kLayout, "Root") : nullptr)
    root->SetAlpha(timing->progress, false);
  if (timing->IsFinished()) state_ = kChoosing;
}

void GameOver::OnFadeOutEnd(Fade* fade) {
  (void)fade;
  if (state_ != kFadingOut) return;
  state_ = kDone;
  FadeOutMusic(kMusicFadeSeconds);
  RootTask* root = MapRoot();
  if (root == nullptr) return;
  if (choice_ == kRetry) {
    // Carried out once this frame's pass is over; the restart removes
    // this screen with the rest of the stage.
    root->RestartStage();
    return;
  }
  // Give-up: the roster and the score as the stage began; a stage that
  // has played a turn also gives back its captures, quests and gauges.
  const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
  const bool full = stage != nullptr && stage->GetTurn() > 0;
  if (full) root->GetRestorationBuffer().RestoreCaptureList();
  root->RestoreStageStart(full);
  root->EndScene(RootTask::kExitGameOverMenu);
}

}  // namespace TMap
