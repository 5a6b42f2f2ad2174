// Every screen the game can reach on the sample data, opened through the
// game's own path: the whole program (start-up, the frame loop over the
// real task tree, shutdown) on a window, on the sample data set the build
// writes, driven by key and pointer events into the window's queue. Each
// row of the table names a screen and the inputs that reach it from a
// first start; the row fails on anything a screen on the way asks for that
// the data does not hold (a message id, a layout node, a texture, a file),
// naming the screen and the item, on any label of the reached screen
// whose box shows no text in the screen image the frame composed, and on
// any button of the reached screen that shows nothing but its plate.
//
// A screen built later joins the table with a row: its name, the inputs
// from the title (or from another row's screen), what shows it is up, and
// the layouts whose labels must be readable and whose buttons must show
// what they do.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/source/game/gamemain.h"
#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/mapkeyplayer.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/core/root/stagesortie.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/topmenu/stagestart.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/core/assetreport.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/clock.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/platform/window.h"
#include "engine/renderer/deviceframebuffer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/log.h"
#include "native/testsupport/childprocess.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/privatedisplay.h"
#include "native/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using LayoutAnime::DrawnButton;
using LayoutAnime::DrawnPicture;
using LayoutAnime::DrawnText;

// What a wait allows on a loaded machine under the sanitizers with
// software rendering (the first frames that draw new graphics compile
// their shaders); a screen that does not come in this time is hung.
constexpr auto kAwaitLimit = std::chrono::seconds(90);
// A whole game of the walk: start-up, the paths of its rows and their
// checks (the test runner's own limit per test is five minutes).
constexpr int kGameLimitMs = 280000;
// The game moves its screens by its clock, so the time, not the count of
// frames, tells an animation over; a wait for one counts both: the frames
// it names at the game's full rate (60 a second), or fewer once they have
// taken as long on the game's clock, but never fewer than kSettledFrames
// (what a screen counts in frames, not time, is over in a few). On a
// loaded machine, where frames take a tenth of a second, a count of frames
// alone waited several times what the screens need.
//
// A screen counts as settled (its opening animations over, taking input)
// once its labels have stayed unchanged for kSettledFrames frames and
// kSettledTimeMs of the game's clock, with every numbered button it shows
// taking clicks. Half a second: a screen may show its labels unchanged
// while it still takes no keys, such as the title's menu while the system
// data is saved after the consent pages (its waiting box comes once the
// save's worker runs, some frames later). The buttons: a screen may show
// them during its opening animation, before it takes clicks (the stage
// start's power-up arrows); it takes input once they take clicks.
constexpr int kSettledFrames = 10;
constexpr uint64_t kSettledTimeMs = 500;
// The most waited for that (a screen with a running marquee never
// settles: it is checked as it stands).
constexpr int kMostSettleFrames = 600;
// How long an awaited label must have been drawn, when its screen keeps
// moving (a staff roll), to count as there.
constexpr int kMostAwaitSettleFrames = 180;
// Frames for a screen's animations to run out before its image is compared
// (the series select pages and fades in 30 frames).
constexpr int kMarkFrames = 90;
// Frames (or, on a machine so loaded that frames come slowly, the time)
// after which a key that left its screen showing is pressed again.
constexpr int kRepressFrames = 120;
constexpr auto kRepressTime = std::chrono::seconds(15);
// The windows that open over a screen and take its keys until they go: the
// common message box and the tutorial page.
const std::vector<const char*> kOverLayouts = {"dialog", "tutorialDialog"};
// A label's box shows text when this share of its pixels (and at least
// kLeastTextPixels) differ from the box's commonest colour by more than
// kTextContrast in a channel.
constexpr float kLeastTextShare = 0.02f;
constexpr int kLeastTextPixels = 8;
constexpr int kTextContrast = 60;
// Labels and buttons fainter than this are fading and not checked.
constexpr float kOpaque = 0.95f;
// A button's box is read this many pixels in from its edges: a plate
// placed at a fraction of a pixel blends with what lies beside it there.
constexpr int kButtonEdge = 1;
// How far a label on a button may reach past the button's box (its
// outline and shadow); a label reaching further is beside the button, or
// partly under its plate, and does not tell what the button does.
constexpr float kLabelOverhang = 4.0f;

// ---- The table -------------------------------------------------------------

struct Step {
  enum Kind { kPress, kClick, kClickAt, kAwait, kMark, kGone, kHold, kPlay } kind = kPress;
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  // kAwait: a label of `node` in `layout` is drawn opaque (with message
  // `textId` when it is not 0); kClick: the pointer clicks that label's
  // middle. `screen` names what the await shows (reports that come after
  // it are that screen's). kMark: the screen image, once its animations
  // have run out, kept for the row's own check. kGone: the label of
  // `node` in `layout` is no longer drawn (the window that showed it has
  // closed).
  const char* layout = nullptr;
  const char* node = nullptr;
  int textId = 0;
  const char* screen = nullptr;
  // kAwait after a press of `key`: the label of the screen the press
  // leaves; while it still shows and the awaited one does not, the key is
  // pressed again.
  const char* stillLayout = nullptr;
  const char* stillNode = nullptr;
  // kAwait: the label must show another text than it shows when the step
  // begins (the next page of a window that keeps its layout).
  bool another = false;
  // kClickAt: the pointer clicks this design point (a place of a screen
  // that shows no label there, such as a cell of the map).
  float x = 0.0f;
  float y = 0.0f;
  // kHold: `key` is held this long on the game's clock, as a player's
  // short press is (the map's cursor takes back a step to the next cell
  // that a direction let go of before it covered a third of the way).
  int holdMs = 0;
  // kPlay: the map is played by keys as a player plays it (his units
  // attack, his phases end, the computer players' phases and the battles
  // are waited through) until `until` holds; `screen` names what it
  // leads to.
  bool (*until)() = nullptr;
};

Step Press(SDL_Scancode key) { return {Step::kPress, key}; }
Step Click(const char* layout, const char* node, int textId = 0) {
  return {Step::kClick, SDL_SCANCODE_UNKNOWN, layout, node, textId};
}
Step Await(const char* screen, const char* layout, const char* node, int textId = 0) {
  return {Step::kAwait, SDL_SCANCODE_UNKNOWN, layout, node, textId, screen};
}
Step Mark() { return {Step::kMark}; }
Step ClickAt(float x, float y) {
  Step step{Step::kClickAt};
  step.x = x;
  step.y = y;
  return step;
}
Step Hold(SDL_Scancode key, int ms) {
  Step step{Step::kHold, key};
  step.holdMs = ms;
  return step;
}
Step PlayUntil(const char* screen, bool (*until)()) {
  Step step{Step::kPlay};
  step.screen = screen;
  step.until = until;
  return step;
}
Step Gone(const char* layout, const char* node) {
  return {Step::kGone, SDL_SCANCODE_UNKNOWN, layout, node};
}
// After a press of `key` on the screen that shows `stillLayout`/`stillNode`:
// awaits the next screen's label, pressing again if the press was missed.
// A screen without labels of its own (the map draws only its ground, units
// and cursor) gives no `stillLayout`: the key is pressed again until the
// awaited label shows.
Step AwaitPressed(SDL_Scancode key, const char* stillLayout, const char* stillNode,
                  const char* screen, const char* layout, const char* node) {
  return {Step::kAwait, key, layout, node, 0, screen, stillLayout, stillNode};
}
// After a press of `key` on a page of a window: awaits its next page, the
// label of `node` in `layout` showing another text, pressing again while
// the page before still shows.
Step AwaitNextPage(SDL_Scancode key, const char* screen, const char* layout, const char* node) {
  Step step{Step::kAwait, key, layout, node, 0, screen, layout, node};
  step.another = true;
  return step;
}

constexpr SDL_Scancode kConfirm = SDL_SCANCODE_RETURN;
constexpr SDL_Scancode kCancel = SDL_SCANCODE_BACKSPACE;
constexpr SDL_Scancode kUp = SDL_SCANCODE_UP;
constexpr SDL_Scancode kDown = SDL_SCANCODE_DOWN;
constexpr SDL_Scancode kRight = SDL_SCANCODE_RIGHT;
constexpr SDL_Scancode kShowDetail = SDL_SCANCODE_X;
constexpr SDL_Scancode kNextPage = SDL_SCANCODE_E;
constexpr SDL_Scancode kSkip = SDL_SCANCODE_R;
// The function key (the management menu's design roster: the design list).
constexpr SDL_Scancode kFunction = SDL_SCANCODE_R;

using Path = std::vector<Step>;

Path operator+(Path a, const Path& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `key` pressed `times` times (a cursor moved that many rows).
Path Presses(SDL_Scancode key, int times) { return Path(static_cast<size_t>(times), Press(key)); }

// From a screen a menu opened (its label `layout`/`node` on show), Cancel
// back to the menu (`menu` awaits it), whose cursor stays on the row that
// opened the screen, then `rows` rows further down and Confirm.
Path BackToMenuRow(const char* layout, const char* node, const Step& menu, int rows) {
  return Path{Press(kCancel), Gone(layout, node), menu} + Presses(kDown, rows) +
         Path{Press(kConfirm)};
}

// A first start up to the title: the first-start message (its OK), the
// studio logo, the auto-save notice (Confirm), the title's start text.
const Path kToTitle = {
    Await("first-start message", "dialog", "Message"),
    Press(kConfirm),
    Await("auto-save notice", "autosaveGuide", "Text"),
    Press(kConfirm),
    Await("title", "Title", "StartText"),
};
// The first button: the privacy pages, then the analytics question, both
// accepted, then the main menu.
const Path kToPrivacy =
    kToTitle + Path{Press(kConfirm), AwaitPressed(kConfirm, "Title", "StartText", "privacy pages",
                                                  "agreement_page_dialog", "yes_text")};
const Path kToAnalytics =
    kToPrivacy +
    Path{Press(kConfirm), Await("analytics question", "agreement_page_dialog", "heading_text")};
const Path kToMainMenu =
    kToAnalytics + Path{Press(kConfirm), Await("main menu", "Title", "MenuText", 100050)};
const Path kToSystemMenu = kToMainMenu + Path{Press(kDown), Press(kDown), Press(kConfirm),
                                              Await("system menu", "Title", "MenuText", 100040)};
const Path kToOptions =
    kToSystemMenu + Path{Press(kConfirm), Await("options", "config", "CategoryText")};
// New game leads to the top menu.
const Path kToTopMenu =
    kToMainMenu + Path{Press(kConfirm), Await("top menu", "TopMenu", "command_name", 109118)};
// The top menu's row `row` (0 the stage row at the top).
Path TopMenuRow(int row) {
  Path path = kToTopMenu;
  for (int i = 0; i < row; ++i) path.push_back(Press(kDown));
  path.push_back(Press(kConfirm));
  return path;
}
// A first visit of the series select opens its tutorial page over it,
// which takes the keys: the player reads it and closes it with Confirm.
const Path kToSeriesTutorial =
    TopMenuRow(0) + Path{Await("series select tutorial", "tutorialDialog", "DialogText")};
const Path kToSeriesSelect =
    kToSeriesTutorial +
    Path{Press(kConfirm), AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "series select",
                                       "SituationTour", "SeriesName")};
const Path kToStageSelect =
    kToSeriesSelect +
    Path{Press(kConfirm), AwaitPressed(kConfirm, "SituationTour", "SeriesName", "stage select",
                                       "StageSelect", "StageTitle")};
const Path kToStageStart =
    kToStageSelect +
    Path{Press(kConfirm), AwaitPressed(kConfirm, "StageSelect", "StageTitle", "stage start",
                                       "StageStart", "DifficultyTxt")};

// The stage offers the sortie only in the game of this row and the rows
// that go on from it; the other games turn it off (their rows stay on the
// map of the stage's opening event battle).
constexpr char kSortieRow[] = "sortie screen";
// The sample stage opens with its event battle, which deploys none of the
// player's groups: the sortie comes with the stage's main part, once that
// battle is won. The stage start's Confirm, then the map played by keys
// (the stage talk read, the event battle's phases played for as many turns
// as the friends take to win it) until the main part offers the sortie,
// then the sortie screen (its first-visit pages over it are closed by the
// presses that follow). The stage talk's "skip everything", which goes
// straight to the main part, is no shorter way: it is refused until the
// stage's start event counts as watched, and only winning the event battle
// (or clearing the stage) marks it so; a new game opens the stage again
// with the mark cleared.
bool SortieOffered() {
  return GameTest::InMainPart() && GameTest::FocusType() == TMap::TaskType::kPlayerSallyOperation;
}
// The map played by keys from the stage start until the first battle
// forecast asks whether to show the battle animation.
bool ForecastAsks() { return GameTest::FocusType() == TMap::BattleConfirmation::kType; }
const Path kToMapBattleForecast =
    kToStageStart + Path{Press(kConfirm), PlayUntil("battle forecast", ForecastAsks),
                         Await("map battle forecast", "battleConfirmation", "Title")};
const Path kToSortieScreen =
    kToStageStart +
    Path{Press(kConfirm), PlayUntil("main part's sortie", SortieOffered),
         AwaitPressed(kConfirm, nullptr, nullptr, kSortieRow, "groupSally", "group_text")};
// Group 1 sorties at the point: Confirm on it (pressed again while the
// sortie screen still shows under its pages) shows its warship, whose
// facing Confirm keeps, then its confirmation menu; once placed, Confirm on
// it opens the placed unit's menu, whose fourth row opens the unit status
// screen over the map.
const Path kToSortieUnitStatus =
    kToSortieScreen +
    Path{Press(kConfirm),
         Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "placement confirmation", "command",
                      "CommandName"),
         Press(kConfirm),
         Gone("command", "CommandName"),
         Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "placed unit menu", "command", "CommandName"),
         Press(kDown),
         Press(kDown),
         Press(kDown),
         Press(kConfirm),
         Await("unit status screen", "detailedStatus", "HPLabel")};
// Cancel closes the status screen and the menu, back to the placed
// warship, where Confirm opens its menu again; its second row goes back to
// the sortie screen; a click on its START closes it and begins the stage,
// the cursor on the warship, where Confirm (pressed again until the player
// phase takes it) opens its command menu, whose sixth row (Launch) opens
// the unit sortie window over the warship's group.
const Path kToUnitSortieWindow =
    kToSortieUnitStatus +
    Path{Press(kCancel),
         Gone("detailedStatus", "HPLabel"),
         Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "placed unit menu again", "command",
                      "CommandName"),
         Press(kDown),
         Press(kConfirm),
         Await("sortie screen again", "groupSally", "group_text"),
         ClickAt(400.0f, 664.0f),
         Gone("groupSally", "group_text"),
         Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "warship command menu", "command",
                      "CommandName")} +
    Presses(kDown, 5) +
    Path{Press(kConfirm), Await("unit sortie window", "unitSally", "MasterTitle")};

// The stage's opening talk (Confirm reads its pages; it shows no labels,
// so Confirm is pressed again until the map's own talk window shows its
// buttons), then the map's opening talk, where ShowDetail opens the
// dialogue log before the stage script's first tutorial page can cover
// it; the map shows no labels while it loads, so ShowDetail is pressed
// again until the log shows.
const Path kToDialogueLog =
    kToStageStart +
    Path{Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "map talk", "talkWindowButton", "Label"),
         Press(kShowDetail),
         AwaitPressed(kShowDetail, nullptr, nullptr, "dialogue log", "backlog", "MessageText")};
// Cancel closes the log; Confirm reads the rest of the opening until the
// stage start shows the victory conditions.
const Path kToStageConditions =
    kToDialogueLog +
    Path{Press(kCancel), Gone("backlog", "MessageText"), Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "stage conditions", "winLoss", "Title")};
