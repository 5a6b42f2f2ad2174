#include "common/source/module/topmenu/topmenusaveload.h"

#include <utility>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/config/config.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/trialdataload.h"
#include "common/source/module/groupdispatch/savedataservice.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace TopMenu {
namespace {

constexpr int32_t kHideHelpLine = -3;
constexpr int32_t kOptionsPriority = 2500;
using Screens::kTopMenuMusic;

SaveDataServiceFactory& Factory() {
  static SaveDataServiceFactory factory;
  return factory;
}

// The group-dispatch save process as the removal screen uses it: its own
// caution dialog at the screen's priority, the message with OK and
// Cancel, and no main save after (the stage start saves by itself).
class GroupDispatchSaveProcess final : public SaveDataService {
 public:
  void SetPriority(int32_t priority) override { service_.StartDialogs(priority); }
  bool UpdateLoading(float dt) override { return service_.UpdateLoading(dt); }
  void Begin(Completion completion, int32_t messageId) override {
    service_.BeginWithMessage(std::move(completion), messageId, false);
  }
  void Update(const TaskUpdateParam& param) override {
    frame_ = param;
    service_.Update(param);
  }
  // Steps with the frame of the last Update.
  void StepProcess() override { service_.Process(frame_); }
  int32_t GetProcessState() const override { return service_.GetState(); }
  bool IsReady() const override { return service_.IsReady(); }
  void Draw() override { service_.Draw(); }
  void End() override { service_.Stop(); }

 private:
  GroupDispatch::SaveDataService service_;
  TaskUpdateParam frame_;
};

void HideHelpLine(const BriefingTask::BriefingTaskHandler& screen) {
  if (auto* bg = static_cast<TopMenuBG*>(screen.GetTask(kScreenBG)))
    bg->SetBackgroundCode(kHideHelpLine);
}

}  // namespace

// ---- TopMenuSaveLoad -------------------------------------------------------------

TopMenuSaveLoad::TopMenuSaveLoad(uint8_t mode) : mode_(mode) {}
TopMenuSaveLoad::~TopMenuSaveLoad() = default;

void TopMenuSaveLoad::Start() {
  state_ = kRunning;
  if (mode_ == kSavePrompt) {
    screen_ = std::make_unique<SaveLoad::SaveLoadLayout>(false, 2, true);
    screen_->skip = true;
  } else {
    screen_ = std::make_unique<SaveLoad::SaveLoadLayout>(false, 0, true);
  }
  HideHelpLine(*this);
}

void TopMenuSaveLoad::Update(BriefingTask::BriefingTaskParam* param) {
  if (state_ == kEnded) {
    EndTask(kSelf, -1);
    return;
  }
  if (screen_ == nullptr) {
    state_ = kEnded;
    return;
  }
  screen_->Update(BriefingTask::FrameParam(param));
  if (screen_->GetState() != SaveLoad::SaveLoadLayout::kFinished) return;
  screen_.reset();
  state_ = kEnded;
}

void TopMenuSaveLoad::Draw() {
  if (screen_ != nullptr) screen_->Draw();
}

// ---- TopMenuTrialLoad ------------------------------------------------------------

TopMenuTrialLoad::TopMenuTrialLoad() = default;
TopMenuTrialLoad::~TopMenuTrialLoad() = default;

void TopMenuTrialLoad::Start() {
  state_ = kRunning;
  import_ = std::make_unique<SaveLoad::TrialDataLoadFromTopMenu>();
  import_->Start();
  HideHelpLine(*this);
}

void TopMenuTrialLoad::Update(BriefingTask::BriefingTaskParam* param) {
  if (state_ == kEnded) {
    EndTask(kSelf, -1);
    return;
  }
  if (import_ == nullptr) {
    state_ = kEnded;
    return;
  }
  import_->Update(BriefingTask::FrameParam(param));
  if (import_->GetState() != SaveLoad::TrialDataLoadFromTopMenu::kFinished) return;
  import_->End();
  import_.reset();
  state_ = kEnded;
}

void TopMenuTrialLoad::Draw() {
  if (import_ != nullptr) import_->Draw();
}

// ---- TopMenuSaveRemove -----------------------------------------------------------

