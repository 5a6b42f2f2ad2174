#pragma once
// Plays one loaded EXS block: owns the evaluated animation set, keeps the
// current animation, the playback time and flags, optional loop sections
// and the draw parameters handed to a draw callback. Once per frame the
// owner calls Update (advance time and evaluate) and Draw (hand every
// visible textured sprite part to the callback, which turns it into a
// render object).
//
// Calling order: construct; SetData; settings (the set's globalScale,
// uvScale and flipAll; loop; cell textures); SetAnimation; then per frame
// Update(step) and Draw; Stop or destroy. The block and the textures
// attached to cells belong to the owner. One thread, no locks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/exs/animationset.h"
#include "engine/math/matrix4x4.h"
#include "engine/scenegraph/material.h"

namespace dav {
class RenderNode;
class Scene;
}  // namespace dav

namespace Exs {

struct LoopSection {
  int32_t id = 0;
  float start = 0;  // seconds
  float end = 0;
  uint8_t enabled = 0;
};

// What a draw callback applies to every part's render object.
struct DrawParams {
  int32_t sortPriority = 0;  // primary sort key
  // Animation-to-parent transform.
  dav::math::Matrix4x4 matrix;
  float color[4] = {1, 1, 1, 1};  // not premultiplied
  uint8_t colorMask[4] = {1, 1, 1, 1};
  uint8_t polygonMode = 0;
  uint8_t cullFaceEnable = 0;
  uint8_t cullFace = 0;
  // Enable, monochrome, negative, brightness, contrast, hue, colour.
  struct ColorCorrection {
    uint8_t enable = 0, monochrome = 0, negative = 0;
    float brightness = 1, contrast = 1, hue = 0;
    float color[3] = {1, 1, 1};
  } colorCorrection;
  dav::FogParameter fog;
  uint8_t overglow = 0;
  // 0: parts blend by their own blend op; other: that engine blend mode.
  int32_t blendModeOverride = 0;
  uint8_t depthTestEnable = 1;
  uint8_t alphaTestEnable = 1;
  // Where part render objects go; a default layer when either is null.
  dav::RenderNode* parentNode = nullptr;
  dav::Scene* scene = nullptr;
  struct StencilOverride {
    uint8_t enable = 0;
    uint8_t function = 0;
    int32_t reference = 0;
    int32_t mask = 0;
    uint8_t failOp = 0, depthFailOp = 0, passOp = 0;
  } stencilOverride;
  struct BlendOverride {
    uint8_t enable = 0;
    uint8_t equationRgb = 0, equationAlpha = 0;
    uint8_t sourceRgb = 0, destinationRgb = 0, sourceAlpha = 0, destinationAlpha = 0;
  } blendOverride;
};

using DrawCallback = void (*)(PartState* state, DrawParams* params, int32_t userData);

class Player {
 public:
  // The billboard callback draws; everything else at its default.
  Player();
  virtual ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // ClearData, a new owned set, Load. Returns the load result; the set
  // exists (empty) even when loading fails. The block is not owned.
  int SetData(const uint8_t* block, size_t size);
  // Clears the set (deleting it when owned) and the loop sections.
  void ClearData();

  // Starts the animation (index in range): sections sorted latest start
  // first and enabled when they fit the animation, playing, nothing
  // evaluated yet; time and pause are kept.
  virtual void SetAnimation(int index);
  // SetAnimation of the first animation with the id; nothing when none.
  void SetAnimationById(int id);
  // Evaluates the frame at the current time, then adds the step; handles
  // the end (stop or loop) and loop sections.
  void Update(float step);
  // Hands every part that is not hidden, is a sprite and has a texture to
  // the draw callback, in part order. Nothing without a callback.
  void Draw();
  void Stop();
  void SetPaused(uint8_t value) { paused = value; }

  // The id of the new section, or -1 when start >= end or a section
  // already contains both ends. A new section is disabled until the next
  // SetAnimation or loop restart.
  int32_t AddLoopSection(float start, float end);
  // Removes the last section (in list order) whose start is below the
  // largest float.
  void RemoveLastLoopSection();
  // True and its id (when `id` is not null) while a section is current.
  bool GetCurrentLoopSection(int32_t* id) const;
  // Disables the current section; playback runs on past its end.
  void LeaveLoopSection();

  void SetStencilOverride(uint8_t enable, uint8_t function, int32_t reference, int32_t mask,
                          uint8_t failOp, uint8_t depthFailOp, uint8_t passOp);
  void SetBlendOverride(uint8_t enable, uint8_t equationRgb, uint8_t equationAlpha,
                        uint8_t sourceRgb, uint8_t destinationRgb, uint8_t sourceAlpha,
                        uint8_t destinationAlpha);

  // 0 without a set.
  int32_t GetAnimationCount() const;
  float GetAnimationLength(int index) const;
  int32_t GetCellCount() const;
  const char* GetCellName(int index) const;
  bool SetCellTexture(int index, dav::Texture* texture);
  // -1 without a set.
  int32_t GetVariant() const;
  // 0..9; other values are ignored.
  void SetVariant(int32_t value);
  void ReparentPart(const char* childName, const char* parentName);

  AnimationSet* GetAnimationSet() const { return animationSet; }
  const std::vector<LoopSection>& GetLoopSections() const { return sections; }

  AnimationSet* animationSet = nullptr;
  uint8_t ownsAnimationSet = 0;
  DrawCallback drawCallback = nullptr;
  DrawParams drawParams;
  int32_t currentAnimation = -1;
  int32_t userData = 0;
  float time = 0;
  uint8_t loop = 0;
  uint8_t playing = 0;
  uint8_t paused = 0;
  uint8_t evaluated = 0;
  // No end handling: time is neither clamped nor stopped, every section
  // enabled.
  uint8_t unbounded = 0;
  // Evaluate even when the time is outside the animation.
  uint8_t alwaysEvaluate = 0;
  float updateMilliseconds = 0;
  float drawMilliseconds = 0;

 private:
  LoopSection* FindSection(int32_t id);
  void EnableSections(bool all, float length);

  std::vector<LoopSection> sections;
  int32_t currentSection = -1;  // id of the section looping, -1 none
};

}  // namespace Exs
