#pragma once
// How battle scenes, motions and backgrounds are named: scene numbers as
// text, the motion kinds (one bit each) with their file-name suffixes and
// the kind tried when a unit has no scenes of a kind, a unit's action
// codes from its information record, and the terrain bits of a battle
// background.

#include <cstdint>
#include <string>

#include "common/source/module/battle/battletables.h"

namespace Btl {

// "#%05d_%02d" of (key / 100, key % 100); empty for 0.
std::string FormatSceneNumber(uint32_t key);

// Suffix of a motion kind ("" for kind 1 and for values that are no
// kind) and the kind tried instead (1 for values that are no kind).
const char* MotionSuffix(uint32_t kind);
uint32_t MotionFallback(uint32_t kind);
inline bool IsGMotion(uint32_t kind) { return kind == 2 || kind == 128; }
inline bool IsGmMotion(uint32_t kind) { return kind == 16 || kind == 1024; }
inline bool IsAnyGMotion(uint32_t kind) { return IsGMotion(kind) || IsGmMotion(kind); }
// Whether the record bars the kind's class (g or gm) in its scenes.
bool IsMotionBarred(const InfoRecord& record, uint32_t kind);

// The suffix of the first kind along the fallback chain that the unit has
// (an any-g kind is skipped when the first kind asked is barred in scene
// kinds 6..10).
const char* ChooseMotionSuffix(const InfoRecord& record, uint32_t kind, int sceneKind);

// A unit's 18 action codes, each at most four characters and a
// terminator.
inline constexpr int kActionPositions = 18;
using ActionCodes = char[kActionPositions][5];
void FillActionCodes(ActionCodes& out, const InfoRecord& record, int sceneKind, bool support,
                     int abilityClass);

}  // namespace Btl
