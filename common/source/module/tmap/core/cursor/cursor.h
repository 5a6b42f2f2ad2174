#pragma once
// The selection cursor of a tactical map: the frame on the cell the player
// points at, the marker bobbing above it, the lock-on count of
// multi-target attacks and the heal preview of a support action. Every
// Map owns exactly one, the first object of its object list, and updates
// and draws it with its units. The cursor only shows a position and
// animates a step; the input states decide where it goes (through the
// map's cursor calls) and switch its look with SetMode.
//
// Every animation is a timing of the running map's registry (GetRoot())
// with the cursor as listener, ids:
//   0 the marker's bob (loop 1.0 s)      1 the overlay's blink (loop 1.25 s)
//   2 the x step, 3 the y step (the step's duration, from -delta x
//     GridSize to 0)
//   4 the glow pulse (loop 1.0 s)        5 the lock flash (0.3 s)
// Without a registry nothing animates and the cursor still moves at once.
//
// A step changes the logical cell at once; the drawn cursor slides there
// through `stepOffset`. State: at rest (settleTime -1) -> stepping (a step
// timing active, settleTime 0) -> settling (counting up to three frames)
// -> at rest. Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/core/stage/standingeffects.h"
#include "common/source/module/tmap/core/timing/timinglistener.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "engine/math/vector.h"

namespace LayoutAnime {
class LayAniPackage;
}
namespace dav {
class Sprite3d;
}
namespace SaveLoad {
class SaveStream;
}

namespace TMap {

class EffectPlayer;
class TextEffector;

// An input state that takes the clicks of the cursor's turning buttons.
class TurnButtonTarget {
 public:
  virtual ~TurnButtonTarget() = default;
  // `next`: the button numbered other than 0 (clockwise; the next path).
  virtual void OnTurnButton(bool next) = 0;
};

class Cursor final : public MapObject, public TimingListener {
 public:
  // Looks.
  enum Mode : uint8_t {
    kModeNormal = 0,
    kModeAttack = 1,
    kModeSkill = 2,
    kModeWeaponAim = 3,
    kModeWeaponFollow = 4,
    kModeCount = 5,  // also the value before the first SetMode
  };
  // Timing ids.
  enum TimingId : int32_t {
    kTimingBob = 0,
    kTimingBlink = 1,
    kTimingStepX = 2,
    kTimingStepY = 3,
    kTimingGlow = 4,
    kTimingFlash = 5,
  };
  // `flags` bits.
  static constexpr uint8_t kFlagInvalidCell = 1u << 0;  // red frame, no glow half
  static constexpr uint8_t kFlagTurnButtons = 1u << 1;
  static constexpr uint8_t kFlagTurnLayoutSet = 1u << 2;
  static constexpr uint8_t kFlagHealShown = 1u << 3;
  static constexpr uint8_t kFlagHealLayoutSet = 1u << 4;
  // Three frames of 1/59.94 s: how long the cursor settles after a step.
  static constexpr float kSettleSeconds = 0.050049998f;
  // Two frames: a step this short belongs to a held direction.
  static constexpr float kFastStepSeconds = 0.033366665f;
  // A step of at most this share of a cell is taken back when the
  // direction is let go.
  static constexpr float kRevertShare = 0.3f;
  // Draw priorities.
  static constexpr int32_t kPriorityMarker = 150100;
  static constexpr int32_t kPriorityMarkerOverlay = 150101;
  static constexpr int32_t kPriorityFrame = 50800;
  static constexpr int32_t kPriorityFrameGlow = 50801;
  static constexpr int32_t kPriorityLock = 201100;
  static constexpr float kMarkerScale = 0.425f;
  // The lock-on text and the digits beside it are drawn at this scale
  // when the text has an image.
  static constexpr float kLockTextScale = 0.75f;
  // The map-weapon aiming looks show the stage's paused map effects of
  // these task types: the first look's at the cursor's cell, the second
  // look's following the cursor.
  static constexpr uint16_t kWeaponAimEffectType = TaskType::kMapWeaponAimEffect;
  static constexpr uint16_t kWeaponFollowEffectType = TaskType::kMapWeaponFollowEffect;
  // The lock-on text's settings in the map's common script archive.
  static constexpr const char* kLockScript = "lock.luac";

