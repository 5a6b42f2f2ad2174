#pragma once
// The resident master data: the tables of specs, stages, quests, series,
// formulas and tutorials read once at start-up from "data/resident/" and
// kept for the whole run as raw file images. Nothing is parsed into
// objects; each table is a blob inside a loaded image, reached through
// its slot, and the record accessors (machinespec.h, characterspec.h,
// abilityspec.h, stagelist.h, misctables.h, calctable.h) compute addresses
// inside it with little-endian reads at byte offsets.
//
// Every blob begins with two 32-bit little-endian words, a magic and a
// version (two tables store the version first). The magic is the value of
// the four-letter code read as one big-endian word ('MCSL' is
// 0x4D43534C), so the bytes on disk read the code backwards ("LSCM"). A
// blob is accepted when its version equals the expected one or the upper
// 16 bits of both are equal. A blob that fails this header rule is
// refused without a message.
//
// Beyond the header, a table is checked whole before it is accepted:
// every count, array offset and record-relative offset must lie inside
// the blob, every text it points at must end inside it, and keyed arrays
// must be sorted on their key (lookups bisect them). A table that fails
// prints "## Database::<table>::Check - <what>\n" and is refused, so no
// accessor can read outside its blob.
//
// Loading order and tables (package blobs by index):
//   CellAttributeList.pkd    CATL BTBG
//   MachineSpecList.pkd      RNGL MCGR(version first) WPSL MCSL MCNV PMCL MDEV MDSI
//   CharacterSpecList_ps.pkd CHSL CHGR SAQL MCHC
//   StageList.pkd            STGL QETL GUTL(version first)
//   AbilitySpecList.cdb      ABLL (whole file)
//   SpecProfileList.cdb      SPPL (whole file)
//   MiscData.pkd             CALC SERL GPSL TUTO
// On demand: CharacterConversionList.cdb (CCVL), GalleryMovieList.cdb
// (GMVL), SeriesProfileList.cdb (SRPL).
//
// Texts: each list names its entries by index into a language string
// table found by name ("MachineSpecList", "CharacterSpecList_ps",
// "AbilitySpecList", "StageList", "SpecProfileList", "MiscData",
// "SeriesProfileList"); without the table every text accessor answers
// null. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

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
  kResidentTableCount,
  // Loaded on demand.
  kCharacterConversionList = kResidentTableCount,
  kGalleryMovieList,
  kSeriesProfileList,
  kTableCount
};

// The language string tables the lists take their texts from.
enum TextTable : int {
  kMachineText,        // "MachineSpecList": machine and weapon names, attribute texts
  kCharacterText,      // "CharacterSpecList_ps": character and own-character part names
  kAbilityText,        // "AbilitySpecList"
  kStageText,          // "StageList": stage titles, quest texts
  kProfileText,        // "SpecProfileList"
  kSeriesText,         // "MiscData" as found by the series list
  kMissionText,        // "MiscData" as found by the dispatch-mission list
  kSeriesProfileText,  // "SeriesProfileList"
  kTextTableCount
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
  const char* name;   // the table's name in messages ("MachineSpecList")
};
const TableHeader& GetTableHeader(Table table);

// The header rule: a blob of at least 8 bytes whose magic word equals the
// expected magic and whose version equals the expected one or shares its
// upper 16 bits. Prints nothing.
bool CheckTableHeader(const uint8_t* blob, size_t size, const TableHeader& expected);

// The whole check of one table: the header rule, then the layout (printing
// why a layout is refused). On acceptance the table's text table is found
// (and for the spec profiles loaded). Returns the blob, or null when
// refused. Does not fill the table's slot.
const uint8_t* CheckTable(Table table, const uint8_t* blob, size_t size);

// Reads "data/resident/" + name whole through the file layer (the main
// thread runs idle frames meanwhile); false, with `out` empty, when the
// file is missing or unreadable.
bool openResidentFile(const char* name, Script::DataBuffer* out);

// The start-up load: releases everything, then loads the files in order;
// stops at the first missing file, rejected package or rejected blob
// (the later tables stay unloaded) and returns false. True when every
// table was accepted.
bool loadResidentData();
// Frees every resident image, clears every resident table and text slot
// and unloads the character-spec text table (also at shutdown). The
// on-demand lists have their own release.
void ReleaseResidentData();

// The blob of a loaded table and its size; null (size 0) when not loaded.
const uint8_t* GetTable(Table table, size_t* size = nullptr);

// The text of entry `index` of a list's text table; null without the
// table or for an index outside it.
const char* GetTableText(TextTable table, int index);

// "CharacterSpecList" + "_ps", then "." (unless the extension begins with
// one) and the extension when it is neither null nor empty.
std::string MakeCharacterSpecListName(const char* extension);
// Unloads the character text table if loaded and loads it again (no
// folder); on success finds it into its slot. False when it is missing.
bool LoadCharacterSpecText();
void UnloadCharacterSpecText();

// The on-demand lists. Start releases the list, then queues an
// asynchronous whole-file read of its file and returns at once. Poll
// answers false while the read is busy; when it has ended it takes the
// image, checks it (a refused or missing image is released at once; the
// series profiles also load their text table on acceptance) and answers
// true, as it does when nothing is pending. Release clears the slot,
// frees the image and cancels a pending read (the series profiles first
// unload their text table).
void StartLoadCharacterConversionList();
bool PollCharacterConversionList();
void ReleaseCharacterConversionList();
void StartLoadGalleryMovieList();
bool PollGalleryMovieList();
void ReleaseGalleryMovieList();
void StartLoadSeriesProfileList();
bool PollSeriesProfileList();
void ReleaseSeriesProfileList();

}  // namespace Database
