#pragma once
// The sample layout packages of the bundled data, written through the
// generated schema classes:
// - "data/layout/sample/sample_ui.zip": the layouts "sample_title" (one
//   item of every kind that builds a node, each with its kind data and one
//   record per animation in every list it reads) and "sample_embed", and
//   the texture dictionary "sample_ui.txd" with the textures the sprites
//   name, in the program's raw texture format;
// - "data/layout/external/sample_embed.zip": the package the External item
//   of "sample_title" embeds ("sample_embed.lab" and "sample_embed.txd");
// - "data/layout/common/commonlayout_static.pkd": the common package, a
//   PKD holding a zip for every resident layout (each with one layout named
//   like the package; "nowloading.zip", "scrollBar.zip", "dialog.zip" and
//   "questList.zip" with the nodes their screens use), the dialogue log's package
//   "backlog.zip", the skipped "guidance.zip", the glyph sheets in
//   "common_texture.txd" and a readme;
// - "data/layout/external/": one small package for every external layout
//   file the game reads ahead at start-up ("autoSaveIcon.zip" the turning
//   save icon);
// - "data/layout/studiologo/studiologo.zip" and "data/layout/common/
//   autosaveGuide.zip": the studio logo and the auto-save notice.
// Every package names its dictionary after itself ("<package>.txd"): the
// layout manager removes the dictionary of that name with the package.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"

