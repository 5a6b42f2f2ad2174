#pragma once
// The battle HUD: the 2-D overlay over the battle's scenes with the unit
// panels of both sides, each attack's damage figure with its critical
// banners (uihitdamage.h), the result panels, banner and totals
// (uiresult.h) and a white full-screen flash at the result. One
// HUD at a time; its state is module-level, and the task "Btl::Ui"
// (battletasks.h) drives it through UiTaskStart/Update/Draw/End. The
// battle flow and the scene players' callbacks reach it only through the
// free functions below. Main thread only.
//
// Set-up: the HUD waits for its resources (uiresources.h), builds its root
// (both main panels) and becomes ready two frames later; at the first
// update after that it slides in over 46 frames. A result ends the play:
// the panels drain to their final HP, the flash rises, and once the map
// behind the battle has been rebuilt the HUD slides out while the flash
// fades, and then ends. A result before the HUD is ready ends it without
// showing anything. Without its layout package the HUD shows no panels
// and still runs that course.

#include <cstdint>

namespace Scene {
class ScenePlayer;
struct SceneRecord;
}  // namespace Scene

namespace Btl {

struct Slate;
class UiHitDamage;
class UiMainPanel;
class UiOverKill;
class UiPinpointBar;
class UiResultPanel;
class UiResultText;
class UiResultTotal;
class UiSubList;

// What a hit shows: the attack's final damage, the damage before the
// ability modifiers, whether it carries ability modifiers, its hit count
// and result, and the armed effect's text (null when the weapon arms none). All zero:
// nothing.
struct HitInfo {
  int32_t damage = 0;
  int32_t baseDamage = 0;
  bool ability = false;
  int32_t hitCount = 0;
  uint32_t hitResult = 0;
  const char* armedText = nullptr;
};

// Slide of the whole HUD: 46 frames at 59.94 per second over the screen
// width.
inline constexpr float kUiSlideSeconds = 0.7674333f;
inline constexpr float kUiScreenWidth = 1920.0f;
inline constexpr float kUiFlashSeconds = 0.5f;

// HUD states: 0 not shown yet, 1 playing, 4 result shown.
enum UiHudState : int32_t { kUiNotShown = 0, kUiPlaying = 1, kUiResult = 4 };

// Where the names-hidden option comes from (the player's settings); the
// game installs it at start-up. Without one the names are shown.
void SetUiNamesHiddenQuery(bool (*query)());

// The task's slots. Update answers true when the task should end.
void UiTaskStart(const Slate* slate);
bool UiTaskUpdate(float dt);
void UiTaskDraw();
void UiTaskEnd();

bool IsUiReady();
void OnSceneHit(int shotNo, int unitIndex);
void OnSceneResult();
void OnSceneUiTrigger(int kind);
void UiBeginScene(Scene::ScenePlayer* player, const Scene::SceneRecord* record);
void UiPrepareScene();
void UiFlushPendingDamage();
void UiSetDisplayMode(int mode);
void UiSetPanelsShown(bool shown);
void UiStartFlash();
bool UiIsFlashDone();
// Shows the subtitle of a voice line (the battle voice table's text and
// length) for its length plus a second; nothing without a subtitle or
// when the HUD hides everything.
void ShowVoiceText(const char* speakerName, uint32_t speakerId, uint32_t voiceCode);

// Inspection.
int32_t GetUiHudState();
int32_t GetUiDisplayMode();
bool IsUiSlideVisible();
// The HUD-wide offset of the 1P side (the 2P side's is its negation).
float GetUiSlideOffset();
float GetUiFlashTime();
// The main panel drawn on the 1P (true) or 2P side; null before the root.
const UiMainPanel* GetUiMainPanel(bool is1P);
// The sub list of side 0 or 1; null for a side with one unit.
const UiSubList* GetUiSubList(int side);
const UiPinpointBar* GetUiPinpointBar();
// The hit figure, the over-kill banner, the result panel of the 1P (true)
// or 2P side (null when the battle has none), the result banner and the
// totals of a group attack (null for others); null before the root.
const UiHitDamage* GetUiHitDamage();
const UiOverKill* GetUiOverKill();
const UiResultPanel* GetUiResultPanel(bool is1P);
const UiResultText* GetUiResultText();
const UiResultTotal* GetUiResultTotal();
bool IsUiSubtitleVisible();
float GetUiSubtitleRemaining();
// What the last hit that reached the panels showed.
HitInfo GetUiLastHit();
// The scene player of the scene the HUD follows; null between battles and
// once a result has arrived (the battle's exit deletes its players then).
const Scene::ScenePlayer* GetUiScenePlayer();

}  // namespace Btl
