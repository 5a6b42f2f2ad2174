#pragma once
// The small modal dialogs of group dispatch. Each is a Design::Dialog on
// one package of "data/layout/group_dispatch/" (package and layout carry
// the same name) and also an IGroupDispatchDialog, the face through which
// a DialogService keeps, opens and stacks them.
//
// The layouts hold a background rectangle "dialog_bg", the message text
// "dialog_message" and the switch "dialog_button_type" whose index is the
// dialog type (which buttons show): 0 OK, 1 OK and Cancel, 4 Retry and
// Cancel. The pad's decide and cancel buttons answer by type as
// Design::Dialog maps them; a click on a bound layout button answers with
// that button's result, but only once the dialog is fully opened.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/source/system/event/eventhandler.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace LayoutAnime {
class LayoutNodeBase;
class LayoutNodeSwitch;
class LayoutNodeText;
}  // namespace LayoutAnime

namespace GroupDispatch {

class IGroupDispatchDialog {
 public:
  virtual ~IGroupDispatchDialog() = default;
  // Callers add their handlers here and read GetResult in them.
  virtual System::EventHandlerList& GetClosedEvent() = 0;
  virtual bool IsReady() const = 0;
  // True while the package is still loading.
  virtual bool UpdateLoading(float dt) = 0;
  virtual bool Update(const TaskUpdateParam& param) = 0;
  virtual void Draw() = 0;
  // False when the dialog is already shown.
  virtual bool Open() = 0;
  // Empties the opened, closing and closed handler lists.
  virtual void ClearEventHandlers() = 0;
  virtual int32_t GetResult() const = 0;
};

class GroupDispatchDialogBase : public Design::Dialog, public IGroupDispatchDialog {
 public:
  static constexpr int32_t kDrawPriority = 20000;

  // `layoutName` names the package below the group dispatch folder and
  // the layout inside it.
  explicit GroupDispatchDialogBase(const char* layoutName);
  ~GroupDispatchDialogBase() override;

  System::EventHandlerList& GetClosedEvent() override { return ComponentBase::GetClosedEvent(); }
  bool IsReady() const override { return Dialog::IsReady(); }
  bool UpdateLoading(float dt) override { return Dialog::UpdateLoading(dt); }
  bool Update(const TaskUpdateParam& param) override { return Dialog::Update(param); }
  void Draw() override { Dialog::Draw(); }
  bool Open() override { return Dialog::Open(); }
  void ClearEventHandlers() override;
  int32_t GetResult() const override { return Form::GetResult(); }

  // Changes mark the dialog for the next draw; the same value does not.
  void SetMessageId(int32_t id);
  void SetMessageText(const std::string& text);
  void SetBackgroundShown(bool shown);
  int32_t GetMessageId() const { return messageId_; }
  const std::string& GetMessageText() const { return messageText_; }
  bool IsDirty() const { return dirty_; }

  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // When marked: the background, the message and the button set.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  void OnDialogTypeChanged() override { dirty_ = true; }

 protected:
  // Makes the layout button `node` answer with `result` when clicked with
  // the dialog fully opened; a missing node is left out.
  void BindResultButton(const char* node, int32_t result);

 private:
  std::string layoutPath_;
  bool backgroundShown_ = true;
  int32_t messageId_ = 0;
  std::string messageText_;
  bool dirty_ = true;
  LayoutAnime::LayoutNodeBase* background_ = nullptr;
  LayoutAnime::LayoutNodeText* message_ = nullptr;
  LayoutAnime::LayoutNodeSwitch* buttonType_ = nullptr;
};

// One-button, two-button and retry messages, chosen by kind.
class GroupDispatchCautionDialog final : public GroupDispatchDialogBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_dialog02";
  // Kind 0 asks whether to retry a lost connection.
  static constexpr int32_t kKindCount = 8;

  GroupDispatchCautionDialog();

  // The message id and dialog type of the kind (0..7); other kinds leave
  // the dialog as it is.
  void SetKind(int32_t kind);
  // The message id and type a kind gives; false for an unknown kind.
  static bool KindValues(int32_t kind, int32_t* messageId, int32_t* type);

  void OnReady(LayoutAnime::LayAniObject* layout) override;
};

class SituationItem;

// A yes/no question (OK and Cancel) about dispatching, recalling or
// reporting, chosen by kind, that can show one group's situation row under
// it ("group_situation", the row layout of the situation list).
class GroupDispatchConfirmDialog final : public GroupDispatchDialogBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_dialog01";
  // 0 send on the mission, 1 recall, 2 recall with items lost, 3 receive
  // the results of groups back, 4 take a group off the sortie.
  static constexpr int32_t kKindCount = 5;
  // The row's names scroll, clipped as the situation list clips them.
  static constexpr int32_t kClipValue = 50;

  GroupDispatchConfirmDialog();
  ~GroupDispatchConfirmDialog() override;

  // The kind's message with OK and Cancel; kinds 0 and 4 show no group.
  // Other kinds leave the dialog as it is.
  void SetKind(int32_t kind);
  // The message a kind asks with; 0 for an unknown kind.
  static int32_t KindMessage(int32_t kind);
  // The group the row shows (none: the row is hidden); the row takes its
  // names at once.
  void SetGroup(std::optional<int32_t> group);
  std::optional<int32_t> GetGroup() const { return group_; }
  // The row (null before the layout is ready).
  SituationItem* GetSituationItem() const { return item_.get(); }

  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // The row shows exactly while a group is set, with its button focused.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  // The answer keys, and the row's marquees move on.
  void OnInput(float dt, Design::ButtonInput* input) override;

 private:
  std::optional<int32_t> group_;
  std::unique_ptr<SituationItem> item_;
  LayoutAnime::LayoutNodeBase* situation_ = nullptr;
};

// Asks whether to spend time-shortening items: message 200700 with the
// count in full-width digits, and the stock before and after ("？？？？？"
// for a count not given). OK and Cancel.
class GroupDispatchItemDialog final : public GroupDispatchDialogBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_item_dialog";
  static constexpr int32_t kMessageId = 200700;

  GroupDispatchItemDialog();

  // A changed value marks the dialog for the next draw.
  void SetItemCount(int32_t count);
  void SetCountBefore(std::optional<int32_t> count);
  void SetCountAfter(std::optional<int32_t> count);
  int32_t GetItemCount() const { return itemCount_; }

  void OnReady(LayoutAnime::LayAniObject* layout) override;
  // When marked: the message and the two counts.
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

 private:
  int32_t itemCount_ = 0;
  std::optional<int32_t> before_;
  std::optional<int32_t> after_;
  bool itemsDirty_ = true;
};

}  // namespace GroupDispatch
