#pragma once
// Choosing the concrete voice lines of a battle scene. Scene files only name
// the kind of line (a situation letter, sometimes a fixed code); the battle
// core picks the line from the speaker's lines in the voice table
// (voicetable.h) by length, code, flags, stage and the line's conditions
// on the cast, preferring lines used least and avoiding the line chosen
// last, with category fallbacks; relays and combinations fit two or three
// lines of different speakers into a time window.
//
// Random choices draw from the shared engine (sharedrandom.h) in a fixed
// order, so the same seed gives the same lines. Diagnostics are battle log
// lines on channel 0. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/scenerecord.h"
#include "common/source/module/battle/voicetable.h"

namespace Btl {

// The scene record carries the cast of its speakers.
using VoiceSpeaker = Scene::VoiceSpeaker;
using VoiceCast = Scene::VoiceCast;

// A chosen line of a relay or combination.
struct RelayEntry {
  uint32_t voiceId = 0;
  int32_t unitNumber = 0;
  int32_t crewIndex = 0;
  VoiceTable::Record line;
};

// The lines one speaker may say in a relay or combination.
struct SpeakerGroup {
  uint32_t voiceId = 0;
  int32_t unitNumber = 0;
  int32_t crewIndex = 0;
  std::vector<VoiceTable::Record> lines;
  std::vector<int32_t> lineIndexes;  // in the speaker's table order, beside `lines`
};

// Situation letter bits: 'A' 1, 'D' 2, 'E' 4, 'F' 8, 'G' 16, 'J' 32,
// 'K' 64, 'S' 128; 0 for other letters.
uint32_t SituationBit(char letter);
// The category a letter falls back to ('H' to 'A', ...); 0 for none.
char FallbackLetter(char letter);

// Whether the line's conditions hold for the speaker of that unit number
// (1..20) in the cast.
bool LineConditionsHold(const VoiceTable::Record& line, const VoiceCast& cast, int unitNumber);

// The code of a line for that speaker, 0 when none. `code`: the letter (0
// any) and the two numbers (0 any). `flagValue` nonzero asks for flag bit
// 0, zero for bit 1. Length class: 0 and 5 any, 1 at most 3 s, 2 above 3
// and at most 4 s, 3 above 4 s, 4 at most 4 s; above 5 nothing.
uint32_t ChooseVoiceLine(const VoiceTable& table, const VoiceCast& cast, int unitNumber,
                         uint32_t armyCode, uint32_t voiceId, uint32_t code, int flagValue,
                         int lengthClass);
// ChooseVoiceLine for the speaker among entries 0..9 of that request.
uint32_t ChooseUnitVoiceLine(const VoiceTable& table, const VoiceCast& cast, int requestIndex,
                             uint32_t armyCode, uint32_t voiceId, uint32_t code, int flagValue,
                             int lengthClass);
// Forgets the line chosen last (a new process starts without one).
void ResetLastChosenLine();

// 2n transpositions of an n-element list on the shared engine, each
// drawing i then j.
void ShuffleIndices(std::vector<int32_t>& list);

// A relay of the unit's crew (six crew voice ids) by relay mode 1, 2, 4, 8
// or 16, on the scene's situation bits.
std::vector<RelayEntry> ChooseRelayVoice(const VoiceTable& table, const VoiceCast& cast,
                                         int unitNumber, uint32_t armyCode,
                                         const uint32_t crewVoiceIds[6], float shortest,
                                         float longest, float gap, int relayMode,
                                         uint32_t situationBits);
// A combination line of several units: (unit number, voice id) pairs.
struct CombinationSpeaker {
  int32_t unitNumber = 0;
  uint32_t voiceId = 0;
};
std::vector<RelayEntry> ChooseCombinationVoice(const VoiceTable& table, const VoiceCast& cast,
                                               const std::vector<CombinationSpeaker>& speakers,
                                               float shortest, float longest, float gap,
                                               uint32_t situationBit);
// Up to three lines of successive groups whose lengths with the gaps
// between them lie within [shortest, longest]; else two, else one.
std::vector<RelayEntry> BuildRelayVoiceSlate(const VoiceCast& cast,
                                             std::vector<SpeakerGroup> groups, float shortest,
                                             float longest, float gap);

// The name of the crew member in that slot of the slate's request at that
// index whose unit is `unitId` (side 0 tried first); empty when neither
// side's request there is of that unit.
std::string GetSpeakerName(uint32_t unitId, int requestIndex, int crewSlot);

}  // namespace Btl
