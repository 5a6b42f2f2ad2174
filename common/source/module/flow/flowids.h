#pragma once
// Fixed ids that the game flow defines for the other modes (the menus,
// the music editor, the gallery and the quest lists compare against them
// or show them), and pure predicates over spec ids, series words and
// own-character part keys.

#include <cstdint>

#include "common/source/module/database/specid.h"

namespace GameFlow {

// The four large units that always take several team slots.
inline constexpr Database::SpecId kListedLargeUnits[] = {
    Database::MakeSpecId("G1030U00400"), Database::MakeSpecId("G1030U00402"),
    Database::MakeSpecId("G1030U00500"), Database::MakeSpecId("G1030U00501")};
inline constexpr Database::SpecId kListedCharacter = Database::MakeSpecId("G5190C00100");
// The unit read by the top menu's completion bonus screen.
inline constexpr Database::SpecId kCompletionBonusUnit = Database::MakeSpecId("G5190U00100");
inline constexpr const char* kListedSeries[] = {"G4030", "G4110", "G5190"};
inline constexpr const char* kUnlistedSeries = "G9983";
inline constexpr const char* kHiddenSeries = "G9982";
inline constexpr const char* kPlaceholderName = "？？？";

inline constexpr uint16_t kPostCompletionPartKey = 31;
inline constexpr uint16_t kCharacterLinkedPartKey = 287;

// One of the four listed large units, or a unit spec (kind 'U') of size
// class 5 or 6.
bool IsMultiSlotUnit(const Database::SpecId& id);
bool IsListedLargeUnit(const Database::SpecId& id);
bool IsPostCompletionPartKey(uint16_t key);
bool IsCharacterLinkedPartKey(uint16_t key);
// Series words by their "%c%04d" text.
bool IsUnlistedSeries(uint32_t seriesWord);
bool IsListedSeries(uint32_t seriesWord);
bool IsListedCharacter(const Database::SpecId& id);

}  // namespace GameFlow
