#pragma once
// Packed forms of spec ids and voice ids.
//
// PackedSpecId: the 11-character text of a spec id (a series letter, four
// digits, a kind letter, five digits) in 32 bits: the kind (U 0, W 1, C 2,
// N 3, any case) in bits 30-31 and series number x 100000 + number in bits
// 0-29. The series letter is not checked and not kept.
//
// VoiceKey: a 16-character voice id (an 11-character spec id, any
// character, 'B' or 'M', three digits) as the 64-bit key of the voice text
// table: the packed spec id in bits 31-62, bit 30 for 'M', bit 29 for 'B',
// the voice number 0..999 in bits 0-28.

#include <cstdint>
#include <string>

namespace Database {

struct PackedSpecId {
  uint32_t value = 0;

  // Parses the first 11 characters of text. False, storing 0, when a digit
  // or the kind letter is bad (or the text is shorter).
  bool Parse(const char* text);
  // The text form with the series letter 'G': empty for 0 and for a set
  // reference (bits 16..29 all ones: a set number of the battle's id
  // sets in bits 0..15, not an id).
  std::string ToString() const;
};

namespace VoiceKey {

// The key of a voice id; 0 for anything but a valid 16-character id whose
// spec id packs to a nonzero value.
uint64_t Parse(const char* text);

}  // namespace VoiceKey

}  // namespace Database
