#include "common/source/module/tmap/script/scriptfunctiontable.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "native/log.h"

namespace TMap::Script {
namespace {

constexpr std::array<const char*, kFunctionCount> kSystemFunctionNames = {
    "Wait",
    "FindProcedure",
    "WaitAllAsyncProcedures",
    "IsEventSkip",
    "EndEventSkip",
    "EnableEventSkip",
    "IsShowTutorial",
    "GetLanguageType",
    "GetScreenSize",
    "GetRandomValue",
    "DebugPrint",
    "GetElapsedTime",
    "GetUnit",
    "GetAllUnits",
    "GetUnitsByGroupName",
    "GetUnitsByAdmiId",
    "GetUnitsByMapIndex",
    "GetUnitsByArea",
    "Appear",
    "AppearWithEffectId",
    "AppearJump",
    "Disappear",
    "DisappearWithEffectId",
    "DisappearWithoutClearSKill",
    "KillUnit",
    "SetKomaAnimation",
    "RemoveLoopPointKomaAnimation",
    "ShowWarningHp",
    "GetParameter",
    "SetParameter",
    "GetCharacterParameter",
    "SetCharacterParameter",
    "SetOptionParts",
    "GetUnitPosition",
    "GetUnitToolPosition",
    "GetUnitPositionBeforeExplosion",
    "GetUnitName",
    "GetMachineId",
    "GetCharacterId",
    "MoveUnit",
    "FindAroundUnit",
    "GetOccupiedRange",
    "ChangeZeal",
    "TransformMachine",
    "GetRandomPlayerUnit",
    "AnimateHpBar",
    "PlayDamageValueEffect",
    "FloatingEffect",
    "WaterEffect",
    "TurnAroundUnit",
    "ForbidWeapon",
    "ForbidAbility",
    "GetUnitFlag",
    "SetUnitFlag",
    "GetUnitNumber",
    "SetUnitNumber",
    "SetAttackTarget",
    "SetNonAttackTarget",
    "SetNoMoveSetting",
    "SetLoopSetting",
    "SetLoopCountSetting",
    "SetMovePositionSetting",
    "SetFollowSetting",
    "SetLandAptitude",
    "SetWeaponParameter",
    "SetAllWeaponPower",
    "UseMapWeapon",
    "ShowWeaponRange",
    "HideWeaponRange",
    "BlinkUnit",
    "ChangeMachineSpec",
    "ChangeCharacterSpec",
    "AllBattleUnits",
    "MainAttacker",
    "MainTarget",
    "TargetUnits",
    "DeadUnits",
    "ContainBattleUnit",
    "ContainDeadUnit",
    "MainAttackerWeapon",
    "VSSingle",
    "VSDouble",
    "VSDestroy",
    "IsDestroyGameOverUnit",
    "IsDestroyGameOverUnitWithoutBattleControl",
    "GetDamage",
    "IsHitTarget",
    "CancelBattle",
    "GetBattleFlag",
    "SetBattleFlag",
    "PlayBattleAnimation",
    "IsPlayBattleAnimation",
    "ShowMessage",
    "ShowMessageWithCharacterId",
    "ShowMessageOnline",
    "ShowScoutMessage",
    "ShowTwoMessage",
    "ShowTelop",
    "ShowTelopCenter",
    "ShowTelopWithoutKeyWait",
    "ShowTelopWindow",
    "IsShowNextMessage",
    "CloseMessageWindow",
    "CloseMessageWindowRight",
    "CloseMessageWindowFront",
    "IsCloseMessageWindowFront",
    "IsReadyMessageWindow",
    "IsReadyTwoMessageWindow",
    "IsReadyTelopWindow",
    "IsReadyTelop",
    "PlayTitleCall",
    "StageStart",
    "EnemiesExist",
    "PlayersExist",
    "StageClear",
    "GameOver",
    "GetTurn",
    "GetPhase",
    "SetVictoryCondition",
    "SetDefeatCondition",
    "SetEventCondition",
    "SetChallengeCondition",
    "SetEventStatus",
    "SetChallengeStatus",
    "GetEventStatus",
    "GetChallengeStatus",
    "SetTurnLimit",
    "GetTurnLimit",
    "SetMachineLimit",
    "GetMachineLimit",
    "SetTurnMachineLimit",
    "ShowAnnounceWindow",
    "IsEventBattle",
    "SetEnableEnemyBattle",
    "SetOpponentArmyFlag",
    "ShowEventCondition",
    "ShowVictoryCondition",
    "SetVisibleDonpachi",
    "CheckQuestAchieved",
    "ShowTutorial",
    "GetStageLevel",
    "IsChallengeStage",
    "GetClearCount",
    "SetOpenCondition",
    "CheckCondition",
    "GetScore",
    "IsTriggeredEvent",
    "GetMapIndex",
    "SetMapIndex",
    "SetEnableMap",
    "IsReadyMap",
    "PauseMapAnimation",
    "PauseNodeAnimation",
    "SetVisibleNode",
    "SetVisibleFloatingObject",
    "GetNoUnitCell",
    "SetNegativeColorCorrection",
    "SetTorchLight",
    "SetCellAttribute",
    "SetCursorVisible",
    "SetScriptCursorColor",
    "SetCursorOffset",
    "SetCursorPosition",
    "GetCursorPosition",
    "MoveCursorToUnit",
    "MoveCursorToBetweenUnit",
    "GridSize",
    "IsVisibleGridAndSquare",
    "IsEnableArea",
    "IsVisibleArea",
    "BlinkAroundUnit",
    "GetIrregularPosition",
    "CreateSSA",
    "CreateSSAonUnit",
    "LoopSSA",
    "ScaleSSA",
    "PositionSSA",
    "AngleSSA",
    "VisibleSSA",
    "CanSkipSSA",
    "IsReadySSA",
    "IsPlayingSSA",
    "IsExistSSA",
    "CurrentTimeSSA",
    "MoveSSA",
    "StopSSA",
    "PauseSSA",
    "PrioritySSA",
    "KomaPrioritySSA",
    "SetSSAIndex",
    "RemoveLoopPoint",
    "FlipVerticalSSA",
    "FlipHorizontalSSA",
    "SetColorSSA",
    "MultiEffectAroundUnit",
    "CreateMapWeaponEffect",
    "GetDisappearTime",
    "GetMoveRangeWithMapWeapon",
    "MoveUnitWithMapWeapon",
    "GetKomaAnimeMapEffect",
    "IsBoloMapWeapon",
    "SetTerrainOffsetSSA",
    "IsUnitCenterEffect",
    "PlaySpecialMapWeaponVoice",
    "PositionMapSSA",
    "VisibleMapSSA",
    "CreateGraphic",
    "FadeGraphic",
    "IsCompletedFadeGraphic",
    "IsReadyGraphic",
    "SetGraphicColor",
    "SetGraphicMaxAlpha",
    "FadeScreen",
    "FadeStartEventScreen",
    "FadeTelopScreen",
    "ShakeGraphic",
    "MoveGraphic",
    "SetGraphicRender3d",
    "StartSlideShow",
    "EndSlideShow",
    "FadeNowLoading",
    "IsIdleNowLoading",
    "CreateMovie",
    "IsReadyMovie",
    "IsPlayingMovie",
    "SetMovieFadeColor",
    "AddProfileMovie",
    "GetCameraZoom",
    "CameraZoom",
    "StartShakeCamera",
    "EndShakeCamera",
    "PlayBGM",
    "PlayBGMIgnoreEventSkip",
    "StopBGM",
    "EnableCrossfade",
    "GetMapBgmNo",
    "SetMapBgmNo",
    "SetNoChangeBGM",
    "GetCurrentBgmNo",
    "PlayVoice",
    "PlayVoiceFromPath",
    "StopVoice",
    "StopAllVoice",
    "PauseVoice",
    "IsPrepareVoice",
    "IsPlayingVoice",
    "PlaySE",
    "StopSE",
    "StopAllSE",
    "PauseSE",
    "IsPrepareSE",
    "IsReadySE",
    "IsPlayingSE",
    "ChangeSeVolume",
    "SaveScriptTable",
    "LoadScriptTable",
};

}  // namespace

std::span<const char* const> FunctionNames() { return kSystemFunctionNames; }

int FindFunctionIndex(const char* name) {
  if (name == nullptr) return -1;
  const std::string_view wanted(name);
  for (size_t i = 0; i < kSystemFunctionNames.size(); ++i) {
    if (wanted == kSystemFunctionNames[i]) return static_cast<int>(i);
  }
  return -1;
}

std::vector<luaL_Reg> CollectFunctions(std::span<const Family> families) {
  std::vector<luaL_Reg> entries;
  for (const Family& family : families) {
    for (const luaL_Reg& entry : family) {
      if (entry.name == nullptr || entry.func == nullptr) continue;
      if (FindFunctionIndex(entry.name) < 0) {
        native::Log("[ScriptInterface] %s is not a System function; it is left out\n", entry.name);
        continue;
      }
      const bool twice = std::any_of(entries.begin(), entries.end(), [&](const luaL_Reg& held) {
        return std::strcmp(held.name, entry.name) == 0;
      });
      if (twice) {
        native::Log("[ScriptInterface] %s is registered twice; the first stays\n", entry.name);
        continue;
      }
      entries.push_back(entry);
    }
  }
  // The table's own order, whatever order the families came in.
  std::stable_sort(entries.begin(), entries.end(), [](const luaL_Reg& a, const luaL_Reg& b) {
    return FindFunctionIndex(a.name) < FindFunctionIndex(b.name);
  });
  return entries;
}

void RegisterSystemTable(lua_State* L, std::span<const Family> families) {
  if (L == nullptr) return;
  std::vector<luaL_Reg> entries = CollectFunctions(families);
  entries.push_back({nullptr, nullptr});
  lua_createtable(L, 0, static_cast<int>(entries.size()));
  luaL_setfuncs(L, entries.data(), 0);
  lua_setglobal(L, kTableName);
}

}  // namespace TMap::Script
