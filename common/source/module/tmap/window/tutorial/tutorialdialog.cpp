#include "common/source/module/tmap/window/tutorial/tutorialdialog.h"

#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/tmap/window/menu/informationmessage.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace TMap {

namespace {

// The map root's flag while an event skip runs the map fast.
constexpr uint16_t kEventSkipRunning = 0x0004;

TaskUpdateParam ViewerParam(const TaskParam& param) {
  return TaskUpdateParam{param.buttons, param.mouse, param.deltaTime};
}

}  // namespace

// ---- TutorialDialog ----------------------------------------------------------------

TutorialDialog::TutorialDialog(int32_t id) : Task(kTypeId, true) {
  if (id != 0) TutorialQueue().push_back(id);
}

TutorialDialog::~TutorialDialog() {
  if (viewer_ != nullptr) CloseViewer();
}

void TutorialDialog::InstallFactory() {
  SetTutorialDialogFactory([]() -> Task* { return new TutorialDialog; });
}

void TutorialDialog::CloseViewer() {
  CommonLayout::TutorialDialog::UnloadLayout();
  viewer_.reset();
  shownId_ = 0;
}

void TutorialDialog::Update(const TaskParam& param) {
  if (viewer_ != nullptr) {
    if (viewer_->GetState() == CommonLayout::TutorialDialog::kSetUp &&
        LayoutAnime::GetGlobalManager().IsPackageUnavailable(
            CommonLayout::kTutorialDialogPackage)) {
      native::Log("[TMap::TutorialDialog] the layout %s cannot be had; tutorial %d is left out\n",
                  CommonLayout::kTutorialDialogPath, shownId_);
      CloseViewer();
      return;
    }
    viewer_->Update(ViewerParam(param));
    const int32_t state = viewer_->GetState();
    if (state == CommonLayout::TutorialDialog::kIdle ||
        state == CommonLayout::TutorialDialog::kFinished) {
      CloseViewer();
    }
    return;
  }
  std::deque<int32_t>& queue = TutorialQueue();
  while (!queue.empty()) {
    const int32_t id = queue.front();
    queue.pop_front();
    if (!Database::FindTutorial(id)) {
      native::Log("[TMap::TutorialDialog] tutorial %d is not in the tutorial table; left out\n",
                  id);
      continue;
    }
    viewer_ = std::make_unique<CommonLayout::TutorialDialog>(kViewerPriority, id);
    shownId_ = id;
    CommonLayout::TutorialDialog::LoadLayout();
    return;
  }
  End();
}

void TutorialDialog::Draw(const TaskParam& param) {
  (void)param;
  if (viewer_ != nullptr) viewer_->Draw();
}

void TutorialDialog::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -2;
}

// ---- Tutorial (the list) -----------------------------------------------------------

Tutorial::Tutorial() : Task(kTypeId, true) {}

Tutorial::~Tutorial() {
  if (panel_ != nullptr) panel_->Close();
}

bool Tutorial::RequestClose() { return panel_ != nullptr && panel_->RequestClose(); }

void Tutorial::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  TaskRegistry* root = GetRoot();
  auto* line = root != nullptr
                   ? dynamic_cast<InformationMessage*>(root->FindTask(InformationMessage::kTypeId))
                   : nullptr;
  panel_ = std::make_unique<CommonLayout::TutorialListPanel>(
      kPanelPriority, line != nullptr ? &line->GetLine() : nullptr);
}

void Tutorial::Update(const TaskParam& param) {
  if (panel_ == nullptr) {
    End();
    return;
  }
  panel_->Update(ViewerParam(param));
  if (panel_->GetState() == CommonLayout::TutorialListPanel::kFinished) End();
}

void Tutorial::Draw(const TaskParam& param) {
  (void)param;
  if (panel_ != nullptr) panel_->Draw();
}

void Tutorial::Terminate(const TaskParam& param) {
  if (panel_ != nullptr) {
    panel_->Close();
    panel_.reset();
  }
  Task::Terminate(param);
}

void Tutorial::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = kHelpId;
}

// ---- ShowTutorialFromScript ---------------------------------------------------------

void ShowTutorialFromScript::Update(const TaskParam& param) {
  (void)param;
  const TaskRegistry* root = GetRoot();
  if (!requested_) {
    if (root != nullptr && (root->GetFlags() & kEventSkipRunning) != 0) return;
    RequestTutorial(id_);
    requested_ = true;
    return;
  }
  if (root == nullptr || root->FindTask(TaskType::kTutorialDialog) == nullptr) End();
}

}  // namespace TMap