// Confirm closes them and each of the two explanation pages that follow
// over the map (the conditions', then the several maps'); once the map
// takes input (its System button shows only while the free cursor has the
// focus), Confirm on the map's cursor, which starts on an empty cell,
// opens the system menu.
const Path kToMapSystemMenu =
    kToStageConditions +
    Path{Press(kConfirm),
         AwaitPressed(kConfirm, "winLoss", "Title", "conditions explanation", "tutorialDialog",
                      "DialogText"),
         Press(kConfirm),
         AwaitNextPage(kConfirm, "several maps explanation", "tutorialDialog", "DialogText"),
         Press(kConfirm),
         Gone("tutorialDialog", "DialogText"),
         Await("map", "systemCommandButton", "ButtonLabel"),
         Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "map system menu", "systemCommand",
                      "CommandName")};
// Cancel closes the system menu; once the map takes input again (its
// System button shows only while the free cursor has the focus), a click
// on the sample stage's enemy warship, nine cells right and four down of
// the map's corner (at that design point in the view the stage's opening
// event leaves), moves the cursor there, where Confirm (pressed again
// while the cursor still moves) opens its command menu.
const Path kToUnitCommandMenu =
    kToMapSystemMenu +
    Path{Press(kCancel),
         Gone("systemCommand", "CommandName"),
         Await("map", "systemCommandButton", "ButtonLabel"),
         ClickAt(1476.0f, 860.0f),
         Press(kConfirm),
         AwaitPressed(kConfirm, nullptr, nullptr, "unit command menu", "command", "CommandName")};

// The system menu's lists row (the fourth) opens its sub-list.
const Path kToMapListsFromSystemMenu = {Press(kDown), Press(kDown), Press(kDown), Press(kConfirm),
                                        Await("map lists", "systemCommand", "SubCommandName")};
const Path kToMapLists = kToMapSystemMenu + kToMapListsFromSystemMenu;
// Cancel closes a list opened from the sub-list (its label `layout`/`node`
// on show) and the system menu with it; Confirm on the cursor's empty
// cell opens the menu again, its cursor on its first row.
Path BackToMapLists(const char* layout, const char* node) {
  return Path{Press(kCancel), Gone(layout, node),
              Await("map", "systemCommandButton", "ButtonLabel"), Press(kConfirm),
              AwaitPressed(kConfirm, nullptr, nullptr, "map system menu", "systemCommand",
                           "CommandName")} +
         kToMapListsFromSystemMenu;
}
const Path kToMapAbilities =
    kToMapLists + Path{Press(kDown), Press(kDown), Press(kConfirm),
                       Await("map abilities list", "List_Ability", "TargetName")};
const Path kToMapCapturedUnits = kToMapAbilities + BackToMapLists("List_Ability", "TargetName") +
                                 Path{Press(kDown), Press(kDown), Press(kDown), Press(kConfirm),
                                      Await("map captured units", "List_MS", "TargetName")};

// The lists' first row opens the troops information.
const Path kToMapTroopsInformation =
    kToMapCapturedUnits + BackToMapLists("List_MS", "TargetName") +
    Path{Press(kConfirm), Await("map troops information", "unitTable", "MaxIndex")};
// From a window over the map (its label `layout`/`node` on show), Cancel
// closes it; a click on the map's System button opens the system menu,
// where the row `rows` down opens its window.
Path MapSystemMenuRow(const char* layout, const char* node, int rows) {
  Path path{Press(kCancel), Gone(layout, node), Await("map", "systemCommandButton", "ButtonLabel"),
            Click("systemCommandButton", "ButtonLabel"),
            Await("map system menu", "systemCommand", "CommandName")};
  return path + Presses(kDown, rows) + Path{Press(kConfirm)};
}
// The system menu's sixth row opens the war records, its seventh the
// music editor (its explanation page first, on a first visit), its eighth
// the options.
const Path kToMapWarRecords = kToMapTroopsInformation +
                              MapSystemMenuRow("unitTable", "MaxIndex", 5) +
                              Path{Await("map war records", "warRecord", "ContentText")};
const Path kToMapMusicEditor =
    kToMapWarRecords + MapSystemMenuRow("warRecord", "ContentText", 6) +
    Path{Await("map music editor tutorial", "tutorialDialog", "DialogText"), Press(kConfirm),
         AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "map music editor", "EditBGMMenu",
                      "MainText")};
const Path kToMapOptions = kToMapMusicEditor + MapSystemMenuRow("EditBGMMenu", "MainText", 7) +
                           Path{Await("map options", "config", "CategoryText")};
// Cancel closes the enemy's menu; the first shoulder button ("3") takes
// the cursor to the player's warship, the Argo, where Confirm (pressed
// again while the cursor still moves) opens its menu, its cursor on Move
// under Group move: two rows down, Group attack opens the group-attack
// panel over the target choice (Confirm, pressed again while it shows,
// closes the explanation page of a first group attack over it).
const Path kToWarshipCommandMenu =
    kToUnitCommandMenu +
    Path{
        Press(kCancel), Gone("command", "CommandName"), Press(SDL_SCANCODE_3), Press(kConfirm),
        AwaitPressed(kConfirm, nullptr, nullptr, "warship command menu", "command", "CommandName")};
const Path kToMapGroupAttackPanel =
    kToWarshipCommandMenu +
    Path{Press(kDown), Press(kDown), Press(kConfirm),
         AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "map group-attack panel",
                      "playerGroupAttackPanel", "WeaponName")};
// Cancel closes the panel and leaves the cursor on the Argo (the System
// button shows only while the cursor stands on no unit); Left takes it to
// the empty cell beside, where the System button opens the system menu,
// whose ninth row, give-up, asks first.
const Path kToGiveUpQuestion =
    kToMapGroupAttackPanel +
    Path{Press(kCancel),
         Gone("playerGroupAttackPanel", "WeaponName"),
         Hold(SDL_SCANCODE_LEFT, 100),
         Await("map", "systemCommandButton", "ButtonLabel"),
         Click("systemCommandButton", "ButtonLabel"),
         Await("map system menu", "systemCommand", "CommandName")} +
    Presses(kDown, 8) + Path{Press(kConfirm), Await("give-up question", "dialog", "Message")};
// Yes gives the stage up: the game-over screen's commands.
const Path kToGameOver =
    kToGiveUpQuestion + Path{Press(kConfirm), AwaitPressed(kConfirm, "dialog", "Message",
                                                           "game over", "gameOver", "EnabledText")};
// From a screen the top menu opened (its label `layout`/`node` on show),
// Cancel back to the top menu, whose cursor stays on the row it opened,
// then `rows` rows further down and Confirm.
Path BackToTopMenuRow(const char* layout, const char* node, int rows) {
  return BackToMenuRow(layout, node, Await("top menu", "TopMenu", "command_name"), rows);
}
const Path kToManagementMenu =
    TopMenuRow(1) + Path{Await("management menu", "BriefingTop", "MenuName")};
const Path kToUnitProduction =
    kToManagementMenu +
    Path{Press(kConfirm),
         AwaitPressed(kConfirm, "BriefingTop", "MenuName", "unit production tutorial",
                      "tutorialDialog", "DialogText"),
         Press(kConfirm),
         AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "unit production", "Product_Base",
                      "ItemName_T")};
// Decide on the cheapest unit (the Sentinel, 10,000) opens the purchase
// question; deciding there buys it, and the page button (E) walks on to
// the warship, carrier-platform and option-part screens, each showing its
// first product's name in place of the last screen's.
const Path kToUnitPurchase =
    kToUnitProduction +
    Path{Press(kConfirm), Await("unit purchase question", "Product_BuyPanel", "ItemName")};
// The bought unit's roster opens on it; its cancel brings the production
// list back.
const Path kToUnitRoster =
    kToUnitPurchase + Path{Press(kConfirm), Gone("Product_BuyPanel", "ItemName"),
                           Await("unit roster", "RosterList", "ListRowName")};
const Path kToWarshipProduction =
    kToUnitRoster +
    Path{Press(kCancel), Gone("RosterList", "ListRowName"),
         Await("unit production", "Product_Base", "ItemName_T"),
         AwaitNextPage(kNextPage, "warship production", "Product_Base", "ItemName_T")};
const Path kToSfsProduction =
    kToWarshipProduction +
    Path{AwaitNextPage(kNextPage, "carrier-platform production", "Product_Base", "ItemName_T")};
const Path kToOptionPartProduction =
    kToSfsProduction +
    Path{AwaitNextPage(kNextPage, "option-part production", "Product_Base", "ItemName_T")};
// The management menu's design entry (its sixth) opens the unit roster in
// design mode: the new game's first and fourth roster units (the Vanguard
// and the Lancer), picked there, design a unit, shown after the tutorial
// page of a first visit; the question to register the unit stands over
// the screen.
const Path kToUnitDesign =
    kToManagementMenu + Path{Press(kDown),
                             Press(kDown),
                             Press(kDown),
                             Press(kDown),
                             Press(kDown),
                             Press(kConfirm),
                             Await("unit design roster", "RosterList", "ListRowName"),
                             Press(kConfirm),
                             Press(kDown),
                             Press(kDown),
                             Press(kDown),
                             Press(kConfirm),
                             AwaitPressed(kConfirm, "RosterList", "ListRowName",
                                          "unit design tutorial", "tutorialDialog", "DialogText"),
                             Press(kConfirm),
                             Gone("tutorialDialog", "DialogText"),
                             Await("unit design", "Design", "S_SrcA_Name")};
// The management menu's development entry (its eighth) opens the unit
// roster in development mode; the first roster unit, picked there,
// develops, after the tutorial page of a first visit.
const Path kToUnitDevelopment =
    kToManagementMenu +
    Path{Press(kDown),
         Press(kDown),
         Press(kDown),
         Press(kDown),
         Press(kDown),
         Press(kDown),
         Press(kDown),
         Press(kConfirm),
         Await("unit development roster", "RosterList", "ListRowName"),
         Press(kConfirm),
         AwaitPressed(kConfirm, "RosterList", "ListRowName", "unit development tutorial",
                      "tutorialDialog", "DialogText"),
         Press(kConfirm),
         AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "unit development", "Develop",
                      "SrcName")};
// The top menu's rows from the third on, each opened from the one before.
const Path kToGroupDispatch =
    TopMenuRow(2) + Path{Await("group dispatch", "group_dispatch_top", "heading_text")};
// Decide on the first mission opens the dispatch setting beside it; decide
// on its group row opens the group setting form, and, once that is
// cancelled, decide on its item row (the next) the item setting form.
const Path kToDispatchSetting =
    kToGroupDispatch +
    Path{Press(kConfirm), Await("dispatch setting", "group_dispatch_top", "setting_group_label")};
const Path kToGroupSettingForm =
    kToDispatchSetting +
    Path{Press(kConfirm),
         Await("group setting form", "group_dispatch_group_setting", "group_setting_heading")};
const Path kToItemSettingForm =
    kToGroupSettingForm +
    Path{Press(kCancel), Gone("group_dispatch_group_setting", "group_setting_heading"),
         Press(kDown), Press(kConfirm),
         Await("item setting form", "group_dispatch_item_setting", "item_setting_heading")};
// A group sent on the first mission (Confirm opens the dispatch setting,
// Confirm there its group setting form, where Confirm picks the first
// group; the third row starts and the question is answered yes, after
// which the mission's row reads out), then back through the top menu (its
// cursor on the dispatch row) to the management menu, which shows the
// group out under its summary with the recall.
const Path kToMissionOut =
    kToGroupSettingForm +
    Path{Press(kConfirm),
         Gone("group_dispatch_group_setting", "group_setting_heading"),
         Await("group picked", "group_dispatch_group_item", "group_name_text"),
         Press(kDown),
         Press(kDown),
         Press(kConfirm),
         Await("dispatch question", "group_dispatch_dialog01", "dialog_message"),
         Press(kConfirm),
         Gone("group_dispatch_dialog01", "dialog_message"),
         Await("mission out", "group_dispatch_mission_item", "out_text")};
const Path kToGroupStates =
    kToMissionOut +
    Path{Press(kCancel),
         AwaitPressed(kCancel, "group_dispatch_top", "heading_text", "top menu", "TopMenu",
                      "command_name"),
         Press(kUp), Press(kConfirm),
         Await("group states", "group_dispatch_state_working", "abort_button_text")};
// Start (right Shift) shows the dispatched groups: the group sent, with
// its recall and item use beside it.
const Path kToDispatchedGroups =
    kToMissionOut + Path{Press(SDL_SCANCODE_RSHIFT),
                         Await("dispatched groups", "group_dispatch_situation", "abort_text")};
// The recall of the group out asks with the group's situation row.
const Path kToRecallQuestion =
    kToGroupStates + Path{Click("group_dispatch_state_working", "abort_button_text"),
                          Await("recall question", "group_dispatch_dialog01", "dialog_message")};
const Path kToQuestList = kToGroupDispatch +
                          BackToTopMenuRow("group_dispatch_top", "heading_text", 1) +
                          Path{Await("quest list tutorial", "tutorialDialog", "DialogText"),
                               Press(kConfirm),
                               AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "quest list",
                                            "questList", "SortName"),
                               Press(kDown),
                               Press(kDown),
                               Press(kDown),
                               Press(kDown),
                               Press(kDown),
                               Press(kDown),
                               Press(kDown)};
const Path kToGalleryMenu = kToQuestList + BackToTopMenuRow("questList", "SortName", 1) +
                            Path{Await("gallery menu", "GalleryTop", "MenuText")};
// The gallery menu's first entry opens the series screen; Confirm takes
// its cursor into the first series' categories, whose first row (the
// units) opens that series' unit list. Confirm on its cursor cell opens
// the command menu there, whose first command (the profile, offered for
// a registered entry) opens the entry's profile pages.
const Path kToGallerySeries =
    kToGalleryMenu +
    Path{Press(kConfirm), AwaitPressed(kConfirm, "GalleryTop", "MenuText", "gallery series",
                                       "GallerySeries", "SeriesTitle_F")};
const Path kToGalleryUnitList =
    kToGallerySeries + Path{Press(kConfirm), Press(kConfirm),
                            AwaitPressed(kConfirm, "GallerySeries", "SeriesTitle_F",
                                         "gallery unit list", "GalleryList", "MainName")};
const Path kToGalleryUnitProfile =
    kToGalleryUnitList + Path{Press(kConfirm),
                              AwaitPressed(kConfirm, "GalleryList", "MainName",
                                           "gallery command menu", "command", "CommandName"),
                              Press(kConfirm),
                              AwaitPressed(kConfirm, "command", "CommandName",
                                           "gallery unit profile", "GalleryProfile", "NameText")};
// Cancel closes the profile and then the list (back on the series
// screen's categories, its cursor on the units): the next row opens the
// next category's list.
Path BackToGalleryCategory(const char* layout, const char* node, int rows) {
  return BackToMenuRow(layout, node, Await("gallery series", "GallerySeries", "SeriesTitle_F"),
                       rows);
}
// Cancel closes the screen `goneLayout`/`goneNode` opened from the unit
// list; three cells along `arrow`, Confirm opens that unit's command menu,
// whose second command (after its profile) opens the screen `name`.
Path ListUnitsSecondCommand(const char* goneLayout, const char* goneNode, SDL_Scancode arrow,
                            const char* name, const char* layout, const char* node) {
  return Path{Press(kCancel), Gone(goneLayout, goneNode),
              Await("gallery unit list", "GalleryList", "MainName")} +
         Presses(arrow, 3) +
         Path{Press(kConfirm),
              AwaitPressed(kConfirm, "GalleryList", "MainName", "gallery command menu", "command",
                           "CommandName"),
              Press(kDown), Press(kConfirm), Await(name, layout, node)};
}
// Back on the list, the Prototype Zero three cells right is never
// produced: its commander advice.
const Path kToGalleryUnitAdvice =
    kToGalleryUnitProfile + ListUnitsSecondCommand("GalleryProfile", "NameText", kRight,
                                                   "gallery unit advice", "AdviceBase", "UnitName");
