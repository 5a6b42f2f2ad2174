#pragma once
// The unit information overlay (map task type 115): the marks and per-unit
// displays drawn over the map's units each frame, as flat sprites in the
// map's 3-D layer turned by the camera's tilt: the action-done mark
// ("E_mark", "E_mark_SFS" over a unit riding a finished carrier platform)
// or the sealed mark ("kinshi"), the blinking attention mark ("bikkuri",
// "star"), and by the display mode the HP and EN bars with their labels,
// the chance-step counters, or the held-ability effect.
//
// The display mode is the only value saved with the map. The attention
// mark's blinking is started by the player's first command state and
// stops by itself after seven toggles a tenth of a second apart. Tasks
// that take over the screen save the mode, set 0 (marks only) and put it
// back when they end; the map range display sets 1 (bars).
//
// The overlay owns the held-ability effect and waits on its handle: it is
// ready (and draws) once the effect plays, and also when the effect has
// failed to load or ended, so a missing effect never holds the map's
// start-up; without the effect mode 3 simply shows nothing. The textures
// come from the map's common dictionary and the label fonts from its
// common scripts ("HP.luac", "EN.luac", "step.luac"); a missing one leaves
// its sprites out. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/system/save/savestream.h"
#include "engine/math/vector.h"

namespace dav {
class Sprite3d;
class Texture;
}  // namespace dav

namespace TMap {

class Map;
class TextEffector;
class Unit;

// The overlay's sheet rectangles and bar widths in texture pixels.
struct UnitInformationRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const UnitInformationRect&) const = default;
};
// The "chance_step" sheet cell of a remaining per-turn count below 255:
// five to a row, 48 pixels apart, rows at 4 and 56.
UnitInformationRect RemainingStepCell(int32_t count);
// The sheet cell of a unit's full per-turn count: five to a row, 40
// pixels apart, rows at 108 and 156.
UnitInformationRect FullStepCell(int32_t count);
// The pixels of an HP or EN bar's fill: 2 x (24 + 50 x value / maximum),
// the value clamped to 0..maximum; a maximum of 0 or less shows the empty
// fill (2 x 24).
int32_t BarFillWidth(int32_t value, int32_t maximum);

// Draws a flat sprite of the map's marks and gauges into the map's 3-D
// layer, turned by the camera's tilt: `source` (x0, y0, x1, y1 in texels;
// empty: the whole texture) of `texture` with its top-left corner at
// `position`, at the drawn scale and priority, premultiplied. The sprite is
// made on first use (`linear`: with linear filtering) and marked dirty only
// when its rectangle, size or priority changes. False, drawing nothing,
// without a texture or a 3-D layer.
bool DrawGroundSprite(std::unique_ptr<dav::Sprite3d>& sprite, dav::Texture* texture,
                      const float (&source)[4], const dav::math::Vector3& position, float scale,
                      int32_t priority, bool linear);

class DisplayUnitInformation final : public Task, public SaveLoad::Serializable {
 public:
  static constexpr uint16_t kType = TaskType::kDisplayUnitInformation;
  enum DisplayMode : uint8_t {
    kModeNone = 0,
    kModeBars = 1,
    kModeChanceSteps = 2,
    kModeEffect = 3,
  };
  // Seconds between two toggles of the attention mark, and the toggles
  // after which it stops.
  static constexpr float kBlinkInterval = 0.1f;
  static constexpr int32_t kBlinkToggles = 7;

  // The effect of mode 3 and the label fonts.
  static constexpr uint32_t kHeldAbilityEffect = 10021;
  static constexpr const char* kLabelFonts[3] = {"HP.luac", "EN.luac", "step.luac"};
  // Draw priorities.
  static constexpr int32_t kPriorityMark = 201000;
  static constexpr int32_t kPriorityPlatformMark = 200999;
  static constexpr int32_t kPriorityHpLabel = 201001;
  static constexpr int32_t kPriorityEnLabel = 201002;
  static constexpr int32_t kPriorityFill = 201001;

  // Without the held-ability effect (mode 3 shows nothing).
  DisplayUnitInformation();
  // With the effect package `effectName` (the effect list's name of
  // kHeldAbilityEffect); an empty name fails like a missing package.
  explicit DisplayUnitInformation(const std::string& effectName);
  ~DisplayUnitInformation() override;

  // Sets up the label fonts and starts the effect.
  void Initialize(const TaskParam& param) override;
  // Updates the effect; while the overlay is ready, advances the
  // attention mark's blinking by the frame time.
  void Update(const TaskParam& param) override;
  // The sprites over the current map's units (see GetDrawQuads).
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  // The effect plays, or it is done (finished or failed), or there is
  // none: the map's start-up waits for this.
  bool IsReady() const;
  // The held-ability effect's outcome.
  const EffectHandle& GetEffectHandle() const { return effectHandle_; }

  // One byte, the display mode. A byte outside 0..3 is reported
  // ("[DisplayUnitInformation] ...") and the mode stays as it was.
  void Serialize(SaveLoad::SaveStream& stream) override;
  void Write(SaveLoad::SaveStream& stream) const override;

  // Starts the attention mark blinking for `unit` (null: any unit with the
  // attention flag).
  void StartBlink(const Unit* unit);

  // One sprite of the last Draw: a common texture by name, or a label
  // (0 HP, 1 EN, 2 step) when `texture` is null.
  struct Quad {
    const char* texture = nullptr;
    int32_t label = -1;
    // Source rectangle in texels (x0, y0, x1, y1); empty: the whole image.
    float source[4] = {};
    dav::math::Vector3 position;  // the sprite's top-left corner
    float scale = 1.0f;           // as drawn (the stated scale halved)
    int32_t priority = kPriorityMark;
    const Unit* unit = nullptr;
  };
  const std::vector<Quad>& GetDrawQuads() const { return quads_; }
  // Sprites handed to the renderer by the last Draw (textures present).
  size_t GetRenderedQuadCount() const { return rendered_; }
  // Units whose cell the held-ability effect was drawn on last frame.
  const std::vector<const Unit*>& GetEffectUnits() const { return effectUnits_; }

  uint8_t displayMode = kModeEffect;
  bool blinkOn = false;
  bool blinkActive = false;
  float blinkTimer = 0.0f;
  int32_t blinkCount = 0;
  const Unit* blinkTarget = nullptr;

 private:
  void SetUpLabels();
  bool ShouldDraw() const;
  // `withDisplay` false: the marks only, no gauges or effect.
  void CollectUnitQuads(const Map& map, const Unit& unit, const Unit* atCursor, bool withDisplay);
  void AddQuad(const char* texture, float x, float z, float scale, int32_t priority,
               const Unit* unit);
  void RenderQuads();

  std::unique_ptr<EffectPlayer> effect_;
  EffectHandle effectHandle_;
  std::unique_ptr<TextEffector> labels_[3];
  bool labelsSetUp_ = false;
  std::vector<Quad> quads_;
  std::vector<std::unique_ptr<dav::Sprite3d>> sprites_;
  std::vector<const Unit*> effectUnits_;
  size_t rendered_ = 0;
};

}  // namespace TMap
