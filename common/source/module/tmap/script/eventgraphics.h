#pragma once
// Pictures a stage event puts over the screen, and the procedures that
// steer them (script procedures, started by the "System" picture
// functions of the map and of the stage talk):
// - EventGraphics (type 35): one picture of the event picture dictionaries
//   (data/tmap/txds/bg/<name>.txd, its first texture, stretched over the
//   screen) or, with an empty name, a plain colour fill. It fades in from
//   its start alpha to its maximum alpha and out from the maximum alpha
//   to 0 (a fade-out ends it), may shake and may be shifted. A colour
//   fill lies over the screen (or, on the map, on the ground the camera
//   sees).
// - MoveGraphics: shifts one picture by an offset, linearly over a time.
// - SlideShowGraphics (type 102): a list of pictures shown one after the
//   other, each cross-fading into the next, looping or holding the last.
// Those that steer a picture hold it by a PictureRef, which turns null
// once the picture has ended or has been deleted, so a picture may go at
// any time. A picture whose dictionary cannot be read prints one line and
// is drawn as a fill of its colour. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/script/scriptprocedure.h"

namespace dav {
class Sprite;
}  // namespace dav

namespace Drawing {
struct Texture;
}  // namespace Drawing

namespace TMap {

class TxdLoader;
class EventGraphics;

// A picture held without owning it: Get answers null once the picture has
// ended or been deleted.
class PictureRef {
 public:
  PictureRef() = default;
  explicit PictureRef(EventGraphics* picture);
  EventGraphics* Get() const;

 private:
  std::weak_ptr<EventGraphics*> token_;
};

class EventGraphics final : public ScriptProcedure {
 public:
  static constexpr uint16_t kType = 35;
  // Types of the fixed screens the script finds again without a handle.
  static constexpr uint16_t kStartEventScreenType = 36;
  static constexpr uint16_t kCaptionScreenType = 57;
  // States.
  static constexpr int32_t kLoad = 0;
  static constexpr int32_t kLoading = 1;
  static constexpr int32_t kFadingIn = 10;
  static constexpr int32_t kFadingOut = 20;
  static constexpr int32_t kShown = 100;
  // Draw orders: a picture over the map's own 2-D parts; a fill over the
  // map's windows, or, without the map, over the stage talk's screen.
  static constexpr int32_t kPictureBase = 7000;
  static constexpr int32_t kFillBase = 100000;
  static constexpr int32_t kTalkFillBase = 65000;
  static constexpr int32_t kGroundPriority = 50299;
  // The dictionary path pattern of event pictures (TxdLoader subtype).
  static constexpr uint8_t kDictionaryKind = 3;
  // A picture is drawn slightly larger than the screen.
  static constexpr float kPictureScale = 1.03f;
  // The texture filter a stretched picture is sampled with (linear).
  static constexpr uint8_t kLinearFilter = 1;
  // The shake's offset length and angle range.
  static constexpr float kShakeMin = 5.0f;
  static constexpr float kShakeMax = 10.0f;
  static constexpr float kShakeAngle = 3.1415925f;

  // A picture of dictionary `name` (empty: a colour fill, which starts
  // fading in over 0 seconds, so it shows at once at full alpha unless its
  // creator gives another fade) at draw order base + `priority`.
  EventGraphics(std::string name, int32_t priority);
  ~EventGraphics() override;

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // A fade in from the current alpha to the maximum alpha, or out from the
  // maximum alpha to 0, over `seconds` (0 or less: done on the next
  // update).
  void StartFade(bool fadeIn, float seconds);

  const std::string& GetName() const { return name_; }
  int32_t GetPictureState() const { return state_; }
  int32_t GetDrawPriority() const { return priority_; }
  void SetDrawPriority(int32_t priority) { priority_ = priority; }
  bool HasTexture() const { return texture_ != nullptr; }
  bool IsFadeCompleted() const { return done_; }
  float GetAlpha() const { return color_[3]; }
  const float* GetColor() const { return color_; }
  void SetColor(float r, float g, float b);
  float GetMaxAlpha() const { return targetAlpha_; }
  void SetMaxAlpha(float alpha) { targetAlpha_ = alpha; }
  bool IsOnGround() const { return render3d_; }
  void SetOnGround(bool on) { render3d_ = on; }
  bool IsShaking() const { return shake_; }
  // Off also puts the shake offset back to (0, 0).
  void SetShaking(bool on);
  const float* GetShakeOffset() const { return shakeOffset_; }
  const float* GetOffset() const { return offset_; }
  void SetOffset(float x, float y) {
    offset_[0] = x;
    offset_[1] = y;
  }
  // The draw order the picture asked for last (for a fill on the ground,
  // kGroundPriority); -1 before its first draw.
  int32_t GetLastDrawnPriority() const { return lastDrawn_; }

 private:
  void OnLoaded();

  std::unique_ptr<dav::Sprite> sprite_;
  std::string name_;
  const Drawing::Texture* texture_ = nullptr;  // the dictionary's first texture
  int32_t state_ = kLoad;
  int32_t priority_ = 0;
  float fadeDuration_ = 0.0f;
  float fadeTimer_ = 0.0f;
  float color_[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  bool done_ = true;
  bool render3d_ = false;
  float targetAlpha_ = 1.0f;
  float startAlpha_ = 0.0f;
  std::unique_ptr<TxdLoader> loader_;
  bool shake_ = false;
  uint32_t shakeCounter_ = 0;
  float shakeOffset_[2] = {0.0f, 0.0f};
  float offset_[2] = {0.0f, 0.0f};
  int32_t lastDrawn_ = -1;
  // What PictureRef holds: points at this picture until it ends.
  std::shared_ptr<EventGraphics*> self_;
  friend class PictureRef;
};

class MoveGraphics final : public ScriptProcedure {
 public:
  // Shifts the picture's offset by (dx, dy) from where it stands now over
  // `seconds`; the first update shows the start. A picture that goes first
  // ends the move.
  MoveGraphics(EventGraphics* picture, float dx, float dy, float seconds);

  void Update(const TaskParam& param) override;

 private:
  float timer_ = 0.0f;
  PictureRef picture_;
  float duration_ = 0.0f;
  float from_[2] = {0.0f, 0.0f};
  float to_[2] = {0.0f, 0.0f};
};

class SlideShowGraphics final : public ScriptProcedure {
 public:
  static constexpr uint16_t kType = 102;
  // Asked to finish (EndSlideShow).
  static constexpr int32_t kEnding = 7;
  static constexpr int32_t kLoadError = 100;
  // Where its pictures go: the map's root task, or the stage talk's
  // children. The function owns the task it is given.
  using AddTaskFunction = void (*)(Task* task);

  SlideShowGraphics(std::vector<std::string> names, float showSeconds, float fadeSeconds, bool loop,
                    AddTaskFunction add);

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // The pictures on show fade out (the next at once), then the show ends.
  void Finish();

  int32_t GetShowState() const { return state_; }
  // The picture shown now and the one coming in (null when none).
  EventGraphics* GetCurrent() const { return current_.Get(); }
  EventGraphics* GetNext() const { return next_.Get(); }

 private:
  EventGraphics* AddPicture(size_t index, bool inputEnabled);

  int32_t state_ = 0;
  PictureRef current_;
  PictureRef next_;
  size_t index_ = 0;
  std::vector<std::string> names_;
  float fadeTime_ = 0.0f;
  float showTime_ = 0.0f;
  float timer_ = 0.0f;
  bool loop_ = false;
  bool advance_ = true;
  AddTaskFunction add_;
};

}  // namespace TMap
