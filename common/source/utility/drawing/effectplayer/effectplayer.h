#pragma once
// The game's effect players: short effects played on screens and in
// layouts from an effect package, a zip archive in memory whose entry 0 is
// the animation (an ".exs" part animation) and whose other entries are the
// images of its cells (and a "config.luac" script the players skip).
//
// EffectPlayerBase plays the animation through the engine's EXS player
// wrapper; EffectPlayerScreen draws it on the 2-D layer, turned about a
// pivot; EffectPlayerMap draws it as flat quads in the 3-D default layer
// (menu backdrops seen through that layer's camera; the map's effects with
// their plane laid onto the map and sorted over its ground). Callers load the package, set
// position, scale, angle, colour and loop, then call Update and Draw once per frame. One thread,
// the owner's.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exs/ssadrawer.h"
#include "engine/exs/ssaplayerwrapper.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace Zip {
class Handle;
}

namespace dav {
class RenderNode;
}

// The scale by which screen players multiply their own: screen effects are
// made for half the design resolution.
dav::math::Vector3 GetScreenEffectScale();

// Whether an image file of an effect package is the picture of an
// animation cell: their names agree up to their last '.', ignoring case.
bool IsCellImageName(std::string_view imageName, std::string_view cellName);

class EffectPlayer3D;

class EffectPlayerBase {
 public:
  // Flag bits.
  static constexpr uint8_t kFlagLoaded = 0x01;
  static constexpr uint8_t kFlagVisible = 0x02;
  static constexpr uint8_t kFlagStopOnInput = 0x04;
  static constexpr uint8_t kFlagRenderFlag = 0x08;
  static constexpr uint8_t kFlagFlipVertical = 0x10;
  static constexpr uint8_t kFlagFlipHorizontal = 0x20;

  EffectPlayerBase();
  virtual ~EffectPlayerBase();
  EffectPlayerBase(const EffectPlayerBase&) = delete;
  EffectPlayerBase& operator=(const EffectPlayerBase&) = delete;

  // When loaded: the animation advances by speed x elapsed.
  virtual void Update(float elapsed);
  // Loads the animation from entry 0 of an inflated package and gives each
  // cell the image of the entry named like it (names compared without
  // case and without what follows the last '.'); then the player counts
  // as loaded, also when the animation did not load (it then shows
  // nothing). Nothing without a package.
  virtual void Load(Zip::Handle* package);
  virtual bool IsPlaying() const { return ssa_.playing != 0; }
  virtual float GetTime() const { return ssa_.time; }
  // Time 0, evaluated there.
  virtual void Rewind();
  // Rewind, then the current animation plays again.
  virtual void Replay();
  virtual void Stop() { ssa_.Stop(); }
  // Selects animation `index`; an index outside the animations prints a
  // diagnostic and selects 0. The current index changes nothing.
  virtual void setSSAIndex(int index);
  // Time t seconds, evaluated there.
  virtual void SetTime(float seconds);
  virtual void SetLoop(bool loop) { ssa_.loop = loop ? 1 : 0; }
  virtual void SetPause(bool pause) { ssa_.SetPaused(pause ? 1 : 0); }
  virtual bool IsPaused() const { return ssa_.paused != 0; }
  virtual void SetAngle(float) {}
  virtual void SetUniformScale(float) {}
  virtual void SetScale(const dav::math::Vector3& scale) { scale_ = scale; }
  // A loop section of the animation (seconds); its id, or -1.
  virtual int32_t AddLoopRange(float start, float end);
  // Leaves the loop section being played; false when none is.
  virtual bool ExitLoop();
  // The render flag, on at first: a particle effect in the 3-D scene hands
  // it to its render batches (additive particles then add to the layer's
  // coverage as well as to its colour).
  virtual void SetRenderFlag(bool on);
  virtual void SetColor(float r, float g, float b, float a);
  // The scale, y negated with the vertical flip and x with the horizontal.
  virtual dav::math::Vector3 GetScale() const;
  // Length of animation 0 in seconds.
  virtual float GetDuration() const;
  virtual bool IsLoop() const { return ssa_.loop != 0; }
  virtual bool IsInLoop() const { return ssa_.GetCurrentLoopSection(nullptr); }

  bool IsLoaded() const { return (flags_ & kFlagLoaded) != 0; }
  bool IsVisible() const { return (flags_ & kFlagVisible) != 0; }
  void SetVisible(bool visible);
  // A player that stops on input stops its animation in the frame the
  // decide button (bit 7 of the pad's newly pressed buttons) or the
  // primary pointer button (bit 0 of the pointer's released buttons)
  // comes; its owner passes each frame's input after Update. Whether it
  // stopped.
  void SetStopOnInput(bool on);
  bool IsStopOnInput() const { return (flags_ & kFlagStopOnInput) != 0; }
  bool StopOnInput(uint32_t buttonsTriggered, uint32_t pointerReleased);
  void SetFlip(bool horizontal, bool vertical);
  int GetSsaIndex() const { return animationIndex_; }
  const dav::SsaPlayerWrapper& GetSsaPlayer() const { return ssa_; }
  dav::SsaPlayerWrapper& GetSsaPlayer() { return ssa_; }
  const float* GetColor() const { return color_; }

  // Set directly by callers.
  dav::math::Vector3 position{0.0f, 0.0f, 0.0f};
  float speed = 1.0f;

