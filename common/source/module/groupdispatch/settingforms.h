#pragma once
// The two modal forms of the dispatch setting: which of the four groups
// goes (group setting form) and how many time-shortening items are spent
// (item setting form, also used on a group already out to cut its
// remaining time). Both bind the screen's GroupDispatchModel weakly and
// write their choice back into it when they close with result 1; a model
// that has gone away makes them read nothing. Each item shortens the time
// by 30 minutes.
//
// Results: 1 chosen, 2 cancelled (the cancel button), 0 closed without a
// choice (the close button or the pointer's right button). Main thread
// only; both draw at priority 10000.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/source/system/event/eventhandler.h"
#include "common/source/utility/drawing/layoutanime/design.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeBase;
class LayoutNodeButton;
class LayoutNodeController;
class LayoutNodeExternal;
class LayoutNodeLoop;
class LayoutNodeSprite;
class LayoutNodeSwitch;
class LayoutNodeText;
}  // namespace LayoutAnime

namespace GroupDispatch {

class GroupDispatchModel;
class GroupSettingItem;

class GroupDispatchSettingFormBase : public Design::Form {
 public:
  static constexpr int32_t kDrawPriority = 10000;

  explicit GroupDispatchSettingFormBase(const char* layoutName);
  ~GroupDispatchSettingFormBase() override;

  void SetModel(const std::shared_ptr<GroupDispatchModel>& model) { model_ = model; }
  // The bound model, held for the caller's use; null once it has gone.
  std::shared_ptr<GroupDispatchModel> GetModel() const { return model_.lock(); }

  // A newly pressed right button that nothing took closes the form
  // without a result.
  void OnPointer(Design::PointerInput* pointer) override;
  // Also starts the layout's animation from its start.
  bool Open() override;

 protected:
  // A button of the layout that acts on a left click while the form is
  // fully opened and the frame's input is not taken yet; `entered` (when
  // given) runs as the pointer enters it. Null when the layout has none.
  LayoutAnime::LayoutNodeButton* BindButton(const char* name, std::function<void()> clicked,
                                            std::function<void()> entered = {});
  // Whether a click may act now (and marks the frame's pointer taken).
  bool TakeClick();
  // A named node of the own layout, of any class; null when missing.
  LayoutAnime::LayoutNodeBase* Node(const char* name) const;
  LayoutAnime::LayoutNodeText* TextNode(const char* name) const;

 private:
  std::weak_ptr<GroupDispatchModel> model_;
};

class GroupDispatchGroupSettingForm final : public GroupDispatchSettingFormBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_group_setting";
  static constexpr int32_t kGroups = 4;
  // Cursor indices past the group rows.
  static constexpr int32_t kCancelSetting = 4;
  static constexpr int32_t kOrganise = 5;
  // The clip value of repetition r is kClipBase + r.
  static constexpr int32_t kClipBase = 40;
  // The pad's extra buttons: cancel the setting, ask to organise.
  static constexpr uint32_t kCancelSettingButton = 0x8000;
  static constexpr uint32_t kOrganiseButton = 0x40;

  GroupDispatchGroupSettingForm();
  ~GroupDispatchGroupSettingForm() override;

  // False until the layout is ready. Binds the model, puts the cursor on
  // its group (row 0 without one), makes the preview follow the cursor
  // and opens.
  bool Open(const std::shared_ptr<GroupDispatchModel>& model);
  using GroupDispatchSettingFormBase::Open;
  // The group again after the management menu: the preview's group
  // notice and the cursor row's name.
  void RefreshGroup();

  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;
  void OnClosed(System::EventArgs args) override;

  // Raised (sender the form) when the player asks to organise the groups;
  // the form stays open with its pointer input off.
  System::EventHandlerList& GetOrganiseEvent() { return organise_; }

  // 0..3 a group row, 4 cancel the setting, 5 organise.
  int32_t GetCursor() const;
  const std::optional<int32_t>& GetChosenGroup() const { return chosen_; }
  const GroupDispatchModel& GetPreview() const { return *preview_; }

 private:
  void MoveCursor(int32_t index);
  void ChooseGroup();
  void CancelSetting(bool buzzer);
  void RequestOrganise();
  void ApplyRow(int32_t row);

  int32_t row_ = 0;
  int32_t column_ = 0;
  std::optional<int32_t> chosen_;
  std::unique_ptr<GroupDispatchModel> preview_;
  std::unique_ptr<GroupSettingItem> item_;
  System::EventHandlerList organise_;
  LayoutAnime::LayoutNodeLoop* loop_ = nullptr;
};

class GroupDispatchItemSettingForm final : public GroupDispatchSettingFormBase {
 public:
  static constexpr const char* kLayoutName = "group_dispatch_item_setting";
  static constexpr int32_t kMaxCount = 999;
  static constexpr int32_t kItemMinutes = 30;
  static constexpr const char* kChangedSound = "sa00130.hqa";

  GroupDispatchItemSettingForm();
  ~GroupDispatchItemSettingForm() override;

  // `forGroup`: false the mission being prepared, true the model's group
  // that is already out. Binds the model, reads the stock, takes the
  // model's item count and the time limit, prints the target; then opens.
  bool Open(const std::shared_ptr<GroupDispatchModel>& model, bool forGroup);
  using GroupDispatchSettingFormBase::Open;

  void OnReady(LayoutAnime::LayAniObject* layout) override;
  void OnInput(float dt, Design::ButtonInput* input) override;
  void ApplyToRoot(LayoutAnime::LayAniObject* layout) override;

  bool IsForGroup() const { return forGroup_; }
  int32_t GetCount() const { return count_; }
  int32_t GetStock() const { return stock_; }
  int32_t GetTimeLimit() const { return limit_; }
  // min(stock, limit), never above 999.
  int32_t GetMax() const;
  // The seconds before the items: the mission's minutes x 60, or the
  // group's remaining seconds.
  int64_t GetTimeBefore() const;

 private:
  void SetTarget(const std::shared_ptr<GroupDispatchModel>& model, bool forGroup);
  void Step(int32_t amount);
  bool CanConfirm() const;
  void Confirm();

  bool forGroup_ = false;
  int32_t count_ = 0;
  int32_t limit_ = 0;
  int32_t stock_ = 0;
};

}  // namespace GroupDispatch
