#pragma once
// The 1 KB table of 256 32-bit campaign progress words. The first 512
// bytes are stored in the main save.

#include <cstdint>

namespace GameFlags {

inline constexpr int kWordCount = 256;
// Word set by the soft-reset rule: 1 while the reset's Start button is held.
inline constexpr int kSoftResetWord = 141;

// Zeroes the table; with writeUserName also writes the user-name field
// (empty on this platform).
void Clear(bool writeUserName);

// Word access; an index outside 0..255 reads 0 and writes nothing.
uint32_t GetWord(int index);
void SetWord(int index, uint32_t value);

// Bit access over the whole table (bit n is bit n%32 of word n/32).
bool TestBit(int bit);
void SetBit(int bit, bool value);

}  // namespace GameFlags
