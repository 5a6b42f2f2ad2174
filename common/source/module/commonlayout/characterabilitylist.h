#pragma once
// The list of the abilities the player holds in stock: one row per stocked
// ability with its name and count (18 rows visible, a scroll bar over the
// rest) and a detail area with the name and description of the cursor
// row's ability.
//
// A plain object on the resident layout package "AbilityList" (layout
// "List_Ability"): its owner calls Update every frame until it returns
// false, calls Draw every frame and then deletes it. The management menu's
// ability screen and the map's ability window derive from it; the virtual
// operations are the points they replace (the management menu pages
// between characters through OnPageButton).
//
// States: 0 set-up, 5 fading in, 10 input, 999 closing, -1 finished.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/campaignlists.h"
#include "common/source/system/input/inputstate.h"

struct TaskUpdateParam;

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeButton;
class LayoutNodeFolder;
class LayoutTexture;
}  // namespace LayoutAnime

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {

class CommonScrollBar;
class InformationMessage;
class ScrollText;

class CharacterAbilityList {
 public:
  static constexpr const char* kPackageName = "AbilityList";
  static constexpr const char* kLayoutName = "List_Ability";
  static constexpr int kVisibleRows = 18;
  static constexpr int kPlaceholderId = 100922;
  static constexpr int kInformationId = 2101;
  static constexpr float kFadeSeconds = 0.3f;

  enum State : int32_t {
    kSetup = 0,
    kFadingIn = 5,
    kInput = 10,
    kClosing = 999,
    kFinished = -1,
  };

  using Entry = Briefing::BBAbilityStockList::Entry;

  CharacterAbilityList(int32_t priority, InformationMessage* information, int backgroundFlag);
  virtual ~CharacterAbilityList();
  CharacterAbilityList(const CharacterAbilityList&) = delete;
  CharacterAbilityList& operator=(const CharacterAbilityList&) = delete;

  // The frame's work; false when finished, or when the package is missing.
  virtual bool Update(const TaskUpdateParam* param);
  virtual void Draw();
  // Reloads the stock, the row count and the scroll bar.
  virtual void Refresh();
  virtual void Setup();
  virtual void HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse);
  virtual void SetButtonsEnabled(bool enabled);
  virtual void OnReturnButton(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  virtual void OnAbilityButton(LayoutAnime::LayoutNodeButton* button, uint32_t mask);
  // The previous/next buttons; nothing here.
  virtual void OnPageButton(LayoutAnime::LayoutNodeButton* /*button*/) {}
  virtual void UpdateInformation();

  // Closes without a sound (the map's window).
  void Close();
  // The detail area for the cursor entry; `previous` is the index before
  // a move (-1 for none).
  void RefreshDetail(int previous);
  void SetMarquees();

  int32_t GetState() const { return state_; }
  int GetCursorIndex() const { return top_ + cursor_; }
  int GetCursorRow() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetPreviousIndex() const { return previous_; }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  const CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  bool AreButtonsEnabled() const { return buttonsEnabled_; }
  // The row the pointer is over (-1: none), as the row button's enter and
  // leave callbacks set it.
  void SetHoveredRow(int row) { hovered_ = row; }

 protected:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  int32_t state_ = kSetup;
  int32_t priority_;
  int cursor_ = 0;
  int top_ = 0;

 private:
  void FillRow(LayoutAnime::LayoutNodeFolder* loop);
  LayoutAnime::LayoutNodeButton* ReturnButton() const;
  LayoutAnime::LayoutNodeButton* PageButton(const char* external, const char* layout) const;
  void PlayExternalLoop(const char* external);
  void SetText(const char* node, const char* text);
  bool MoveRows(const Input::ButtonState& buttons);

  int backgroundFlag_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fades_;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  std::vector<Entry> entries_;
  int previous_ = -1;
  int hovered_ = -1;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  InformationMessage* information_;
  std::unique_ptr<ScrollText> targetMarquee_;
  std::unique_ptr<ScrollText> nameMarquee_;
  bool buttonsEnabled_ = false;
  std::string placeholder_;
};

}  // namespace CommonLayout