 protected:
  dav::SsaPlayerWrapper ssa_;
  uint8_t flags_ = kFlagVisible | kFlagRenderFlag;
  dav::math::Vector3 scale_{1.0f, 1.0f, 1.0f};
  dav::math::Quaternion rotation_;
  float angle_ = 0.0f;
  int animationIndex_ = -1;
  float color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// An animation on the 2-D layer, drawn part by part as 2-D sprites, turned
// about its pivot.
class EffectPlayerScreen : public EffectPlayerBase {
 public:
  EffectPlayerScreen();
  ~EffectPlayerScreen() override;

  // Rotation about the screen axis (degrees, clockwise on screen).
  void SetAngle(float degrees) override;
  void SetUniformScale(float scale) override { SetScale({scale, scale, 1.0f}); }
  // Only when loaded and visible: draws the animation in the 2-D layer
  // under `parent` (the scene root when null): moved by minus the pivot,
  // scaled by GetScale x the screen effect scale, rotated, and moved by
  // position plus pivot; parts sort by `priority`.
  void DrawAt(int32_t priority, dav::RenderNode* parent);
  // A rotation given as a quaternion about the screen axis.
  void SetRotation(const dav::math::Quaternion& rotation);
  const dav::math::Quaternion& GetRotation() const { return rotation_; }
  // Blend mode (renderer numbering) of every part; negative: the parts'
  // own.
  void SetBlendMode(int mode) { blendMode_ = mode; }
  int GetBlendMode() const { return blendMode_; }
  // Stencil state every part is drawn with while `on`.
  void SetStencil(bool on, uint8_t function, uint32_t reference, uint32_t mask, uint8_t fail,
                  uint8_t depthFail, uint8_t pass);
  void SetStencilFlag(bool on) { stencilFlag_ = on ? 1 : 0; }
  bool GetStencilFlag() const { return stencilFlag_ != 0; }
  // The drawer that carries the placement (read by tests and owners).
  const dav::SsaDrawer2d& GetDrawer() const { return drawer_; }

  dav::math::Vector3 pivot{0.0f, 0.0f, 0.0f};

 private:
  dav::SsaDrawer2d drawer_;
  int blendMode_ = -1;
  uint8_t stencilFlag_ = 0;
};

// An animation drawn as flat quads in a 3-D scene: by default in the 3-D
// default layer ("3DDefaultScene"), seen through its camera, or on the 2-D
// layer when made so. Position, scale and colour apply to the whole
// animation.
class EffectPlayerMap : public EffectPlayerBase {
 public:
  // `flags` is kept for the owner; no value changes the drawing yet.
  explicit EffectPlayerMap(int32_t flags = 0);
  ~EffectPlayerMap() override;

  // The layer the animation goes to: the 2-D layer when on, else the 3-D
  // default layer.
  void SetOnScreen(bool onScreen);
  bool IsOnScreen() const { return onScreen_; }
  // Only when loaded and visible: hands the animation to its layer for
  // this frame under `parent` (the scene root when null), and in the 3-D
  // scene each attached effect whose point shows (see DrawAttachedEffects).
  // False when nothing was handed over (not loaded, hidden, or no such
  // layer).
  bool Draw(dav::RenderNode* parent = nullptr);
  // The orientation of the animation's plane in the scene (identity: the
  // plane faces +z, as a menu backdrop faces its camera). Screen mode
  // ignores it.
  void SetRotation(const dav::math::Quaternion& rotation) { rotation_ = rotation; }
  const dav::math::Quaternion& GetRotation() const { return rotation_; }
  // Where the parts sort among the layer's other objects (a lower value is
  // drawn first, so a higher one shows over it); 0 at first.
  void SetPriority(int32_t priority) { priority_ = priority; }
  int32_t GetPriority() const { return priority_; }
  int32_t GetFlags() const { return flags3d_; }
  const dav::SsaDrawer3d& GetDrawer() const { return drawer_; }

  // Attachment points: the parts of an animation whose name holds
  // "Null_@" give their names from the '@' on, and join the animation's
  // attachment list (an index past the animations reads animation 0;
  // asking twice lists the parts twice).
  std::vector<std::string> GetAttachPointNames(int animation);
  // A particle effect carried by the next attachment point; it starts
  // paused and plays once its point shows.
  void AddAttachedEffect(Zip::Handle* package);
  // The animation, then (for a real step of a running animation) each
  // attached effect with its point: un-paused while the point shows, and
  // given the animation's colour. Effects beyond the current animation's
  // points are left as they are.
  void Update(float elapsed) override;
  void SetLoop(bool loop) override;
  // The attached effects take the flag too (and take the player's at
  // each draw).
  void SetRenderFlag(bool on) override;
  const std::vector<std::unique_ptr<EffectPlayer3D>>& GetAttachedEffects() const {
    return attached_;
  }

 private:
  // Draws each attached effect of the current animation whose point shows,
  // under `parent`: upright at the point's origin as the animation is
  // placed, scaled by the player's scale (its plane's x and y along the
  // ground), in the player's colour faded by the point's alpha, sorted by
  // the player's priority.
  void DrawAttachedEffects(dav::RenderNode* parent);

  dav::SsaDrawer3d drawer_;
  dav::SsaDrawer2d screenDrawer_;
  int32_t flags3d_;
  int32_t priority_ = 0;
  bool onScreen_ = false;
  // Per animation: the part indices of its attachment points.
  std::vector<std::vector<int32_t>> attachments_;
  std::vector<std::unique_ptr<EffectPlayer3D>> attached_;
};
