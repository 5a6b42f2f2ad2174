#include "common/source/module/commonlayout/scrolltext.h"

#include <algorithm>

#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/textdrawer.h"

namespace CommonLayout {

ScrollText::ScrollText(LayoutAnime::LayoutNodeText* node, float speed, bool doNotMove)
    : speed_(speed), doNotMove_(doNotMove), node_(node) {
  if (node_ != nullptr) {
    // Its resting place: read during an opening slide, the slid position
    // would become the place the marquee keeps putting it back to.
    const LayoutAnime::Vec2 position = node_->GetRestingPosition();
    originX_ = position.x;
    originY_ = position.y;
    baseAlpha_ = node_->GetColor().a;
    height_ = node_->GetTextAreaSize().height;
  }
  alpha_ = baseAlpha_;
}

void ScrollText::Measure(float textWidth, float areaWidth, float margin) {
  if (textWidth < areaWidth) {
    overflow_ = 0.0f;
    state_ = kIdle;
  } else {
    overflow_ = textWidth - areaWidth + margin;
  }
}

void ScrollText::Setup(float margin) {
  if (node_ == nullptr) return;
  // The drawer takes the node's current text and font first.
  LayoutAnime::NodeRenderContext context;
  node_->UpdateDrawer(&context, nullptr, false);
  const dav::math::Rect bounds = node_->GetTextBounds();
  Measure(bounds.right - bounds.left, node_->GetTextAreaSize().width, margin);
}

void ScrollText::SetupWithText(float margin, const char* text) {
  if (node_ == nullptr) return;
  // The node's drawer takes its font and layout first; a copy of those
  // lays out the given text.
  LayoutAnime::NodeRenderContext context;
  node_->UpdateDrawer(&context, nullptr, false);
  const dav::TextDrawer* drawer = node_->GetDrawer();
  if (drawer == nullptr) return;
  dav::TextDrawer measure;
  measure.fontKey = drawer->fontKey;
  measure.secondaryKey = drawer->secondaryKey;
  measure.secondaryCharacters = drawer->secondaryCharacters;
  measure.boxSize = drawer->boxSize;
  measure.horizontalFit = drawer->horizontalFit;
  measure.verticalFit = drawer->verticalFit;
  measure.horizontalAlignment = drawer->horizontalAlignment;
  measure.verticalAlignment = drawer->verticalAlignment;
  measure.letterSpacing = drawer->letterSpacing;
  measure.lineSpacing = drawer->lineSpacing;
  measure.fixedLineHeight = drawer->fixedLineHeight;
  measure.lineHeight = drawer->lineHeight;
  measure.fallbackCharacter = drawer->fallbackCharacter;
  measure.SetText(text != nullptr ? text : "");
  measure.Update();
  Measure(measure.bounds[2] - measure.bounds[0], node_->GetTextAreaSize().width, margin);
}

void ScrollText::Apply() const {
  if (node_ != nullptr) node_->SetAlpha(alpha_, false);
}

void ScrollText::PlaceSharedNode(LayoutAnime::LayoutNodeText* node, bool marqueeRow) const {
  if (node == nullptr) return;
  if (marqueeRow) {
    node->SetPosition(GetCurrentX(), GetCurrentY(), false);
    node->SetAlpha(GetCurrentAlpha(), false);
  } else {
    node->SetPosition(GetRestX(), GetRestY(), false);
    node->SetAlpha(1.0f, false);
  }
}

void ScrollText::Reset() {
  timer_ = 0.0f;
  offset_ = 0.0f;
  slide_ = 0.0f;
  if (node_ != nullptr) node_->SetPosition(originX_, originY_, false);
  if (overflow_ > 0.0f) state_ = kWaitStart;
  alpha_ = baseAlpha_;
  Apply();
}

void ScrollText::Update(float dt) {
  const bool moves = node_ != nullptr && !doNotMove_;
  switch (state_) {
    case kWaitStart:
      timer_ += dt;
      if (timer_ > kWaitSeconds) state_ = kSliding;
      break;
    case kSliding:
      offset_ += speed_ * dt;
      if (moves) node_->SetPositionX(originX_ - std::min(offset_, overflow_), false);
      if (offset_ > overflow_) {
        timer_ = 0.0f;
        state_ = kWaitEnd;
      }
      break;
    case kWaitEnd:
      timer_ += dt;
      if (timer_ > kWaitSeconds) {
        timer_ = 0.0f;
        state_ = kFadingOut;
      }
      break;
    case kFadingOut:
      timer_ += dt;
      // Each frame takes off the share of the time accumulated so far, so
      // the text is gone well before the end of the state.
      alpha_ = std::max(0.0f, alpha_ - baseAlpha_ * timer_ / kFadeSeconds);
      if (moves) Apply();
      if (timer_ > kFadeSeconds) {
        // Just below the box, to slide up into place.
        if (moves) node_->SetPosition(originX_, originY_ + height_, false);
        offset_ = 0.0f;
        slide_ = height_;
        timer_ = 0.0f;
        state_ = kReturning;
      }
      break;
    case kReturning:
      timer_ += dt;
      slide_ = std::max(0.0f, slide_ - height_ * timer_ / kFadeSeconds);
      alpha_ = std::min(baseAlpha_, alpha_ + baseAlpha_ * timer_ / kFadeSeconds);
      if (moves) {
        Apply();
        node_->SetPositionY(originY_ + slide_, false);
      }
      if (timer_ > kFadeSeconds) {
        if (moves) node_->SetPositionY(originY_, false);
        Reset();
      }
      break;
    default:
      break;
  }
}

ScrollScriptString::ScrollScriptString(LayoutAnime::LayoutNodeScript* node, float speed,
                                       bool doNotMove)
    : ScrollText(nullptr, speed, doNotMove), script_(node) {}

void ScrollScriptString::Setup(float margin) {
  if (script_ == nullptr) return;
  Measure(script_->GetTextWidth(), script_->GetTextAreaSize().width, margin);
}

void ScrollScriptString::Reset() {
  ScrollText::Reset();
  if (script_ != nullptr) script_->SetOffset({0.0f, 0.0f});
}

void ScrollScriptString::Update(float dt) {
  // Without a text node the base only counts the waits and fades.
  if (state_ != kSliding) ScrollText::Update(dt);
  // The slide also runs in the frame the wait has just ended.
  if (state_ != kSliding) return;
  const bool moves = script_ != nullptr && !doNotMove_;
  offset_ += speed_ * dt;
  if (moves) script_->SetOffset({-offset_, 0.0f});
  if (offset_ > overflow_) {
    if (moves) script_->SetOffset({-overflow_, 0.0f});
    timer_ = 0.0f;
    state_ = kWaitEnd;
  }
}

}  // namespace CommonLayout
