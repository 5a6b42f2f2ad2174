#include "common/source/module/groupdispatch/savedataservice.h"

#include <utility>

#include "common/source/module/flow/savetasks.h"
#include "common/source/module/groupdispatch/dialogservice.h"
#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/system/core/appflags.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

// The main save and the deletion of the map saves both name slot 0 /
// "not all slots".
constexpr int kMainSaveSlot = 0;
constexpr bool kMapSlotsOnly = false;
constexpr int32_t kTwoButtonType = 1;

}  // namespace

SaveDataService::SaveDataService() { manager_.AddLayoutFile(MakeLayoutPath(kLayoutName).c_str()); }

SaveDataService::~SaveDataService() {
  // A caution still open must not call back into a deleted service.
  if (dialogs_ != nullptr && !ownDialogs_) {
    if (IGroupDispatchDialog* caution = dialogs_->Find(kCautionName)) {
      if (IsCautionShown()) caution->ClearEventHandlers();
    }
  }
}

bool SaveDataService::UpdateLoading(float dt) {
  const bool layout = LayoutBase::UpdateLoading(dt);
  const bool dialogs = dialogs_ != nullptr && dialogs_->UpdateLoading(dt);
  return layout || dialogs;
}

bool SaveDataService::Update(const TaskUpdateParam& param) {
  if (ownDialogs_ && dialogs_ != nullptr) dialogs_->Update(param);
  return LayoutBase::Update(param);
}

void SaveDataService::Draw() {
  if (state_ == kIdle) return;
  if (ownDialogs_ && dialogs_ != nullptr) dialogs_->Draw();
  LayoutBase::Draw();
  // The tasks' own waiting and error dialogs (a failed main save waits
  // for its answer).
  if (headers_ != nullptr) headers_->Draw();
  if (delete_ != nullptr) delete_->Draw();
  if (save_ != nullptr) save_->Draw();
}

void SaveDataService::OnReady(LayoutAnime::LayAniObject* layout) {
  layout->SetAnime(0, 0.0f, true, true, 1.0f, false);
}

void SaveDataService::ApplyToRoot(LayoutAnime::LayAniObject* layout) {
  if (LayoutAnime::LayoutNodeRoot* root = layout->GetRootNode())
    root->SetPriority(layoutPriority_, false);
}

void SaveDataService::SetDialogService(std::shared_ptr<DialogService> service) {
  dialogs_ = std::move(service);
  keptSoftReset_ = Game::IsSoftResetEnabled();
}

void SaveDataService::StartDialogs(int32_t priority) {
  auto service = std::make_shared<DialogService>();
  auto caution = std::make_shared<GroupDispatchCautionDialog>();
  caution->SetPriority(priority);
  service->Register(kCautionName, std::move(caution));
  service->Initialize();
  ownDialogs_ = true;
  layoutPriority_ = priority + 1;
  SetDialogService(std::move(service));
}

void SaveDataService::Stop() {
  if (ownDialogs_ && dialogs_ != nullptr) dialogs_->Finalize();
  Game::SetSoftResetEnabled(keptSoftReset_);
}

bool SaveDataService::IsCautionShown() const {
  return dialogs_ != nullptr &&
         (dialogs_->IsCurrent(kCautionName) || dialogs_->IsQueued(kCautionName));
}

void SaveDataService::FollowSoftReset(bool leaving, bool arriving) {
  if (leaving != arriving) Game::SetSoftResetEnabled(arriving);
}

void SaveDataService::CreateTask(int32_t state) {
  switch (state) {
    case kReadingHeaders:
      headers_ = std::make_unique<SaveLoad::LoadInformationHeader>();
      break;
    case kDeletingMapSave:
      delete_ = std::make_unique<SaveLoad::DeleteMapSaveData>(kMapSlotsOnly);
      break;
    case kSaving:
      save_ = std::make_unique<SaveLoad::MainDataSave>(kMainSaveSlot);
      break;
    default:
      break;
  }
}

void SaveDataService::Begin(Callback callback, std::optional<int32_t> kind,
                            std::optional<int32_t> messageId, bool saveAfter) {
  callback_ = std::move(callback);
  cautionKind_ = kind;
  cautionMessageId_ = messageId;
  saveAfter_ = saveAfter;
  if (state_ == kReadingHeaders) return;
  FollowSoftReset(state_ == kIdle && !IsCautionShown(), false);
  CreateTask(kReadingHeaders);
  state_ = kReadingHeaders;
}

