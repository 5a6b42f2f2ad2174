#pragma once
// Keeps the group dispatch dialogs under names ("confirm", "caution",
// "reconnect", "item"), loads them, and shows one at a time. Opening a
// dialog while another is current puts the current one on a stack: it
// stays open with its state but is neither updated nor drawn until the
// newer one has closed, then it is current again (without reopening).
//
// The owner calls Initialize, registers its dialogs, runs Update and Draw
// every frame and calls Finalize at its end. A caller that wants a
// dialog's answer adds a handler to the dialog's closed event before
// Open and reads GetResult there; the handlers added before an Open run
// once only, because the service empties the dialog's handler lists on
// the update after it closed.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/system/event/eventhandler.h"
#include "common/source/system/task/basetaskhandler.h"

namespace GroupDispatch {

class DialogService {
 public:
  struct Entry {
    std::string name;
    std::shared_ptr<IGroupDispatchDialog> dialog;
    bool loaded = false;
    bool closed = false;
  };
  enum OpenResult : int32_t { kOpened = 0, kNothingDone = 1, kRefused = 2 };

  DialogService() = default;
  virtual ~DialogService() = default;
  DialogService(const DialogService&) = delete;
  DialogService& operator=(const DialogService&) = delete;

  // Makes the closed handler (replacing an earlier one).
  virtual void Initialize();
  // Releases every dialog and entry, the current name and the closed
  // handler; the stack stays.
  virtual void Finalize();
  // True while a registered dialog is still loading. Also retires the
  // dialogs that closed since the last call: their handler lists are
  // emptied and a closed current dialog stops being current.
  virtual bool UpdateLoading(float dt);

  // False for a null dialog, an empty name or a name already taken.
  bool Register(const std::string& name, std::shared_ptr<IGroupDispatchDialog> dialog);
  bool Contains(const std::string& name) const { return entries_.count(name) != 0; }
  IGroupDispatchDialog* Find(const std::string& name) const;
  const Entry* FindEntry(const std::string& name) const;

  // kNothingDone for an unknown, current or stacked name; kRefused when the
  // dialog is already shown (the handlers just added to it are dropped).
  int32_t Open(const std::string& name);
  bool IsCurrent(const std::string& name) const { return current_ == name; }
  bool IsQueued(const std::string& name) const;
  // A registered dialog is current, or names wait on the stack.
  bool IsBusy() const;
  const std::string& GetCurrentName() const { return current_; }

  // UpdateLoading, then a stacked dialog comes back when none is current,
  // then the current dialog's update once it has loaded.
  void Update(const TaskUpdateParam& param);
  // The current dialog once it has loaded.
  void Draw();

 private:
  void OnDialogClosed(void* sender, System::EventArgs args);
  Entry* CurrentEntry();

  std::map<std::string, Entry> entries_;
  std::string current_;
  std::deque<std::string> stack_;
  std::shared_ptr<System::EventHandler> closedHandler_;
};

// The service of the dispatch screen. Its platform hooks around Initialize
// and Finalize do nothing on this platform.
class SystemDialogService final : public DialogService {
 public:
  void Initialize() override;
  void Finalize() override;

 private:
  void BeforeInitialize() {}
  void AfterInitialize() {}
  void BeforeFinalize() {}
  void AfterFinalize() {}
};

}  // namespace GroupDispatch
