#pragma once
// The numeric constants of the campaign, read at start-up from the
// Lua chunk "data/resident/SystemConstants.luac" (source text): the start
// capital, the bonus caps of machines, characters and weapons, the
// recovery caps and the usable sizes of the roster lists. Each is a
// global of the chunk, read as a number rounded to the nearest integer; a
// missing key or a value that is not a number reads as 0.

#include <cstdint>
#include <vector>

namespace Briefing {

enum Constant : int {
  kStartCapital,
  kCorrectionHP_Max,
  kCorrectionEN_Max,
  kCorrectionATK_Max,
  kCorrectionDEF_Max,
  kCorrectionAGI_Max,
  kCorrectionMOV_Max,
  kCorrectionShoot_Max,
  kCorrectionFight_Max,
  kCorrectionGuard_Max,
  kCorrectionResponse_Max,
  kCorrectionKf_Max,
  kCorrectionCommand_Max,
  kCorrectionAssist_Max,
  kCorrectionReporter_Max,
  kCorrectionSteer_Max,
  kCorrectionMechanic_Max,
  kCorrectionCharm_Max,
  kCorrectionPow_Max,
  kCorrectionEn_ReductionMax,
  kCorrectionHP_RecoveryMax,
  kCorrectionEN_Recovery_Max,
  kCorrectionEWAC_Max,
  kMS_ListMax,
  kWS_ListMax,
  kSFS_ListMax,
  kChara_ListMax,
  kOParts_ListMax,
  kCapture_ListMax,
  kAbility_ListMax,
  kConstantCount
};

// The Lua global of each constant, in reading order.
extern const char* const kConstantNames[kConstantCount];

inline constexpr const char* kSystemConstantsPath = "data/resident/SystemConstants.luac";

// The value of a constant (0 until loaded or when out of range).
int32_t GetConstant(int constant);
// The integers of the chunk's "CorrectionBloodTypes" array, appended at
// each load; no rule reads them.
const std::vector<int32_t>& GetCorrectionBloodTypes();
// Every constant back to 0, the list emptied and no machine named to be
// shown by its picture (generalimage.h).
void ResetConstants();

}  // namespace Briefing

// Reads the constants (start-up). "SFS_ListMax" becomes 0 before the read;
// when the file cannot be read, prints "[BriefingConstants]
// ファイル読み込み失敗\n", leaves the other constants as they were and
// returns false. A chunk that does not run to its end (refused as
// precompiled, failing, or stopped by the script budget, luastate.h) is
// handled the same way after its "## lua_error" line. The first four
// places of the array "GeneralImageSpecs" name the machines shown by their
// picture (generalimage.h); a place that holds no spec id text is skipped
// with the line "[BriefingConstants] GeneralImageSpecs[<n>]: not a spec
// id\n".
bool BriefingConstants();
