#include "common/source/module/agreement/pagestepping.h"

namespace Agreement {

bool StepByMasks(const Input::ButtonState& buttons, uint32_t previous, uint32_t next, int32_t count,
                 bool wrapOnPress, int32_t* value) {
  if (count <= 0) return false;
  int32_t step = 0;
  if ((buttons.repeat & next) != 0) {
    step = 1;
  } else if ((buttons.repeat & previous) != 0) {
    step = -1;
  }
  if (step == 0) return false;
  const bool freshPress = (buttons.triggered & (step > 0 ? next : previous)) != 0;
  int32_t moved = *value + step;
  if (moved < 0 || moved >= count) {
    if (!(wrapOnPress && freshPress)) return false;
    moved = moved < 0 ? count - 1 : 0;
  }
  if (moved == *value) return false;
  *value = moved;
  return true;
}

std::string FormatFraction(int32_t current, int32_t total) {
  return std::to_string(current) + "/" + std::to_string(total);
}

}  // namespace Agreement