// Back on the list, the Vanguard three cells left: its status screen.
const Path kToGalleryUnitStatus =
    kToGalleryUnitAdvice + ListUnitsSecondCommand("AdviceBase", "UnitName", SDL_SCANCODE_LEFT,
                                                  "gallery unit status", "detailedStatus",
                                                  "HPLabel");
const Path kToGalleryWarshipList = kToGalleryUnitStatus +
                                   Path{Press(kCancel), Gone("detailedStatus", "HPLabel"),
                                        Await("gallery unit list", "GalleryList", "MainName")} +
                                   BackToGalleryCategory("GalleryList", "MainName", 1) +
                                   Path{Await("gallery warship list", "GalleryList", "MainName")};
const Path kToGalleryCharacterList =
    kToGalleryWarshipList + BackToGalleryCategory("GalleryList", "MainName", 1) +
    Path{Await("gallery character list", "GalleryList", "MainName")};
const Path kToGallerySeriesProfile =
    kToGalleryCharacterList + BackToGalleryCategory("GalleryList", "MainName", 1) +
    Path{Await("gallery series profile", "GalleryProfile", "NameText")};
// From a screen the gallery menu opened (its label `layout`/`node` on
// show), Cancel back to the menu, whose cursor stays on the entry that
// opened it, then `rows` entries further down and Confirm.
Path BackToGalleryMenuEntry(const char* layout, const char* node, int rows) {
  return BackToMenuRow(layout, node, Await("gallery menu", "GalleryTop", "MenuText"), rows);
}
// Cancel closes the series profile, then leaves the categories and the
// series screen: the gallery menu, its cursor on the series entry, whose
// next entries open the movie list, the tutorial list and the war
// records (the staff roll after them is refused until the campaign is
// cleared).
const Path kToGalleryMovieList =
    kToGallerySeriesProfile + Path{Press(kCancel),
                                   Gone("GalleryProfile", "NameText"),
                                   Await("gallery series", "GallerySeries", "SeriesTitle_F"),
                                   Press(kCancel),
                                   Press(kCancel),
                                   Gone("GallerySeries", "SeriesTitle_F"),
                                   Await("gallery menu", "GalleryTop", "MenuText"),
                                   Press(kDown),
                                   Press(kConfirm),
                                   Await("gallery movie list", "GalleryMovieList", "MovieNum")};
const Path kToGalleryTutorials = kToGalleryMovieList +
                                 BackToGalleryMenuEntry("GalleryMovieList", "MovieNum", 1) +
                                 Path{Await("gallery tutorials", "tutorial", "ContentText")};
const Path kToGalleryWarRecords = kToGalleryTutorials +
                                  BackToGalleryMenuEntry("tutorial", "ContentText", 1) +
                                  Path{Await("gallery war records", "warRecord", "ContentText")};
const Path kToMusicEditor =
    kToGalleryMenu + BackToTopMenuRow("GalleryTop", "MenuText", 1) +
    Path{Await("music editor tutorial", "tutorialDialog", "DialogText"), Press(kConfirm),
         AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "music editor menu", "EditBGMMenu",
                      "MainText")};
// The top menu's music editor on a first start: the menu's first row
// opens the battle music list; Confirm on its cursor chip opens that
// character's slot panel, and again the pick list for its first slot.
const Path kToBattleMusicList =
    TopMenuRow(5) + Path{Await("music editor tutorial", "tutorialDialog", "DialogText"),
                         Press(kConfirm),
                         AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "music editor menu",
                                      "EditBGMMenu", "MainText"),
                         Press(kConfirm),
                         AwaitPressed(kConfirm, "EditBGMMenu", "MainText", "battle music list",
                                      "BattleChara", "TargetName")};
const Path kToTrackPickList =
    kToBattleMusicList +
    Path{Press(kConfirm), Await("battle music slots", "BattleChara", "BGMName_F"), Press(kConfirm),
         Await("track pick list", "BGMSelection", "MainPartText")};
const Path kToOptionsOverTheTopMenu = kToMusicEditor +
                                      BackToTopMenuRow("EditBGMMenu", "MainText", 1) +
                                      Path{Await("options", "config", "CategoryText")};

class GameRun;
struct Image;

struct Screen {
  const char* name;
  Path path;
  // The layouts whose labels the reached screen must show readably and
  // whose buttons must each show a label or a sign.
  std::vector<const char*> layouts;
  // Not run on this branch while it is not null: the fault (owned by
  // another branch) that keeps the screen from working.
  const char* disabledBecause = nullptr;
  // What else the reached screen must show: its labels and image, and the
  // image the path's Mark kept (empty without one).
  void (*check)(GameRun& game, const Image& image, const Image& marked) = nullptr;
  // The screen scrolls its labels through (the staff roll): those wholly
  // off the screen at the moment checked are not on show and are left
  // out. Elsewhere a label off the screen fails, as no player can read it.
  bool scrolls = false;
  // Numbered buttons the screen shows without taking the pointer on
  // purpose, each with its reason where the row is listed.
  std::vector<const char*> inert = {};
  // The layouts of a screen under the reached one that shows through it
  // (the title's menu under the consent pages): their buttons on show
  // must show a label or a sign too.
  std::vector<const char*> under = {};
};

void LevelsRiseUpwards(GameRun& game, const Image& image, const Image& marked);
void ShowsTheHelpLine(GameRun& game, const Image& image, const Image& marked);
void TutorialReadsAsABox(GameRun& game, const Image& image, const Image& marked);
void BannerShowsTheNextSeries(GameRun& game, const Image& image, const Image& marked);
void ListsEachRowOnce(GameRun& game, const Image& image, const Image& marked);
void ListsMissionsByNameAndTime(GameRun& game, const Image& image, const Image& marked);
void ShowsTheCapitalLessTheBoughtUnit(GameRun& game, const Image& image, const Image& marked);
void UnitMenuListsItsCommands(GameRun& game, const Image& image, const Image& marked);
void SystemMenuListsTheSystemCommands(GameRun& game, const Image& image, const Image& marked);
void VictoryWindowListsTheConditions(GameRun& game, const Image& image, const Image& marked);
void AnswersShowTheirOwnKeys(GameRun& game, const Image& image, const Image& marked);
void HeadingStandsInTheMiddle(GameRun& game, const Image& image, const Image& marked);
void EventWindowListsTheConditions(GameRun& game, const Image& image, const Image& marked);
void RecallQuestionShowsTheGroupsRow(GameRun& game, const Image& image, const Image& marked);
void EverySeriesRowShowsItsPicture(GameRun& game, const Image& image, const Image& marked);
void ConditionsPanelGivesWay(GameRun& game, const Image& image, const Image& marked);
void StageStartShowsLevelsAndTerrains(GameRun& game, const Image& image, const Image& marked);

const std::vector<Screen>& Screens() {
  static const std::vector<Screen> screens = {
      {"first-start message", {Await("first-start message", "dialog", "Message")}, {"dialog"}},
      {"title", kToTitle, {"Title"}},
      // The consent pages show over the title, whose menu must not show
      // there as bare bars.
      {"privacy pages",
       kToPrivacy,
       {"agreement_page_dialog"},
       nullptr,
       nullptr,
       false,
       {},
       {"Title"}},
      // ShowDetail on the privacy pages opens the language picker.
      {"language setting",
       kToPrivacy +
           Path{Press(kShowDetail),
                AwaitPressed(kShowDetail, "agreement_page_dialog", "yes_text", "language setting",
                             "agreement_language_setting", "setting_language_text")},
       {"agreement_language_setting"},
       nullptr,
       nullptr,
       false,
       {},
       {"Title"}},
      {"analytics question",
       kToAnalytics,
       {"agreement_page_dialog"},
       nullptr,
       nullptr,
       false,
       {},
       {"Title"}},
      {"main menu", kToMainMenu, {"Title"}},
      {"main menu by pointer",
       kToTitle + Path{Click("Title", "StartText"),
                       Await("privacy pages", "agreement_page_dialog", "yes_text"),
                       Click("agreement_page_dialog", "yes_text"),
                       Await("analytics question", "agreement_page_dialog", "heading_text"),
                       Click("agreement_page_dialog", "yes_text"),
                       Await("main menu", "Title", "MenuText", 100050)},
       {"Title"}},
      {"system menu", kToSystemMenu, {"Title"}},
      {"language menu",
       kToSystemMenu +
           Path{Press(kDown), Press(kConfirm), Await("language menu", "Title", "LanguageText")},
       {"Title"}},
      {"analytics option",
       kToSystemMenu + Path{Press(kDown), Press(kDown), Press(kConfirm),
                            Await("analytics option", "analytics_option", "send_text")},
       {"analytics_option"}},
      {"delete all saves question",
       kToSystemMenu + Path{Press(kDown), Press(kDown), Press(kDown), Press(kConfirm),
                            Await("delete question", "dialog", "Message")},
       {"dialog"}},
      {"options", kToOptions, {"config"}},
      // The controller page (E), its key rows from the fifth on.
      {"key assignment",
       kToOptions + Path{Press(kNextPage), Press(kDown), Press(kDown), Press(kDown), Press(kDown),
                         Press(kConfirm),
                         Await("key assignment", "configKeyboard", "ConfigContentsText")},
       {"configKeyboard"}},
      // Load with no save says so in a message box (and opens no list).
      {"load without saves",
       kToMainMenu +
           Path{Press(kDown), Press(kConfirm), Await("no saves message", "dialog", "Message")},
       {"dialog"}},
      {"top menu", kToTopMenu, {"TopMenu", "TopBG"}, nullptr, ShowsTheHelpLine},
      {"series select tutorial",
       kToSeriesTutorial,
       {"tutorialDialog"},
       nullptr,
       TutorialReadsAsABox},
      {"series select", kToSeriesSelect, {"SituationTour", "SeriesSelectLogo", "SeriesSelectBG"}},
      {"series select, next series",
       kToSeriesSelect +
           Path{Mark(), Press(kRight), Await("series select", "SituationTour", "SeriesName")},
       {"SituationTour", "SeriesSelectLogo", "SeriesSelectBG"},
       nullptr,
       BannerShowsTheNextSeries},
      // The unit rows of a stage not yet cleared show its units locked:
      // they take the pointer once the stage is cleared.
      {"stage flow chart",
       kToSeriesSelect +
           Path{Press(kShowDetail), Await("stage flow chart", "StageFlow", "StageName")},
       {"StageFlow"},
       nullptr,
       nullptr,
       false,
       {"GetUnitBtn"}},
      // The series select's buttons stay, for the series before and after
      // and the stage flow. Its profile movie's stays on show (the sample
      // has the final stage, of a series of its own), but the movie is the
      // series select's: the stage select does not take that button.
      {"stage select",
       kToStageSelect,
       {"StageSelect", "SituationTour", "SeriesSelectBG"},
       nullptr,
       nullptr,
       false,
       {"ProfileBtn"}},
      {"stage start", kToStageStart, {"StageStart"}, nullptr, StageStartShowsLevelsAndTerrains},
      // The skip key over the stage's opening talk asks whether to skip it:
      // the rows' labels are the string tables' messages.
      {"stage talk skip dialog",
       kToStageStart +
           Path{Press(kConfirm), AwaitPressed(kSkip, nullptr, nullptr, "stage talk skip dialog",
                                              "skipDialog", "CommandName")},
       {"skipDialog"}},
      {"dialogue log", kToDialogueLog, {"backlog"}},
      // Before the first phase the player deploys his groups: the sortie
      // banner and the sortie screen's group rows (its tutorial page, shown
      // on a first visit, is closed by the presses).
      {kSortieRow, kToSortieScreen, {"groupSally", "groupSallyHeader"}},
      // Group 1 sorties at the point: the warship's facing, then its
      // confirmation menu; once placed, Confirm on it opens the placed
      // unit's menu, whose fourth row opens the unit status screen over
      // the map: the machine page (the warship's window with its crew
      // chips, the head bar and the machine's lists).
      {"sortie unit status",
       kToSortieUnitStatus,
       {"detailedStatus", "boardingChip", "HeadInformation", "msRightWindow"}},
      // The map's pop-up command lists: the system menu's and a unit's
      // (their rows, the panel under them and the close button).
      // The stage start's conditions window (the opening event battle's):
      // the stage's victory conditions, and the challenge below them.
      {"stage conditions",
       kToStageConditions,
       {"winLoss"},
       nullptr,
       VictoryWindowListsTheConditions},
      {"map system menu",
       kToMapSystemMenu,
       {"systemCommand"},
       nullptr,
       SystemMenuListsTheSystemCommands},
      // The system menu's second row opens the conditions window: the
      // victory and the defeat conditions, and the event battle's
      // challenge.
      {"map event conditions",
       kToMapSystemMenu +
           Path{Press(kDown), Press(kConfirm), Await("map event conditions", "event", "Title")},
       {"event"},
       nullptr,
       EventWindowListsTheConditions},
      // The unit's terrain shows beside its menu.
      {"unit command menu",
       kToUnitCommandMenu,
       {"command", "terrainSuitability"},
       nullptr,
       UnitMenuListsItsCommands},
      // The warship group's attack: the panel of its power, lock count and
      // reach.
      {"map group-attack panel", kToMapGroupAttackPanel, {"playerGroupAttackPanel"}},
      // The battle forecast and its animation question stand where the
      // conditions panel does.
      {"map battle forecast",
       kToMapBattleForecast,
       {"battleConfirmation"},
       nullptr,
       ConditionsPanelGivesWay},
      // Each answer of the question shows the key that gives it.
      {"give-up question", kToGiveUpQuestion, {"dialog"}, nullptr, AnswersShowTheirOwnKeys},
      {"game over", kToGameOver, {"gameOver"}, nullptr, HeadingStandsInTheMiddle},
      // The system menu's lists row (the fourth) opens its sub-list:
      // the stocked abilities (its third row) and the captured units (its
      // fourth) open over the map, and its first row the troops
      // information, the player's units with the detail area of the one
      // under the cursor. The sub-list takes keys once it has faded in.
      {"map abilities list", kToMapAbilities, {"List_Ability"}},
      {"map captured units", kToMapCapturedUnits, {"List_Capture", "List_MS"}},
      {"map troops information", kToMapTroopsInformation, {"unitTable"}},
      {"map war records", kToMapWarRecords, {"warRecord"}},
      {"map music editor", kToMapMusicEditor, {"EditBGMMenu", "EditBGMBG"}},
      {"map options", kToMapOptions, {"config"}},
      // Through the sortie: the first group (the Argo's) is placed, the
      // placed warship's menu goes back to the sortie screen, whose START
      // begins the stage with the group's units aboard the warship; on it
      // Launch, the sixth row of its menu, opens the unit sortie window.
      {"unit sortie window", kToUnitSortieWindow, {"unitSally"}, nullptr, ConditionsPanelGivesWay},
      // The window's cursor starts on the group's master, whose Vanguard
      // has a second form: the form-change button (Accelerate, "C") opens
      // the list of its forms beside the window.
      {"unit sortie form list",
       kToUnitSortieWindow +
           Path{Press(SDL_SCANCODE_C), AwaitPressed(SDL_SCANCODE_C, "unitSally", "MasterTitle",
                                                    "unit sortie form list", "popupName", "Text")},
       {"transformExchange", "popupName"}},
      // Group dispatch's summary of the four groups stands beside the menu.
      {"management menu",
       kToManagementMenu,
       {"BriefingTop", "BriefingBG", "group_dispatch_group_displayer",
        "group_dispatch_group_item"}},
      // The menu's first entry: the units on offer, the cheapest first, after
      // the tutorial page of a first visit.
      {"unit production",
       kToUnitProduction,
       {"Product_Base", "Product_Status", "FilterTab", "BriefingBG"}},
      {"unit purchase question", kToUnitPurchase, {"Product_BuyPanel"}},
      {"unit roster", kToUnitRoster, {"RosterList", "BriefingBG"}},
      // The bought unit's cost is off the capital the background shows.
      {"warship production",
       kToWarshipProduction,
       {"Product_Base", "Product_Status", "FilterTab", "BriefingBG"},
       nullptr,
       ShowsTheCapitalLessTheBoughtUnit},
      {"carrier-platform production",
       kToSfsProduction,
       {"Product_Base", "Product_Status", "FilterTab", "BriefingBG"}},
      {"option-part production",
       kToOptionPartProduction,
       {"Product_Base", "Product_Status", "FilterTab", "BriefingBG"}},
      // The menu's fifth entry: the training of the roster's first
      // character, on its status pane. The menu's cursor stands on the
      // option-part entry the page buttons opened last.
      {"character training",
       kToOptionPartProduction +
           Path{Press(kCancel), Gone("Product_Base", "ItemName_T"),
                Await("management menu", "BriefingTop", "MenuName"), Press(kDown), Press(kConfirm),
                AwaitPressed(kConfirm, "BriefingTop", "MenuName", "character training",
                             "TrainChara", "CharaName")},
       {"TrainChara", "BriefingBG"}},
      // The question is what the design screens take keys for; the units'
      // panel lies under it.
      {"unit design", kToUnitDesign, {"BriefingDialog"}},
      // Declining the design hands the design roster back, whose function
      // key (R) opens the design list: every designable unit of the
      // roster, asked about at once.
      {"design list",
       kToUnitDesign + Path{Press(kCancel), Gone("Design", "S_SrcA_Name"),
                            Await("unit design roster", "RosterList", "ListRowName"),
                            Press(kFunction), Await("design list", "Design", "L_SrcA_Name")},
       {"BriefingDialog"}},
      {"unit development", kToUnitDevelopment, {"Develop", "BriefingBG"}},
      // The entry after it (back through the development roster): the
      // offers for the first roster unit, picked in the exchange roster,
      // beside that unit's status.
      {"unit exchange",
       kToUnitDevelopment +
           Path{Press(kCancel), Gone("Develop", "SrcName"),
                Await("unit development roster", "RosterList", "ListRowName"), Press(kCancel),
                Await("management menu", "BriefingTop", "MenuName"), Press(kDown), Press(kConfirm),
                Await("unit exchange roster", "RosterList", "ListRowName"), Press(kConfirm),
                AwaitPressed(kConfirm, "RosterList", "ListRowName", "unit exchange tutorial",
                             "tutorialDialog", "DialogText"),
                Press(kConfirm),
                AwaitPressed(kConfirm, "tutorialDialog", "DialogText", "unit exchange", "List_MS",
                             "BaseName")},
       {"Exchange", "List_MS", "BriefingBG"}},
      // The mission list shows today's missions of the sample data, each
      // row with its name and time.
      {"group dispatch",
       kToGroupDispatch,
       {"group_dispatch_top", "group_dispatch_bg"},
       nullptr,
       ListsMissionsByNameAndTime},
      // The group rows of the form and the setting's row beside it.
      {"group setting form",
       kToGroupSettingForm,
       {"group_dispatch_group_setting", "group_dispatch_group_item"}},
      {"item setting form", kToItemSettingForm, {"group_dispatch_item_setting"}},
      // The group sent out shows its state and recall under the summary.
      {"management menu with a group out",
       kToGroupStates,
       {"group_dispatch_state_working", "group_dispatch_situation_item",
        "group_dispatch_group_displayer"}},
      {"dispatched groups",
       kToDispatchedGroups,
       {"group_dispatch_situation", "group_dispatch_situation_item"}},
      // The question covers the state forms' rows; its own row of the group
      // is read by the check.
      {"recall question in the management menu",
       kToRecallQuestion,
       {"group_dispatch_dialog01"},
       nullptr,
       RecallQuestionShowsTheGroupsRow},
      // The cursor passes every quest of the sample data, so that each
      // quest's reward preview (a unit's or a character's picture) is asked
      // for.
      {"quest list", kToQuestList, {"questList"}, nullptr, ListsEachRowOnce},
      {"gallery menu", kToGalleryMenu, {"GalleryTop", "GalleryBelt"}},
      // The gallery's series screen, its lists of the first series with
      // a unit's profile opened from the unit list, the series profile
      // (the categories' fourth row), and the menu's other entries.
      {"gallery series",
       kToGallerySeries,
       {"GallerySeries", "GalleryBelt"},
       nullptr,
       EverySeriesRowShowsItsPicture},
      {"gallery unit list", kToGalleryUnitList, {"GalleryList", "GalleryBelt"}},
      {"gallery unit profile", kToGalleryUnitProfile, {"GalleryProfile"}},
      {"gallery unit advice",
       kToGalleryUnitAdvice,
       {"AdviceBase", "AdviceOrganization01", "AdviceOrganization02"}},
      {"gallery unit status",
       kToGalleryUnitStatus,
       {"detailedStatus", "HeadInformation", "msRightWindow"}},
      {"gallery warship list", kToGalleryWarshipList, {"GalleryList", "GalleryBelt"}},
      {"gallery character list", kToGalleryCharacterList, {"GalleryList", "GalleryBelt"}},
      {"gallery series profile", kToGallerySeriesProfile, {"GalleryProfile"}},
      {"gallery movie list",
       kToGalleryMovieList,
       {"GalleryMovieList", "GallerySeriesTab", "GalleryBelt"}},
      {"gallery tutorials", kToGalleryTutorials, {"tutorial"}},
      {"gallery war records", kToGalleryWarRecords, {"warRecord"}},
      // A first visit explains the editor over its menu.
      {"music editor", kToMusicEditor, {"EditBGMMenu", "EditBGMBG"}},
      {"options over the top menu", kToOptionsOverTheTopMenu, {"config"}},
      // The chips with their names and levels, the target's name, the sort
      // header; then the pick list over the slot panel.
      {"battle music list", kToBattleMusicList, {"BattleChara", "sort_tab"}},
      {"track pick list", kToTrackPickList, {"BGMSelection"}},
      // The save/load menu, its second row the campaign's save slots.
      {"save menu",
       TopMenuRow(7) + Path{Await("save menu", "saveLoadMenu", "MenuText")},
       {"saveLoadMenu"}},
      {"save list without saves",
       TopMenuRow(7) + Path{Await("save menu", "saveLoadMenu", "MenuText"), Press(kDown),
                            Press(kConfirm), Await("save list", "saveLoadList", "Heading")},
       {"saveLoadList"}},
      // A save into the first slot through the save list, then the load
      // list, which shows that save.
      {"load list with a save",
       TopMenuRow(7) + Path{Await("save menu", "saveLoadMenu", "MenuText"), Press(kDown),
                            Press(kConfirm), Await("save list", "saveLoadList", "Heading"),
                            Press(kConfirm), Gone("saveLoadList", "Heading"),
                            Await("save menu", "saveLoadMenu", "MenuText"), Press(kUp),
                            Press(kConfirm), Await("load list", "saveLoadList", "TimeText")},
       {"saveLoadList"}},
      {"return to the title question",
       kToOptionsOverTheTopMenu + BackToTopMenuRow("config", "CategoryText", 2) +
           Path{Await("question", "dialog", "Message")},
       {"dialog"}},
  };
  return screens;
}

