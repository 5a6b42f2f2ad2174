#pragma once
// The function families of the "System" table that need nothing but the
// script context (each family is one source file): waiting, event skip,
// saved values and utilities; the stage's condition setters; the computer
// player's settings of a unit. The map's own families (movies, battles) live
// beside the runner. Main thread only.

#include <cstdint>

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap::Script {

// Wait, FindProcedure, WaitAllAsyncProcedures, IsEventSkip, EndEventSkip,
// EnableEventSkip, IsShowTutorial, ShowTutorial, GetLanguageType, GetScreenSize,
// GetRandomValue, DebugPrint, GetElapsedTime, SaveScriptTable,
// LoadScriptTable and IsExistSSA (FindProcedure's function).
Family UtilityFunctions();
// SetVictoryCondition, SetDefeatCondition, SetEventCondition and
// SetChallengeCondition (the stage's conditions come from its condition
// file, so these read nothing and change nothing); SetOpenCondition,
// CheckCondition, SetEventStatus, SetChallengeStatus, GetEventStatus,
// GetChallengeStatus and IsTriggeredEvent.
Family StageConditionFunctions();
// SetAttackTarget, SetNonAttackTarget, SetNoMoveSetting, SetLoopSetting,
// SetLoopCountSetting, SetMovePositionSetting and SetFollowSetting: the
// computer player's settings of a unit; ChangeZeal: kept for old scripts,
// reads nothing and changes nothing.
Family UnitSettingFunctions();
// GetUnit, GetAllUnits, GetUnitsByGroupName, GetUnitsByAdmiId,
// GetUnitsByMapIndex, GetUnitsByArea, FindAroundUnit, GetRandomPlayerUnit,
// GetUnitName, GetMachineId, GetCharacterId, GetUnitPosition,
// GetUnitToolPosition, GetUnitPositionBeforeExplosion, GetOccupiedRange and
// the free-cell search GetNoUnitCell: units by id (the position in the map's unit list; -1
// none). A negative id, an empty entry and an id past the list's end all
// mean "no unit".
Family UnitQueryFunctions();
// GetParameter, SetParameter, GetCharacterParameter, SetCharacterParameter,
// SetOptionParts, ChangeMachineSpec, ChangeCharacterSpec, SetLandAptitude,
// SetWeaponParameter, SetAllWeaponPower, ForbidWeapon and ForbidAbility: a
// unit's machine values, crew stats, parts, specs, aptitudes and weapons.
Family UnitParameterFunctions();
// GetUnitFlag, SetUnitFlag, GetUnitNumber and SetUnitNumber: numbered
// states of a unit.
Family UnitFlagFunctions();
// CreateSSA, CreateSSAonUnit and the effect steering by handle (LoopSSA,
// ScaleSSA, PositionSSA, AngleSSA, VisibleSSA, CanSkipSSA, IsReadySSA,
// IsPlayingSSA, CurrentTimeSSA, MoveSSA, StopSSA, PauseSSA, PrioritySSA,
// SetSSAIndex, RemoveLoopPoint, FlipVerticalSSA, FlipHorizontalSSA,
// SetColorSSA), IsUnitCenterEffect and PlaySpecialMapWeaponVoice.
Family EffectFunctions();

// CreateGraphic, FadeGraphic, IsCompletedFadeGraphic, IsReadyGraphic,
// SetGraphicColor, SetGraphicMaxAlpha, FadeScreen, FadeStartEventScreen,
// FadeTelopScreen, ShakeGraphic, MoveGraphic, SetGraphicRender3d,
// StartSlideShow, EndSlideShow, GetCameraZoom and CameraZoom: event
// pictures, screen fades, slide shows and the camera zoom by handle.
Family PictureFunctions();

// PlayBGM, PlayBGMIgnoreEventSkip, StopBGM, EnableCrossfade, GetMapBgmNo,
// SetMapBgmNo, SetNoChangeBGM, GetCurrentBgmNo; PlayVoice,
// PlayVoiceFromPath, StopVoice, StopAllVoice, PauseVoice, IsPrepareVoice,
// IsPlayingVoice; PlaySE, StopSE, StopAllSE, PauseSE, IsPrepareSE,
// IsPlayingSE, IsReadySE and ChangeSeVolume: the map's music and the
// script's voices and sound effects by handle.
Family SoundFunctions();
// GetBattleFlag, SetBattleFlag, SetEnableEnemyBattle and
// SetOpponentArmyFlag: the script state kept with the map.
Family ScriptStateFunctions();

// BlinkUnit, BlinkAroundUnit, StartShakeCamera, EndShakeCamera and
// PlayTitleCall: procedures the script starts (a blink and the title call
// it can wait for by their handles, the frame around a unit and the camera
// shake it ends by name).
Family ProcedureFunctions();

// The one function behind every name that has no effect.
int NoEffect(lua_State* L);

// Task type of the waits and scripted cursor moves a script can wait for
// all at once (WaitAllAsyncProcedures).
inline constexpr uint16_t kAsyncProcedureType = 86;
// What a fade the stage talk's script asks for takes while its skip has
// blackened the screen (the map's take no time then).
inline constexpr float kTalkSkipSeconds = 0.01f;
// Task type of a tutorial a script opened.
inline constexpr uint16_t kScriptTutorialType = 147;
// A script names a tutorial by its number: the id less this base.
inline constexpr int32_t kScriptTutorialBase = 600000;

}  // namespace TMap::Script
