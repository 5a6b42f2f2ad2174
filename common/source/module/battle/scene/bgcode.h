#pragma once
// The text form of a packed battle-background code ("BG_012g": the two
// letters in bits 24..31 and 16..23, "_", the three digits of bits 0..9 and
// a trailing "g" for bit 10), as background scene files are named.

#include <cstdint>
#include <string>

namespace Scene {

// "" for the code 0.
std::string BgCodeText(uint32_t code);

}  // namespace Scene

namespace Btl {

// Bits 0..11 of the terrain words of every battle background of that
// name, combined; 0 when none has the name.
uint32_t GetBattleBgTerrainFlags(const char* name);

}  // namespace Btl