// ---- The program -------------------------------------------------------------

struct Report {
  AssetReport::Kind kind;
  std::string name;
  std::string where;
  std::string screen;
};

// The screen image of the last frame, design size, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  std::array<int, 3> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

// The game as its entry runs it (GameMain's own steps), one frame at a
// time, on the sample data folder of the build, with saves in a fresh
// folder.
// What a row's child process said about its failures (the game's own log
// lines left out); all of its output when it did not get that far.
std::string Failures(const std::string& output) {
  const size_t first = output.find("Failure");
  if (first == std::string::npos) return output;
  std::istringstream lines(output.substr(output.rfind('\n', first) + 1));
  std::string out, line;
  bool keep = false;
  while (std::getline(lines, line)) {
    if (line.find(".cpp:") != std::string::npos) keep = true;
    if (line.rfind(">>", 0) == 0 || line.rfind("[", 0) == 0 || line.rfind("===", 0) == 0)
      keep = false;
    if (keep) out += line + "\n";
  }
  return out;
}

class GameRun {
 public:
  GameRun() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(previous_ / ".." / "bin");
    Game::ResetAppFlagsForTest();
    // The walk reads what the frames show, not when: their pace is not
    // waited for.
    dav::SetFrameWaitsSkipped(true);
    Platform::SetWindowSettingsPath(settings_ / "config.ini");
    SetErrorBoxHandler([](const char* caption, const char* text) {
      ADD_FAILURE() << "error box: " << caption << ": " << text;
    });
    AssetReport::SetObserver(
        [this](AssetReport::Kind kind, const std::string& name, const std::string& where) {
          std::lock_guard<std::mutex> lock(mutex_);
          reports_.push_back({kind, name, where, screen_});
        });
    LayoutAnime::SetTextDrawObserver([this](const DrawnText& text) { frame_.push_back(text); });
    LayoutAnime::SetScriptTextDrawObserver(
        [this](const DrawnText& text) { scriptFrame_.push_back(text); });
    LayoutAnime::SetButtonDrawObserver(
        [this](const DrawnButton& button) { buttonFrame_.push_back(button); });
    LayoutAnime::SetPictureDrawObserver(
        [this](const DrawnPicture& picture) { pictureFrame_.push_back(picture); });
    // The game's own diagnostics still go out as before; the last of them
    // are kept for a failure to tell (the filter of the row's output keeps
    // only the failures).
    std::lock_guard<std::mutex> lock(logMutex_);
    previousLog_ = native::SetLogSink([this](std::string_view message) { KeepLog(message); });
  }
  ~GameRun() {
    if (running_) {
      GameEndLoop();
      GameFinalize();
    }
    // The closed window left its quit message queued: the next game in
    // this process must not meet it.
    while (!native::PumpEvents()) {
    }
    native::SetLogSink(previousLog_);
    LayoutAnime::SetPictureDrawObserver(nullptr);
    LayoutAnime::SetButtonDrawObserver(nullptr);
    LayoutAnime::SetTextDrawObserver(nullptr);
    LayoutAnime::SetScriptTextDrawObserver(nullptr);
    AssetReport::SetObserver(nullptr);
    SetErrorBoxHandler(nullptr);
    Game::ResetAppFlagsForTest();
    dav::SetFrameWaitsSkipped(false);
    std::filesystem::current_path(previous_);
  }

  // Start-up and the first pass; false when the game could not start.
  bool Start() {
    GameInitialize();
    if (Game::IsQuitFlagSet() || Platform::GetWindowHandle() == nullptr) {
      GameFinalize();
      return false;
    }
    GameBeginLoop();
    running_ = true;
    window_ = Platform::GetWindowHandle()->GetSdlWindow();
    native::testsupport::PushFocus(window_, true);
    return true;
  }

  // How long a frame waits for the work begun before it: room for a
  // loaded machine, while a load that hangs still fails the row.
  static constexpr int64_t kWorkWaitMs = 60000;

  // One frame; false when the pass ended (the game quit or reset), or
  // when the work begun before it did not end in kWorkWaitMs. A frame
  // begins once the loads and worker jobs begun so far have ended (and
  // what they handed to the main thread has run), as a play session's
  // does: a frame that did not wait could come before a screen's files
  // and show it half loaded, or count a screen settled that still waits
  // for its pictures.
  bool Frame() {
    Game::BegunWork left;
    if (!Game::AwaitBegunWork(kWorkWaitMs, &left)) {
      ADD_FAILURE() << "work still outstanding after " << kWorkWaitMs << " ms: file reads "
                    << left.reads << ", decompressions " << left.decompressions << ", worker jobs "
                    << left.jobs << ", main-thread jobs " << left.mainThreadJobs;
      return false;
    }
    ++frames_;
    frame_.clear();
    scriptFrame_.clear();
    buttonFrame_.clear();
    pictureFrame_.clear();
    if (GameUpdate()) return false;
    GameDraw(seen_);
    before_ = std::move(last_);
    last_ = frame_;
    lastScripts_ = scriptFrame_;
    lastButtons_ = buttonFrame_;
    lastPictures_ = pictureFrame_;
    return true;
  }

  // Whether the frames are rendered: the walk between the screens it
  // checks reads only what the frames draw (their labels and buttons), not
  // their pictures, which software rendering makes most of a frame's cost.
  void SetSeen(bool seen) { seen_ = seen; }

  void SetScreen(const std::string& screen) {
    std::lock_guard<std::mutex> lock(mutex_);
    screen_ = screen;
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

  // The labels and the buttons of the last frame.
  const std::vector<DrawnText>& Labels() const { return last_; }
  // The labels of the frame before.
  const std::vector<DrawnText>& LabelsBefore() const { return before_; }
  // The script texts (the message formatter's) of the last frame.
  const std::vector<DrawnText>& ScriptTexts() const { return lastScripts_; }
  const std::vector<DrawnButton>& Buttons() const { return lastButtons_; }
  const std::vector<DrawnPicture>& Pictures() const { return lastPictures_; }

  // A key pressed for one frame, then released. Held longer it may
  // repeat: the key repeat counts frames by the time they took, and on a
  // loaded machine one slow frame is past the repeat delay.
  // `why`, when given, is told with the key in the last inputs.
  bool Press(SDL_Scancode key, const std::string& why = {}) {
    Note(std::string("key ") + SDL_GetScancodeName(key) + (why.empty() ? "" : " (" + why + ")"));
    TakeFocus();
    native::testsupport::PushKey(window_, key, true);
    if (!Frame()) return false;
    native::testsupport::PushKey(window_, key, false);
    return Frame() && Frame();
  }

  // `key` is held down for `ms` on the game's clock, and for at least
  // kLeastHeldFrames frames (on a loaded machine one slow frame can take
  // all of `ms`, before the game has moved anything for the key).
  bool Hold(SDL_Scancode key, int ms) {
    Note(std::string("key ") + SDL_GetScancodeName(key) + " held " + std::to_string(ms) + " ms");
    TakeFocus();
    native::testsupport::PushKey(window_, key, true);
    const uint64_t from = Game::GetFrameStart();
    for (int held = 0;
         held < kLeastHeldFrames || Game::GetFrameStart() - from < static_cast<uint64_t>(ms);
         ++held) {
      if (!Frame()) return false;
    }
    native::testsupport::PushKey(window_, key, false);
    return Frame() && Frame();
  }

  // `key` held down while `held` says so (asked after each frame, first
  // after the frame that reads the press), then let go.
  bool HoldWhile(SDL_Scancode key, const std::function<bool()>& held) {
    Note(std::string("key ") + SDL_GetScancodeName(key) + " held");
    TakeFocus();
    native::testsupport::PushKey(window_, key, true);
    do {
      if (!Frame()) return false;
    } while (held());
    native::testsupport::PushKey(window_, key, false);
    return Frame() && Frame();
  }

  // The pointer moves to design point (x, y) and clicks there.
  bool Click(float x, float y) {
    float point[2] = {x, y};
    dav::MapVirtualToClient(point, dav::DrawManager::GetWindowSize(),
                            dav::DrawManager::GetScreenSize(), dav::DrawManager::GetPixelAspect());
    const int px = static_cast<int>(point[0]);
    const int py = static_cast<int>(point[1]);
    Note("click at " + std::to_string(static_cast<int>(x)) + "," +
         std::to_string(static_cast<int>(y)));
    TakeFocus();
    native::testsupport::PushMouseMove(window_, px, py, 1, 1);
    if (!Frame() || !Frame()) return false;
    native::testsupport::PushMouseButton(window_, SDL_BUTTON_LEFT, true, px, py);
    if (!Frame() || !Frame()) return false;
    native::testsupport::PushMouseButton(window_, SDL_BUTTON_LEFT, false, px, py);
    return Frame() && Frame();
  }

  // The inputs given so far, the last first (as many as kInputsTold), each
  // with its frame and the game's clock then: what a walk that went astray
  // on a loaded machine pressed, and when.
  std::string LastInputs() const {
    std::ostringstream out;
    const size_t first = inputs_.size() > kInputsTold ? inputs_.size() - kInputsTold : 0;
    for (size_t i = inputs_.size(); i-- > first;) out << "  " << inputs_[i] << "\n";
    return out.str();
  }

  // What a failure tells after the frame it names: the last inputs, then
  // the game's last log messages.
  std::string LastInputsAndLog() const {
    return "the last inputs, the latest first:\n" + LastInputs() +
           "the game's last log messages:\n" + LastLog();
  }

  // The game's last log messages, the oldest first (as many as
  // kLogTold, a message repeated at once told once with its count).
  std::string LastLog() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    std::ostringstream out;
    for (const auto& [message, count] : log_) {
      out << "  " << message;
      if (count > 1) out << " (" << count << " times)";
      out << "\n";
    }
    return out.str();
  }

  // The screen image the last frame composed.
  Image Grab() const {
    dav::DrawManager::ComposeScreenImage();
    Image image;
    const dav::Layer* screen = dav::DrawManager::GetScreenLayers().layer;
    if (screen == nullptr || screen->view == nullptr || screen->view->GetFrameBuffer() == nullptr)
      return image;
    dav::DeviceTexture* texture = screen->view->GetFrameBuffer()->GetColorTexture(0)->Get();
    texture->MarkChanged();
    const uint8_t* pixels = texture->GetPixels();
    image.width = texture->GetWidth();
    image.height = texture->GetHeight();
    const size_t row = texture->GetRowBytes();
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
      const uint8_t* from = pixels + row * static_cast<size_t>(y);
      std::copy(from, from + static_cast<size_t>(image.width) * 4,
                image.rgba.begin() + static_cast<std::ptrdiff_t>(y) * image.width * 4);
    }
    return image;
  }

 private:
  // The window gets the focus back before each input, as a player's click
  // into it gives it: the rows run side by side on one display, where the
  // window of a row starting later takes the focus from the others, and a
  // window in the background reads no keys.
  void TakeFocus() { native::testsupport::PushFocus(window_, true); }

  void Note(const std::string& input) {
    std::ostringstream line;
    line << "frame " << frames_ << " (" << Game::GetFrameStart() << " ms, on \"" << screen_
         << "\"): " << input;
    inputs_.push_back(line.str());
  }

  // Runs under the log's lock, on whichever thread logged.
  void KeepLog(std::string_view message) {
    std::lock_guard<std::mutex> lock(logMutex_);
    if (previousLog_) {
      previousLog_(message);
    } else {
      // As the standard sink: a row killed for hanging keeps what it said.
      std::fwrite(message.data(), 1, message.size(), stdout);
      std::fflush(stdout);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.remove_suffix(1);
    std::string line(message.substr(0, kLogMessageChars));
    if (!log_.empty() && log_.back().first == line) {
      ++log_.back().second;
      return;
    }
    log_.emplace_back(std::move(line), 1);
    if (log_.size() > kLogTold) log_.pop_front();
  }

  static constexpr size_t kInputsTold = 24;
  static constexpr size_t kLogTold = 30;
  static constexpr size_t kLogMessageChars = 300;
  static constexpr int kLeastHeldFrames = 3;
  uint64_t frames_ = 0;
  std::vector<std::string> inputs_;

  dav::filesystem::test::TempFolder settings_;
  testsupport::TempDataHome saves_;
  std::filesystem::path previous_;
  bool running_ = false;
  bool seen_ = true;
  SDL_Window* window_ = nullptr;
  std::vector<DrawnText> frame_;
  std::vector<DrawnText> last_;
  std::vector<DrawnText> before_;
  std::vector<DrawnText> scriptFrame_;
  std::vector<DrawnText> lastScripts_;
  std::vector<DrawnButton> buttonFrame_;
  std::vector<DrawnButton> lastButtons_;
  std::vector<DrawnPicture> pictureFrame_;
  std::vector<DrawnPicture> lastPictures_;
  std::mutex mutex_;
  std::vector<Report> reports_;
  std::string screen_ = "start-up";
  native::LogSink previousLog_;
  mutable std::mutex logMutex_;
  std::deque<std::pair<std::string, int>> log_;
};

