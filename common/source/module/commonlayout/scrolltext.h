#pragma once
// A marquee for a text node whose text is wider than its area: it waits
// 2 s, slides the text left at `speed` layout units a second until its end
// shows, waits 2 s, fades it out (0.1 s), brings it back to the start
// from below its box while fading it in (0.1 s), and starts over. Owners
// call Setup (measures the text) and Reset whenever the text changes, and
// Update every frame. With do-not-move set the states run but the node
// stays where it is (only Reset places it).
//
// States: 0 idle, 1 waiting before the slide, 2 sliding, 3 waiting at the
// end, 4 fading out, 5 returning and fading in.

#include <cstdint>

namespace LayoutAnime {
class LayoutNodeText;
class LayoutNodeScript;
}  // namespace LayoutAnime

namespace CommonLayout {

class ScrollText {
 public:
  static constexpr float kWaitSeconds = 2.0f;
  static constexpr float kFadeSeconds = 0.1f;

  enum State : int32_t {
    kIdle = 0,
    kWaitStart = 1,
    kSliding = 2,
    kWaitEnd = 3,
    kFadingOut = 4,
    kReturning = 5,
  };

  // Reads the node's resting position (its constant, whatever an
  // animation adds at the moment), alpha and text-area height (a null
  // node moves nothing).
  ScrollText(LayoutAnime::LayoutNodeText* node, float speed, bool doNotMove);
  virtual ~ScrollText() = default;
  ScrollText(const ScrollText&) = delete;
  ScrollText& operator=(const ScrollText&) = delete;

  virtual void Update(float dt);
  // Back to the start: the node at its origin with its own alpha; the
  // cycle starts (state 1) when the text overflows.
  virtual void Reset();
  virtual void SetOriginX(float x) { originX_ = x; }
  // Measures the node's text: a text narrower than its area stops the
  // cycle (state 0, no overflow); otherwise the distance to slide is the
  // overflow plus `margin`.
  virtual void Setup(float margin);
  // The same measurement for `text` in the node's font, for a caller that
  // has just put that text into the node. Nothing without a node.
  void SetupWithText(float margin, const char* text);

  int32_t GetState() const { return state_; }
  // The text node it runs (null for none).
  LayoutAnime::LayoutNodeText* GetNode() const { return node_; }
  float GetOverflow() const { return overflow_; }
  // Where the text stands now and at rest, and its alpha now and at rest:
  // for an owner that places the node itself (do-not-move in a loop whose
  // repetitions share the node).
  float GetCurrentX() const { return originX_ - (offset_ < overflow_ ? offset_ : overflow_); }
  float GetCurrentY() const { return originY_ + slide_; }
  float GetCurrentAlpha() const { return alpha_; }
  float GetRestX() const { return originX_; }
  float GetRestY() const { return originY_; }
  float GetRestAlpha() const { return baseAlpha_; }
  // For a text node the rows of a loop share: on the marquee's row the
  // node goes where the marquee has its text, on every other row it
  // stands still at the marquee's resting place at full alpha.
  void PlaceSharedNode(LayoutAnime::LayoutNodeText* node, bool marqueeRow) const;

 protected:
  // Sets the overflow from a measured text width and the area width.
  void Measure(float textWidth, float areaWidth, float margin);
  void Apply() const;

  int32_t state_ = kIdle;
  float speed_;
  float overflow_ = 0.0f;
  float height_ = 0.0f;
  float timer_ = 0.0f;
  float offset_ = 0.0f;
  float slide_ = 0.0f;
  float originX_ = 0.0f;
  float originY_ = 0.0f;
  float baseAlpha_ = 0.0f;
  float alpha_ = 0.0f;
  bool doNotMove_;
  LayoutAnime::LayoutNodeText* node_;
};

// The marquee of a script-text node: the node stays where it is and its
// contents slide by its content offset instead. The waits run as in
// ScrollText; the fade-out and return only count time (the node is not
// moved or faded). A null node scrolls nothing.
class ScrollScriptString : public ScrollText {
 public:
  ScrollScriptString(LayoutAnime::LayoutNodeScript* node, float speed, bool doNotMove);

  void Update(float dt) override;
  // As ScrollText, and the content offset back to (0, 0).
  void Reset() override;
  // Measures the node's laid-out text against its text area.
  void Setup(float margin) override;

  float GetOffset() const { return offset_; }

 protected:
  LayoutAnime::LayoutNodeScript* script_;
};

}  // namespace CommonLayout
