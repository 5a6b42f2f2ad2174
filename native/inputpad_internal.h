#pragma once
// The stick reading of the pad reader; not for code outside native/.

#include <cstdint>

namespace native {

// Applies the 10 % dead zone to a raw SDL axis value.
float AxisWithDeadZone(int16_t value);

}  // namespace native
