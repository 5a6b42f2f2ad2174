#pragma once
// The unit information overlay (map task type 115): the marks and per-unit
// displays drawn over the map's units. This holds its state: the display
// mode (the only value saved with the map), and the attention mark's
// blinking, which the player's first command state starts and which stops
// by itself after seven toggles a tenth of a second apart. Tasks that take
// over the screen save the mode, set 0 (marks only) and put it back when
// they end; the map range display sets 1 (bars). Main thread only.

#include <cstdint>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/save/savestream.h"

namespace TMap {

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

  DisplayUnitInformation();

  // Advances the attention mark's blinking by the frame time.
  void Update(const TaskParam& param) override;

  // One byte, the display mode. A byte outside 0..3 is reported
  // ("[DisplayUnitInformation] ...") and the mode stays as it was.
  void Serialize(SaveLoad::SaveStream& stream) override;
  void Write(SaveLoad::SaveStream& stream) const override;

  // Starts the attention mark blinking for `unit` (null: any unit with the
  // attention flag).
  void StartBlink(const Unit* unit);

  uint8_t displayMode = kModeEffect;
  bool blinkOn = false;
  bool blinkActive = false;
  float blinkTimer = 0.0f;
  int32_t blinkCount = 0;
  const Unit* blinkTarget = nullptr;
};

}  // namespace TMap