  // Kind 0, no map, cell (-1, -1), mode 0 (through SetMode), the bob and
  // blink timings started with the running registry.
  Cursor();
  // Cancels the cursor's timings while a registry runs; the last cursor
  // removes the overlay packages.
  ~Cursor() override;

  // --- MapObject ---
  void Update(const TaskParam& param) override;
  // Builds this frame's quads (GetDrawQuads) when a map is set and the
  // cursor is visible, and draws them as flat sprites into the first
  // default 3-D layer with the common dictionary's textures (a quad whose
  // texture the dictionary lacks is left out).
  void Draw(const TaskParam& param) override;
  void OnCellChanged() override {}
  bool IsReady() const override { return true; }

  // The base plane position of the cell (x, z) plus the step offset.
  dav::math::Vector2 GetPlanePosition(bool centre) const;
  dav::math::Vector3 GetWorldPosition(bool centre) const;

  // The saved record: the cell as one 32-bit word, x in the low and y in
  // the high 16 bits. Serialize on a reading stream takes the cell
  // clamped into the map's bounds (a save from another grid cannot put
  // the cursor off the map); false for a cut stream (nothing changes).
  void Write(SaveLoad::SaveStream& stream) const;
  bool Serialize(SaveLoad::SaveStream& stream);

  // --- TimingListener ---
  void OnTiming(TimingParameter* timing) override;

  // The same mode: nothing. Modes 0..2 choose the marker textures and the
  // glow; 3 and 4 keep the textures (4 takes the skill look). Leaving look
  // 3 (4) pauses, hides and suspends the effect of type 71 (83) while it
  // plays; entering it rewinds that effect, places it on the cursor's
  // cell, shows and resumes it (an effect not playing yet is left alone).
  // A value above 4 is refused (false, nothing changes).
  bool SetMode(uint8_t newMode);
  // Starts a step of (dx, dy) cells (x first, then y). An axis moves when
  // it has no step timing, or when its step has finished and
  // `continuous` is set; the target is clamped into the map's bounds and
  // an axis that would not change starts nothing. Nothing without a map
  // or with a duration that is not > 0.
  void MoveBy(int32_t dx, int32_t dy, float seconds, bool continuous);
  // The direction was let go during a step: an axis whose step covered at
  // most 30 % of a cell goes back to its previous cell.
  void RevertShortStep();
  // Modes 1 and 2: the glow flashes once, then pulses again.
  void PulseLock();
  // A turning button released (`number` its button number, `mask` the
  // pointer buttons; only the primary one counts): the turning state
  // (type 135, else 125) takes it alone; otherwise the map-weapon aiming
  // (136), the destination selection (94) and the raid sortie (76) each
  // take it while they run. Nothing without a running map.
  static void OnTurnButton(int number, uint32_t mask);
  // No step timing is active.
  bool IsStill() const;
  // Still and settled.
  bool IsAtRest() const { return IsStill() && settleTime < 0.0f; }
  // A step timing (finished or not) of at most two frames exists.
  bool IsFastMoving() const;
  // The heal preview's values and visibility (only once its layout is set
  // up; flag kFlagHealLayoutSet).
  void SetHealValues(int32_t hp, int32_t en);
  // Fills the "hpEnHeal" layout's recovery (the preview here and the
  // command menu's marks share the layout): each mark shown for a value
  // above 0, the values in full-width digits.
  static void FillHealValues(LayoutAnime::LayAniPackage* package, int32_t hp, int32_t en);
  void SetHealVisible(bool on);

