#pragma once
// The one-line help text at the bottom of a menu screen, drawn with the
// resident layout package "information_message" (nodes "Root" and
// "MessageText"). The owning mode creates one, tells it which message to
// show as the cursor moves (by message number: the text is message
// 300000 + number of the "messagestring" table), calls Update every frame
// and Draw in its draw pass. A text too long for the line scrolls
// endlessly; the line fades in or out over 0.1 s when shown or hidden.
//
// The option that hides the information lines belongs to the options
// record, which lives above this module: the owner of the options
// installs a query for it (SetHiddenQuery).
//
// States: 0 until the package is ready, then 1.

#include <cstdint>
#include <memory>

#include "common/source/module/commonlayout/scrolltext.h"

namespace LayoutAnime {
class LayAniPackage;
}

namespace CommonLayout {

// A text made endless: it is filled up with full-width spaces until it
// covers its area and then doubled, so that after sliding by the length
// of one copy the text shows as it did at the start and the jump back is
// not seen.
class ScrollScriptStringLoop : public ScrollText {
 public:
  using ScrollText::ScrollText;
  // Pads and doubles the node's text (the margin is not used); the
  // overflow is the width of one padded copy. The state does not change:
  // the owner calls Reset to start the cycle.
  void Setup(float margin) override;
};

class InformationMessage {
 public:
  static constexpr const char* kPackageName = "information_message";
  static constexpr int32_t kDefaultPriority = 4800;
  static constexpr int32_t kMessageBase = 300000;
  static constexpr float kFadeSeconds = 0.1f;
  static constexpr float kScrollSpeed = 100.0f;
  static constexpr float kScrollMargin = 100.0f;
  // SetMessageId arguments with a meaning of their own.
  static constexpr int32_t kHide = -3;
  static constexpr int32_t kKeep = -2;
  static constexpr int32_t kClear = -1;

  // Whether the player's options hide the information lines.
  using HiddenQuery = bool (*)();
  // Installs the query (null: never hidden).
  static void SetHiddenQuery(HiddenQuery query);

  InformationMessage() = default;
  virtual ~InformationMessage();
  InformationMessage(const InformationMessage&) = delete;
  InformationMessage& operator=(const InformationMessage&) = delete;

  // Once the package is ready: the scroller, then every frame the scroll
  // and the fade towards shown or hidden.
  void Update(float dt);
  // The line at its priority, unless the options hide it (it goes on
  // updating).
  void Draw();
  // kHide fades the line out (the text stays); kKeep does nothing;
  // kClear empties the text and shows the line; a positive number other
  // than the one shown puts its text in and shows the line; any other
  // value only shows it. A number given before the package is ready or
  // the message table is loaded is kept, and its text goes in as soon as
  // both are there (Update looks every frame), so a screen that names its
  // first line early does not lose it.
  virtual void SetMessageId(int32_t id);
  // Puts the text into the line and restarts its scroll; a null text
  // shows "ID: h" and the message number in five digits. Nothing before
  // the package is ready.
  void SetText(const char* text);

  int32_t GetState() const { return state_; }
  int32_t GetMessageId() const { return messageId_; }
  bool IsVisible() const { return visible_; }
  float GetAlpha() const { return alpha_; }
  int32_t GetPriority() const { return priority_; }
  void SetPriority(int32_t priority) { priority_ = priority; }
  const ScrollScriptStringLoop* GetScroller() const { return scroller_.get(); }

 private:
  LayoutAnime::LayAniPackage* Package() const;
  // Puts the text of messageId_ in once the package is ready and the
  // table loaded; until then the text stays pending.
  void ShowPendingText();

  int32_t state_ = 0;
  int32_t priority_ = kDefaultPriority;
  int32_t messageId_ = 0;
  // Whether messageId_'s text still has to go into the line.
  bool textPending_ = false;
  bool visible_ = true;
  float alpha_ = 0.0f;
  std::unique_ptr<ScrollScriptStringLoop> scroller_;
};

}  // namespace CommonLayout
