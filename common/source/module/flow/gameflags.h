#pragma once
// The 1 KB table of 256 32-bit campaign progress words, zero at start-up.
// Words 0..127 (the first 512 bytes) are stored in the main save; words
// 128..255 live only in memory and are zero after every load. A word is
// either a set of 32 flags addressed by bit or a plain value.
//
// Words with a meaning for the game flow: 0 the completion word (0 until
// the campaign's completion is recorded, 1 while that is new, 2 once the
// top menu has acknowledged it), 41..44 the 16-byte user-name field, 128
// the stage whose closing talk is to play (set by the tactical map, read
// and cleared by the stage talk). The other words belong to the screens
// that use them.

#include <cstdint>

namespace GameFlags {

inline constexpr int kWordCount = 256;
// Words stored in the main save.
inline constexpr int kSavedWordCount = 128;
inline constexpr int kCompletionWord = 0;
inline constexpr int kUserNameWord = 41;
inline constexpr int kUserNameWordCount = 4;
inline constexpr int kClosingTalkStageWord = 128;
// Word set by the soft-reset rule: 1 while the reset's Start button is held.
inline constexpr int kSoftResetWord = 141;

// Zeroes all 256 words; with writeUserName then asks SaveLoad::GetUserName
// for a name and copies its first 16 bytes into words 41..44.
void Clear(bool writeUserName);

// Words 41..44 from the first 16 bytes of a name (little-endian words);
// zeros for null.
void SetUserName(const uint8_t* name);

// Word access; an index outside 0..255 reads 0 and writes nothing.
uint32_t GetWord(int index);
void SetWord(int index, uint32_t value);

// Bit 0..31 of a word: Test answers false and Set changes nothing for a
// bit above 31 (or below 0) and for a word outside 0..255.
bool Test(int word, int bit);
void Set(int word, int bit, bool value);

// Bit access over the whole table (bit n is bit n%32 of word n/32).
bool TestBit(int bit);
void SetBit(int bit, bool value);

}  // namespace GameFlags
