#pragma once
// The resident master data: the tables of specs, stages, quests, series,
// formulas and tutorials read once at start-up from "data/resident/" and
// kept for the whole run as raw file images. Nothing is parsed into
// objects; each table is a blob inside a loaded image, reached through
// its slot, and the record accessors compute addresses inside it.
//
// Every blob begins with two 32-bit little-endian words, a magic and a
// version (two tables store the version first). The magic is the value of
// the four-letter code read as one big-endian word ('MCSL' is
// 0x4D43534C), so the bytes on disk read the code backwards ("LSCM"). A
// blob is accepted when its version equals the expected one or the upper
// 16 bits of both are equal.
//
// Loading order and tables (package blobs by index):
//   CellAttributeList.pkd  CATL BTBG
//   MachineSpecList.pkd    RNGL MCGR(version first) WPSL MCSL MCNV PMCL MDEV MDSI
//   CharacterSpecList_ps.pkd CHSL CHGR SAQL MCHC
//   StageList.pkd          STGL QETL GUTL(version first)
//   AbilitySpecList.cdb    ABLL (whole file)
//   SpecProfileList.cdb    SPPL (whole file)
//   MiscData.pkd           CALC SERL GPSL TUTO
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "common/source/system/script/datafile.h"

namespace Database {

enum Table : int {
  kCellAttributeList,
  kBattleBackgroundList,
  kRangeShapeList,
  kMachineGrowthList,
  kWeaponSpecList,
  kMachineSpecList,
  kMachineConversionList,
  kPilotMachineList,
  kMachineDevelopList,
  kMachineDesignList,
  kCharacterSpecList,
  kCharacterGrowthList,
  kSaqList,
  kMyCharaPartsList,
  kStageList,
  kQuestList,
  kGuestUnitList,
  kAbilitySpecList,
  kSpecProfileList,
  kCalcTable,
  kSeriesList,
  kGroupSendingMissionList,
  kTutorialList,
  kTableCount
};

// The four-letter code as a 32-bit value ('MCSL' -> 0x4D43534C).
constexpr uint32_t MakeMagic(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// What a table's header must hold.
struct TableHeader {
  uint32_t magic;
  uint32_t version;
  bool versionFirst;  // the version word comes before the magic
};
const TableHeader& GetTableHeader(Table table);

// The header rule: a blob of at least 8 bytes whose magic word equals the
// expected magic and whose version equals the expected one or shares its
// upper 16 bits. Prints nothing.
bool CheckTableHeader(const uint8_t* blob, size_t size, const TableHeader& expected);

// Reads "data/resident/" + name whole through the file layer (the main
// thread runs idle frames meanwhile); false, with `out` empty, when the
// file is missing or unreadable.
bool openResidentFile(const char* name, Script::DataBuffer* out);

// The start-up load: releases everything, then loads the files in order;
// stops at the first missing file, rejected package or rejected blob
// (the later tables stay unloaded) and returns false. True when every
// table was accepted.
bool loadResidentData();
// Frees every image and clears every table slot (also at shutdown).
void ReleaseResidentData();

// The blob of a loaded table and its size; null (size 0) when not loaded.
const uint8_t* GetTable(Table table, size_t* size = nullptr);

// The tutorial table: 16-byte records from offset 12 (message id of the
// title at 0, of the text at 4, the next tutorial's id at 8, a sort
// number at 12 and flag bits at 14; bit 0: available from the start).
// The count is limited to the records that lie inside the blob.
struct Tutorial {
  int32_t id;
  int32_t textId;
  int32_t nextId;
  uint16_t sortNumber;
  uint16_t flags;
};
int GetTutorialCount();
// False for an index outside the table or without the table.
bool GetTutorial(int index, Tutorial* out);

}  // namespace Database