void SetSaveDataServiceFactory(SaveDataServiceFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<SaveDataService> MakeGroupDispatchSaveService() {
  return std::make_unique<GroupDispatchSaveProcess>();
}

TopMenuSaveRemove::TopMenuSaveRemove(uint8_t* mayStart) : mayStart_(mayStart) {}

TopMenuSaveRemove::~TopMenuSaveRemove() = default;

void TopMenuSaveRemove::Start() {
  state_ = kLoading;
  service_ = Factory() ? Factory()() : MakeGroupDispatchSaveService();
  if (service_ == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  service_->SetPriority(kPriority);
  HideHelpLine(*this);
}

void TopMenuSaveRemove::Update(BriefingTask::BriefingTaskParam* param) {
  switch (state_) {
    case kLoading:
      if (service_ == nullptr || service_->UpdateLoading(param->deltaTime)) return;
      service_->Begin(
          [flag = mayStart_] {
            if (flag != nullptr) *flag = 1;
            return true;
          },
          kMessageId);
      state_ = kProcess;
      return;
    case kProcess:
      service_->Update(BriefingTask::FrameParam(param));
      service_->StepProcess();
      if (service_->GetProcessState() == 0) state_ = kEnded;
      return;
    case kEnded:
      EndTask(kSelf, -1);
      return;
    default:
      return;
  }
}

void TopMenuSaveRemove::Draw() {
  if (service_ != nullptr && service_->IsReady()) service_->Draw();
}

void TopMenuSaveRemove::End() {
  if (service_ != nullptr) service_->End();
}

// ---- The top screen's save, load, options and trial steps ------------------------

void TopMenuTop::OpenOptions() {
  BriefingTask::PlayBgm(kTopMenuMusic, -1.0f, 1);
  config_ = std::make_unique<Config>();
  config_->SetFadeBack(true);
  config_->SetPriority(kOptionsPriority);
  config_->Start();
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(kHideHelpLine);
  state_ = kOptions;
}

void TopMenuTop::UpdateOptions(BriefingTask::BriefingTaskParam* param) {
  if (config_ == nullptr) {
    state_ = kEntryChecks;
    return;
  }
  config_->Update(BriefingTask::FrameParam(param));
  if (config_->GetState() != Config::kFinished) return;
  config_->End();
  config_.reset();
  ShowBackgroundCode();
  state_ = kEntryChecks;
}

void TopMenuTop::UpdateSaveLoad() {
  switch (state_) {
    case kSaveLoadFadeOut:
      if (!Task()->IsFadeDone()) return;
      if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
      for (int16_t screen : {kScreenBase, kScreenBG, kScreenEffectBG}) SuspendTask(screen, -1);
      state_ = kSaveLoadOpen;
      [[fallthrough]];
    case kSaveLoadOpen:
      Task()->StartFade(true, 0.0f, false);
      Task()->AddTask(new TopMenuSaveLoad(TopMenuSaveLoad::kMenu), kScreenSaveLoad, true, GetId());
      SuspendTask(kSelf, -1);
      state_ = kSaveLoadReturn;
      return;
    case kSaveLoadReturn: {
      const int code = Scene::GetSceneResultCode();
      if (code == Scene::kResultTitle ||
          (code == Scene::kResultDefault && SaveLoad::HasPendingSaveLoadRequest())) {
        nextKind_ = code == Scene::kResultTitle ? TopMenuTask::kNextTitle : TopMenuTask::kNextStage;
        Task()->StartFade(false, 0.0f, false);
        state_ = kLeave;
        return;
      }
      Task()->StartFade(true, 0.5f, false);
      for (int16_t screen : {kScreenBase, kScreenBG, kScreenEffectBG}) ResumeTask(screen, false);
      state_ = kEntry;
      return;
    }
    default:
      return;
  }
}

bool TopMenuTop::StartSavePromptIfDue() {
  if (GameFlags::GetWord(kSavePromptWord) == 0) return false;
  GameFlags::SetWord(kSavePromptWord, 0);
  StartScreenWait([] { return new TopMenuSaveLoad(TopMenuSaveLoad::kSavePrompt); }, kScreenSaveLoad,
                  kWaitIpo, false);
  return true;
}

void TopMenuTop::StartTrialCheck() {
  StartScreenWait([] { return new TopMenuTrialLoad; }, kScreenTrialLoad, kArm, true);
}

void TopMenuTop::StartScreenWait(std::function<TopMenuTaskHandler*()> make, int16_t id,
                                 int32_t postWaitState, bool leaveForPendingLoad) {
  postWaitState_ = postWaitState;
  subState_ = 0;
  wait_ = [this, make = std::move(make), id,
           leaveForPendingLoad](BriefingTask::BriefingTaskParam&) {
    if (subState_ == 0) {
      Task()->AddTask(make(), id, true, GetId());
      subState_ = 10;
      return true;
    }
    if (GetTask(id) != nullptr) return true;
    // An import that loaded data leaves it pending: the menu leaves for
    // it.
    if (leaveForPendingLoad && Scene::GetSceneResultCode() == Scene::kResultDefault &&
        SaveLoad::HasPendingSaveLoadRequest()) {
      nextKind_ = TopMenuTask::kNextStage;
      postWaitState_ = kLeave;
      Task()->StartFade(false, 0.0f, false);
    }
    return false;
  };
  state_ = kWaitDialog;
}

}  // namespace TopMenu