  // Names of the marker and overlay textures of the current look.
  std::string_view GetMarkerTextureName() const { return markerTexture_; }
  std::string_view GetOverlayTextureName() const { return overlayTexture_; }
  // The heal preview values last set (what the layout's texts show).
  int32_t GetHealHp() const { return healHp_; }
  int32_t GetHealEn() const { return healEn_; }

  // One quad of the frame's drawing: texture by name, source rectangle in
  // texels (x0, y0, x1, y1; all zero for the whole texture), quad size,
  // position, scale, priority, blend mode (1 alpha, 2 additive) and
  // colour.
  struct Quad {
    std::string_view texture;
    float source[4] = {};
    float size[2] = {};
    dav::math::Vector3 position;
    float scale = 1.0f;
    int32_t priority = 0;
    uint8_t blend = 1;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  };
  // What the last Draw produced, in drawing order.
  const std::vector<Quad>& GetDrawQuads() const { return quads_; }
  // How many quads the last Draw handed to the renderer.
  size_t GetRenderedQuadCount() const { return rendered_; }
  // The lock-on text read from the common script archive's "lock.luac"
  // (null when the archive lacks it or it names no text), and whether the
  // last Draw drew its image.
  const TextEffector* GetLockText() const { return lockText_.get(); }
  bool DrewLockText() const { return lockTextDrawn_; }

  // The marker's lift above its cell: the ground lift, or over a unit
  // standing on a layer-1 cell of a map whose layer 1 is air, the flying
  // lift of its size class (entry 7 for a warship), following the two
  // lift flags of the stage script.
  float ComputeMarkerLift() const;

  uint8_t mode = kModeCount;
  float bobOffset = 0.0f;
  dav::math::Vector2 markerOffset;
  dav::math::Vector2 stepOffset;
  dav::math::Vector2 planePosition;
  float blinkColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float baseColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t lockCount = 0;
  uint8_t lockMax = 0;
  float glowAlpha = 0.0f;
  float settleTime = -1.0f;
  CellPos previousCell = CellPos::None();
  uint8_t flags = 0;
  // Texel sizes of the frame texture and the marker texture's width; zero
  // while the common dictionary does not hold them.
  float frameWidth = 0.0f;
  float frameHeight = 0.0f;
  float markerWidth = 0.0f;

 private:
  void StartStep(int axis, int32_t delta, float seconds);
  bool IsStepActive(int axis) const;
  void SetGlowPulse(bool on);
  // The stage's map-weapon effect of a task type while it plays (found by
  // type each time: the cursor holds no task).
  EffectPlayer* FindPlayingEffect(uint16_t type) const;
  void ShowEffect(uint16_t type, bool on);
  void SetUpLockText();
  bool HasLockTextImage() const;
  // Hands this frame's quads to the renderer.
  void RenderQuads();

  // The turning buttons' and the heal preview's layout packages once set
  // up (owned by the global layout manager).
  LayoutAnime::LayAniPackage* turnLayout_ = nullptr;
  LayoutAnime::LayAniPackage* healLayout_ = nullptr;
  std::string_view markerTexture_;
  std::string_view overlayTexture_;
  int32_t healHp_ = 0;
  int32_t healEn_ = 0;
  std::vector<Quad> quads_;
  // Before the sprites: they may show its image until they go.
  std::unique_ptr<TextEffector> lockText_;
  // One sprite per quad slot, kept from frame to frame so an unchanged
  // quad costs no rebuild.
  std::vector<std::unique_ptr<dav::Sprite3d>> sprites_;
  size_t rendered_ = 0;
  bool lockTextDrawn_ = false;
};

// The display state the stage script and the map's end screens set for
// the cursor: visible (on by default) and the two marker-lift flags.
struct CursorDisplayState {
  bool visible = true;
  bool groundLift = false;
  bool flyingLift = false;
};
CursorDisplayState& GetCursorDisplayState();

// The opacity every map object multiplies into its alpha (1.0 normally;
// the object fade writes it).
float GetObjectOpacity();
void SetObjectOpacity(float opacity);

}  // namespace TMap
