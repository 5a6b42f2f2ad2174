#pragma once
// The stage file "stage.dat" of a stage folder, and the folder and code
// names built from the current stage number.
//
// Layout (little-endian, texts are a length byte and the bytes, no
// padding): u32 magic 'TMSI' (the bytes "ISMT"), u32 version V, then only
// when V > 301: u32 map count M, u8 base level bonus, M map blocks (the
// map record of mapinfo.h, u8 no-bonus flag, u8 area count, the areas:
// kind byte 0 hidden area, 1 goal area, 2 sortie position (an extra byte
// from version 303), 3 irregular position, any other kind nothing more),
// and, for a stage built fresh, M unit blocks (text, u16 unit count, the
// unit records). A file of version 301 or lower is a stage without maps.
//
// The parser reads only what the image holds: counts that promise more
// records than the bytes left can hold are refused before anything is
// allocated, and a file cut short anywhere is treated like one of an old
// version (no maps) with one "[TMapStage]" diagnostic. Any one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/mapinfo.h"

namespace TMap {

class DataReader;

inline constexpr uint32_t kStageFileMagic = 0x544D5349;  // 'TMSI'
// Versions above this one carry maps; from kStageFileExtraVersion sortie
// positions carry their extra byte.
inline constexpr uint32_t kStageFileMapsAfterVersion = 301;
inline constexpr uint32_t kStageFileExtraVersion = 303;

// A unit's placement record from the stage file (kept by the map unit).
struct Setting1 {
  // Flag bits.
  static constexpr uint32_t kFlagMaster = 1u << 1;
  static constexpr uint32_t kFlagDeployed = 1u << 4;
  // The same bit read as the game-over mark: losing the unit loses the
  // stage. Bit 9 marks the secret leader.
  static constexpr uint32_t kFlagGameOverMark = 1u << 4;
  static constexpr uint32_t kFlagSecretLeader = 1u << 9;
  static constexpr uint32_t kFlagPlaceAtStart = 1u << 7;
  static constexpr uint32_t kFlagNoDifficultyPower = 1u << 10;
  static constexpr uint32_t kFlagNoFormChange = 1u << 11;
  static constexpr uint32_t kFlagNoTension = 1u << 12;

  uint8_t mapIndex = 255;
  int16_t cellX = -1;
  int16_t cellY = -1;
  std::string name;
  std::string label;
  uint16_t value60 = 0;
  uint16_t tag = 0;
  uint16_t value64 = 0;
  uint8_t byte66 = 0, byte67 = 0, byte68 = 0;
  int8_t carrierSlot = -1;
  uint32_t value72 = 0, value76 = 0;
  uint32_t flags = 0;
};

// One crew slot of a unit record.
struct StageCrewRecord {
  std::string spec;
  uint8_t levelAdded = 0;
  uint16_t mpPercent = 0;  // slot 0 only
  // Shot, Martial, Defense, Response, Awake, Command in percent.
  std::array<uint16_t, 6> statPercent{};
  uint8_t genericClass = 0;  // 0 none, 1..9, 10 random
  uint8_t skillSeal = 0;     // bit l seals personal skill l
};

// A weapon upgrade entry as the map unit keeps it (8 bytes: weapon number
// at 0, word at 2, byte at 4, range shape at 6).
struct StageWeaponUpgrade {
  uint8_t weaponNumber = 0;
  uint16_t value2 = 0;
  uint8_t value4 = 0;
  uint16_t rangeShape = 0;
};

// One unit record, the override fields stored where the map unit keeps
// them (byte offsets into its four override blocks).
struct StageUnitRecord {
  uint8_t army = 0;  // Army index (the stored value + 1)
  bool groupHead = false;
  bool newTeam = false;
  std::string machineSpec;
  std::vector<StageCrewRecord> crew;   // 6 for a group head, else 1
  std::vector<std::string> slotSpecs;  // 8 for a group head, else none
  Setting1 setting;
  uint8_t direction = 0;
  uint8_t auxWord = 0;  // bit 0 starts aboard, bit 1 terrain layer 2
  uint32_t restrictions = 0;
  uint8_t machineLevelAdded = 0;
  uint8_t hpPercent = 0;
  uint8_t enPercent = 0;
  uint16_t maxHpPercent = 0, maxEnPercent = 0;
  uint16_t attackPercent = 0, defensePercent = 0, mobilityPercent = 0;
  uint16_t sealedWeapons = 0;
  uint8_t abilitySeal = 0;
  std::vector<StageWeaponUpgrade> weaponUpgrades;
  std::array<uint8_t, 8> overridesA{};
  std::array<uint8_t, 28> overridesB{};
  std::array<uint8_t, 52> overridesC{};
  std::array<uint8_t, 44> overridesD{};
};

struct StageUnitBlock {
  std::string text;
  std::vector<StageUnitRecord> units;
};

struct StageFile {
  uint32_t magic = 0;
  uint32_t version = 0;
  uint8_t baseBonus = 0;
  std::vector<MapInfo> maps;
  // One per map when the units were read, else empty.
  std::vector<StageUnitBlock> unitBlocks;
};

// Parses a stage file image. `stageNumber` is the current stage number
// (the stages 90120..90129 turn every sortie direction to 3); `withUnits`
// reads the unit blocks (a stage built fresh, not restored from a save).
// False for a wrong magic (nothing read) and for a damaged file (no maps
// kept); a file of an old version answers true with no maps.
bool ParseStageFile(const uint8_t* image, size_t size, int32_t stageNumber, bool withUnits,
                    StageFile* out);

// Names from the current stage number N: the stage file's folder
// "data/tmap/stage/%03d_%03d" of the first variant (N / 10 x 10 + 1), the
// script's folder of N itself, and the codes "%03d_%03d" of N and of its
// first variant.
std::string GetStageFolder(int32_t stageNumber);
std::string GetBaseStageFolder(int32_t stageNumber);
std::string FormatStageCode(int32_t stageNumber);
std::string FormatBaseStageCode(int32_t stageNumber);

}  // namespace TMap