namespace LayoutSample {

inline constexpr int kSampleAnimations = 2;
inline constexpr int kSampleDuration = 120;
inline constexpr const char* kSamplePackagePath = "data/layout/sample/sample_ui.zip";
inline constexpr const char* kTitleLayoutName = "sample_title";
inline constexpr const char* kEmbedLayoutName = "sample_embed";
inline constexpr const char* kTextureDictionaryName = "sample_ui.txd";
inline constexpr const char* kEmbedPackagePath = "data/layout/external/sample_embed.zip";
inline constexpr const char* kCommonPackagePath = "data/layout/common/commonlayout_static.pkd";
inline constexpr const char* kNowLoadingLayoutName = "nowloading";
inline constexpr const char* kScrollBarLayoutName = "scrollBar";
// The list order toggle (its button, its "Text_up"/"Text_down" marks and
// its "switch_mark") and the production screens' page bar, both external
// packages.
inline constexpr const char* kOrderToggleLayoutName = "ascending_descending_01";
inline constexpr const char* kProductSwitchLayoutName = "ProductSwitch";
inline constexpr const char* kDialogLayoutName = "dialog";
// The studio logo and the auto-save notice with its icon.
inline constexpr const char* kStudioLogoLayoutName = "studiologo";
inline constexpr int kStudioLogoFrames = 330;
inline constexpr const char* kStudioLogoPackagePath = "data/layout/studiologo/studiologo.zip";
inline constexpr const char* kAutosaveGuideLayoutName = "autosaveGuide";
inline constexpr const char* kAutosaveGuidePackagePath = "data/layout/common/autosaveGuide.zip";
inline constexpr const char* kAutoSaveIconLayoutName = "autoSaveIcon";
// The title screen: package "title" with the layout "Title", and the
// turning cursor its External node "TitleCursor" embeds. The logo sprite
// (the yellow disc of the "logo" texture) is drawn kTitleLogoSize wide at
// kTitleLogo; the main menu's four rows are plates of kTitleRowWidth x
// kTitleRowHeight from kTitleFirstRow, kTitleRowStep apart, coloured
// kTitleRowNormal, or kTitleRowFocused on the cursor row (0xRRGGBB).
inline constexpr const char* kTitleScreenPackagePath = "data/layout/title/title.zip";
inline constexpr const char* kTitleScreenPackageName = "title";
inline constexpr const char* kTitleScreenLayoutName = "Title";
inline constexpr const char* kTitleCursorLayoutName = "TitleCursor";
inline constexpr float kTitleLogoX = 832.0f;
inline constexpr float kTitleLogoY = 120.0f;
inline constexpr float kTitleLogoSize = 256.0f;
inline constexpr float kTitleFirstRowX = 760.0f;
inline constexpr float kTitleFirstRowY = 560.0f;
inline constexpr float kTitleRowStep = 72.0f;
inline constexpr float kTitleRowWidth = 400.0f;
inline constexpr float kTitleRowHeight = 56.0f;
inline constexpr uint32_t kTitleRowNormal = 0x203050u;
inline constexpr uint32_t kTitleRowFocused = 0xE08020u;
// Textures of the dictionary: 32 x 32 panel and logo, a 160 x 24 strip of
// the digits 0 to 9.
inline constexpr const char* kPanelTexture = "panel";
inline constexpr const char* kLogoTexture = "logo";
inline constexpr const char* kDigitsTexture = "digits";

LayoutAnimakerPb::LayoutManager BuildTitleLayout();
LayoutAnimakerPb::LayoutManager BuildEmbedLayout();
// A layout of `folders` folders holding `spritesPerFolder` animated sprites
// each, for measuring the parser on a large file.
LayoutAnimakerPb::LayoutManager BuildLargeLayout(int folders, int spritesPerFolder);

// An image in the program's raw texture format: a 32-byte header (" XET",
// version, pixel format code 1 for RGBA_8888, width, height, data size)
// and the pixels, each 0xRRGGBBAA from `pixel` stored with its bytes
// reversed.
std::string RawTexture(int width, int height, uint32_t (*pixel)(int x, int y));
// The same from `width` x `height` pixels (0xRRGGBBAA) row by row.
std::string RawTexture(int width, int height, const std::vector<uint32_t>& pixels);
// The texture dictionary image (a zip of raw textures).
std::string BuildTextureDictionary();
// The package image: both layouts (deflated) and the dictionary (stored).
std::string BuildSamplePackage();
// The external package of "sample_embed": its layout and dictionary.
std::string BuildEmbedPackage();
// The now-loading overlay's package: layout "nowloading" and its
// dictionary.
std::string BuildNowLoadingPackage();
// The shared vertical scroll bar's package: layout "scrollBar" (nodes
// "Root", "BaseTex", "FrameTex", "FrameButton", "Up" with "UpButton",
// "Down" with "DownButton", "Bar" with "BarRect", "BarButton" and
// "LowerBarButton") and its dictionary.
std::string BuildScrollBarPackage();
// The event movies' caption package "subtitle" (the common package's
// "caption.zip"): layout "caption" with the folders "caption_JP_1".."3",
// "caption_EN_1".."4" and "caption_multi_lingual_1".."4", each with its
// speaker-name and caption texts ("name_<n>" / "caption_text_<n>", with
// "_2" for English, "_1" for the other languages).
inline constexpr const char* kSubtitlePackageName = "subtitle";
inline constexpr const char* kSubtitleLayoutName = "caption";
std::string BuildSubtitlePackage();
// The dialogue log's package "backlog" (the common package's "backlog.zip");
// its movie rows read message kBacklogMovieTextId as their label.
inline constexpr int32_t kBacklogMovieTextId = 103300;
std::string BuildBacklogPackage();
// The tactical map's quest list "mapQuestList": the quest list's nodes with
// "HeadTextSwitch", "ClearNumSwitch", the folder "ListOffset" and the
// External "Xmark_button" (its "Button" closes the list).
inline constexpr const char* kMapQuestListLayoutName = "mapQuestList";
std::string BuildMapQuestListPackage();
// The profile package "Profile" with the picture viewer's layouts
// "GalleryView" and "GalleryViewButton"; its panel embeds the external
// "scrollBar" (as the External node "ScrollBar"). It is also the common
// package's "Profile.zip".
std::string BuildProfilePackage();
// The common message box's package: layout "dialog" (nodes "Root",
// "DarkBG", "MsgDialog", "BaseSwitch", "Message", "Button", "nullBtn1",
// "Button1"/"Button2" with "Btn1"/"Btn2", "Btn1Text"/"Btn2Text" and
// "CtrlrBtn1"/"CtrlrBtn2") and its dictionary.
std::string BuildDialogPackage();
// The four layouts of the unit status screen, each a package of the
// common package: "statusBase" (the frame), "detailedStatus" (the machine
// page, with "boardingChip"), "characterDetailedStatus" (the character
// page) and "rightDetailedStatus" (the right window, with its head bar,
// weapon detail, detail list, machine and character lists and troop
// page), each with the nodes the screen fills. The head bar's buttons and
// the lists' tabs and page buttons each stand on their own spot with their
// words on them.
inline constexpr const char* kStatusBaseLayoutName = "statusBase";
inline constexpr const char* kDetailedStatusLayoutName = "detailedStatus";
inline constexpr const char* kCharacterDetailedStatusLayoutName = "characterDetailedStatus";
inline constexpr const char* kRightDetailedStatusLayoutName = "rightDetailedStatus";
std::string BuildStatusBasePackage();
std::string BuildDetailedStatusPackage();
std::string BuildCharacterDetailedStatusPackage();
std::string BuildRightDetailedStatusPackage();
// The external "simpleStatus" (also in the map layout archive, for the
// map's unit status window): the map's small status panel - colour strips
// "UnitArmyTypeSwitch"/"CharacterArmyTypeSwitch" (the six armies, a group
// master, the raid group), chips "UnitChipTex"/"CharacterChipTex", the
// marks "BikkuriTex" and "LeaderStar", "IsOnlySfs" with "OnlySfsName",
// "UnitFolder" with the machine's name, "Level" with "UnitLevel",
// "IsUnknownHP" with "HPValue"/"MaxHP", "ENValue"/"MaxEN" and the gauges
// "HPExternal", "ENExternal", "UnitEXPExternal" (External nodes of the
// packages "HPGauge", "ENGauge", "EXPGauge" with the gauge kind as their
// value), "Score" with "ScoreValue", "IsVisibleCharacter" whose first
// child is "Character" ("CharacterFolder" with name, level and tension
// points "MPValue", "TensionSwitch", "MPExternal", "CharacterEXPExternal",
// the get gauge "Get" with "GetGaugeBase", "GetGauge", "IsGetGaugeMax"),
// the platform line "IsRider" ("SfsName", "IsUnknownSfsHP" with
// "SfsHPValue", "SfsHPFillRect") and "SkillOffset" with nine "SkillLoop"
// rows of "SkillIcon" and the switch "IsEnableIcon". Every label is
// fixed words.
inline constexpr const char* kSimpleStatusLayoutName = "simpleStatus";
inline constexpr float kSimpleStatusWidth = 690.0f;
inline constexpr float kSimpleStatusHeight = 336.0f;
std::string BuildSimpleStatusPackage();
// The map's own "simpleStatus" (in the map's layout package, for the map's
// unit status window): the same nodes on a dark plate "Plate"
// (kSimpleStatusWidth x kSimpleStatusHeight, drawn first), with "Root"
// kSimpleStatusMapY down the screen: below the score panel and the system
// button, so that the window sliding in from the right edge covers
// neither.
inline constexpr float kSimpleStatusMapY = 136.0f;
std::string BuildMapSimpleStatusPackage();
// The battle HUD's package "btl_ui": the main unit panels "1P_main" and
// "2P_main" (names, chips, weapon name or defence text, crew chips, side
// colour, HP and maximum HP, and the External "HP_bar" showing the
// package "hp_bar" with its sprites "red" and "green"), the hit and damage
// figure "hit_damage" (its digits show the package "damage_number", one
// EffectText "EffectText"), the critical banners "critical" and
// "super_critical", the over-kill banner "main_over_kill", the result
// panels "result" and "result_2", the banner "result_text", the totals
// "result_total", and the hidden position markers "btl_ui_no_external".
inline constexpr const char* kBattleUiPackagePath = "data/layout/battle/btl_ui.zip";
inline constexpr const char* kBattleUiPackageName = "btl_ui";
inline constexpr const char* kBattleHpBarLayoutName = "hp_bar";
inline constexpr const char* kBattleDamageDigitLayoutName = "damage_number";
std::string BuildBattleUiPackage();
std::string BuildBattleHpBarPackage();
std::string BuildBattleDamageDigitPackage();
// The battle HUD's sub panel of a screen side ("1P" or "2P"), embedded by
// the slots of that side's sub list: "data/layout/external/<side>_sub.zip".
std::string BuildBattleSubPanelPackage(const std::string& side);

// The form-change pop-up "transformExchange": the nine-slice "BaseTex"
// (kFormChangeWidth wide), the row loop "UnitLoop" (rows kFormChangeRowStep
// apart) of "UnitButton" and "UnitChip", "NameOffset" with the External
// nodes "cursor_anime" and "popupName", and the External close button
// "Xmark_button".
// The map's weapon list "selectWeaponWindow" (in the map layout archive):
// kSelectWeaponRows rows of the loop "WeaponListLoop" kSelectWeaponRowStep
// apart from kSelectWeaponListY; each row's refusal panel is the external
// layout "error" with its text "ErrorName".
inline constexpr const char* kSelectWeaponWindowLayoutName = "selectWeaponWindow";
inline constexpr const char* kSelectWeaponErrorLayoutName = "error";
inline constexpr int kSelectWeaponWindowWidth = 1000;
inline constexpr float kSelectWeaponWindowX = 880.0f;
inline constexpr float kSelectWeaponWindowY = 120.0f;
inline constexpr int kSelectWeaponRows = 6;
inline constexpr float kSelectWeaponRowStep = 64.0f;
inline constexpr float kSelectWeaponListY = 200.0f;
std::string BuildSelectWeaponWindowPackage();
// The lower-right information's list of a unit's group ("teamInformation").
std::string BuildTeamInformationPackage();
// The reaction window "counterWindow" (in the map layout archive): the
// attacked unit's panel "playerSideInfo", shaped as the forecast's unit
// panels (below) but narrow, with its six ability lines beside the name,
// and kCounterWindowRows rows of the loop "CommandLoop" (the cursor's
// plate "CursorPlate", button "CommandButton", text "CommandText")
// kCounterWindowRowStep apart in the
// folder "counterCommand" from kCounterWindowListY, with the list cursor
// "cursor_anime".
inline constexpr const char* kCounterWindowLayoutName = "counterWindow";
inline constexpr int kCounterWindowWidth = 420;
inline constexpr float kCounterWindowX = 1440.0f;
inline constexpr float kCounterWindowY = 480.0f;
inline constexpr int kCounterWindowRows = 3;
inline constexpr float kCounterWindowRowStep = 56.0f;
inline constexpr float kCounterWindowListY = 200.0f;
std::string BuildCounterWindowPackage();
// The battle forecast panel "battleConfirmation" (in the map layout
// archive): the halves "PlayerSide" (from kForecastPlayerX) and
// "EnemySide" (from kForecastEnemyX), kForecastHalfWidth wide at
// kForecastHalfY, each with its unit panel ("playerSideInfo" /
// "enemySideInfo": "ArmyType", "UnitChip" with the mark "IsBikkuri",
// "UnitName" (kept at its size, for the marquee),
// "IsVisibleCharacter" with "CharacterChip" and "CharacterName", "HPValue"
// and the gauge "HPGauge", "IsVisibleEN" with "ENValue" and "ENGauge", the
// switch "IsEnableWeapon" (0 "ActionName"; 1 "WeaponChip", "WeaponName",
// "PowerValue", "WeaponEffectName") and "AbilityLoop"), its hit rate
// ("PlayerAccuracyFolder"/"PlayerAccuracy" or the enemy's), its arrow's
// "ArmyType" and its supporters' loop ("PlayerSupportLoop", its HP under
// "IsUnknownHP": 0 unknown, 1 "HPValue"; or
// "EnemySupportLoop" in "enemySupportAttack") rising kForecastSupportStep
// a row above the half; all in the loop "MainLoop", with
// "SelectAnimationWindow"/"selectBattleAnimation" ("IsEnableAnimation":
// 0 "OnButton" (id 0) and "OffButton" (id 1), 1 "OnOffButton"; the
// External "Xmark_button"). Labels read messages 100951 (HP), 100952
// (EN), 102910 (On), 102920 (Off) and the ids below.
inline constexpr const char* kBattleConfirmationLayoutName = "battleConfirmation";
inline constexpr float kForecastPlayerX = 40.0f;
inline constexpr float kForecastEnemyX = 980.0f;
inline constexpr float kForecastHalfY = 780.0f;
inline constexpr float kForecastHalfWidth = 900.0f;
inline constexpr float kForecastSupportStep = 56.0f;
inline constexpr int32_t kForecastPowerTextId = 109800;
inline constexpr int32_t kForecastHitTextId = 109801;
inline constexpr int32_t kForecastAnimationTextId = 109802;
LayoutAnimakerPb::LayoutManager BuildBattleConfirmationLayout();
std::string BuildBattleConfirmationPackage();
// The computer's raid overlay "raidAction" (in the map layout archive): at
// the lower right, the switch "IsFinishedRaidAction" (0 and 1 the raid
// under way, 2 stopped) and the folder "IsVisibleCancel" with the button
// "CancelButton" and its label.
inline constexpr const char* kRaidActionLayoutName = "raidAction";
inline constexpr float kRaidActionX = 1440.0f;
inline constexpr float kRaidActionY = 900.0f;
inline constexpr float kRaidActionWidth = 440.0f;
inline constexpr int32_t kRaidRunningTextId = 109810;
inline constexpr int32_t kRaidCancelTextId = 109811;
inline constexpr int32_t kRaidStoppedTextId = 109812;
std::string BuildRaidActionPackage();
// The stack's panel in a group attack, "selectGroupAttackTarget": in the
// loop "MainLoop" the enemy half "EnemySide" as in the forecast (its unit
// panel "enemySideInfo", "EnemyAccuracyFolder"/"EnemyAccuracy" with
// "arrowAnimationEnemyS"/"ArmyType") under the words kGroupTargetsTextId,
// and in "enemyGroupAttack" the loop "EnemySupportLoop" rising
// kForecastSupportStep a row above it: "GroupNumber" and the switch
// "IsLock" (0 the words kGroupOpenSlotTextId; 1 "ArmyType", "UnitChip",
// "IsVisibleCharacter"/"CharacterChip", "HPValue", "HPGauge").
inline constexpr const char* kGroupAttackPanelLayoutName = "selectGroupAttackTarget";
inline constexpr int32_t kGroupTargetsTextId = 109803;
inline constexpr int32_t kGroupOpenSlotTextId = 109804;
LayoutAnimakerPb::LayoutManager BuildGroupAttackPanelLayout();
std::string BuildGroupAttackPanelPackage();
// The group attack's forecast "groupAttack": in the loop "MainLoop" the
// main units "playerMain" (from kForecastPlayerX) and "enemyMain" (from
// kForecastEnemyX) at kForecastHalfY ("HPValue", "ENValue", "WeaponName",
// "CommandName", "PowerValue", "Accuracy"), "selectBattleAnimation" as in
// the ordinary forecast; the loops "PlayerSupportLoop"/"playerSupport"
// and "EnemySupportLoop"/"enemySupport" ("GroupNumber", "HPValue",
// "Accuracy") rising kForecastSupportStep a row above the plates.
inline constexpr const char* kGroupAttackLayoutName = "groupAttack";
LayoutAnimakerPb::LayoutManager BuildGroupAttackLayout();
std::string BuildGroupAttackPackage();
inline constexpr const char* kFormChangeLayoutName = "transformExchange";
inline constexpr int kFormChangeWidth = 267;
inline constexpr float kFormChangeRowStep = 79.0f;
std::string BuildFormChangePackage();
// The development panel "DevelopBase", layout "Develop": "SWBG", the tint
// rectangles "Col_Plus" and "Col_Minus", "Top", the target loop
// "ItemListLoop" (kDevelopItemStep apart from kDevelopItemLeft,
// kDevelopItemTop: "ItemCursor", "ItemBtn" (id 0), "BtnProfile" (id 1,
// below the row's button), "ItemNew", "ItemImage", "ItemNum", "ItemSize",
// "ItemProduct", "ItemProfile", "ItemProfileFolder" and the External
// "develop_lv"), the External nodes "cursor_anime" and "return"
// ("return_button"), and for "Src" and "Dst" the picture, name, product
// and profile marks, level, size, HP, EN, the "Atk"/"Def"/"Agi" folders
// with their bonus sub folders, "Mov", the aptitude loop and the icon
// loop; "DstIsNew".
inline constexpr const char* kDevelopPackageName = "DevelopBase";
inline constexpr const char* kDevelopLayoutName = "Develop";
inline constexpr float kDevelopItemStep = 160.0f;
// Where the first target row stands (between the source and target sides).
inline constexpr float kDevelopItemLeft = 580.0f;
inline constexpr float kDevelopItemTop = 160.0f;
inline constexpr uint32_t kDevelopPlusColor = 0x40A0FFu;
inline constexpr uint32_t kDevelopMinusColor = 0xFF4040u;
std::string BuildDevelopPackage();
// An external layout package of the name: "Xmark_button" and
// "return_button" with the button "Button", "popupName" with the text
// "Text", "develop_lv" with the texts "Text_develop_lv_num" and
// "Text_develop_lv_num_anime", "scrollBar" the scroll bar, "cursor_anime"
// the list cursor (below), any other a plain package.
std::string BuildExternalPackage(const std::string& name);
// A package of one layout that holds only External nodes (node name,
// external package name): a host for the rows and parts that screens
// embed, as the screens' own layouts do.
std::string BuildExternalHostPackage(
    const std::string& layoutName,
    const std::vector<std::pair<std::string, std::string>>& externals);
// The list cursor "cursor_anime": a rectangle of kCursorAnimeColour,
// kCursorAnimeWidth x kCursorAnimeHeight with its top-left corner at the
// node, whose animation 0 swings it kCursorAnimeSwing to the right and
// back over 40 frames (screens play it looping). The top screen shows it
// left of the cursor row (kTopMenuCursorOffsetX from the row's left edge).
inline constexpr uint32_t kCursorAnimeColour = 0xFFE040u;
inline constexpr float kCursorAnimeWidth = 16.0f;
inline constexpr float kCursorAnimeHeight = 28.0f;
inline constexpr float kCursorAnimeSwing = 8.0f;
inline constexpr float kTopMenuCursorOffsetX = -40.0f;

// The unit gauge layout the status windows embed: base and fill
// rectangles, the three tension zones, the tension cursor and its value.
inline constexpr const char* kUnitGaugeLayoutName = "unitGauge";
std::string BuildUnitGaugePackage();
// The map cursor's "hpEnHeal" and "warShipTurn" packages.
std::string BuildHpEnHealPackage();
std::string BuildWarShipTurnPackage();
// The destination selection's switch between a unit's air and ground
// ranges, layout "floatLandCommand": "Root", the button "Button", the
// text "CommandText" and the close mark "Xmark_button".
inline constexpr const char* kFloatLandCommandLayoutName = "floatLandCommand";
std::string BuildFloatLandCommandPackage();
// A unit's GET gauge over the map, layout "getBar": "Root", the fill
// sprite "BarSprite" and the folder "GetMax" (shown when full).
inline constexpr const char* kGetBarLayoutName = "getBar";
std::string BuildGetBarPackage();
// An attack's result over a unit, layout "simpleDamage": the folder
// "IsVisibleHitCount" with the number "HitNumber", the number
// "DamageNumber" and the loop "AbilityLoop" (14 rows) of the folder
// "IsVisibleAbility" with the switch "IsPlus" (0: "PlusNumber" and the
// text "PlusAbility", 1: "MinusNumber" and "MinusAbility").
inline constexpr const char* kSimpleDamageLayoutName = "simpleDamage";
std::string BuildSimpleDamagePackage();
// The names of the abilities behind a unit's turn-start recovery: the
// loop "Loop" (one row per ability, kUnitAbilityTextRowStep apart) of the
// text "Label".
inline constexpr const char* kUnitAbilityTextLayoutName = "unitAbilityText";
inline constexpr float kUnitAbilityTextRowStep = 28.0f;
std::string BuildUnitAbilityTextPackage();
// A character's level-up panel, layout "characterLevelup": the level
// texts "BeforeLevel" and "AfterLevel", the marquee "CharacterName", the
// pictures "CharacterTxd" and "CharacterBgTxd", the Command row (switch
// "IsCommandUp" with "CommandTotalValue" or "CommandNormalValue", folder
// "CommandUp" with "CommandAddValue", effect "CommandEffect"), the stat
// loops "StatusLoop0" and "StatusLoop1" (five rows each of "StatusName<n>",
// switch "IsParameterUp<n>" with "TotalValue<n>" or "NormalValue<n>",
// folder "ParamaterUp0"/"ParameterUp1" with "AddValue<n>", effect
// "ParameterEffect<n>"), the learned abilities ("SkillOffset" with the
// frame "SkillGetBase" and the loop "SkillLoop" of "SkillIcon" and
// "SkillName", the scroll bar "ScrollBarExternal"), "NextButton" (at
// kCharacterLevelupNextX/Y, 160 x 32) and "Xmark_button".
inline constexpr const char* kCharacterLevelupLayoutName = "characterLevelup";
inline constexpr float kCharacterLevelupNextX = 1300.0f;
inline constexpr float kCharacterLevelupNextY = 940.0f;
std::string BuildCharacterLevelupPackage();
// The ability acquisition screen, layout "characterAbilityAquisition"
// (spelled so): the notice "AnnounceForm" (plates "FormBaseS" and
// "FormBaseM", text "FormText", folder "DecisionButton" with "OKButton"
// and its "ButtonText") and the slot editor "SelectionForm": the marquee
// "CNLabel", "CloseButton" (the "Xmark_button" package), the slot loop
// "NormalAbilities" (six rows of button "NAButton" number 0, folder
// "NormalAbilityEnabled" with "NormalAbilityName" and "EditingNAName",
// "NormalAbilityEmpty", "NACursor"), the candidate loop
// "CandidateAbilities" (six rows of button "CAButton" number 1,
// "CandidateAbilityName", "CABDark", "CACursor", "CARemoveButton" with
// button "CARBButton"), the details "DGAbilityName" and "DGAbilityText",
// the finish button "SFDButtonBase" (at kAbilityAcquisitionFinishX/Y) with
// "SFDCursor", and the scroll bar "ScrollBarExternal". Rows are
// kAbilityAcquisitionRowStep apart; the first slot row's button is at
// kAbilityAcquisitionSlotX/Y, the first candidate's at
// kAbilityAcquisitionCandidateX/Y, each kAbilityAcquisitionRowWidth wide.
inline constexpr const char* kAbilityAcquisitionLayoutName = "characterAbilityAquisition";
inline constexpr float kAbilityAcquisitionRowStep = 56.0f;
inline constexpr float kAbilityAcquisitionRowWidth = 480.0f;
inline constexpr float kAbilityAcquisitionSlotX = 260.0f;
inline constexpr float kAbilityAcquisitionSlotY = 300.0f;
inline constexpr float kAbilityAcquisitionCandidateX = 960.0f;
inline constexpr float kAbilityAcquisitionCandidateY = 300.0f;
inline constexpr float kAbilityAcquisitionFinishX = 1240.0f;
inline constexpr float kAbilityAcquisitionFinishY = 900.0f;
std::string BuildAbilityAcquisitionPackage();
// The group attack's side panel, "playerGroupAttackPanel": "Root" with the
// plate, "WeaponChip", "WeaponName", "PowerValue", "LockValue" and the
// "RangeFolder" with "MinRange" and "MaxRange".
inline constexpr const char* kPlayerGroupAttackPanelLayoutName = "playerGroupAttackPanel";
std::string BuildPlayerGroupAttackPanelPackage();
// The banner over the ability acquisition screen, layout "abilityGet":
// the effect anchors "FlashBomb", "FlashTextBomb" and "AbilityBall", the
// language folders "AbilityGetJpKr", "AbilityGetCn" and "AbilityGetEn"
// with the texts "AGTextJpKr1".."5" (and "Cn", "En"), and the folder
// "Character" with the portrait sprites "CharaSprite1".."4".
inline constexpr const char* kAbilityGetLayoutName = "abilityGet";
std::string BuildAbilityGetPackage();
// The game-over screen, layout "gameOver": a backdrop and the three
// commands, "CommandLoop" rows kGameOverRowStep apart from
// (kGameOverCommandX, kGameOverCommandY), each a "CommandButton"
// kGameOverRowWidth wide (its focused state shows the "cursor_anime"
// kGameOverCursorX left of the row, centred on its 48 high plate) with
// "IsSelected", "EnabledText" and "DisabledText".
inline constexpr const char* kGameOverLayoutName = "gameOver";
inline constexpr float kGameOverCursorX = -40.0f;
inline constexpr float kGameOverCommandX = 760.0f;
inline constexpr float kGameOverCommandY = 520.0f;
inline constexpr float kGameOverRowStep = 72.0f;
inline constexpr int kGameOverRowWidth = 400;
std::string BuildGameOverPackage();
// The stage results, layout "result": the capital, the MVP page
// ("MVPLoop" of three rows with "RankSwitch", "NoEntry", "ExpFolder",
// "DestroyNum", "ExpBonus" and the "CharacterLoop" of six chips), the
// score page (the three bonus folders and texts), the reward page
// ("RewardLoop", "RewardTotal"), and the OK and Back buttons (160 x 40 at
// x kResultOkX / kResultBackX, y kResultButtonY). Layout "levelupEffect"
// is the mark over a character who gained a level.
inline constexpr const char* kResultLayoutName = "result";
inline constexpr const char* kLevelupEffectLayoutName = "levelupEffect";
inline constexpr float kResultOkX = 1500.0f;
inline constexpr float kResultBackX = 1300.0f;
inline constexpr float kResultButtonY = 900.0f;
std::string BuildResultPackage();
std::string BuildLevelupEffectPackage();
// The tactical map's layout package "data/layout/map/tmapLayout.pkd": a
// PKD of layout zips found by package name ("warShipTurn.zip",
// "hpEnHeal.zip", "unitAbilityText.zip", "battleConfirmation.zip",
// "selectGroupAttackTarget.zip", "groupAttack.zip", the auto-save's icon
// "autoSaveIcon.zip", "getBar.zip", "simpleDamage.zip", the talk windows
// "talkWindow.zip" and "talkWindow2.zip", the caption window
// "telopWindow.zip").
inline constexpr const char* kMapLayoutPackagePath = "data/layout/map/tmapLayout.pkd";
std::string BuildMapLayoutPackage();
// The sortie phase's layout package "data/layout/map/tmapPlayerSally.pkd":
// a PKD of layout zips found by package name (kPlayerSallyPackages).
// "groupSallyHeader" is the phase's banner: "Root" holds a band across the
// top of the screen with the phase's title and the folder
// "StageStartFolder" with the prompt to start the stage.
inline constexpr const char* kPlayerSallyPackagePath = "data/layout/map/tmapPlayerSally.pkd";
inline constexpr const char* kPlayerSallyHeaderLayoutName = "groupSallyHeader";
std::string BuildPlayerSallyHeaderPackage();
// "groupSally" is the sortie screen: "Root" > "Panel" with the loop
// "GroupLoop" (four rows: the cursor's plate "CursorPlate",
// "GroupButton", "group_text", the folder
// "DisableAlphaFolder" with the switches "IsRaidGroup" (2) and
// "GroupStateSwitch" (4), the text "GroupNameText" and the loop
// "UnitChipLoop" of the sprites "UnitChip" and "CharacterChip"; and the
// sprite "IsDisableGroup"), the buttons "StageStartButton" (number 1) and
// "BriefingButton" (2), the loop "LRLoop" (two rows: "GroupPointButton",
// the switch "GroupPointSwitch" (2) and the external "groupSallyPoint"),
// the sprite "IsVisibleLRIcon", the glyphs "L1Icon" and "R1Icon" of the
// point switch (the first shoulder pair's kinds; the screen shows the
// second pair's when the options move the switch there), the
// folder "IsVisibleMaxNum" with the text "MaxNumText", the sprite
// "UnitImage" and the externals "Xmark_button" and "cursor_anime". The
// external "groupSallyPoint" holds the switch "SallyPointSwitch" (3) and
// the folders "IsSelectedGreen", "IsSelectedBlue" and "IsSelectedRed".
inline constexpr const char* kPlayerSallyScreenLayoutName = "groupSally";
inline constexpr const char* kGroupSallyPointLayoutName = "groupSallyPoint";
inline constexpr int kSortiePreviousPointGlyph = 6;
inline constexpr int kSortieNextPointGlyph = 10;
std::string BuildPlayerSallyScreenPackage();
// "replaceRaidGroup" is the raid group's member list, shared by the raid
// placement and the raid replacement: "Root" > "Panel" with the loop
// "MemberLoop" (eight rows: the cursor's plate "SelectedBaseTex",
// "NumberText", the folder "ChipFolder" with the
// switch "UnitSizeSwitch" (3 forms: normal "MemberButton", "UnitChip",
// "CharacterChip", "SfsChip", "IsEnableSfs" and the switch "IsSally" (2);
// XL and XXL with the same nodes prefixed "XL"/"XXL" and "IsSallyXL"/
// "IsSallyXXL"), "StatusIconTex" and the folder
// "IsVisibleCommandButton" with "CommandButton"), the text
// "SallyCountText", the button "DecideButton", the sprite "IsTransform",
// the folder "placement_change" and the externals "cursor_anime" and
// "Xmark_button".
inline constexpr const char* kReplaceRaidGroupLayoutName = "replaceRaidGroup";
std::string BuildReplaceRaidGroupPackage();
// The unit sortie window "unitSally" (an entry of the map's layout
// package): "Root" > "Panel" with the colour band "ArmyType", the master
// row "MasterLoop" (one item: the cursor's plate
// "MasterCursorPlate", "MasterButton", "MasterUnitChip",
// "MasterCharacterChip", "MasterSfsChip", "MasterSizeSwitch" (3),
// "IsMasterFinishedAction", "IsMasterBikkuri", "IsMasterDisable" and the
// folder "IsVisibleMasterCommandButton" with "MasterCommandButton"), the
// team columns "TeamLoop" (kUnitSallyPageStep apart: the switch "IsTeam1"
// (2) and "MemberLoop", four rows kUnitSallyRowStep apart: the cursor's
// plate "CursorPlate", the switch
// "IsLeaderSwitch" (2: "LeaderButton" / "MemberButton") and the folder
// "IsVisibleMember" with "UnitChip", "CharacterChip", "SfsChip",
// "UnitSizeSwitch" (3), "IsFinishedAction", "IsBikkuri",
// "IsMemberDisable" and the folder "IsVisibleCommandButton" with
// "CommandButton"), the marks "IsTransform" and "IsSallyUnit" and the
// externals "cursor_anime" and "Xmark_button". Every row button sits under
// its row's chips and labels.
inline constexpr const char* kUnitSallyLayoutName = "unitSally";
// The troops information window "unitTable" (an entry of the map's layout
// package): army buttons "L1Button" and "R1Button", the detail area of the
// cursor's unit, and eight row slots "UnitLoop" whose folder "LoopOffset"
// the window places; each row shows the external row layout
// "oneUnitTable" (a package of the external folder) with the row's
// buttons "UnitButton" (0), "CharacterButton" (1), "SfsButton" (2) and
// "StatusButton", its chips, names and values.
inline constexpr const char* kTroopsTableLayoutName = "unitTable";
inline constexpr const char* kTroopsRowLayoutName = "oneUnitTable";
std::string BuildTroopsTablePackage();
std::string BuildTroopsRowPackage();
inline constexpr float kUnitSallyPageStep = 340.0f;
inline constexpr float kUnitSallyRowStep = 76.0f;
std::string BuildUnitSallyPackage();
// The (zip name, builder) of every package of the sortie package.
struct SallyPackageEntry {
  const char* layoutName;
  std::string (*build)();
};
inline constexpr SallyPackageEntry kPlayerSallyPackages[] = {
    {kPlayerSallyHeaderLayoutName, &BuildPlayerSallyHeaderPackage},
    {kPlayerSallyScreenLayoutName, &BuildPlayerSallyScreenPackage},
    {kReplaceRaidGroupLayoutName, &BuildReplaceRaidGroupPackage},
};
std::string BuildPlayerSallyPackage();
// The map's talk window "talkWindow" (an entry of the map's layout
// package): the folders "FirstWindow" and "SecondWindow", each with its
// panel (kTalkWindowWidth x kTalkWindowHeight at kTalkWindowX/Y), the face
// sprite "<slot>CharacterTxd" (kTalkFaceSide square), the switch
// "Is<slot>Communication" (child 0 holds "<slot>CharacterTxdCommunication"),
// the name text "<slot>CharacterName", the switch "<slot>ColorSwitch",
// the folder "IsVisible<slot>Front" and the button "<slot>WindowButton";
// and the externals "ButtonExternal" (the package "talkWindowButton":
// "SkipFolder" with "SkipButton", "LogButton", "AutoButton", "SpeedButton"
// and the switch "AutoSpeedLoop") and "CursorExternal" ("talkCursor").
inline constexpr const char* kTalkWindowLayoutName = "talkWindow";
inline constexpr const char* kTalkWindowButtonLayoutName = "talkWindowButton";
inline constexpr float kTalkWindowX = 540.0f;
inline constexpr float kTalkWindowY = 770.0f;
inline constexpr float kTalkWindowWidth = 1220.0f;
inline constexpr float kTalkWindowHeight = 200.0f;
inline constexpr float kTalkFaceSide = 192.0f;
// The speaker's name above the window: its text box (left edge and width)
// and the height of the plate behind it.
inline constexpr float kTalkNameX = 956.0f;
inline constexpr float kTalkNameWidth = 400.0f;
inline constexpr float kTalkNamePlateHeight = 52.0f;
std::string BuildTalkWindowPackage();
std::string BuildTalkWindowPackageNamed(const std::string& name);
std::string BuildTalkWindowButtonPackage();
// The two-speaker window's lower half "talkWindow2": the talk window's
// nodes under that layout name.
inline constexpr const char* kTalkWindow2LayoutName = "talkWindow2";
std::string BuildTalkWindow2Package();
// The caption window "telopWindow" (an entry of the map's layout package):
// the folder "ScalingFolder" at the panel's centre holding the panel
// "WindowPanel" (kTelopWindowWidth x kTelopWindowHeight at kTelopWindowX/Y)
// and the hit area "WindowButton"; the externals "ButtonExternal" (the
// package "talkWindowButton") and "CursorExternal" ("talkCursor").
inline constexpr const char* kTelopWindowLayoutName = "telopWindow";
// The stage talk has no map archive: it reads the caption window from a
// file of its own.
inline constexpr const char* kTelopWindowPackagePath = "data/layout/map/telopWindow.zip";
inline constexpr float kTelopWindowX = 460.0f;
inline constexpr float kTelopWindowY = 770.0f;
inline constexpr float kTelopWindowWidth = 1000.0f;
inline constexpr float kTelopWindowHeight = 185.0f;
std::string BuildTelopWindowPackage();
// The blinking mark at the end of a read page ("talkCursor": "Mark").
std::string BuildTalkCursorPackage();
// The information line: layout "information_message" with the folder
// "Root" and the text "MessageText" along the bottom of the screen.
inline constexpr const char* kInformationMessageLayoutName = "information_message";
std::string BuildInformationMessagePackage();
// The studio logo ("Root", a sprite and a text), the auto-save notice
// ("Root", the text "Text" and the External node "autoSaveIcon") and the
// turning save icon, each with its dictionary.
std::string BuildStudioLogoPackage();
std::string BuildAutosaveGuidePackage();
std::string BuildAutoSaveIconPackage();
// The title screen's package ("Title.lab" and "title.txd"): the folder
// "title_logo" with the logo sprite, the sprite "effect_BG", the folders
// "START_MENU" (text "StartText"), "MAIN_MENU" (loop "MenuLoop" of the
// button "MenuBtn" and the glowing text "MenuText", switch "MenuLineCount",
// button "CloseButton") and "LANGUAGE_MENU" (loop "LanguageLoop" of
// "LanguageButton" and the glowing "LanguageText", switch "LanguageBaseSwitch",
// button "LanguageCloseButton", External "scrollBar"), the text
// "TrialText", the switch "IsPremium" and the External "TitleCursor".
std::string BuildTitleScreenPackage();
std::string BuildTitleCursorPackage();
// The pop-up command menu, "command" and "commandLong" (the same nodes,
// kCommandMenuWidth and kCommandLongMenuWidth wide), with the texture
// kCommandBaseTexture in its dictionary: "Root", the sprite
// "CommandBaseTex" (the menu's width), the rectangle "CommandRectSize"
// (kCommandRectHeight high), the loop "CommandListLoop" (rows
// kCommandRowStep apart, kCommandRowInset in from the sides) of the plate
// button "CommandButton", the folder "UnavailableCommand", the text
// "CommandName" (kCommandNameInset in from the plate's left) and the
// folder "ENConsumption" (switch "CosumptionTextSwitch": 0 the text
// "ENValueText", 1 the texts "UsableSkillCount" and "MaxSkillCount";
// folder "ENConsumptionUnavailable"), and the folder "Xmark_button" above
// the top-right corner: a labelled plate (message kCommandCloseTextId) under
// the External "CloseButton" of the package "Xmark_button".
inline constexpr float kCommandMenuWidth = 320.0f;
inline constexpr float kCommandLongMenuWidth = 440.0f;
inline constexpr float kCommandRectHeight = 8.0f;
inline constexpr float kCommandRowStep = 40.0f;
inline constexpr float kCommandRowGap = 4.0f;
inline constexpr float kCommandRowInset = 8.0f;
inline constexpr float kCommandCostWidth = 88.0f;
inline constexpr float kCommandCloseGap = 6.0f;
inline constexpr int32_t kCommandCloseTextId = 104751;
inline constexpr float kCommandNameInset = 36.0f;
inline constexpr const char* kCommandBaseTexture = "command_base";
// The external packages (in the external folder) the menu embeds; the
// package is not ready without them.
inline constexpr const char* kCommandExternals[] = {"Xmark_button"};
inline constexpr const char* kCommandLayoutName = "command";
inline constexpr const char* kCommandLongLayoutName = "commandLong";
std::string BuildCommandPackage(const std::string& name);
// The map's system menu "systemCommand" (an entry of the map's layout
// package): "Root" (placed at kSystemCommandX/Y), the panel sprite
// "SystemCommandBaseTex" (kSystemCommandWidth wide), the loop "CommandLoop"
// (rows kSystemCommandRowStep apart from kSystemCommandFirstRowY) of the
// plate "CommandButton", the band "DisableTex" and the text "CommandName";
// the folder "SubCommandFolder" left of the panel with "SubCommandBaseTex"
// and the loop "SubCommandLoop" of "SubCommandButton" and "SubCommandName";
// the panel "informationDisplay" with "TurnText", "CapitalText", the folder
// "TargetQuest" ("QuestButton", "QuestCount") and the switch
// "DifficultSwitch" (one labelled child per difficulty); and the close
// button "Xmark_button" as on the pop-up list.
inline constexpr const char* kSystemCommandLayoutName = "systemCommand";
inline constexpr float kSystemCommandWidth = 360.0f;
inline constexpr float kSystemCommandX = 1920.0f - 110.0f - kSystemCommandWidth;
inline constexpr float kSystemCommandY = 60.0f;
inline constexpr float kSystemCommandRowStep = 44.0f;
inline constexpr float kSystemCommandFirstRowY = 40.0f;
inline constexpr float kSubCommandWidth = 300.0f;
inline constexpr float kSubCommandX = -kSubCommandWidth - 10.0f;
inline constexpr float kSubCommandY = 40.0f;
inline constexpr float kSubCommandFirstRowY = 20.0f;
inline constexpr float kSystemInformationY = 320.0f;
inline constexpr float kSystemInformationHeight = 5.0f * kSystemCommandRowStep + 12.0f;
inline constexpr int32_t kSystemCommandTitleTextId = 103310;
inline constexpr int32_t kSystemTurnTextId = 103311;
inline constexpr int32_t kSystemCapitalTextId = 103312;
inline constexpr int32_t kSystemQuestTextId = 103313;
inline constexpr int32_t kSystemScoreTextId = 103314;
// The campaign's difficulties, easiest first.
inline constexpr int kSystemDifficultyCount = 4;
inline constexpr int32_t kSystemDifficultyTextIds[kSystemDifficultyCount] = {100101, 100099, 100098,
                                                                             100097};
std::string BuildSystemCommandPackage();
// The map's conditions panel "remainingTurn2" (an entry of the map's layout
// package), at the top left: the compact form "ShortForm" (heading switch
// "IsEventBattleShort" with the column labels, the loop "ShortLoop" of the
// kind labels "ShortSwitch" and the numbers "VictoryTurn" / "VictoryUnit")
// and, right of it, "LongForm" (heading switch "IsEventBattleLong", the
// loop "LongLoop" of the kind labels "LongSwitch" and the script texts of
// "LongStrSwitch": "VictoryConditionText", "DefeatConditionText",
// "EventConditionText", "ChallengeConditionText"). Animation 1 fades the
// long form in over kTurnLimitFormFrames (played backwards: out).
inline constexpr const char* kTurnLimitLayoutName = "remainingTurn2";
inline constexpr float kTurnLimitX = 24.0f;
inline constexpr float kTurnLimitY = 24.0f;
inline constexpr int kTurnLimitFormFrames = 12;
// Labels: the kinds (victory, defeat, event, challenge), the columns
// (turns, units left) and the headings (event battle, stage).
inline constexpr int32_t kTurnLimitKindTextIds[4] = {103340, 103341, 103342, 103343};
inline constexpr int32_t kTurnLimitTurnsTextId = 103344;
inline constexpr int32_t kTurnLimitUnitsTextId = 103345;
inline constexpr int32_t kTurnLimitEventBattleTextId = 103346;
inline constexpr int32_t kTurnLimitStageTextId = 103347;
std::string BuildTurnLimitPackage();
// The map's score panel "score" (an entry of the map's layout package) at
// the top, between the expanded conditions panel and the system button, low
// enough that the panel's slide of 125 up takes it off the screen: "Root"
// with a plate and the total "ScoreText", and the
// gain's folder "Bonus" below it holding "GetScore" (the gain's number
// "GetScoreText"), "Critical" ("CriticalScoreText") and "Overkill"
// ("MultiplierText").
inline constexpr const char* kScoreLayoutName = "score";
inline constexpr float kScoreX = 1168.0f;
inline constexpr float kScoreY = 24.0f;
inline constexpr float kScoreWidth = 320.0f;
std::string BuildScorePackage();
// The map's announcement banner "announce" (an entry of the map's layout
// package): "Banner" with a plate, the switches "IsEventBattle" and
// "IsChallenge" (child 0 the score "ScoreValue", child 1 the quest name
// "QuestName"); its one animation lasts kAnnounceFrames frames.
inline constexpr const char* kAnnounceLayoutName = "announce";
inline constexpr int kAnnounceFrames = 150;
inline constexpr float kAnnounceX = 460.0f;
inline constexpr float kAnnounceY = 180.0f;
inline constexpr float kAnnounceWidth = 1000.0f;
std::string BuildAnnouncePackage();
// The map's system button "systemCommandButton" (an entry of the map's
// layout package) at the top right: "Root" with the plate button "Button"
// (kSystemButtonWidth x kSystemButtonHeight) labelled with the system
// menu's title (kSystemCommandTitleTextId).
inline constexpr const char* kSystemButtonLayoutName = "systemCommandButton";
inline constexpr float kSystemButtonWidth = 200.0f;
inline constexpr float kSystemButtonHeight = 52.0f;
inline constexpr float kSystemButtonX = 1920.0f - 24.0f - kSystemButtonWidth;
inline constexpr float kSystemButtonY = 24.0f;
std::string BuildSystemButtonPackage();
// The map's condition windows (entries of the map's layout package): the
// victory window "winLoss" and the event window "event", a panel in the
// middle of the screen. Both: "Root", the line lists "VictoryLineSwitch"
// and "DefeatLineSwitch" (child n - 1 holds the loop "VictoryLoop<n-1>" /
// "DefeatLoop<n-1>" of n rows with the script text "VictoryText<n-1>" /
// "DefeatText<n-1>") in the folders "UpperText" and "IsVisibleLowerText"
// (in "event" the defeat list stands outside "IsVisibleLowerText", which
// the opening event battle hides, beside the challenge it keeps).
// "winLoss" adds the heading switch "EventTypeSwitch" (3) and the status
// switches "MainEventStatus" and "ChallengeEventStatus"; "event" adds the
// heading switch "IsEventBattle", the status switches "EventStatus" and
// "ChallengeStatus" and the script texts "EventText" and "ChallengeText".
// A status switch shows pending, achieved or failed
// (kConditionStatusTextIds).
inline constexpr const char* kVictoryConditionLayoutName = "winLoss";
// The event skip dialog "skipDialog" (an entry of the map's layout
// package, and its own file for the stage talk): "CommandLoop" of rows, each a "CommandButton", the
// kind switch "CommandSwitch" (4 labelled children) and the refusal shade "IsDisable".
inline constexpr const char* kSkipDialogLayoutName = "skipDialog";
inline constexpr const char* kSkipDialogPackagePath = "data/layout/map/skipDialog.zip";
inline constexpr const char* kSkipDialogRowsNode = "CommandLoop";
inline constexpr const char* kSkipDialogButtonNode = "CommandButton";
inline constexpr const char* kSkipDialogKindNode = "CommandSwitch";
inline constexpr const char* kSkipDialogRefusedNode = "IsDisable";
// The row kinds' labels (skip, skip every event, back, skip to the end) are
// messages of the string tables.
inline constexpr int32_t kSkipDialogRowTextIds[4] = {103520, 103521, 103522, 103523};
std::string BuildSkipDialogPackage();

// The stage talk's screen "stageComment" (its own file beside the map's
// package): "TitleFolder" with the band, the series logo sprite "LogoTex",
// "StageNumberText" and "StageTitleText"; the hit area "WindowButton" over
// the middle of the screen; the button strip "talkWindowButton" as
// "ButtonExternal" where the talk window would show it, and the page
// cursor "CursorExternal" ("talkCursor").
inline constexpr const char* kStageCommentLayoutName = "stageComment";
inline constexpr const char* kStageCommentPackagePath = "data/layout/map/stageComment.zip";
inline constexpr float kStageCommentButtonsX = 388.0f;
inline constexpr float kStageCommentButtonsY = kTalkWindowY - 48.0f;
inline constexpr float kStageCommentWindowHitY = 240.0f;
inline constexpr float kStageCommentWindowHitHeight = 440.0f;
std::string BuildStageCommentPackage();

// The terrain window "terrainSuitability" (an entry of the map's layout
// package): "Root", the top edge "BaseTex" (kTerrainWindowWidth wide,
// whose width places the window beside the command menu) and the row
// loop "TerrainLoop" (up to four rows kTerrainWindowRowHeight apart) of
// the folder "BaseFolder" with the row's plate "RowPlate" and the texts
// "TerrainName" and "Number", so the window is as tall as its rows.
inline constexpr const char* kTerrainWindowLayoutName = "terrainSuitability";
inline constexpr float kTerrainWindowWidth = 240.0f;
inline constexpr float kTerrainWindowEdge = 8.0f;
inline constexpr float kTerrainWindowRowHeight = 40.0f;
inline constexpr uint32_t kTerrainWindowPlate = 0x1C2A3C;
std::string BuildTerrainWindowPackage();

// The map switcher "minimap" (an entry of the map's layout package): the
// strip "MapLoop" of thumbnail items ("MapButton" over the picture
// "MinimapTex" and the dimming "IsNotLinkedMap", kMiniMiniMapPitch apart
// from x kMiniMiniMapStripX) between the glyphs "L2Icon" and "R2Icon" (in
// "R2Folder"), and the link column "LinkMapLoop" of nine items
// ("OffsetFolder" with "LinkMinimapTex" and the switch "IsSelectedMap",
// its middle slot kMiniMiniMapLinkY down). The strip stands below the
// map's condition panels and the sortie banner at the top of the screen.
inline constexpr const char* kMiniMiniMapLayoutName = "minimap";
inline constexpr float kMiniMiniMapStripX = 82.0f;
inline constexpr float kMiniMiniMapStripY = 150.0f;
inline constexpr float kMiniMiniMapPitch = 76.0f;
inline constexpr float kMiniMiniMapThumbnail = 64.0f;
inline constexpr float kMiniMiniMapLinkY = 470.0f;
std::string BuildMiniMiniMapPackage();

inline constexpr const char* kEventConditionLayoutName = "event";
inline constexpr int32_t kConditionStatusTextIds[3] = {103348, 103349, 103350};
inline constexpr int32_t kConditionWinLossTextId = 103351;
std::string BuildConditionWindowPackage(bool victory);
// The captured-units panel "ListCapture": the grid layout "List_Capture"
// (root "Root"; "MS_MA_LIST" with "List" holding the row loop "LoopY"
// (5 rows of 96) of the cell loop "LoopX" (5 cells of 200) with
// "NormalBtn", "SwitchName", "Cursor", "NEW", "ChipType", "ListLChip",
// "ListSChip", "Lv", "ChipLV" and the texts "ChipName_T"/"ChipName_F"/
// "ChipStatus_T"/"ChipStatus_F"; the counts "PossessionNum",
// "PossessionNumRed", "PossessionMax"; "SWBG", "Dialog", "ChangeList",
// "delete_container"/"delete_button", "Text_sort"/"Text_name", the sort
// tab "sort_tab" ("Text_1", "Switch_box", the name toggle "SortTabButton"),
// the sort button "SortButton", the
// scroll bar's place "ScrollBar" and the return "Button") and the detail layout "List_MS" ("Root",
// "Image", "OPartsDetail" with "OPName"/"OPDetail"/"OPSwitch", "TargetName",
// "LevelNum", "ChangeSwitch", "SIZE"/"ParamSize", HP and EN texts and gauges,
// the stat folders with their bonus sub-folders, the loop "IconStatusLoop" of
// "SWIcon", and the hidden "TeamInfo", "EXP", "Enhanced_point", "PilotPanel").
// The cells' "Cursor" and "NEW" are External nodes, the name and value texts
// sit in "SwitchName" (the cursor cell's _T in child 0) with their stencil
// bases, "Image"/"OPIcon" show an option part's icon; the detail layout has
// the picture folder "Image" ("ImageL", "ImageL_Shadow"), "MSWS_Switch", the
// External gauges "HPGauge"/"ENGauge" and the aptitude rows "AptiLoop"
// ("Aptitude", "AptiName", "AptiRank"). For the group dispatch form of the
// panel each cell has the release mark switch "delete_switch" and
// "delete_container" the counter texts "delete_num_text_white"/"_red".
inline constexpr const char* kCaptureListLayoutName = "ListCapture";
// With `embeddedSortTab` the sort tab is the external package
// kCaptureListSortTabName (its layout of that name holds "Text_1",
// "Switch_box" and the toggle "Button").
inline constexpr const char* kCaptureListSortTabName = "sort_tab";
std::string BuildCaptureListPackage(bool embeddedSortTab = false);
// The external packages (in the external folder) the capture list embeds.
inline constexpr const char* kCaptureListExternals[] = {"cursor_anime", "icon_new", "HPGauge",
                                                        "ENGauge"};
// The ability stock list "AbilityList" (layout "List_Ability": "SWBG",
// "ChangeList", "bromide", the row loop "AbilityLoopY" (18 rows of 48)
// of "AbilityBtn", "NameSwitch" (0 the cursor row's, 1 the others' name
// "AbilityName"), "AbilityStock", "AbilityCursor" and "NEW"; the detail
// texts "TargetName" and "AbilityNameScr", "AbilityInfoSwitch" (0:
// "AbilityInfoName", "AbilityInfo"), the scroll bar's place "ScrollBar"
// and the folder "return" with its "Button").
inline constexpr const char* kAbilityListLayoutName = "AbilityList";
std::string BuildAbilityListPackage();
// The skill panel "skillSelection" (an entry of the common package that
// screens add themselves): the layouts "skillSelection" ("BaseForMap",
// "SkillInformation" with "DWBgForMap"), "skillSelWsGroup" and
// "skillSelRaidGroup" (texts "AreaLabel", "UCCount", "CNLabel", the chip
// "SLCChip" or "CharacterChip", the loop "SkillList" (9 rows) of
// "SLItemBg", "SLSIChip", "SLSNLabel", "SLDisabledFill", "SLStatusButton"
// and "SLCursor", and "StatusButton"), "skillSelInfo" ("CIIChip",
// "CINLabel", "SIIChip", "SINLabel", "EIText", "TypeInfoText",
// "TargetInfoText", "TALabel") and "skillSelChange" ("CNLabel", "CIChip",
// the loop "CandidateSkills" (9 rows) of "SCItemBg", "SCSIChip",
// "SCSNLabel", "SCSet", "SCStatusButton" and "SCCursor", and
// "StatusButton").
inline constexpr const char* kSkillSelectionLayoutName = "skillSelection";
std::string BuildSkillSelectionPackage();
// The growth-point panel "unitLevelup" (the machine's name, level texts,
// "IsMap", the level-up folders, "PointValue", the picture switch
// "UnitTexSwitch" with "WsTxd"/"WsTxdBg" and "MsTxd"/"MsTxdBg", the reset
// nodes "R3Dialog", "IsEnableReset" with "Cost"/"RedCost",
// "RemainCapital", "R3Button" and "EffectText", "NextButton", and the
// row loop "StatusLoop" (5 rows) with "StatusButton", the point buttons
// "L2Button", "LeftButton", "RightButton", "R2Button" (ids 0..3), the
// value texts and switches and the pip loop "GaugeLoop" (10 pips of
// "GaugeSwitch")) and its step effect "unitLevelupEffect" ("EffectLoop").
inline constexpr const char* kUnitLevelupLayoutName = "unitLevelup";
inline constexpr const char* kUnitLevelupEffectLayoutName = "unitLevelupEffect";
std::string BuildUnitLevelupPackage();
std::string BuildUnitLevelupEffectPackage();
// The sort-tab screen "Sort": the row loop "SortLoop" (rows 48 apart) of
// the button "SortButton", the text "SortName" and the folders "Cursor",
// "Disable" and "Current".
inline constexpr const char* kSortTabLayoutName = "Sort";
std::string BuildSortTabPackage();
// The save/load screen's packages below "data/layout/common/": the menu
// "saveLoadMenu" (panel "IsVisibleMenu" with its heading and the loops
// "MenuLoop" of "MenuOffset"/"MenuButton"/"MenuText" (the screen gives each
// row its label), "TitleLoop" of "TitleButton"/"TitleText" and
// "TrialLoop"; the plate buttons (kSaveLoadRowWidth x kSaveLoadRowHeight,
// kSaveLoadRowStep apart from kSaveLoadMenuX/Y) show "cursor_anime" when
// focused; the capital's label and "CapitalText"; the help line
// "IsVisibleInformationMessage"/"MessageText"; folder "return" with the
// External "return_button"), the slot list "saveLoadList" (a backdrop; the
// switches "IsLoadSwitch" (load, save, trial heading), "IsMapData" (map
// or top-menu data) and "QuickLoadSwitch" (what to do);
// "AnimationListFolder" at kSaveLoadListX/Y with "ListLoop" (11 rows
// kSaveLoadListStep apart of "LoopOffset", the plate button "ListButton",
// "ListTurnText" and "DataTextSwitch": saved, no data, empty), the auto
// data's label and "DataTextLoop" (10 rows of "DataListNumText");
// "AnimationContentFolder" at kSaveLoadContentX with "IsAutoData"
// (auto data or "DataNumText"), "IsNoData" (no data, or "TimeText",
// "DetailText", "TotalTimeText" and "TotalTurnText" with their labels),
// "IsVisibleIcon" ("SaveDataIcon", 480 x 270, or an empty frame) and
// "IsVisibleOK"/"OKButton"; the External "Xmark_button") and the overlay
// "saveLoadDialog" (band, switch "IsDataLoad", text "Text"). The shared
// "return_button" and "Xmark_button" are bare hit areas of
// kSaveLoadBackWidth x kSaveLoadBackHeight; each gets a labelled plate
// under it. Labels are message ids of "messagestring" (below).
inline constexpr const char* kSaveLoadMenuLayoutName = "saveLoadMenu";
inline constexpr const char* kSaveLoadListLayoutName = "saveLoadList";
inline constexpr const char* kSaveLoadDialogLayoutName = "saveLoadDialog";
inline constexpr const char* kSaveLoadMenuPackagePath = "data/layout/common/saveLoadMenu.zip";
inline constexpr const char* kSaveLoadListPackagePath = "data/layout/common/saveLoadList.zip";
inline constexpr const char* kSaveLoadDialogPackagePath = "data/layout/common/saveLoadDialog.zip";
inline constexpr float kSaveLoadMenuX = 240.0f;
inline constexpr float kSaveLoadMenuY = 300.0f;
inline constexpr float kSaveLoadRowStep = 84.0f;
inline constexpr float kSaveLoadRowWidth = 560.0f;
inline constexpr float kSaveLoadRowHeight = 64.0f;
inline constexpr float kSaveLoadBackWidth = 120.0f;
inline constexpr float kSaveLoadBackHeight = 32.0f;
inline constexpr float kSaveLoadMenuBackX = 1720.0f;
inline constexpr float kSaveLoadMenuBackY = 940.0f;
inline constexpr float kSaveLoadListX = 148.0f;
inline constexpr float kSaveLoadListY = 160.0f;
inline constexpr float kSaveLoadListStep = 72.0f;
inline constexpr float kSaveLoadListRowWidth = 620.0f;
inline constexpr float kSaveLoadListRowHeight = 60.0f;
inline constexpr float kSaveLoadContentX = 1052.0f;
inline constexpr float kSaveLoadContentWidth = 720.0f;
inline constexpr float kSaveLoadOkX = 240.0f;  // in the content panel
inline constexpr float kSaveLoadOkY = 700.0f;
inline constexpr float kSaveLoadOkWidth = 240.0f;
inline constexpr float kSaveLoadOkHeight = 56.0f;
inline constexpr float kSaveLoadListCloseX = 1740.0f;
inline constexpr float kSaveLoadListCloseY = 40.0f;
inline constexpr int kSaveIconPixelWidth = 480;
inline constexpr int kSaveIconPixelHeight = 270;
// Labels of the save/load layouts.
inline constexpr int32_t kSaveLoadHeadingTextId = 103193;     // the menu's heading
inline constexpr int32_t kSaveLoadTitleTextId = 103184;       // return to title
inline constexpr int32_t kSaveLoadCapitalTextId = 103185;     // the capital
inline constexpr int32_t kSaveLoadBackTextId = 103207;        // return / close
inline constexpr int32_t kSaveLoadLoadTextId = 103186;        // heading: load
inline constexpr int32_t kSaveLoadSaveTextId = 103187;        // heading: save
inline constexpr int32_t kSaveLoadMapDataTextId = 103191;     // map data
inline constexpr int32_t kSaveLoadMainDataTextId = 103192;    // top-menu data
inline constexpr int32_t kSaveLoadChooseLoadTextId = 103196;  // what to do: load
inline constexpr int32_t kSaveLoadChooseSaveTextId = 103197;  // what to do: save
inline constexpr int32_t kSaveLoadNoDataTextId = 103188;      // a slot without data
inline constexpr int32_t kSaveLoadEmptyTextId = 103190;       // a free slot to save in
inline constexpr int32_t kSaveLoadAutoDataTextId = 103201;    // the auto data
inline constexpr int32_t kSaveLoadSavedOnTextId = 103203;     // date of saving
inline constexpr int32_t kSaveLoadPlayTimeTextId = 103206;    // play time
inline constexpr int32_t kSaveLoadOkTextId = 103870;          // the OK button
std::string BuildSaveLoadMenuPackage();
std::string BuildSaveLoadListPackage();
std::string BuildSaveLoadDialogPackage();
// The tutorial box "tutorialDialog" ("bg", "FadeFolder", "Dialog" with
// "DialogSwitch", "IsVisibleImage" (0: "ImageSwitch",
// "HeaderTextWithImage", "DialogTextWithImage"; 1: "HeaderText",
// "DialogText"), "IsVisibleCursor" with "L1Button" and "R1Button", "OK"
// with "OKButton") and the tutorial list "tutorial" ("IsVisibleBg",
// "ListLoop" of "ListButton", "NumberText" and "ContentText", the External
// "return_button" and the folder "scrollBar"), below "data/layout/common/".
inline constexpr const char* kTutorialDialogLayoutName = "tutorialDialog";
inline constexpr const char* kTutorialListLayoutName = "tutorial";
inline constexpr const char* kTutorialDialogPackagePath = "data/layout/common/tutorialDialog.zip";
inline constexpr const char* kTutorialListPackagePath = "data/layout/common/tutorial.zip";
std::string BuildTutorialDialogPackage();
std::string BuildTutorialListPackage();
// The war records' package "warRecord" (folder "IsVisibleBg", externals
// "top_00_base" and "return_button", loop "ListLoop" of "ContentText" and
// "NumberText", the "scrollBar" place).
inline constexpr const char* kWarRecordLayoutName = "warRecord";
inline constexpr const char* kWarRecordPackagePath = "data/layout/common/warRecord.zip";
std::string BuildWarRecordPackage();
// The options menu's packages in "data/layout/common/": "config" (folder
// "ConfigMain" with the page tabs "CategoryLoop" ("CategoryButton",
// "CategoryText") between the page arrows "list_cursor_L" and
// "list_cursor_R", the switch "ListSwitch" of the pages and the External
// "scrollBar"; every list a loop of rows 64 apart, each row a
// "<list>RowButton" and a "<list>ItemName": "BasicLoop", "ControllerLoop",
// "EditBgmLoop" and "PCSettingLoop" with the choice buttons
// "<list>ChoiceLoop" ("<list>ChoiceButton", "<list>ChoiceText",
// "<list>ChoiceMark"), "SearchUnitLoop", "ShortcutLoop" and the PC row's
// folder "IsResolution" with arrows ("<kind>LeftButton", "<kind>Text",
// "<kind>RightButton", "IsVisible<kind>ChoiceMark"), "SoundLoop" with
// "SoundMinusButton", "SoundPlusButton" and "SoundText" beside the gauge
// "Volume" ("GaugeLoop" of "VolumeLoop" segments "VolumeButton" and
// "IsEnable"), "DisplayLoop" and the preview "UnitTex"; the folder
// "ConfigCamera" with "CameraValue", "CameraGauge", "CameraSettingSprite"
// and "CameraOKButton"; "DetailItemName", "DetailText",
// "IsVisibleResetButton" with "ResetButton", "IsVisibleInformation" with
// "InformationText", "IsMap", the buttons "return_button" and
// "Xmark_button"), its slider "configSlider" ("IsVisibleChoiseMark",
// "MinusButton", "GaugeRect", "PlusButton", "CursorExternal" with the
// button "cursol_gauge", "ValueText") and the key page "configKeyboard"
// (loop "SettingLoop" of "SettingRowButton" and the switch "SettingSwitch":
// the headings "SettingHeaderText" and "ShortcutHeaderText", or a setting
// with "CursorMark" (the External "cursor_anime"), "ConfigContentsText",
// the switch "SettingIconSwitch" ("ButtonIcon", "StickIcon",
// "KeyboardShortcutText") and the key cells "ButtonLoop" ("SettingButton",
// "SettingKeyIcon", "IsSettingButton"); the External "scrollBar",
// "DetailItemName", "DetailText", "SaveButton", "CancelButton").
inline constexpr float kConfigListX = 160.0f;
inline constexpr float kConfigListY = 140.0f;
// The first row of every list, below the tabs (relative to the lists).
inline constexpr float kConfigFirstRowY = 100.0f;
inline constexpr float kConfigRowStep = 64.0f;
inline constexpr float kConfigRowWidth = 1500.0f;
inline constexpr float kConfigRowHeight = 56.0f;
inline constexpr float kConfigNameWidth = 560.0f;
// The choice buttons (and the arrows) from this far into a row.
inline constexpr float kConfigChoiceX = 600.0f;
inline constexpr float kConfigChoiceStep = 220.0f;
inline constexpr float kConfigChoiceWidth = 200.0f;
inline constexpr float kConfigSegmentStep = 40.0f;
inline constexpr uint32_t kConfigVolumeColour = 0x60E060u;
inline constexpr uint32_t kConfigBackground = 0x101830u;
// The key page: the label box of a row and the step of its key cells.
inline constexpr float kKeyLabelWidth = 560.0f;
inline constexpr float kKeyCellStep = 200.0f;
inline constexpr const char* kConfigPackageFolder = "data/layout/common/";
inline constexpr const char* kConfigLayoutName = "config";
inline constexpr const char* kConfigSliderLayoutName = "configSlider";
inline constexpr const char* kConfigKeyboardLayoutName = "configKeyboard";
std::string BuildConfigPackage();
std::string BuildConfigSliderPackage();
std::string BuildConfigKeyboardPackage();
// The top menu's package "data/layout/topmenu/topmenu.zip": the layouts
// "TopBG" (title bar with the text "MenuTitle"), "MenuBase" (the menu
// frame), "TopMenu" (loop "Loop" of the folder "BtnFolder" with the plate
// button "MenuButton", whose focused look holds the External
// "cursor_anime", and the text "command_name"), "SituationTour",
// "SeriesSelectBG" and "SeriesSelectLogo" (the series select), "StageSelect",
// "StageStart", "StageAbiHolder" and "StageFlow" (the stage flow chart),
// each with the nodes and button ids their screens look up; and the resident "TopBGAnime" package
// of the menu background animation (layout "TopBgAnime").
inline constexpr const char* kTopMenuPackagePath = "data/layout/topmenu/topmenu.zip";
inline constexpr const char* kTopMenuPackageName = "topmenu";
// The external package of the stage start's unit name pop-up (layout
// "popupName" with the text "Text"), in the external layout folder.
inline constexpr const char* kStageStartPopupName = "popupName";
// The stage start's level rows ("difficulty"), this far apart: level 0 at
// the bottom, the higher levels above it.
inline constexpr float kStageStartLevelStep = 64.0f;
inline constexpr const char* kTopBgAnimePackageName = "TopBGAnime";
inline constexpr const char* kTopBgAnimeLayoutName = "TopBgAnime";
inline constexpr float kTopMenuFirstRowX = 120.0f;
inline constexpr float kTopMenuFirstRowY = 200.0f;
// The rows once spread: the top screen sets this spacing itself.
inline constexpr float kTopMenuRowStep = 48.0f;
inline constexpr float kTopMenuRowWidth = 480.0f;
inline constexpr float kTopMenuRowHeight = 44.0f;
std::string BuildTopMenuPackage();

// The management menu's two packages. "BriefingTop": the background
// "BriefingBG" (the capital "CapitalNum", the help line "HelpText" and the
// team colour swatches "Col_TeamEnabled" and "Col_TeamDisabled"), the menu
// "BriefingTop" (rows "MenuLoop" of "MenuButton", "MenuName" and the
// folder "MenuCursor") and the dialog "BriefingDialog" ("Message", the
// buttons "Btn1" and "Btn2", the latter in the folder "CancelButton", and
// the pickup "PickupPanel" with "PickupName" and the NEW mark "PickupNew").
// "Product": the production screens' list
// "Product_Base", detail panel "Product_Status", section title
// "FilterTab" and confirmation "Product_BuyPanel" (the pointer's buy "Btn1"
// and decline "Btn2").
inline constexpr const char* kBriefingTopPackagePath = "data/layout/briefing/BriefingTop.zip";
inline constexpr const char* kProductPackagePath = "data/layout/briefing/Product.zip";
// The external packages the production layouts show (nested ones
// included), each built by BuildExternalPackage.
inline constexpr const char* kProductExternals[] = {kScrollBarLayoutName, kOrderToggleLayoutName,
                                                    "switch_mark",        kProductSwitchLayoutName,
                                                    "list_cursor2_L",     "list_cursor2_R"};
// Rows of the production list: first row's y and the step.
inline constexpr float kProductRowTop = 220.0f;
inline constexpr float kProductRowStep = 64.0f;
// The production rows' name box (from 100 up to the status marks at 330)
// and the page bar's entry boxes (inside their 200-wide buttons).
inline constexpr int kProductNameWidth = 226;
inline constexpr int kProductPageNameWidth = 184;
std::string BuildBriefingTopPackage();
std::string BuildProductPackage();
// The character training screen's package "tranichara": "TrainChara" (the
// pane strip "TypeLoop", the capital, the OK and return buttons, and the
// pane folders "StatusInfo", "SkillInfo" and "AbilityInfo" with their
// row loops; each stat row has its step buttons "Minus10Btn", "MinusBtn",
// "PlusBtn" and "Plus10Btn", numbered 1..4, right of its gauge) and the
// level-up mark "TrainGUp".
inline constexpr const char* kTrainCharaPackagePath = "data/layout/briefing/tranichara.zip";
// The design and exchange screens' package "briefingroom": layouts
// "Design", "Exchange" and "List_MS".
inline constexpr const char* kBriefingRoomPackagePath = "data/layout/briefing/briefingroom.zip";
std::string BuildBriefingRoomPackage();
std::string BuildTrainCharaPackage();
std::string BuildTopBgAnimePackage();
// The top menu's completion bonus (layouts "GetDragon" and "GetDragonBG"
// of the top menu package: a kGetDragonSize plate at kGetDragonX/Y over a
// full-screen backdrop) and the new-acquisition notice
// "data/layout/topmenu/GetInformation.zip" (layout "GetInformation" with
// the list loop "ListLoop" of kGetInfoRowWidth x kGetInfoRowHeight plates
// from kGetInfoListX/kGetInfoFirstRowY, kGetInfoRowStep apart, the
// picture switch, the condition panel, the OK button and the return
// button's folder "ReturnExternal" at kGetInfoListX/kGetInfoOkY, a
// labelled plate under the shared "return_button"; three animations).
inline constexpr float kGetDragonX = 720.0f;
inline constexpr float kGetDragonY = 200.0f;
inline constexpr float kGetDragonSize = 480.0f;
inline constexpr uint32_t kGetDragonBackdrop = 0x300808u;
inline constexpr uint32_t kGetDragonPlate = 0xC0A040u;
inline constexpr const char* kGetInfoPackagePath = "data/layout/topmenu/GetInformation.zip";
inline constexpr const char* kGetInfoLayoutName = "GetInformation";
inline constexpr int kGetInfoDuration = 150;
inline constexpr uint32_t kGetInfoPanel = 0x101828u;
inline constexpr float kGetInfoListX = 128.0f;
inline constexpr float kGetInfoFirstRowY = 220.0f;
inline constexpr float kGetInfoRowStep = 72.0f;
inline constexpr float kGetInfoRowWidth = 800.0f;
inline constexpr float kGetInfoRowHeight = 64.0f;
inline constexpr float kGetInfoPictureX = 1100.0f;
inline constexpr float kGetInfoOkX = 1500.0f;
inline constexpr float kGetInfoOkY = 940.0f;
std::string BuildGetInformationPackage();
// A PKD image of named blobs, in the order given (little-endian, version
// 0x00030100, blobs aligned to 16 bytes).
std::string BuildPkd(const std::vector<std::pair<std::string, std::string>>& blobs);
// A package of one layout named `name` ("<name>.lab") holding only its
// root: what the resident and external layouts of the sample data are.
std::string BuildPlainPackage(const std::string& name);
// The glyph sheets "button", "button_xbox" and "button_pc" (entries with
// the four-character extension ".tex"): every glyph a 44 x 38 plate with a
// dark 2-texel rim around a colour that names it, transparent between the
// glyphs; the keys' plates of "button_pc" also bear the key's name in
// white (DejaVu Sans), centred, clear of the plate's corners.
inline constexpr const char* kGlyphDictionaryName = "common_texture.txd";
std::string BuildGlyphSheets();
// The inner colour (0xRRGGBBAA) of pad glyph `kind` in "button"
// (playStation) or "button_xbox", and of key cell `cell` in "button_pc".
uint32_t PadGlyphColor(bool playStation, int kind);
uint32_t KeyGlyphColor(int cell);
inline constexpr uint32_t kGlyphRimColor = 0x101010FFu;
// The common package: the resident layouts, "backlog.zip", "guidance.zip",
// the glyph sheets and "readme.txt".
std::string BuildCommonPackage();
// The consent screens: "data/layout/agreement/agreement_page_dialog.zip"
// (layout "agreement_page_dialog": "heading" with "heading_text",
// "consent_image", "page" with "minus_button", "page_num" and
// "plus_button", "change_language" with "change_language_button", "yes"
// with "yes_button" and "yes_text", "no" with "no_button" and "no_text"),
// "agreement_language_setting.zip" ("setting_language_text", the loop
// "language_list" of "language_button", "language_text_container" with
// "language_text" and "cursor_anime", and "close_button") and
// "analytics_option.zip" ("heading_text", the page nodes, "send_text",
// "on_button"/"off_button" with their "_check_mark" and "_cursor_anime",
// and "close_button"); and the pages of the privacy policy (3), the
// analytics question (2) and the licence (2, "EULA_steam_001" ..) in
// every language, each page a dictionary
// "data/images/consent/<pp|analytics|eula>/<language folder>PP_001.txd" (no
// folder for Japanese) with one kConsentPageWidth x kConsentPageHeight
// picture named like the file, drawn 1280 x 720: a frame in
// kConsentPageFrameColor around a ground of ConsentPageColor, a heading
// naming the document and the page ("Privacy policy — page 1 of 3", in the
// page's language), a rule under it, and three lines of placeholder text
// saying what the document is about. The letters are drawn with FreeType
// from the system's DejaVu Sans (English) and Noto Sans CJK (the other
// languages), found through fontconfig.
inline constexpr const char* kAgreementPageDialogPackagePath =
    "data/layout/agreement/agreement_page_dialog.zip";
inline constexpr const char* kAgreementPageDialogLayoutName = "agreement_page_dialog";
inline constexpr const char* kAgreementLanguageSettingPackagePath =
    "data/layout/agreement/agreement_language_setting.zip";
inline constexpr const char* kAgreementLanguageSettingLayoutName = "agreement_language_setting";
inline constexpr const char* kAnalyticsOptionPackagePath =
    "data/layout/agreement/analytics_option.zip";
inline constexpr const char* kAnalyticsOptionLayoutName = "analytics_option";
inline constexpr int kConsentPageWidth = 640;
inline constexpr int kConsentPageHeight = 360;
inline constexpr uint32_t kConsentPageFrameColor = 0xE0E0E0FFu;
// The heading's and the body lines' letter size and the baselines of the
// heading and of the first body line (each further line 2 sizes lower).
inline constexpr int kConsentHeadingPixels = 28;
inline constexpr int kConsentHeadingBaseline = 56;
inline constexpr int kConsentBodyPixels = 20;
inline constexpr int kConsentBodyBaseline = 112;
inline constexpr int kPrivacyPolicyPages = 3;
inline constexpr int kAnalyticsPages = 2;
inline constexpr int kLicencePages = 2;
std::string BuildAgreementPageDialogPackage();
std::string BuildAgreementLanguageSettingPackage();
std::string BuildAnalyticsOptionPackage();
// The background colour (0xRRGGBBAA) of a page of a language (0..5).
uint32_t ConsentPageColor(int language, int page);
// One page dictionary: the picture `name` of that language and number. A
// name of none of the documents' prefixes gets the frame and ground only.
// Empty (with a diagnostic on stderr) when a font or a letter is missing.
std::string BuildConsentPage(const std::string& name, int language, int page);
// The layouts and pages above, below `outputFolder`.
bool WriteConsentData(const std::string& outputFolder);
// Group dispatch's caution dialog (package and layout
// "group_dispatch_dialog02": "dialog_bg", "dialog_message", the button-set
// switch "dialog_button_type" and its "command_..._button"s) and the save
// process's "Saving" mark ("group_dispatch_save_process"), both in
// kGroupDispatchFolder.
inline constexpr const char* kGroupDispatchFolder = "data/layout/group_dispatch";
inline constexpr const char* kGroupDispatchCautionLayoutName = "group_dispatch_dialog02";
inline constexpr const char* kGroupDispatchSaveProcessLayoutName = "group_dispatch_save_process";
// The paged report of a returned group, written with the scene package.
inline constexpr const char* kGroupDispatchResultLayoutName = "group_dispatch_result";
// Its announcement of newly reached rewards.
inline constexpr const char* kGroupDispatchAnnounceLayoutName = "group_dispatch_result_dlc_window";
// The news page of the dispatch scene, in kGroupDispatchFolder: "num",
// "news_scroll_mask" (stencil 70), "news_container", "ok_button",
// "vertical_scroll_bar" and "vertical_scroll_bar_range".
inline constexpr const char* kGroupDispatchWhatsNewLayoutName = "group_dispatch_whats_new";
// The dispatch setting's forms and the item dialog, in kGroupDispatchFolder:
// the group setting form ("group_loop" of four "group_item" rows with
// "group_cursor", the two rates, the leader's pictures, "set_cancel_button",
// "organize_group_button" and "x_button"), the item setting form (the
// count with its four step buttons, the times before and after, the stock,
// "confirm_button" and "close_button") and the item dialog (the caution
// dialog's parts and the stock before and after).
inline constexpr const char* kGroupDispatchGroupSettingLayoutName = "group_dispatch_group_setting";
inline constexpr const char* kGroupDispatchItemSettingLayoutName = "group_dispatch_item_setting";
inline constexpr const char* kGroupDispatchItemDialogLayoutName = "group_dispatch_item_dialog";
std::string BuildGroupDispatchGroupSettingPackage();
std::string BuildGroupDispatchItemSettingPackage();
std::string BuildGroupDispatchItemDialogPackage();
std::string BuildGroupDispatchCautionPackage();
// The confirm dialog "group_dispatch_dialog01": the caution dialog's parts
// and "group_situation", an External of the situation list's row.
inline constexpr const char* kGroupDispatchConfirmLayoutName = "group_dispatch_dialog01";
std::string BuildGroupDispatchConfirmPackage();
std::string BuildGroupDispatchSaveProcessPackage();
bool WriteGroupDispatchSaveData(const std::string& outputFolder);
// The group dispatch scene: package "group_dispatch" with five layouts.
// "group_dispatch_top": the header ("heading", "capital" with
// "Text_CAP_num", "return" with "return_button", "dispatch_num",
// "number_of_items"), the "group_menu_situation_button", and "main" with
// the "mission_list" loop (the row "mission_item", an External of the
// mission row, and "mission_item_cursor"), the detail ("mission_detail"
// with its name, time, description, experience and capital texts) and the
// "mission_detail_button" that opens it, and the dispatch setting
// ("setting" with the three cursors, "group_item", "setting_item_button",
// "setting_start_button" and the time, rate and item texts); four
// animations of kGroupDispatchAnimeFrames frames (1 the list, 2 the
// detail, 3 the setting), the detail and the setting hidden until the
// animation that opens them is past its first frame.
// "group_dispatch_bg": the background and "dispatch_bg_l".
// "group_dispatch_situation": "dispatch_num", the "list_loop" of three
// rows ("situation_item", "cursor"), "return_cursor" and
// "return_report_button", hidden at the first frame of its animation 0. "group_dispatch_start" and
// "group_dispatch_returned": the cut-ins, each with animation 0.
inline constexpr const char* kGroupDispatchPackagePath =
    "data/layout/group_dispatch/group_dispatch.zip";
inline constexpr int kGroupDispatchAnimeFrames = 20;
// The mission list takes x 40 to 1000 and y 160 to 720; the detail and,
// below it, the dispatch setting stand right of it, from
// kGroupDispatchDetailX, with rows of kGroupDispatchGroupRowWidth.
inline constexpr float kGroupDispatchDetailX = 1040.0f;
inline constexpr float kGroupDispatchSettingY = 480.0f;
inline constexpr float kGroupDispatchGroupRowWidth = 840.0f;
std::string BuildGroupDispatchPackage();
bool WriteGroupDispatchSceneData(const std::string& outputFolder);
// Writes every package below `outputFolder`; false when one cannot be
// written.
bool WriteSampleData(const std::string& outputFolder);
// The same set below `outputFolder` for a test: a copy of the one the build
// wrote for the test programs (the folder named by the environment
// variable below, which the test runner sets), or written afresh where
// there is none. Writing it costs seconds under the sanitizers, a copy a
// fraction of that.
inline constexpr const char* kBuiltSampleDataVariable = "TAVIS_SAMPLE_LAYOUTS";
bool PutSampleData(const std::string& outputFolder);
// One package of that set by its path below the folder ("data/..."): the
// bytes the build wrote there, or `build`'s where the build wrote none (or
// its file cannot be read).
std::string BuiltSamplePackage(const std::string& path, const std::function<std::string()>& build);
// That package written into a test's folder (anything whose const Write
// takes a path below it and the bytes).
template <class Folder>
void PutBuiltSamplePackage(const Folder& folder, const std::string& path,
                           const std::function<std::string()>& build) {
  folder.Write(path, BuiltSamplePackage(path, build));
}

// The staff roll: package "credit" ("data/layout/common/credit.zip") with
// the layout "credit" (the background "BgSprite" in the alpha folder
// "BgAlpha", the row loop "TextLoop" of kCreditRows rows kCreditLineHeight
// apart with the line-kind switch "TextSwitch" and its "NameStr",
// "CastStr1", "CastStr2", "OtherSprite" and "LogoSprite", the black cover
// "Fade" and "DebugText"), and the roll's pictures: one dictionary per
// picture under kCreditPictureFolder, holding one texture named like the
// file.
inline constexpr const char* kCreditPackagePath = "data/layout/common/credit.zip";
inline constexpr const char* kCreditLayoutName = "credit";
inline constexpr const char* kCreditPictureFolder = "data/images/credit";
inline constexpr const char* kCreditPictureNames[] = {"credit_bg01", "credit_bg02", "credit_pic01",
                                                      "credit_logo"};
inline constexpr int kCreditPictureWidth = 128;
inline constexpr int kCreditPictureHeight = 72;
inline constexpr int kCreditRows = 22;
inline constexpr float kCreditLineHeight = 64.0f;
LayoutAnimakerPb::LayoutManager BuildCreditLayout();
std::string BuildCreditPackage();
std::string BuildCreditPicture(const std::string& name);
bool WriteCreditData(const std::string& outputFolder);
// The profile movie's screen: package and layout "profile_movie" with the
// scrolling "profile_text" and the "preview_button" and "return_button".
inline constexpr const char* kProfileMoviePackagePath = "data/layout/profile/profile_movie.zip";
inline constexpr const char* kProfileMovieLayoutName = "profile_movie";
LayoutAnimakerPb::LayoutManager BuildProfileMovieLayout();
std::string BuildProfileMoviePackage();

// The top menu's notice of groups back from a dispatch:
// "data/layout/group_dispatch/group_dispatch_feedback.zip" (layout
// "group_dispatch_feedback": "feedback_frame" and "group_frame", the marquee text
// "return_text", the folder "group" with "group_current" and "group_next",
// and the External node "number_of_returned_groups"; three animations of
// kGroupDispatchFeedbackFrames frames) and the external
// "number_of_returned_groups" ("current_num_text", "current_num_text_glow",
// "next_num_text_appear", "next_num_text_flash"; two animations of
// kReturnedGroupsNumberFrames frames).
inline constexpr const char* kGroupDispatchFeedbackPackagePath =
    "data/layout/group_dispatch/group_dispatch_feedback.zip";
// The rows of the group dispatch lists (resident external packages) and
// the messages of their marks.
inline constexpr const char* kGroupDispatchGroupItemLayoutName = "group_dispatch_group_item";
inline constexpr const char* kGroupDispatchGroupSituationLayoutName = "situation_group";
inline constexpr const char* kGroupDispatchMissionItemLayoutName = "group_dispatch_mission_item";
inline constexpr const char* kGroupDispatchSituationItemLayoutName =
    "group_dispatch_situation_item";
inline constexpr int32_t kGroupDispatchOutTextId = 108530;
inline constexpr int32_t kGroupDispatchReturnedTextId = 108531;
inline constexpr int32_t kGroupDispatchUnavailableTextId = 108532;
inline constexpr int32_t kGroupDispatchCompletedTextId = 108533;
inline constexpr int32_t kGroupDispatchClearedTextId = 108534;
inline constexpr int32_t kGroupDispatchNewTextId = 108535;
inline constexpr int32_t kGroupDispatchItemUsedTextId = 108536;
inline constexpr int32_t kGroupDispatchSetTextId = 108537;
inline constexpr int32_t kGroupDispatchMarkedTextId = 108538;
inline constexpr const char* kGroupDispatchFeedbackLayoutName = "group_dispatch_feedback";
inline constexpr const char* kReturnedGroupsNumberLayoutName = "number_of_returned_groups";
inline constexpr const char* kGroupDispatchReturnMessage = "Groups back from dispatch";
inline constexpr int kGroupDispatchFeedbackFrames = 120;
inline constexpr int kReturnedGroupsNumberFrames = 30;
std::string BuildGroupDispatchFeedbackPackage();
std::string BuildReturnedGroupsNumberPackage();
// The management menu's summary of the player's four groups:
// "data/layout/group_dispatch/group_dispatch_group_displayer.zip" (layout
// "group_dispatch_group_displayer": a frame and the loop "group_loop" of
// four repetitions of the External group row "group_item").
inline constexpr const char* kGroupDispatchGroupDisplayerPackagePath =
    "data/layout/group_dispatch/group_dispatch_group_displayer.zip";
inline constexpr const char* kGroupDispatchGroupDisplayerLayoutName =
    "group_dispatch_group_displayer";
std::string BuildGroupDispatchGroupDisplayerPackage();
// The management menu's dispatch state of one group:
// "data/layout/group_dispatch/group_dispatch_state.zip" with three layouts,
// each kGroupDispatchStateWidth x kGroupDispatchStateHeight from its
// origin: "group_dispatch_state_working" (the External situation row
// "situation_item" and the folder "command_abort" with "abort_button"),
// "group_dispatch_state_returned" (also "command_return_report" with
// "return_report_button") and "group_dispatch_state_sortie" (the folder
// "sortie_cancel_command" with "sortie_cancel_button"); each has a
// "highlight" plate under the rest and the command labels beside the
// buttons' plates.
inline constexpr const char* kGroupDispatchStatePackagePath =
    "data/layout/group_dispatch/group_dispatch_state.zip";
inline constexpr float kGroupDispatchStateWidth = 1000.0f;
inline constexpr float kGroupDispatchStateHeight = 124.0f;
inline constexpr int32_t kGroupDispatchRecallTextId = 108603;
inline constexpr int32_t kGroupDispatchReportTextId = 108604;
inline constexpr int32_t kGroupDispatchSortieCancelTextId = 108605;
// The dispatched groups' item use beside each row's recall.
inline constexpr int32_t kGroupDispatchUseItemTextId = 108606;
std::string BuildGroupDispatchStatePackage();

// The gallery's package "data/layout/gallery/gallery.zip": the menu
// "GalleryTop" (the repeated "MenuLoop" of "BtnMenu", "MenuCursor" and
// "MenuText", and the "return" button) and the section belt
// "GalleryBelt" with its six animations; and the gallery's texture
// dictionary "data/gallery/gallery.txd" in every language folder.
inline constexpr const char* kGalleryPackagePath = "data/layout/gallery/gallery.zip";
inline constexpr const char* kGalleryTexturePath = "data/gallery/gallery.txd";
inline constexpr int kGalleryBeltAnimations = 6;
inline constexpr int kGalleryMenuRows = 6;
// The package also holds the lists "GalleryList", the series screen
// "GallerySeries", the movie list "GalleryMovieList" and the advice
// layouts "AdviceBase", "AdviceDevelop", "AdviceDesign",
// "AdviceOrganization01" and "AdviceOrganization02"; the movie list's
// series tab is the external package "GallerySeriesTab".
inline constexpr const char* kGallerySeriesTabName = "GallerySeriesTab";
// The named textures of the gallery's dictionary beyond the shared ones:
// the sample series' pictures and the sample movies' thumbnails.
inline constexpr const char* kGallerySampleTextures[] = {
    "G1300_gallery", "G1400_gallery", "G9982_gallery", "EVBTL001", "EVCPT001", "EVBTL002"};
std::string BuildGalleryTextureDictionary();
std::string BuildGallerySeriesTabPackage();
std::string BuildGalleryPackage();
bool WriteGalleryData(const std::string& outputFolder);

// The music editor's package "data/layout/editbgm/editbgm.zip": the
// background "EditBGMBG" (the switch "Switch_bg": map variant, full
// background) and the menu "EditBGMMenu" (the repeated "MainMenu" of
// "MainMPanel", "MainMarker", "MainText" and "MainArrow", the sub-menu
// "MidLoop" of "MidMPanel", "MidMarker" and "MidText", and the "return"
// button); the battle music screen "BattleChara" (chips with name or
// sort value, level and the cursor chip's marquee texts, the scroll bar,
// the six slot rows) with its sort header "sort_tab"; the pick list
// "BGMSelection" and the screens of fixed places and own music.
inline constexpr const char* kEditBgmPackagePath = "data/layout/editbgm/editbgm.zip";
inline constexpr int kEditBgmMenuRows = 3;
std::string BuildEditBgmPackage();

}  // namespace LayoutSample
