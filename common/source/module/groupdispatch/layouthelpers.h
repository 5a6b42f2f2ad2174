#pragma once
// Small helpers shared by the group dispatch screens: where their layout
// packages lie and the full-width number texts they show. They keep no
// state.

#include <cstdint>
#include <string>
#include <string_view>

namespace GroupDispatch {

// "data/layout/group_dispatch/<name>.zip": every group dispatch component
// finds its package there, and the package's layout carries the same name.
std::string MakeLayoutPath(std::string_view name);

// The decimal digits of |value| in full-width digits ("０" for 0); with
// |withSign| a positive value gets "＋" and a negative one "－" in front,
// without it no sign is written.
std::string FormatFullWidthNumber(int64_t value, bool withSign);

}  // namespace GroupDispatch
