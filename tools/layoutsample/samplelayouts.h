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
//   like the package; "nowloading.zip", "scrollBar.zip" and "dialog.zip"
//   with the nodes their screens use), a common package copy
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
#include <string>
#include <utility>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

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
// page), each with the nodes the screen fills.
inline constexpr const char* kStatusBaseLayoutName = "statusBase";
inline constexpr const char* kDetailedStatusLayoutName = "detailedStatus";
inline constexpr const char* kCharacterDetailedStatusLayoutName = "characterDetailedStatus";
inline constexpr const char* kRightDetailedStatusLayoutName = "rightDetailedStatus";
std::string BuildStatusBasePackage();
std::string BuildDetailedStatusPackage();
std::string BuildCharacterDetailedStatusPackage();
std::string BuildRightDetailedStatusPackage();
// The external "simpleStatus": the map's small status panel ("UnitFolder"
// with the machine's name, level, HP and EN, "CharacterFolder" with the
// character's name and level).
inline constexpr const char* kSimpleStatusLayoutName = "simpleStatus";
std::string BuildSimpleStatusPackage();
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
// button "MenuBtn" and the text "MenuText", switch "MenuLineCount",
// button "CloseButton") and "LANGUAGE_MENU" (loop "LanguageLoop" of
// "LanguageButton" and "LanguageText", switch "LanguageBaseSwitch",
// button "LanguageCloseButton", External "scrollBar"), the text
// "TrialText", the switch "IsPremium" and the External "TitleCursor".
std::string BuildTitleScreenPackage();
std::string BuildTitleCursorPackage();
// The top menu's package "data/layout/topmenu/topmenu.zip": the layouts
// "TopBG" (title bar with the text "MenuTitle"), "MenuBase" (the menu
// frame), "TopMenu" (loop "Loop" of the folder "BtnFolder" with the plate
// button "MenuButton" and the text "command_name"), "SituationTour",
// "SeriesSelectBG" and "SeriesSelectLogo" (the series select), "StageSelect",
// "StageStart" and "StageAbiHolder", each with the nodes and button ids
// their screens look up; and the resident "TopBGAnime" package of the menu
// background animation (layout "TopBgAnime").
inline constexpr const char* kTopMenuPackagePath = "data/layout/topmenu/topmenu.zip";
inline constexpr const char* kTopMenuPackageName = "topmenu";
inline constexpr const char* kTopBgAnimePackageName = "TopBGAnime";
inline constexpr const char* kTopBgAnimeLayoutName = "TopBgAnime";
inline constexpr float kTopMenuFirstRowX = 120.0f;
inline constexpr float kTopMenuFirstRowY = 200.0f;
inline constexpr float kTopMenuRowStep = 80.0f;
inline constexpr float kTopMenuRowWidth = 480.0f;
inline constexpr float kTopMenuRowHeight = 64.0f;
std::string BuildTopMenuPackage();
std::string BuildTopBgAnimePackage();
// A PKD image of named blobs, in the order given (little-endian, version
// 0x00030100, blobs aligned to 16 bytes).
std::string BuildPkd(const std::vector<std::pair<std::string, std::string>>& blobs);
// A package of one layout named `name` ("<name>.lab") holding only its
// root: what the resident and external layouts of the sample data are.
std::string BuildPlainPackage(const std::string& name);
// The glyph sheets "button", "button_xbox" and "button_pc" (entries with
// the four-character extension ".tex"): every glyph a 44 x 38 plate with a
// dark 2-texel rim around a colour that names it, transparent between the
// glyphs.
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
// Writes every package below `outputFolder`; false when one cannot be
// written.
bool WriteSampleData(const std::string& outputFolder);

}  // namespace LayoutSample
