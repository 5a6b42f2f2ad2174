#include "common/source/module/tmap/view/displayunitinformation.h"

#include <algorithm>

#include "native/log.h"

namespace TMap {

UnitInformationRect RemainingStepCell(int32_t count) {
  const int32_t column = ((count % 5) + 5) % 5;
  return {48 * column + 4, count < 5 ? 4 : 56, 44, 48};
}

UnitInformationRect FullStepCell(int32_t count) {
  const int32_t column = ((count % 5) + 5) % 5;
  return {40 * column + 4, count < 5 ? 108 : 156, 36, 44};
}

int32_t BarFillWidth(int32_t value, int32_t maximum) {
  if (maximum <= 0) return 2 * 24;
  const int64_t clamped = std::clamp<int64_t>(value, 0, maximum);
  return static_cast<int32_t>(2 * (24 + 50 * clamped / maximum));
}

DisplayUnitInformation::DisplayUnitInformation() : Task(kType, false) {}

void DisplayUnitInformation::Update(const TaskParam& param) {
  if (!blinkActive) return;
  blinkTimer += param.deltaTime;
  if (blinkTimer <= kBlinkInterval) return;
  blinkTimer = 0.0f;
  ++blinkCount;
  blinkOn = !blinkOn;
  if (blinkCount >= kBlinkToggles) {
    blinkOn = false;
    blinkActive = false;
  }
}

void DisplayUnitInformation::Serialize(SaveLoad::SaveStream& stream) {
  uint8_t mode = displayMode;
  if (!stream.SerializeValue(&mode)) return;
  if (mode > kModeEffect) {
    native::Log("[DisplayUnitInformation] 表示モードが不正です。(%u)\n",
                static_cast<unsigned>(mode));
    return;
  }
  displayMode = mode;
}

void DisplayUnitInformation::Write(SaveLoad::SaveStream& stream) const {
  stream.WriteValue(displayMode);
}

void DisplayUnitInformation::StartBlink(const Unit* unit) {
  blinkActive = true;
  blinkCount = 0;
  blinkTimer = 0.0f;
  blinkTarget = unit;
}

}  // namespace TMap
