#pragma once
// The map mode's module-level values: fixed tables, texts and colours the
// map's tasks share, and the little state that lives for the whole
// program (the current stage record, the script cursor colour). The
// colours and sizes read from "data/resident/MapConstant.luac" are in
// mapconstants.h. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/source/module/database/specid.h"

namespace TMap {

// The screen values of the map are laid out for this design resolution;
// positions derived from it are (width - offset, height - offset).
inline constexpr float kDesignWidth = 1920.0f;
inline constexpr float kDesignHeight = 1080.0f;

// The 21 generic characters the stage hands out to generic crew slots, in
// nine classes (1..9) of 3, 3, 3, 3, 2, 1, 2, 3 and 1 entries, one table in
// class order.
inline constexpr size_t kGenericCharacterCount = 21;
inline constexpr int32_t kGenericClassCount = 9;
std::span<const Database::SpecId, kGenericCharacterCount> GetGenericCharacters();
// The entries of class 1..9; empty for any other class.
std::span<const Database::SpecId> GetGenericClass(int32_t generic);

// The standard CRC-32 (reflected polynomial 0xEDB88320, register starting
// at all ones, result inverted) of a stage file or script image; every run
// starts afresh.
uint32_t ComputeStageChecksum(const void* image, size_t size);

// Folder of the unit piece packages ("data/tmap/koma/<spec id>.pkd").
inline constexpr const char* kPieceFolder = "data/tmap/koma/";
// The machines the get-gauge rule of a unit treats apart: a unit labelled
// "spevaro" reports the third, one labelled "spekell" the fourth, and the
// second is reported as the first.
inline constexpr Database::SpecId kGaugeSpecBase = Database::MakeSpecId("G1300U01200");
inline constexpr Database::SpecId kGaugeSpecVariant = Database::MakeSpecId("G1300U01203");
inline constexpr Database::SpecId kGaugeSpecVaro = Database::MakeSpecId("G0980U08600");
inline constexpr Database::SpecId kGaugeSpecKell = Database::MakeSpecId("G0980U08800");
// The colour a greyed piece is drawn with.
inline constexpr float kPieceGrey[4] = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
// Extension of the map's movies.
inline constexpr const char* kMovieExtension = ".umv";
// The raid-group sortie screens' unit pictures: folder and file suffix of
// the large and the extra-large set, and the x position of their panel.
inline constexpr const char* kSortiePictureFolderXl = "data/images/ms_sortie_xl/";
inline constexpr const char* kSortiePictureSuffixXl = "_sortie_xl";
inline constexpr const char* kSortiePictureFolderXxl = "data/images/ms_sortie_xxl/";
inline constexpr const char* kSortiePictureSuffixXxl = "_sortie_xxl";
inline constexpr float kSortiePanelX = kDesignWidth - 1230.0f;

// The stage the campaign is on: a 32-bit record value and the stage
// number (both 0 until a stage sets them), read by the battle set-up.
struct CurrentStageRecord {
  uint32_t value = 0;
  int32_t stageNumber = 0;
};
CurrentStageRecord& GetCurrentStageRecord();

// The cursor colour a stage script may set; disabled until it does.
struct ScriptCursorColor {
  float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool enabled = false;
};
ScriptCursorColor& GetScriptCursorColor();

// The grid lines switch of the map's presentation (the cursor's and the
// squares' switches live with them); a long script event hides the lines,
// and the script runner shows them again when the event ends.
struct MapDisplaySwitches {
  bool gridLinesVisible = true;
};
MapDisplaySwitches& GetMapDisplaySwitches();

// Back to the start values (a new program run; tests).
void ResetMapGlobals();

}  // namespace TMap
