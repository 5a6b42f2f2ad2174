#pragma once
// The enemy units' power-ups as a stage starts: the records of the power-up
// list for the stage (its number rounded down to tens) and the campaign's
// difficulty level, each given to the first unit whose machine's spec id
// text equals the record's unit key.
//
// Per unit, in this order: the machine's HP and attack growth points; for
// a unit of the secret army the character override; the pilot's training
// of Shot, Martial, Defense, Response and Awake; the non-zero terrain
// aptitude overrides; the tension level (unless 6); the cleared
// restriction bit 5, sealed weapons and sealed abilities the flags ask
// for; full HP; the two extra ability values (value16F for extraA,
// value16E for extraB: 0 none, above 9 an ability id, 1..9 a category
// drawn at random from the ability records of that category that are
// always active); above difficulty level 2 with an extraB, a draw decides
// which of the two values the unit reports.

#include <cstdint>
#include <vector>

#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

class Unit;

// `units` in the map's unit-list order; nulls are skipped.
void ApplyPowerUps(const std::vector<PowerUpRecord>& records, const std::vector<Unit*>& units,
                   int32_t level, MersenneTwister* random);

// A uniform index 0..count-1 from the start-up's own engine (never the
// shared one), by the engine's uniform index draw, so the sequence of a
// seed is the same on every platform.
uint32_t DrawIndex(MersenneTwister* random, uint32_t count);

// The ability an extra key stands for (see above); 0 when no draw fits.
uint16_t ChooseExtraAbility(uint16_t key, MersenneTwister* random);

}  // namespace TMap
