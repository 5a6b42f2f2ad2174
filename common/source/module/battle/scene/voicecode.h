#pragma once
// A voice line's code as text and number: bits 16..23 the letter 'A'..'Z',
// bits 8..15 and 0..7 the two two-digit numbers. Scene files name lines by
// their text; the battle's tables and choices keep the number.

#include <cstdint>
#include <string>

namespace Btl {

namespace VoiceCode {
// Exactly five characters, a letter (raised to upper case) and four
// digits; false (value 0) otherwise.
bool Parse(const char* text, uint32_t* value);
// Empty for 0; otherwise the letter and the two numbers in two digits.
std::string ToString(uint32_t code);
}  // namespace VoiceCode

}  // namespace Btl