bool Matches(const DrawnText& text, const Step& step) {
  return text.layout == step.layout && text.node == step.node &&
         (step.textId == 0 || text.textId == step.textId) && text.alpha >= kOpaque;
}

const DrawnText* FindLabel(const std::vector<DrawnText>& labels, const Step& step) {
  for (const DrawnText& text : labels)
    if (Matches(text, step)) return &text;
  return nullptr;
}

std::string Describe(const std::vector<DrawnText>& labels) {
  std::map<std::string, std::vector<std::string>> byLayout;
  for (const DrawnText& t : labels) {
    std::ostringstream one;
    one << t.node << "(" << t.textId << ",\"" << t.text << "\",a=" << t.alpha << ")";
    byLayout[t.layout].push_back(one.str());
  }
  std::ostringstream out;
  for (const auto& [layout, nodes] : byLayout) {
    out << "  " << layout << ":";
    for (const std::string& node : nodes) out << " " << node;
    out << "\n";
  }
  return out.str();
}

std::vector<std::string> Signature(const std::vector<DrawnText>& labels,
                                   const std::vector<const char*>& layouts);

// The layout of a window that the screen of `layouts` is not itself and
// that shows over it (such as the notice that the system data is being
// saved), or null.
const char* OverTheScreen(GameRun& game, const std::vector<const char*>& layouts) {
  for (const char* over : kOverLayouts) {
    if (std::find_if(layouts.begin(), layouts.end(),
                     [over](const char* l) { return std::string(l) == over; }) != layouts.end())
      continue;
    if (!Signature(game.Labels(), {over}).empty()) return over;
    // A tutorial page takes the keys while its box has a width, also
    // while it closes with its texts already faded out (a screen that
    // keeps the page's package leaves the box at zero width). Between two
    // pages the package is loaded again: while it loads it has no box yet
    // (a look-up there would be reported as a node the data lacks).
    if (std::string(over) == "tutorialDialog") {
      LayoutAnime::LayAniPackage* page = LayoutAnime::GetGlobalManager().FindPackage(over);
      LayoutAnime::LayoutNodeBase* box =
          page != nullptr && page->IsReady() ? page->FindNode(over, "Dialog") : nullptr;
      if (box != nullptr && box->IsVisible() && box->GetScale().x > 0.0f) return over;
    }
  }
  return nullptr;
}

bool WhollyOffScreen(float left, float top, float right, float bottom);

// Whether `names` lists `name`.
bool Lists(const std::vector<const char*>& names, const std::string& name) {
  return std::find_if(names.begin(), names.end(), [&name](const char* n) { return name == n; }) !=
         names.end();
}

// Whether a button drawn in the last frame must take clicks once its
// screen (the one of `layouts`, on the row `screen`) has settled: one on
// show that the layout numbers for its screen's callbacks, but those the
// row names as inert. (Unnumbered plates may only show a state, such as
// the row under the cursor.)
bool MustAct(const DrawnButton& button, const std::vector<const char*>& layouts,
             const Screen& screen) {
  if (!Lists(layouts, button.layout) || !button.look || button.alpha < kOpaque ||
      button.number == 0 || Lists(screen.inert, button.node))
    return false;
  return !screen.scrolls || !WhollyOffScreen(button.left, button.top, button.right, button.bottom);
}

// Whether every button of the last frame that must take clicks does: the
// screen takes input.
bool TakesClicks(const GameRun& game, const std::vector<const char*>& layouts,
                 const Screen& screen) {
  return std::none_of(game.Buttons().begin(), game.Buttons().end(),
                      [&](const DrawnButton& b) { return MustAct(b, layouts, screen) && !b.acts; });
}

// The frames a screen has looked the same, and for how long of the game's
// clock (from the start of the first frame that looked so).
class Stillness {
 public:
  // After a frame: whether it looked as the one before.
  void Frame(bool same) {
    if (same) {
      ++frames_;
    } else {
      frames_ = 0;
      since_ = Game::GetFrameStart();
    }
  }
  bool Settled() const {
    return frames_ >= kSettledFrames && Game::GetFrameStart() - since_ >= kSettledTimeMs;
  }

 private:
  int frames_ = 0;
  uint64_t since_ = Game::GetFrameStart();
};

// The frames run since a moment, and how long they took on the game's
// clock.
class Span {
 public:
  void Frame() { ++frames_; }
  // Whether the span covers `frames` frames at the game's full rate (see
  // kSettledFrames).
  bool Covers(int frames) const {
    return frames_ >= frames ||
           (frames_ >= kSettledFrames && Game::GetFrameStart() - since_ >= FrameTimeMs(frames));
  }

 private:
  static uint64_t FrameTimeMs(int frames) { return static_cast<uint64_t>(frames) * 1000 / 60; }
  int frames_ = 0;
  uint64_t since_ = Game::GetFrameStart();
};

// Frames for as long as `frames` frames at the game's full rate; false
// when the game quit or reset.
bool RunFor(GameRun& game, int frames) {
  for (Span span; !span.Covers(frames); span.Frame())
    if (!game.Frame()) return false;
  return true;
}

// Frames until the step's label is drawn opaque and its layout has
// settled (a screen that shows for a frame while another takes over, or
// still opening, is not there yet); the failure names what was drawn
// instead.
::testing::AssertionResult AwaitLabel(GameRun& game, const Step& step, const Screen& screen) {
  const auto limit = Clock::now() + kAwaitLimit;
  std::vector<std::string> previous;
  Stillness still;
  int missed = 0;
  Span shown;
  auto pressed = Clock::now();
  // The page before, for a step that awaits the next.
  const DrawnText* before = step.another ? FindLabel(game.Labels(), step) : nullptr;
  const std::string pageBefore = before != nullptr ? before->text : std::string();
  while (Clock::now() < limit) {
    if (!game.Frame()) return ::testing::AssertionFailure() << "the game quit or reset";
    const DrawnText* label = FindLabel(game.Labels(), step);
    const bool drawn = label != nullptr && (!step.another || label->text != pageBefore);
    // A window over the screen (the notice that the system data is being
    // saved, a tutorial page) takes the keys until it goes.
    const char* over = drawn ? OverTheScreen(game, {step.layout}) : nullptr;
    const bool boxOver = over != nullptr;
    if (!drawn || boxOver) {
      still.Frame(false);
      shown = Span();
      // A key the screen before missed (it was still opening, or on a
      // loaded machine its idle time ran out into its attract mode) is
      // pressed again while that screen still shows.
      if (step.key != SDL_SCANCODE_UNKNOWN &&
          (++missed >= kRepressFrames || Clock::now() - pressed >= kRepressTime) &&
          (step.stillLayout == nullptr ||
           FindLabel(game.Labels(), Step{Step::kAwait, SDL_SCANCODE_UNKNOWN, step.stillLayout,
                                         step.stillNode}) != nullptr)) {
        missed = 0;
        pressed = Clock::now();
        if (!game.Press(step.key, boxOver ? std::string("again, under ") + over
                                          : std::string("again, not shown yet")))
          return ::testing::AssertionFailure() << "the game quit or reset";
      }
      if (!drawn) continue;
    }
    std::vector<std::string> now = Signature(game.Labels(), {step.layout});
    still.Frame(now == previous && !boxOver && TakesClicks(game, {step.layout}, screen));
    shown.Frame();
    previous = std::move(now);
    if (still.Settled() || shown.Covers(kMostAwaitSettleFrames))
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << step.screen << "\" never showed " << step.layout << "/" << step.node
         << (step.textId != 0 ? " " + std::to_string(step.textId) : "")
         << "; the last frame drew:\n"
         << Describe(game.Labels()) << game.LastInputsAndLog();
}

// The map played by keys (see GameTest::MapKeyPlayer) through the game's
// own frames and keys until the step's `until` holds; the failure names
// the state the play saw last and the last inputs.
::testing::AssertionResult PlayMap(GameRun& game, const Step& step) {
  GameTest::MapKeyPlayer player(GameTest::MapKeys{
      [&game] { return game.Frame(); }, [&game](SDL_Scancode key) { return game.Press(key); },
      [&game](SDL_Scancode key, const std::function<bool()>& held) {
        return game.HoldWhile(key, held);
      }});
  if (player.PlayUntil(step.until)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the map played by keys never led to the " << step.screen
         << (Game::IsQuitFlagSet() ? " (the game quit)" : "") << "; it saw " << player.State()
         << "; the last frame drew:\n"
         << Describe(game.Labels()) << game.LastInputsAndLog();
}

// Frames until the step's label has not been drawn for kSettledFrames
// frames and kSettledTimeMs of the game's clock.
::testing::AssertionResult AwaitGone(GameRun& game, const Step& step) {
  const auto limit = Clock::now() + kAwaitLimit;
  Stillness gone;
  while (Clock::now() < limit) {
    if (!game.Frame()) return ::testing::AssertionFailure() << "the game quit or reset";
    gone.Frame(FindLabel(game.Labels(), step) == nullptr);
    if (gone.Settled()) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << step.layout << "/" << step.node << " never went; " << game.LastInputsAndLog();
}

// What a label of `layouts` looks like in a frame, for telling a settled
// screen from a moving one.
std::vector<std::string> Signature(const std::vector<DrawnText>& labels,
                                   const std::vector<const char*>& layouts) {
  std::vector<std::string> out;
  for (const DrawnText& t : labels) {
    if (std::find_if(layouts.begin(), layouts.end(),
                     [&t](const char* l) { return t.layout == l; }) == layouts.end())
      continue;
    std::ostringstream one;
    one << t.layout << "/" << t.node << "/" << t.text << "/" << std::lround(t.left) << ","
        << std::lround(t.top) << "," << std::lround(t.right) << "," << std::lround(t.bottom) << "/"
        << std::lround(t.alpha * 100.0f);
    out.push_back(one.str());
  }
  return out;
}

// Frames until the row's screen has settled: its labels the same, with no
// message box over them (one that the row does not check, such as the
// notice that the system data is being saved, comes and goes on its own),
// and taking clicks.
bool Settle(GameRun& game, const Screen& screen) {
  std::vector<std::string> previous;
  Stillness still;
  for (Span span; !still.Settled() && !span.Covers(kMostSettleFrames); span.Frame()) {
    if (!game.Frame()) return false;
    std::vector<std::string> now = Signature(game.Labels(), screen.layouts);
    const bool boxOver = OverTheScreen(game, screen.layouts) != nullptr;
    still.Frame(!now.empty() && !boxOver && now == previous &&
                TakesClicks(game, screen.layouts, screen));
    previous = std::move(now);
  }
  return true;
}

bool WhollyOffScreen(float left, float top, float right, float bottom) {
  const auto screen = dav::DrawManager::GetScreenSize();
  return right <= 0.0f || bottom <= 0.0f || left >= screen.width || top >= screen.height;
}

// Whether a box lies within the screen (to a pixel's rounding).
bool OnTheScreen(float left, float top, float right, float bottom) {
  const auto screen = dav::DrawManager::GetScreenSize();
  return left >= -1.0f && top >= -1.0f && right <= static_cast<float>(screen.width) + 1.0f &&
         bottom <= static_cast<float>(screen.height) + 1.0f;
}

// Whether the label was drawn in the same place in the frame before. A
// text wider than the screen can only be shown running through it (a
// ticker, which may rest at its start for a while): it counts as moving.
bool StandsStill(const DrawnText& label, const std::vector<DrawnText>& before) {
  if (label.right - label.left > static_cast<float>(dav::DrawManager::GetScreenSize().width))
    return false;
  for (const DrawnText& t : before)
    if (t.layout == label.layout && t.node == label.node && t.text == label.text &&
        t.left == label.left && t.top == label.top)
      return true;
  return false;
}

// Whether the label lies on the button (it tells what the button does).
bool OnButton(const DrawnText& label, const DrawnButton& button) {
  return label.left >= button.left - kLabelOverhang &&
         label.right <= button.right + kLabelOverhang && label.top >= button.top - kLabelOverhang &&
         label.bottom <= button.bottom + kLabelOverhang;
}

// Whether the button's box takes more than a sliver (kLabelOverhang) of
// the label's box in both directions: the two run into each other.
bool Covers(const DrawnButton& button, const DrawnText& label) {
  const float width = std::min(button.right, label.right) - std::max(button.left, label.left);
  const float height = std::min(button.bottom, label.bottom) - std::max(button.top, label.top);
  return width > kLabelOverhang && height > kLabelOverhang;
}

// Whether a design-screen box of the image (less `inset` pixels at each
// edge) holds a drawing: enough pixels that stand out from the box's
// commonest colour.
::testing::AssertionResult StandsOut(const Image& image, float left, float top, float right,
                                     float bottom, int inset = 0) {
  const float sx = static_cast<float>(image.width) / dav::DrawManager::GetScreenSize().width;
  const float sy = static_cast<float>(image.height) / dav::DrawManager::GetScreenSize().height;
  const int x0 = std::max(0, static_cast<int>(std::floor(left * sx)) + inset);
  const int y0 = std::max(0, static_cast<int>(std::floor(top * sy)) + inset);
  const int x1 = std::min(image.width, static_cast<int>(std::ceil(right * sx)) - inset);
  const int y1 = std::min(image.height, static_cast<int>(std::ceil(bottom * sy)) - inset);
  if (x1 - x0 < 2 || y1 - y0 < 2) {
    return ::testing::AssertionFailure() << "its box (" << left << ", " << top << ")-(" << right
                                         << ", " << bottom << ") is not on the screen";
  }
  std::map<uint32_t, int> counts;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::array<int, 3> p = image.At(x, y);
      ++counts[(static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) |
               static_cast<uint32_t>(p[2])];
    }
  }
  const uint32_t common =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  const int back[3] = {static_cast<int>(common >> 16), static_cast<int>((common >> 8) & 0xFF),
                       static_cast<int>(common & 0xFF)};
  int standing = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::array<int, 3> p = image.At(x, y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(p[static_cast<size_t>(c)] - back[c]) > kTextContrast) {
          ++standing;
          break;
        }
      }
    }
  }
  const int area = (x1 - x0) * (y1 - y0);
  const int needed =
      std::max(kLeastTextPixels, static_cast<int>(kLeastTextShare * static_cast<float>(area)));
  if (standing >= needed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << standing << " of its " << area << " pixels stand out from the box's colour " << std::hex
         << common << std::dec << " (" << needed << " needed)";
}