void SaveDataService::BeginWithKind(Callback callback, int32_t cautionKind, bool saveAfter) {
  Begin(std::move(callback), cautionKind, std::nullopt, saveAfter);
}

void SaveDataService::BeginWithMessage(Callback callback, int32_t messageId, bool saveAfter) {
  Begin(std::move(callback), std::nullopt, messageId, saveAfter);
}

void SaveDataService::SaveMain() {
  if (state_ == kSaving) return;
  FollowSoftReset(state_ == kIdle && !IsCautionShown(), false);
  CreateTask(kSaving);
  state_ = kSaving;
}

bool SaveDataService::ChangeState(int32_t state) {
  if (state != state_) {
    CreateTask(state);
    const bool leaving = state_ == kIdle && !IsCautionShown();
    const bool arriving = state == kIdle && !IsCautionShown();
    state_ = state;
    FollowSoftReset(leaving, arriving);
  }
  return state_ == kIdle && !IsCautionShown();
}

void SaveDataService::ShowCaution() {
  IGroupDispatchDialog* dialog = dialogs_ != nullptr ? dialogs_->Find(kCautionName) : nullptr;
  auto* caution = dynamic_cast<GroupDispatchDialogBase*>(dialog);
  if (caution != nullptr) {
    auto* kinds = dynamic_cast<GroupDispatchCautionDialog*>(caution);
    if (cautionKind_.has_value() && kinds != nullptr) {
      kinds->SetKind(*cautionKind_);
    } else {
      caution->SetMessageId(cautionMessageId_.value_or(0));
      caution->SetDialogType(kTwoButtonType);
    }
    caution->GetClosedEvent().Add(
        System::CreateLambdaHandler([this](void*, System::EventArgs) { OnCautionClosed(); }));
    if (dialogs_->Open(kCautionName) != DialogService::kRefused) return;
  }
  // Nobody can be asked: the map save stays, and so does the campaign.
  native::Log(
      "GroupDispatch::SaveDataService: the caution dialog cannot be opened; the "
      "mid-map save is kept and nothing is saved\n");
  callback_ = nullptr;
  ChangeState(kIdle);
}

void SaveDataService::OnCautionClosed() {
  IGroupDispatchDialog* caution = dialogs_ != nullptr ? dialogs_->Find(kCautionName) : nullptr;
  if (caution != nullptr && caution->GetResult() == Design::kResultDecide) {
    if (state_ != kDeletingMapSave) {
      CreateTask(kDeletingMapSave);
      state_ = kDeletingMapSave;
    }
    return;
  }
  state_ = kIdle;
  callback_ = nullptr;
  // The caution that just closed is still current until the dialog
  // service's next update; only a caution waiting on the stack keeps the
  // soft reset off.
  if (dialogs_ == nullptr || !dialogs_->IsQueued(kCautionName)) Game::SetSoftResetEnabled(true);
}

bool SaveDataService::Process(const TaskUpdateParam& param) {
  if (ownDialogs_ && dialogs_ != nullptr && dialogs_->IsBusy()) return true;
  // A missing layout only shows nothing; the process still runs.
  if (!ready_ || state_ == kIdle) return false;
  switch (state_) {
    case kReadingHeaders: {
      // Null while the caution waits for its answer.
      if (headers_ == nullptr) return true;
      headers_->Update(param);
      if (!headers_->IsFinished()) return true;
      const bool mapSave = headers_->IsSucceeded() && headers_->HasManualSave();
      headers_.reset();
      if (mapSave)
        ShowCaution();
      else
        state_ = kCallingBack;
      return true;
    }
    case kDeletingMapSave:
      if (delete_ == nullptr) CreateTask(kDeletingMapSave);
      delete_->Update(param);
      if (!delete_->IsFinished()) return true;
      delete_.reset();
      state_ = kCallingBack;
      return true;
    case kCallingBack: {
      // Without a callback the save goes on as asked.
      bool goOn = true;
      if (callback_) {
        Callback callback = std::move(callback_);
        callback_ = nullptr;
        goOn = callback();
      }
      ChangeState(saveAfter_ && goOn ? kSaving : kIdle);
      return true;
    }
    case kSaving:
      if (save_ == nullptr) CreateTask(kSaving);
      save_->Update(param);
      if (!save_->IsFinished()) return true;
      // A failed save is said so and leaves the changes unsaved, so that
      // the owner can tell and save again.
      unsaved_ = !save_->IsSucceeded();
      if (unsaved_) native::Log("%s", kSaveFailed);
      save_.reset();
      ChangeState(kIdle);
      return true;
    default:
      return false;
  }
}

}  // namespace GroupDispatch
