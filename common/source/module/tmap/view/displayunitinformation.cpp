#include "common/source/module/tmap/view/displayunitinformation.h"

#include "native/log.h"

namespace TMap {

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