// Whether the label's box in the image holds text.
::testing::AssertionResult ShowsText(const Image& image, const DrawnText& label) {
  return StandsOut(image, label.left, label.top, label.right, label.bottom);
}

// Whether a player can tell what the button does: a label that shows text
// lies on the button, or the button's box shows a sign (anything that
// stands out from its plate, as a label's text does).
// A plain plate, the same colour over its whole box, tells nothing.
::testing::AssertionResult ShowsWhatItDoes(const Image& image, const DrawnButton& button,
                                           const std::vector<DrawnText>& labels) {
  for (const DrawnText& label : labels) {
    if (label.text.empty() || label.alpha < kOpaque) continue;
    if (!OnButton(label, button)) continue;
    if (ShowsText(image, label)) return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult sign =
      StandsOut(image, button.left, button.top, button.right, button.bottom, kButtonEdge);
  if (sign) return sign;
  return ::testing::AssertionFailure() << "no label on it, and " << sign.message();
}

// Whether an opaque label with text lies on the button.
::testing::AssertionResult Labelled(const DrawnButton& button,
                                    const std::vector<DrawnText>& labels) {
  std::ostringstream faint;
  for (const DrawnText& label : labels) {
    if (label.text.empty() || !OnButton(label, button)) continue;
    if (label.alpha >= kOpaque) return ::testing::AssertionSuccess();
    faint << " " << label.node << " \"" << label.text << "\" at opacity " << label.alpha << ";";
  }
  return ::testing::AssertionFailure() << "no opaque label on it;" << faint.str();
}

// The mean colour of a design-screen rectangle of the image.
std::array<double, 3> MeanColour(const Image& image, float left, float top, float right,
                                 float bottom) {
  const float sx = static_cast<float>(image.width) / dav::DrawManager::GetScreenSize().width;
  const float sy = static_cast<float>(image.height) / dav::DrawManager::GetScreenSize().height;
  std::array<double, 3> sum{};
  int count = 0;
  for (int y = static_cast<int>(top * sy); y < static_cast<int>(bottom * sy); ++y) {
    for (int x = static_cast<int>(left * sx); x < static_cast<int>(right * sx); ++x) {
      const std::array<int, 3> p = image.At(x, y);
      for (size_t c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  }
  for (double& c : sum) c /= std::max(1, count);
  return sum;
}

// Down lowers the level: the stage start's level rows stack level 0 at the
// bottom and each higher level above the one before.
void LevelsRiseUpwards(GameRun& game, const Image&, const Image&) {
  std::vector<float> tops;
  for (const int32_t id : TopMenu::TopMenuStageStart::kLevelNames) {
    for (const DrawnText& t : game.Labels()) {
      if (t.layout == "StageStart" && t.node == "DifficultyTxt" && t.textId == id) {
        tops.push_back(t.top);
        break;
      }
    }
  }
  ASSERT_GE(tops.size(), 3u) << "the level rows are not drawn; drew:\n" << Describe(game.Labels());
  for (size_t level = 1; level < tops.size(); ++level)
    EXPECT_LT(tops[level], tops[level - 1])
        << "level " << level << " is not above level " << level - 1;
}

// The top menu's help line along the bottom of the screen shows the help
// of the row under the cursor (the first row's, message 300040 of the
// sample strings). The line scrolls its text (doubled, so that it runs
// on without a gap) and draws it only inside the line's area, through
// the stencil, which the general label check leaves out; so the pixels
// are looked at where the drawn text and the line's area (the sample
// layout's text box, x 360 to 1560) meet, which always holds one whole
// turn of the text.
void ShowsTheHelpLine(GameRun& game, const Image&, const Image&) {
  constexpr const char* kFirstRowHelp = "Choose a series and a stage to play.";
  constexpr float kLineLeft = 360.0f, kLineRight = 1560.0f;
  std::optional<DrawnText> line;
  for (int frame = 0; frame < kMostSettleFrames && !line; ++frame) {
    for (const DrawnText& t : game.Labels()) {
      if (t.layout == CommonLayout::InformationMessage::kPackageName && t.node == "MessageText" &&
          t.alpha >= kOpaque && t.text.rfind(kFirstRowHelp, 0) == 0)
        line = t;
    }
    if (!line) {
      ASSERT_TRUE(game.Frame()) << "the game quit or reset";
    }
  }
  ASSERT_TRUE(line) << "the help line does not show \"" << kFirstRowHelp << "\"; drew:\n"
                    << Describe(game.Labels());
  line->left = std::max(line->left, kLineLeft);
  line->right = std::min(line->right, kLineRight);
  EXPECT_TRUE(ShowsText(game.Grab(), *line)) << "the help line is not readable";
}

// The tutorial page reads as a box in the middle of the screen: its
// header, text and OK label lie inside the sample layout's tall box
// (1200 x 680, centred; the short box lies within it), the header above
// the text, the OK button's label below it, and the box is drawn: its
// inside differs from the darkened screen around it.
void TutorialReadsAsABox(GameRun& game, const Image& image, const Image&) {
  constexpr float kLeft = 360.0f, kTop = 200.0f, kRight = 1560.0f, kBottom = 880.0f;
  std::map<std::string, DrawnText> shown;
  for (const DrawnText& t : game.Labels()) {
    if (t.layout != "tutorialDialog" || t.text.empty()) continue;
    shown[t.node] = t;
    EXPECT_TRUE(t.left >= kLeft && t.right <= kRight && t.top >= kTop && t.bottom <= kBottom)
        << t.node << " \"" << t.text << "\" lies at (" << t.left << ", " << t.top << ")-("
        << t.right << ", " << t.bottom << "), outside the box";
  }
  for (const char* node : {"HeaderText", "DialogText", "OKLabel"})
    ASSERT_EQ(shown.count(node), 1u) << node << " is not drawn; drew:\n" << Describe(game.Labels());
  EXPECT_LE(shown["HeaderText"].bottom, shown["DialogText"].top) << "the header runs into the text";
  EXPECT_LE(shown["DialogText"].bottom, shown["OKLabel"].top) << "the text runs into the button";
  // The OK button shows the key that closes the box: Confirm's, not Back's.
  const LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage("tutorialDialog");
  ASSERT_NE(package, nullptr);
  const LayoutAnime::LayoutNodeController* glyph =
      package->GetNodeController("tutorialDialog", "OKGlyph");
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->GetButtonId(), CommonDataManager::GetGlyphKindOfButtonMask(Input::kConfirm));
  const std::array<double, 3> inside = MeanColour(image, 400.0f, 300.0f, 440.0f, 340.0f);
  const std::array<double, 3> around = MeanColour(image, 40.0f, 500.0f, 80.0f, 540.0f);
  double difference = 0.0;
  for (size_t c = 0; c < 3; ++c) difference = std::max(difference, std::abs(inside[c] - around[c]));
  EXPECT_GT(difference, 8.0) << "the box is not told apart from the screen around it";
}

// After Right the banner across the screen (the sample layout's strip from
// y 160 to 280) shows the next series over its whole width: no quarter of
// it keeps the picture of the series before.
void BannerShowsTheNextSeries(GameRun&, const Image& image, const Image& marked) {
  ASSERT_EQ(marked.width, image.width) << "no image of the series before";
  constexpr float kQuarter = 480.0f;
  constexpr double kLeastChange = 8.0;
  for (int quarter = 0; quarter < 4; ++quarter) {
    const float left = kQuarter * static_cast<float>(quarter) + 10.0f;
    const std::array<double, 3> before =
        MeanColour(marked, left, 170.0f, left + kQuarter - 20.0f, 270.0f);
    const std::array<double, 3> after =
        MeanColour(image, left, 170.0f, left + kQuarter - 20.0f, 270.0f);
    double change = 0.0;
    for (size_t c = 0; c < 3; ++c) change = std::max(change, std::abs(after[c] - before[c]));
    EXPECT_GT(change, kLeastChange)
        << "quarter " << quarter + 1 << " of the banner still shows the series before";
  }
}

// The quest list shows each of its rows once and nothing past its end:
// every row drawn (a button of the row loop) shows a quest's number or a
// topic's title, and no two rows show the same quest number or title (a
// row past the end left as it was would show the last row's again; names
// may repeat, as "？？？" for quests not yet known).
// Each series row shows its series' picture, the cursor's row or not.
void EverySeriesRowShowsItsPicture(GameRun& game, const Image&, const Image&) {
  int rows = 0;
  for (const DrawnText& t : game.Labels())
    if (t.layout == "GallerySeries" && t.node == "SeriesTitle_F") ++rows;
  int pictures = 0;
  for (const DrawnPicture& picture : game.Pictures())
    if (picture.layout == "GallerySeries" && picture.node == "series_image" &&
        picture.setByScreen && picture.alpha > 0.0f)
      ++pictures;
  EXPECT_GT(rows, 1) << "the sample data lists more than one series";
  EXPECT_EQ(pictures, rows) << "series rows that show their picture";
}

void ListsEachRowOnce(GameRun& game, const Image&, const Image&) {
  int buttons = 0;
  for (const DrawnButton& button : game.Buttons())
    if (button.layout == "questList" && button.node == "QuestListButton") ++buttons;
  std::set<std::string> shown;
  int rows = 0;
  for (const DrawnText& t : game.Labels()) {
    if (t.layout != "questList" || (t.node != "QuestId" && t.node != "TopicsText")) continue;
    ++rows;
    EXPECT_TRUE(shown.insert(t.node + "/" + t.text).second)
        << "two rows show " << t.node << " \"" << t.text << "\"; drew:\n"
        << Describe(game.Labels());
  }
  EXPECT_GT(rows, 0) << "no row is drawn";
  EXPECT_EQ(buttons, rows) << "rows past the end of the list are drawn";
}

// The group dispatch list shows no empty row: every row drawn (a button of
// the mission row layout) carries a readable mission name and, on the same
// line, its time.
// The sample's starting capital (50,000) less the Sentinel's 10,000, in
// full-width digits.
void ShowsTheCapitalLessTheBoughtUnit(GameRun& game, const Image&, const Image&) {
  std::vector<std::string> shown;
  for (const DrawnText& t : game.Labels())
    if (t.layout == "BriefingBG" && t.node == "CapitalNum") shown.push_back(t.text);
  EXPECT_EQ(shown, std::vector<std::string>{"\uFF14\uFF10\uFF10\uFF10\uFF10"})
      << Describe(game.Labels());
}

void ListsMissionsByNameAndTime(GameRun& game, const Image& image, const Image&) {
  constexpr const char* kRow = "group_dispatch_mission_item";
  int rows = 0;
  for (const DrawnButton& button : game.Buttons())
    if (button.layout == kRow && button.node == "button" && button.alpha >= kOpaque) ++rows;
  std::vector<DrawnText> names, times;
  for (const DrawnText& t : game.Labels()) {
    if (t.layout != kRow || t.alpha < kOpaque) continue;
    if (t.node == "list_name_text") names.push_back(t);
    if (t.node == "list_time_number") times.push_back(t);
  }
  ASSERT_GT(rows, 0) << "no mission row is drawn; drew:\n" << Describe(game.Labels());
  EXPECT_EQ(names.size(), static_cast<size_t>(rows)) << "rows without a mission name";
  for (const DrawnText& name : names) {
    EXPECT_FALSE(name.text.empty()) << "a row at y " << name.top << " shows no name";
    EXPECT_TRUE(ShowsText(image, name)) << "the name \"" << name.text << "\" is not readable";
    const auto time = std::find_if(times.begin(), times.end(), [&name](const DrawnText& t) {
      return t.top < name.bottom && t.bottom > name.top;
    });
    ASSERT_NE(time, times.end()) << "the row of \"" << name.text << "\" shows no time";
    EXPECT_FALSE(time->text.empty()) << "the row of \"" << name.text << "\" shows no time";
    EXPECT_TRUE(ShowsText(image, *time)) << "the time of \"" << name.text << "\" is not readable";
  }
}

// The recall question shows the group's situation row: drawn after the
// state forms under it, its heading, group and mission names are the last
// of the row layout's, and each is readable over the dialog.
void RecallQuestionShowsTheGroupsRow(GameRun& game, const Image& image, const Image&) {
  constexpr const char* kRow = "group_dispatch_situation_item";
  for (const char* node : {"group_heading_text", "group_name_text", "mission_name_text"}) {
    SCOPED_TRACE(node);
    const DrawnText* last = nullptr;
    for (const DrawnText& t : game.Labels())
      if (t.layout == kRow && t.node == node && t.alpha >= kOpaque) last = &t;
    ASSERT_NE(last, nullptr) << "the question shows no row; drew:\n" << Describe(game.Labels());
    EXPECT_FALSE(last->text.empty());
    EXPECT_TRUE(ShowsText(image, *last)) << "\"" << last->text << "\" is not readable";
  }
}

// A command list reads as a list: one name per row, top to bottom, each
// on its row's plate, the plates on the list's panel (the panel as wide as
// the rows, and long enough for all of them), its close button's package
// loaded; returns the names in order. The pop-up list ("command") and the
// map's system menu ("systemCommand") share their row nodes.
std::vector<std::string> CommandRows(GameRun& game, const char* layout = "command",
                                     const char* panelNode = "CommandBaseTex") {
  std::vector<DrawnText> names;
  for (const DrawnText& t : game.Labels())
    if (t.layout == layout && t.node == "CommandName" && t.alpha >= kOpaque) names.push_back(t);
  std::vector<DrawnButton> plates;
  for (const DrawnButton& b : game.Buttons())
    if (b.layout == layout && b.node == "CommandButton") plates.push_back(b);
  const auto byTop = [](const auto& a, const auto& b) { return a.top < b.top; };
  std::sort(names.begin(), names.end(), byTop);
  std::sort(plates.begin(), plates.end(), byTop);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(layout);
  EXPECT_NE(package, nullptr) << "the command list's package is not loaded";
  if (package == nullptr) return {};
  EXPECT_NE(package->FindSubPackage("Xmark_button"), nullptr)
      << "the command list's close button is not loaded";
  const LayoutAnime::LayoutNodeSprite* panel = package->GetNodeSprite(layout, panelNode);
  const LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(layout, "Root");
  EXPECT_TRUE(panel != nullptr && root != nullptr) << "the command list has no panel";
  if (panel == nullptr || root == nullptr) return {};
  const float left = root->GetPosition().x, top = root->GetPosition().y;
  const float right = left + panel->GetSize().width, bottom = top + panel->GetSize().height;
  EXPECT_FALSE(names.empty()) << "no row name is drawn; drew:\n" << Describe(game.Labels());
  EXPECT_EQ(names.size(), plates.size()) << "rows without a name, or names without a row";
  std::vector<std::string> texts;
  for (size_t row = 0; row < std::min(names.size(), plates.size()); ++row) {
    const DrawnText& name = names[row];
    const DrawnButton& plate = plates[row];
    texts.push_back(name.text);
    EXPECT_TRUE(OnButton(name, plate))
        << "row " << row << " \"" << name.text << "\" is not on its plate";
    EXPECT_TRUE(plate.left >= left && plate.right <= right && plate.top >= top &&
                plate.bottom <= bottom)
        << "row " << row << " at (" << plate.left << ", " << plate.top << ")-(" << plate.right
        << ", " << plate.bottom << ") lies outside the panel (" << left << ", " << top << ")-("
        << right << ", " << bottom << ")";
  }
  return texts;
}

// Each row names a command of the unit's (not a system command).
void UnitMenuListsItsCommands(GameRun& game, const Image&, const Image&) {
  constexpr uint16_t kFirstUnitCommand = 1001, kLastUnitCommand = 1039;
  std::set<std::string> unitCommands;
  for (uint16_t id = kFirstUnitCommand; id <= kLastUnitCommand; ++id) {
    const int32_t row = TMap::CommandMenu::GetCommandRow(id);
    if (row > 0) unitCommands.insert(CommonLayout::CommandMenu::GetCommandTextOf(row));
  }
  const std::vector<std::string> rows = CommandRows(game);
  ASSERT_FALSE(rows.empty());
  for (const std::string& row : rows)
    EXPECT_EQ(unitCommands.count(row), 1u) << "\"" << row << "\" is no unit command";
}

// The system menu lists, in order: end the phase, the event conditions,
// the message log, the lists, the unit display, the war records, the
// music editor, the options, give up and save/load (their command table
// rows).
void SystemMenuListsTheSystemCommands(GameRun& game, const Image&, const Image&) {
  constexpr int32_t kSystemRows[] = {91, 93, 105, 104, 94, 103, 112, 101, 100, 102};
  std::vector<std::string> expected;
  for (const int32_t row : kSystemRows)
    expected.push_back(CommonLayout::CommandMenu::GetCommandTextOf(row));
  EXPECT_EQ(CommandRows(game, "systemCommand", "SystemCommandBaseTex"), expected);
}

// A condition window lists the stage's conditions: each list named by
// its script texts' stem draws a readable line (a list without one leaves
// the window a heading over an empty area).
void ShowsConditionLines(GameRun& game, const Image& image, const char* layout,
                         std::initializer_list<std::string_view> stems) {
  const std::vector<DrawnText>& texts = game.ScriptTexts();
  for (const std::string_view stem : stems) {
    const auto line = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) {
      return t.layout == layout && t.node.starts_with(stem) && !t.text.empty() &&
             t.alpha >= kOpaque;
    });
    ASSERT_NE(line, texts.end()) << layout << " draws no " << stem << " line; drew:\n"
                                 << Describe(game.Labels()) << "script texts:\n"
                                 << Describe(texts);
    EXPECT_TRUE(ShowsText(image, *line)) << "\"" << line->text << "\" is not readable";
  }
}

