#include "common/source/module/groupdispatch/dialogservice.h"

#include <algorithm>
#include <utility>

namespace GroupDispatch {

void DialogService::Initialize() {
  closedHandler_ = System::CreateMemberHandler(this, &DialogService::OnDialogClosed);
}

void DialogService::Finalize() {
  for (auto& [name, entry] : entries_) entry.dialog.reset();
  entries_.clear();
  current_.clear();
  closedHandler_.reset();
}

bool DialogService::Register(const std::string& name,
                             std::shared_ptr<IGroupDispatchDialog> dialog) {
  if (dialog == nullptr || name.empty() || Contains(name)) return false;
  Entry entry;
  entry.name = name;
  entry.dialog = std::move(dialog);
  entries_.emplace(name, std::move(entry));
  return true;
}

IGroupDispatchDialog* DialogService::Find(const std::string& name) const {
  const Entry* entry = FindEntry(name);
  return entry != nullptr ? entry->dialog.get() : nullptr;
}

const DialogService::Entry* DialogService::FindEntry(const std::string& name) const {
  const auto it = entries_.find(name);
  return it != entries_.end() ? &it->second : nullptr;
}

DialogService::Entry* DialogService::CurrentEntry() {
  const auto it = entries_.find(current_);
  return it != entries_.end() ? &it->second : nullptr;
}

bool DialogService::IsQueued(const std::string& name) const {
  return std::find(stack_.begin(), stack_.end(), name) != stack_.end();
}

bool DialogService::IsBusy() const { return FindEntry(current_) != nullptr || !stack_.empty(); }

int32_t DialogService::Open(const std::string& name) {
  IGroupDispatchDialog* dialog = Find(name);
  if (dialog == nullptr) return kNothingDone;
  if (IsCurrent(name) || IsQueued(name)) return kNothingDone;
  if (!dialog->Open()) {
    dialog->ClearEventHandlers();
    return kRefused;
  }
  if (CurrentEntry() != nullptr) stack_.push_back(current_);
  current_ = name;
  // Shared, so that it runs after the handlers callers added directly.
  dialog->GetClosedEvent().Add(closedHandler_);
  return kOpened;
}

void DialogService::OnDialogClosed(void*, System::EventArgs) {
  if (Entry* entry = CurrentEntry()) entry->closed = true;
}

bool DialogService::UpdateLoading(float dt) {
  bool loading = false;
  for (auto& [name, entry] : entries_) {
    if (entry.closed) {
      entry.dialog->ClearEventHandlers();
      if (name == current_) current_.clear();
      entry.closed = false;
    }
    if (!entry.loaded) {
      if (entry.dialog->UpdateLoading(dt))
        loading = true;
      else
        entry.loaded = true;
    }
  }
  return loading;
}

void DialogService::Update(const TaskUpdateParam& param) {
  UpdateLoading(param.deltaTime);
  if (!stack_.empty() && CurrentEntry() == nullptr) {
    current_ = stack_.back();
    stack_.pop_back();
  }
  Entry* entry = CurrentEntry();
  if (entry != nullptr && entry->loaded) entry->dialog->Update(param);
}

void DialogService::Draw() {
  Entry* entry = CurrentEntry();
  if (entry != nullptr && entry->loaded) entry->dialog->Draw();
}

void SystemDialogService::Initialize() {
  BeforeInitialize();
  DialogService::Initialize();
  AfterInitialize();
}

void SystemDialogService::Finalize() {
  BeforeFinalize();
  DialogService::Finalize();
  AfterFinalize();
}

}  // namespace GroupDispatch
