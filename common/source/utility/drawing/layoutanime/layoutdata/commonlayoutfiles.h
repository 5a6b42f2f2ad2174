#pragma once
// The files of the common layout data that the game reads once at
// start-up: the entries of the common package
// "data/layout/common/commonlayout_static.pkd" that become resident layout
// packages (and the layout names the screens find them under), the
// external layout packages read ahead from "data/layout/external/", and
// where the button glyphs lie in the glyph sheets the package holds. The
// common data manager reads them; the sample-data generator writes them.

#include <cstddef>

namespace LayoutAnime {

inline constexpr const char* kCommonPackagePath = "data/layout/common/commonlayout_static.pkd";

struct ResidentLayoutEntry {
  const char* entry;   // the package entry, ".zip" included
  const char* layout;  // the package name it is registered under
};

// The resident layouts, in table order.
inline constexpr ResidentLayoutEntry kResidentLayouts[] = {
    {"command.zip", "command"},
    {"commandLong.zip", "commandLong"},
    {"scrollBar.zip", "scrollBar"},
    {"dialog.zip", "dialog"},
    {"detailedStatus.zip", "detailedStatus"},
    {"rightDetailedStatus.zip", "rightDetailedStatus"},
    {"statusBase.zip", "statusBase"},
    {"characterDetailedStatus.zip", "characterDetailedStatus"},
    {"nowloading.zip", "nowloading"},
    {"transformExchange.zip", "transformExchange"},
    {"information_message.zip", "information_message"},
    {"unitLevelup.zip", "unitLevelup"},
    {"unitLevelupEffect.zip", "unitLevelupEffect"},
    {"AbilityList.zip", "AbilityList"},
    {"TopBGAnime.zip", "TopBGAnime"},
    {"DevelopBase.zip", "DevelopBase"},
    {"Profile.zip", "Profile"},
    {"CaptureList.zip", "ListCapture"},
    {"Sort.zip", "Sort"},
    {"questList.zip", "questList"},
    {"caption.zip", "subtitle"},
};

// An entry of the common package that is neither registered nor copied.
inline constexpr const char* kSkippedCommonEntry = "guidance.zip";

// The external layout files, in reading order (file names with ".zip").
inline constexpr const char* kExternalLayoutFiles[] = {
    "1P_sub.zip",
    "1P_talk_efe_main.zip",
    "1P_talk_efe_sub.zip",
    "2P_sub.zip",
    "2P_talk_efe_main.zip",
    "2P_talk_efe_sub.zip",
    "AdviceDesign.zip",
    "AdviceDevelop.zip",
    "AdviceOrganization01.zip",
    "AdviceOrganization02.zip",
    "announce_profile.zip",
    "arrowAnimationEnemyL.zip",
    "arrowAnimationEnemyS.zip",
    "arrowAnimationPlayerL.zip",
    "arrowAnimationPlayerS.zip",
    "ascending_descending_01.zip",
    "autoSaveIcon.zip",
    "backlog_movie.zip",
    "backlog_voice.zip",
    "boardingChip.zip",
    "BRScrollBar.zip",
    "capital.zip",
    "characterRightWindow.zip",
    "chip_situation_dispatch.zip",
    "chip_situation_sortie.zip",
    "command.zip",
    "conversation_window_01_voiceonly.zip",
    "counterCommand.zip",
    "cursol_2_s.zip",
    "cursol_3.zip",
    "cursol_gauge.zip",
    "cursorAnime200.zip",
    "cursor_anime.zip",
    "damage_number.zip",
    "develop_lv.zip",
    "enemyMain.zip",
    "enemySideInfo.zip",
    "enemySupport.zip",
    "enemySupportAttack.zip",
    "ENGauge.zip",
    "error.zip",
    "EXPGauge.zip",
    "GallerySeriesTab.zip",
    "groupSallyPoint.zip",
    "group_dispatch_feedback_number.zip",
    "group_dispatch_group_item.zip",
    "group_dispatch_mission_item.zip",
    "group_dispatch_result_01.zip",
    "group_dispatch_result_02.zip",
    "group_dispatch_result_chip.zip",
    "group_dispatch_result_dlc.zip",
    "group_dispatch_result_reward_item.zip",
    "group_dispatch_result_reward_list_item.zip",
    "group_dispatch_retry_lvup_skill.zip",
    "group_dispatch_situation_item.zip",
    "HeadInformation.zip",
    "HPGauge.zip",
    "hp_bar.zip",
    "icon_new.zip",
    "informationDisplay.zip",
    "leaderStar.zip",
    "levelupCursor.zip",
    "levelup_effect.zip",
    "list_cursor2_L.zip",
    "list_cursor2_R.zip",
    "list_cursor3_L.zip",
    "list_cursor3_R.zip",
    "list_cursor_D.zip",
    "list_cursor_L.zip",
    "list_cursor_R.zip",
    "list_cursor_U.zip",
    "MPGauge.zip",
    "msRightScrollBar.zip",
    "msRightWindow.zip",
    "nowloading_anime.zip",
    "nowsaving_anime.zip",
    "oneUnitTable.zip",
    "organization_menu_group_item.zip",
    "playerMain.zip",
    "playerSideInfo.zip",
    "playerSupport.zip",
    "popupName.zip",
    "produce_dialog.zip",
    "ProductSwitch.zip",
    "return_button.zip",
    "rightSubWindow.zip",
    "scrollBar.zip",
    "scrollBar2.zip",
    "selectBattleAnimation.zip",
    "simpleStatus.zip",
    "situation_group.zip",
    "skill_effect.zip",
    "sort_tab.zip",
    "sub_over_kill.zip",
    "supportDefenceAnimation.zip",
    "switch_mark.zip",
    "talkCursor.zip",
    "talkWindowButton.zip",
    "top_00_base.zip",
    "TopBgAnime01.zip",
    "TopBgAnime02.zip",
    "TrainHeaderAnime.zip",
    "troopInformation.zip",
    "Volume.zip",
    "weaponDetail.zip",
    "Xmark_button.zip",
    "X_markbutton.zip",
};

// ---- Glyph sheets ------------------------------------------------------------

// The common textures of the glyphs: pad glyphs for the PlayStation pads,
// pad glyphs for every other pad (and for none), keyboard keys.
inline constexpr const char* kPadGlyphSheet = "button";
inline constexpr const char* kXboxGlyphSheet = "button_xbox";
inline constexpr const char* kKeyGlyphSheet = "button_pc";
// Every glyph of every sheet, in texels.
inline constexpr float kGlyphWidth = 44.0f;
inline constexpr float kGlyphHeight = 38.0f;

struct GlyphCell {
  float x = 0.0f;
  float y = 0.0f;
};

// Top-left texels of the pad glyphs of kinds 0..28 in both pad sheets.
inline constexpr int kGlyphKindCount = 29;
inline constexpr GlyphCell kPadGlyphCells[kGlyphKindCount] = {
    {2, 2},     {48, 2},   {48, 42},  {2, 42},   {94, 2},    {94, 42},  {2, 82},    {48, 82},
    {48, 162},  {94, 82},  {2, 122},  {48, 122}, {2, 162},   {94, 122}, {140, 2},   {186, 2},
    {140, 42},  {186, 42}, {140, 82}, {186, 82}, {140, 122}, {94, 162}, {140, 162}, {186, 162},
    {186, 202}, {2, 202},  {48, 202}, {94, 202}, {140, 202},
};

// The keyboard sheet: cell n at ((n mod 10) x 46 + 2, (n div 10) x 40 + 2).
inline constexpr int kKeyCellsPerRow = 10;
inline constexpr float kKeyCellPitchX = 46.0f;
inline constexpr float kKeyCellPitchY = 40.0f;
inline constexpr float kKeyCellMargin = 2.0f;
// Cells 0 .. kKeyCellCount - 1 are used.
inline constexpr int kKeyCellCount = 140;

inline constexpr GlyphCell KeyCellOrigin(int cell) {
  return {static_cast<float>(cell % kKeyCellsPerRow) * kKeyCellPitchX + kKeyCellMargin,
          static_cast<float>(cell / kKeyCellsPerRow) * kKeyCellPitchY + kKeyCellMargin};
}

}  // namespace LayoutAnime