// The message box's two answers are each given by a key of their own, whose
// glyph stands on the answer's plate (8, 4 in from its corner, 44 x 38):
// the two glyphs must differ by more than a shade, or the player cannot
// tell which key gives which answer.
void AnswersShowTheirOwnKeys(GameRun& game, const Image& image, const Image&) {
  std::map<std::string, DrawnButton> plates;
  for (const DrawnButton& b : game.Buttons())
    if (b.layout == "dialog" && b.alpha >= kOpaque) plates[b.node] = b;
  ASSERT_TRUE(plates.count("Btn1") == 1 && plates.count("Btn2") == 1)
      << "the question does not show its two answers";
  const float sx = static_cast<float>(image.width) / dav::DrawManager::GetScreenSize().width;
  const float sy = static_cast<float>(image.height) / dav::DrawManager::GetScreenSize().height;
  const int width = static_cast<int>(44.0f * sx);
  const int height = static_cast<int>(38.0f * sy);
  const auto corner = [&](const DrawnButton& b) {
    return std::array<int, 2>{static_cast<int>((b.left + 8.0f) * sx),
                              static_cast<int>((b.top + 4.0f) * sy)};
  };
  const std::array<int, 2> a = corner(plates["Btn1"]);
  const std::array<int, 2> b = corner(plates["Btn2"]);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<int, 3> pa = image.At(a[0] + x, a[1] + y);
      const std::array<int, 3> pb = image.At(b[0] + x, b[1] + y);
      for (size_t c = 0; c < 3; ++c) {
        if (std::abs(pa[c] - pb[c]) > kTextContrast) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_GE(differing, static_cast<int>(kLeastTextShare * static_cast<float>(width * height)))
      << "the two answers' key glyphs look alike";
}

// The game-over heading stands in the middle of the screen, as the
// commands' plates under it do, and each command's name in the middle of
// its plate.
void HeadingStandsInTheMiddle(GameRun& game, const Image&, const Image&) {
  const DrawnText* heading = nullptr;
  for (const DrawnText& t : game.Labels())
    if (t.layout == "gameOver" && t.node == "GameOverLabel" && t.alpha >= kOpaque) heading = &t;
  ASSERT_NE(heading, nullptr) << "no heading; drew:\n" << Describe(game.Labels());
  const float middle = static_cast<float>(dav::DrawManager::GetScreenSize().width) / 2.0f;
  EXPECT_NEAR((heading->left + heading->right) / 2.0f, middle, 4.0f)
      << "the heading \"" << heading->text << "\" stands off the middle of the screen";
  std::vector<DrawnButton> plates;
  for (const DrawnButton& b : game.Buttons())
    if (b.layout == "gameOver" && b.node == "CommandButton") plates.push_back(b);
  int names = 0;
  for (const DrawnText& t : game.Labels()) {
    if (t.layout != "gameOver" || t.node != "EnabledText" || t.text.empty()) continue;
    ++names;
    const float y = (t.top + t.bottom) / 2.0f;
    const auto plate = std::find_if(plates.begin(), plates.end(), [y](const DrawnButton& b) {
      return y >= b.top && y <= b.bottom;
    });
    ASSERT_NE(plate, plates.end()) << "\"" << t.text << "\" stands on no command's plate";
    EXPECT_NEAR((t.left + t.right) / 2.0f, (plate->left + plate->right) / 2.0f, 4.0f)
        << "\"" << t.text << "\" stands off the middle of its plate";
    EXPECT_NEAR(y, (plate->top + plate->bottom) / 2.0f, 6.0f)
        << "\"" << t.text << "\" stands off the middle of its plate";
  }
  EXPECT_EQ(names, 3) << "the screen does not name its three commands";
}

// On the opening event battle: its victory conditions above, the
// challenge in the lower list.
void VictoryWindowListsTheConditions(GameRun& game, const Image& image, const Image&) {
  ShowsConditionLines(game, image, "winLoss", {"VictoryText", "DefeatText"});
}

// The brightest channel of any pixel of a design-screen rectangle.
int Brightest(const Image& image, float left, float top, float right, float bottom) {
  const float sx = static_cast<float>(image.width) / dav::DrawManager::GetScreenSize().width;
  const float sy = static_cast<float>(image.height) / dav::DrawManager::GetScreenSize().height;
  int most = 0;
  for (int y = std::max(0, static_cast<int>(top * sy));
       y < std::min(image.height, static_cast<int>(bottom * sy)); ++y)
    for (int x = std::max(0, static_cast<int>(left * sx));
         x < std::min(image.width, static_cast<int>(right * sx)); ++x)
      for (const int c : image.At(x, y)) most = std::max(most, c);
  return most;
}

// The levels rise upwards, and the terrain list tells the terrains the
// stage uses from the others: the sample stage uses some, not all, and
// each unused one's name is drawn plainly darker than every used one's.
void StageStartShowsLevelsAndTerrains(GameRun& game, const Image& image, const Image& marked) {
  LevelsRiseUpwards(game, image, marked);
  constexpr int kClearlyDarker = 60;
  int dimmestUsed = 255, brightestUnused = 0, used = 0, unused = 0;
  for (const DrawnText& t : game.Labels()) {
    if (t.layout != "StageStart" || t.text.empty() || t.alpha < kOpaque) continue;
    const int most = Brightest(image, t.left, t.top, t.right, t.bottom);
    if (t.node == "AptiON") {
      ++used;
      dimmestUsed = std::min(dimmestUsed, most);
    } else if (t.node == "AptiOFF") {
      ++unused;
      brightestUnused = std::max(brightestUnused, most);
    }
  }
  EXPECT_EQ(used + unused, 5) << "the five terrains are listed";
  EXPECT_GT(used, 0);
  EXPECT_GT(unused, 0);
  EXPECT_GE(dimmestUsed - brightestUnused, kClearlyDarker)
      << "a terrain the stage does not use reads like one it uses";
}

// The map's conditions panel, at the top left where the window opens,
// has faded out: none of its rows reads through the window's plate.
void ConditionsPanelGivesWay(GameRun& game, const Image&, const Image&) {
  for (const DrawnText& t : game.Labels())
    EXPECT_FALSE(t.layout == "remainingTurn2" && t.alpha > 0.0f && !t.text.empty())
        << "the conditions panel shows \"" << t.text << "\" (" << t.node << ") under the window";
}

void EventWindowListsTheConditions(GameRun& game, const Image& image, const Image&) {
  ShowsConditionLines(game, image, "event", {"VictoryText", "DefeatText", "EventText"});
}

std::string CamelName(const char* words);

// Whether the row checks what `layout` draws.
bool ChecksLayout(const Screen& screen, const std::string& layout) {
  return std::find_if(screen.layouts.begin(), screen.layouts.end(),
                      [&layout](const char* l) { return layout == l; }) != screen.layouts.end();
}

void SaveImage(const Image& image, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&image.rgba[i]), 3);
}

// Whether two steps do the same (their names compared by text).
bool SameText(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && std::string_view(a) == b);
}
bool SameStep(const Step& a, const Step& b) {
  return a.kind == b.kind && a.key == b.key && SameText(a.layout, b.layout) &&
         SameText(a.node, b.node) && a.textId == b.textId && SameText(a.screen, b.screen) &&
         SameText(a.stillLayout, b.stillLayout) && SameText(a.stillNode, b.stillNode) &&
         a.x == b.x && a.y == b.y && a.holdMs == b.holdMs && a.until == b.until;
}

// Whether `path` begins with all of `start`.
bool BeginsWith(const Path& path, const Path& start) {
  return start.size() <= path.size() &&
         std::equal(start.begin(), start.end(), path.begin(), SameStep);
}

// Rows that share one game: each row's path begins with the whole path of
// the row before it, so the game that reached and checked that row goes on
// from there to the next, instead of a game of its own walking the same
// screens again (a start and a walk into the map are most of a row's
// time). Every row not listed here runs in a game of its own. The stage
// opens the sortie screen only in a game whose first row walks through it
// (the sortie row, or a row of its own game that goes on from there).
const std::vector<std::vector<const char*>> kSharedGames = {
    {"first-start message", "title", "privacy pages", "analytics question", "main menu", "top menu",
     "series select tutorial", "series select", "stage select", "stage start",
     "stage talk skip dialog"},
    {"system menu", "options", "key assignment"},
    {"dialogue log", "stage conditions", "map system menu", "unit command menu",
     "map group-attack panel", "give-up question", "game over"},
    {"map abilities list", "map captured units", "map troops information", "map war records",
     "map music editor", "map options"},
    {"management menu", "unit production", "unit purchase question", "unit roster",
     "warship production", "carrier-platform production", "option-part production",
     "character training"},
    {"unit design", "design list"},
    {"unit development", "unit exchange"},
    {"group dispatch", "quest list", "gallery menu", "music editor", "options over the top menu",
     "return to the title question"},
    {"save menu", "save list without saves", "load list with a save"},
    {"battle music list", "track pick list"},
    {"sortie screen", "sortie unit status", "unit sortie window", "unit sortie form list"},
    {"group setting form", "item setting form"},
    {"management menu with a group out", "recall question in the management menu"},
    {"gallery series", "gallery unit list", "gallery unit profile", "gallery unit advice",
     "gallery unit status", "gallery warship list", "gallery character list",
     "gallery series profile", "gallery movie list", "gallery tutorials", "gallery war records"},
};

