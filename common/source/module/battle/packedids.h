#pragma once
// The 32-bit forms the battle records use for names and ids, with their
// text forms, and the matching of stored values that may stand for a set
// of ids. The spec id form is the database's PackedSpecId (kind in bits
// 30..31, series x 100000 + number below; bits 16..29 all ones mark a
// set reference whose set number is in bits 0..15) and the voice line
// code is VoiceCode of voicetable.h.
//
//   PackedBgCode      "BG_012g": letters in bits 24..31 and 16..23, bit
//                     10 for a trailing g, the three digits in bits 0..9.
//   PackedMotionCode  "m01_02_03", "w01_02", "a01_02_0003_04[_05]",
//                     "01_02_003_04": the leading letter's low five bits
//                     in bits 27..31 (0 for a leading digit), then
//                     b x 1000000 + c x 10000 + d x 100 + e.

#include <cstdint>
#include <string>

namespace Btl {

// The number written by `count` digits from `position`; -1 when one of
// them is not a digit (a terminator counts as one that is not).
int ParseDecimalDigits(const char* text, int position, int count);

namespace PackedBgCode {
bool Parse(const char* text, uint32_t* value);
std::string ToString(uint32_t code);
}  // namespace PackedBgCode

namespace PackedMotionCode {
bool Parse(const char* text, uint32_t* value);
std::string ToString(uint32_t code);
// The leading letter (0 for none) and the first two numbers.
void Decode(uint32_t code, char* letter, int* b, int* c);
}  // namespace PackedMotionCode

// Spec id values that are set references, and their kind (0..3).
inline bool IsSetReference(uint32_t id) { return ((id >> 16) & 0x3FFFu) == 0x3FFFu; }
inline int IdKind(uint32_t id) { return static_cast<int>(id >> 30); }

// The alias list applied to unit ids: replaces the id by the first entry
// from it whose weapon number is 0 or `weaponNo` and that applies without
// a hit or `hits` is set. False when none applies. The list holds one
// entry: the empty unit id stands for the empty warship id.
bool ApplyIdAlias(uint32_t* id, uint32_t weaponNo, bool hits);
// Whether the id, after the unconditional alias, is a unit ('U') id; the
// empty id counts as a warship.
bool IsMobileUnitId(uint32_t id);

// A stored id or set reference against an id (two set references never
// match; sets of units for kinds 0 and 1, of characters for 2 and 3).
bool MatchIdOrSet(uint32_t stored, uint32_t id);
// Bit 31 set: the value must be in that set of other ids; else the low 31
// bits must equal it.
bool MatchCodeOrSet(uint32_t stored, uint32_t value);
// Bit 15 set: (key, sub-key) must be in that sub-key set; else the stored
// value must equal the sub-key.
bool MatchSubKeyOrSet(uint16_t stored, uint32_t key, int subKey);
// (Weapon links match with MatchLinkKey of battletables.h.)

inline bool IsPlayerArmyCode(uint32_t army) { return army == 0 || army == 6; }
inline bool IsAlliedArmyCode(uint32_t army) { return army == 1 || army == 2; }
inline bool IsEnemyArmyCode(uint32_t army) { return army >= 3 && army <= 5; }
// `fx`: the four ability bytes of a unit slot.
inline bool HasAbilityFx(const uint8_t* fx) { return fx[0] != 0 || fx[1] != 0 || fx[2] != 0; }
inline bool IsAbilityFxFlagged(const uint8_t* fx) { return (fx[3] & 1u) != 0; }

}  // namespace Btl