size_t RowIndex(const std::string& name) {
  const auto row = std::find_if(Screens().begin(), Screens().end(),
                                [&name](const Screen& s) { return name == s.name; });
  return static_cast<size_t>(row - Screens().begin());
}

// The games the walk plays: the rows of each, in table order of their
// first rows.
const std::vector<std::vector<size_t>>& Games() {
  static const std::vector<std::vector<size_t>> games = [] {
    std::vector<std::vector<size_t>> out;
    std::set<size_t> shared;
    for (const auto& names : kSharedGames) {
      std::vector<size_t> rows;
      for (const char* name : names) {
        rows.push_back(RowIndex(name));
        shared.insert(rows.back());
      }
      out.push_back(rows);
    }
    for (size_t i = 0; i < Screens().size(); ++i)
      if (shared.count(i) == 0) out.push_back({i});
    std::sort(out.begin(), out.end());
    return out;
  }();
  return games;
}

// The steps of `screen`'s path (from `from` on), then its checks; the
// assets asked for that the data lacks count from report `reportsSeen` on.
void WalkAndCheck(GameRun& game, const Screen& screen, size_t from, size_t& reportsSeen) {
  Image marked;
  // The way to the screen goes unrendered; what is checked on it is seen.
  game.SetSeen(false);
  for (size_t s = from; s < screen.path.size(); ++s) {
    const Step& step = screen.path[s];
    switch (step.kind) {
      case Step::kPress:
        ASSERT_TRUE(game.Press(step.key)) << "the game quit or reset";
        break;
      case Step::kClick: {
        const DrawnText* label = FindLabel(game.Labels(), step);
        ASSERT_NE(label, nullptr) << "nothing to click: " << step.layout << "/" << step.node
                                  << " is not drawn; the last frame drew:\n"
                                  << Describe(game.Labels());
        ASSERT_TRUE(
            game.Click((label->left + label->right) / 2.0f, (label->top + label->bottom) / 2.0f))
            << "the game quit or reset";
        break;
      }
      case Step::kAwait:
        ASSERT_TRUE(AwaitLabel(game, step, screen));
        game.SetScreen(step.screen);
        break;
      case Step::kGone:
        ASSERT_TRUE(AwaitGone(game, step));
        break;
      case Step::kClickAt:
        ASSERT_TRUE(game.Click(step.x, step.y)) << "the game quit or reset";
        break;
      case Step::kHold:
        ASSERT_TRUE(game.Hold(step.key, step.holdMs)) << "the game quit or reset";
        break;
      case Step::kPlay:
        game.SetScreen(std::string("the map played on to the ") + step.screen);
        ASSERT_TRUE(PlayMap(game, step));
        break;
      case Step::kMark:
        game.SetSeen(true);
        ASSERT_TRUE(RunFor(game, kMarkFrames)) << "the game quit or reset";
        marked = game.Grab();
        game.SetSeen(false);
        break;
    }
  }
  game.SetSeen(true);
  ASSERT_TRUE(Settle(game, screen)) << "the game quit or reset";

  // Each missing item once (a screen asks for it at every frame); what a
  // row before this one in its game reported is not reported again.
  std::set<std::string> reported;
  const std::vector<Report> reports = game.Reports();
  for (size_t i = reportsSeen; i < reports.size(); ++i) {
    const Report& r = reports[i];
    std::ostringstream line;
    line << "screen \"" << r.screen << "\" asks for the " << AssetReport::KindName(r.kind) << " "
         << r.name << (r.where.empty() ? "" : " (" + r.where + ")")
         << ", which the sample data does not hold";
    if (reported.insert(line.str()).second) ADD_FAILURE() << line.str();
  }
  reportsSeen = reports.size();

  const Image image = game.Grab();
  ASSERT_GT(image.width, 0) << "no screen image";
  // TAVIS_SCREEN_IMAGES=<folder> keeps every reached screen's image there
  // (a PPM named after the row, and the image its path marked, if any) to
  // look at.
  if (const char* folder = std::getenv("TAVIS_SCREEN_IMAGES")) {
    SaveImage(image, std::filesystem::path(folder) / (CamelName(screen.name) + ".ppm"));
    if (marked.width > 0)
      SaveImage(marked, std::filesystem::path(folder) / (CamelName(screen.name) + "Marked.ppm"));
  }
  int checked = 0;
  for (const DrawnText& label : game.Labels()) {
    if (!ChecksLayout(screen, label.layout)) continue;
    if (label.text.empty() || label.alpha < kOpaque || label.stencil) continue;
    if (screen.scrolls && WhollyOffScreen(label.left, label.top, label.right, label.bottom))
      continue;
    ++checked;
    EXPECT_TRUE(ShowsText(image, label))
        << "screen \"" << screen.name << "\": label " << label.layout << "/" << label.node << " \""
        << label.text << "\" is not readable";
    // A label that stands still can never be read whole off the screen
    // (one that moves, such as a ticker along a help line, runs through).
    if (!screen.scrolls && StandsStill(label, game.LabelsBefore())) {
      EXPECT_TRUE(OnTheScreen(label.left, label.top, label.right, label.bottom))
          << "screen \"" << screen.name << "\": label " << label.layout << "/" << label.node
          << " \"" << label.text << "\" runs off the screen: its box is (" << label.left << ", "
          << label.top << ")-(" << label.right << ", " << label.bottom << ")";
    }
    for (const DrawnButton& button : game.Buttons()) {
      if (!ChecksLayout(screen, button.layout) || !button.look || button.alpha < kOpaque ||
          OnButton(label, button))
        continue;
      EXPECT_FALSE(Covers(button, label))
          << "screen \"" << screen.name << "\": button " << button.layout << "/" << button.node
          << " at (" << button.left << ", " << button.top << ")-(" << button.right << ", "
          << button.bottom << ") covers label " << label.layout << "/" << label.node << " \""
          << label.text << "\" at (" << label.left << ", " << label.top << ")-(" << label.right
          << ", " << label.bottom << ")";
    }
  }
  EXPECT_GT(checked, 0) << "screen \"" << screen.name << "\" shows no label of its layouts; drew:\n"
                        << Describe(game.Labels());
  // A picture the screen put in a sprite shows whole: a source rectangle
  // of another size shows a part of it (or smears its edge). A sheet of
  // glyphs shows the cell the screen picks.
  constexpr std::pair<const char*, const char*> kSheets[] = {
      {"configKeyboard", "SettingKeyIcon"},  // the keyboard's key glyphs
  };
  std::set<std::string> partial;
  for (const DrawnPicture& picture : game.Pictures()) {
    if (!picture.setByScreen || picture.alpha < kOpaque) continue;
    if (std::any_of(std::begin(kSheets), std::end(kSheets), [&picture](const auto& sheet) {
          return picture.layout == sheet.first && picture.node == sheet.second;
        }))
      continue;
    // ... and none runs over the screen's edge (one wholly off it, such as
    // a carousel's next band, is not on show; the staff roll scrolls its
    // pictures through).
    if (!screen.scrolls && !OnTheScreen(picture.left, picture.top, picture.right, picture.bottom) &&
        !WhollyOffScreen(picture.left, picture.top, picture.right, picture.bottom)) {
      std::ostringstream line;
      line << "screen \"" << screen.name << "\": picture " << picture.layout << "/" << picture.node
           << " runs off the screen: it spans (" << picture.left << ", " << picture.top << ")-("
           << picture.right << ", " << picture.bottom << ")";
      if (partial.insert(line.str()).second) ADD_FAILURE() << line.str();
    }
    if (picture.sourceWidth == picture.textureWidth &&
        picture.sourceHeight == picture.textureHeight)
      continue;
    std::ostringstream line;
    line << "screen \"" << screen.name << "\": picture " << picture.layout << "/" << picture.node
         << " shows " << picture.sourceWidth << " x " << picture.sourceHeight << " texels of its "
         << picture.textureWidth << " x " << picture.textureHeight << " picture";
    if (partial.insert(line.str()).second) ADD_FAILURE() << line.str();
  }
  // Bare hit areas (no look of their own) lie over something else that
  // shows what they do. A button's picture may come from a texture still
  // loading on the file thread once its labels have settled: a button
  // that shows only its plate is looked at again over more frames before
  // it counts as bare.
  const auto bareButtons = [&screen](GameRun& run, const Image& shot) {
    std::vector<DrawnButton> bare;
    // Every button on show counts, also one of a screen under the
    // reached one that shows through it (a bar of a menu under a window
    // over it); that one, darkened or hidden by the window, needs an
    // opaque label on it, whatever its pixels show.
    for (const DrawnButton& button : run.Buttons()) {
      if (!button.look || button.alpha < kOpaque) continue;
      if (screen.scrolls && WhollyOffScreen(button.left, button.top, button.right, button.bottom))
        continue;
      if (!ChecksLayout(screen, button.layout)) {
        if (std::find_if(screen.under.begin(), screen.under.end(), [&button](const char* l) {
              return button.layout == l;
            }) == screen.under.end())
          continue;
        if (!Labelled(button, run.Labels())) bare.push_back(button);
        continue;
      }
      if (!ShowsWhatItDoes(shot, button, run.Labels())) bare.push_back(button);
    }
    return bare;
  };
  std::vector<DrawnButton> bare = bareButtons(game, image);
  Image last = image;
  for (int frame = 0; !bare.empty() && frame < kMarkFrames; ++frame) {
    ASSERT_TRUE(game.Frame()) << "the game quit or reset";
    last = game.Grab();
    bare = bareButtons(game, last);
  }
  for (const DrawnButton& button : bare) {
    EXPECT_TRUE(ChecksLayout(screen, button.layout) ? ShowsWhatItDoes(last, button, game.Labels())
                                                    : Labelled(button, game.Labels()))
        << "screen \"" << screen.name << "\": button " << button.layout << "/" << button.node
        << " at (" << button.left << ", " << button.top << ")-(" << button.right << ", "
        << button.bottom << ") shows only its plate";
  }
  // A button on show that the layout numbers for its screen's callbacks
  // does something: a click on it reaches the screen. The settle above
  // waited for the screen to take clicks (its opening animation over); one
  // that never settled (a marquee) is looked at over more frames before a
  // button counts as dead.
  const auto mustAct = [&screen](const DrawnButton& button) {
    return MustAct(button, screen.layouts, screen);
  };
  for (Span span; !TakesClicks(game, screen.layouts, screen) && !span.Covers(kMarkFrames);
       span.Frame())
    ASSERT_TRUE(game.Frame()) << "the game quit or reset";
  for (const DrawnButton& button : game.Buttons()) {
    if (!mustAct(button)) continue;
    EXPECT_TRUE(button.acts) << "screen \"" << screen.name << "\": button " << button.layout << "/"
                             << button.node << " at (" << button.left << ", " << button.top << ")-("
                             << button.right << ", " << button.bottom
                             << ") is on show, but a click on it reaches no one";
  }
  if (screen.check != nullptr) {
    // The screen's own animations run out first.
    ASSERT_TRUE(RunFor(game, kMarkFrames)) << "the game quit or reset";
    screen.check(game, game.Grab(), marked);
  }
}

// One game of the walk, run by the child process of its test (below):
// TAVIS_SCREEN_GAME names the game (its place in Games()), or
// TAVIS_SCREEN_ROW a single row, walked from a first start.
TEST(EveryScreenTest, DISABLED_RowChild) {
  std::vector<size_t> rows;
  if (const char* row = std::getenv("TAVIS_SCREEN_ROW")) {
    rows.push_back(static_cast<size_t>(std::atoi(row)));
  } else {
    const char* game = std::getenv("TAVIS_SCREEN_GAME");
    ASSERT_NE(game, nullptr) << "TAVIS_SCREEN_GAME or TAVIS_SCREEN_ROW names what to walk";
    const size_t index = static_cast<size_t>(std::atoi(game));
    ASSERT_LT(index, Games().size());
    rows = Games()[index];
  }
  for (size_t row : rows) ASSERT_LT(row, Screens().size());
  TMap::SetStageSortieEnabled(BeginsWith(Screens()[rows.front()].path, kToSortieScreen));
  GameRun game;
  ASSERT_TRUE(game.Start()) << "the game did not start";
  size_t reportsSeen = 0;
  const Path* before = nullptr;
  for (size_t row : rows) {
    const Screen& screen = Screens()[row];
    ASSERT_TRUE(before == nullptr || BeginsWith(screen.path, *before))
        << "screen \"" << screen.name << "\" does not go on from the row before it";
    ASSERT_NO_FATAL_FAILURE(
        WalkAndCheck(game, screen, before != nullptr ? before->size() : 0, reportsSeen))
        << "screen \"" << screen.name << "\"";
    before = &screen.path;
  }
}

// "stage start" gives "StageStart".
std::string CamelName(const char* words) {
  std::string name;
  for (const char* c = words; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += (name.empty() || name.back() == '_') ? static_cast<char>(std::toupper(*c)) : *c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  std::erase(name, '_');
  return name;
}

// Each game of the walk runs in a process of its own: a game starts once
// per process.
class EveryScreenTest : public ::testing::TestWithParam<std::vector<size_t>> {};

// A game is named after the rows it checks: its first row's name, and the
// last's when it checks more.
std::string GameName(const ::testing::TestParamInfo<std::vector<size_t>>& info) {
  const std::vector<size_t>& rows = info.param;
  std::string name = CamelName(Screens()[rows.front()].name);
  if (rows.size() > 1) name += "To" + CamelName(Screens()[rows.back()].name);
  return name;
}

TEST_P(EveryScreenTest, OpensWithAllItAsksForAndReadableLabels) {
  const std::vector<size_t>& rows = GetParam();
  // A row of a shared game goes on from the row before it: its path begins
  // with the whole path of that one.
  for (size_t i = 1; i < rows.size(); ++i)
    ASSERT_TRUE(BeginsWith(Screens()[rows[i]].path, Screens()[rows[i - 1]].path))
        << "screen \"" << Screens()[rows[i]].name << "\" shares the game of \""
        << Screens()[rows[i - 1]].name << "\", but its path does not begin with that one's";
  for (size_t row : rows)
    if (Screens()[row].disabledBecause != nullptr) {
      ASSERT_EQ(rows.size(), 1u) << "a disabled row shares a game";
      GTEST_SKIP() << Screens()[row].disabledBecause;
    }
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  const size_t index =
      static_cast<size_t>(std::find(Games().begin(), Games().end(), rows) - Games().begin());
  // Each game on a display of its own: the games run side by side, and on
  // one display the focus changes of the others' windows can come between
  // a game's focus and its next key, which it then does not read.
  native::testing::PrivateDisplay display;
  std::vector<std::string> env{"TAVIS_SCREEN_GAME=" + std::to_string(index)};
  if (!display.Name().empty()) env.push_back("DISPLAY=" + display.Name());
  native::testing::ChildTest child("EveryScreenTest.DISABLED_RowChild", env);
  const native::testing::ChildTest::Result r = child.Wait(kGameLimitMs);
  const std::string what = "screen \"" + std::string(Screens()[rows.front()].name) + "\"" +
                           (rows.size() > 1 ? " and on" : "");
  ASSERT_TRUE(r.ended) << what << " hung; its output:\n" << Failures(child.Output());
  EXPECT_TRUE(r.Exited(0)) << what << ":\n" << Failures(child.Output());
}

INSTANTIATE_TEST_SUITE_P(SampleData, EveryScreenTest, ::testing::ValuesIn(Games()), GameName);

}  // namespace
