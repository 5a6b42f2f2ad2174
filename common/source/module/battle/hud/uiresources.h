#pragma once
// What the battle HUD draws from: its layout package "btl_ui" in a layout
// manager of its own, five screen effects from three effect packages
// ("data/battle_ui/effect/"), and the chip pictures of the units, pilots and
// crews of the running battle. Both load through resumable step machines, so
// that the HUD's set-up never blocks a frame: the layout and the effects are
// loaded once while the map runs (by the battle-asset loader thread, or by
// the first HUD's set-up when that thread did not) and kept across its
// battles; the chips are loaded for each battle and dropped when the HUD
// ends.
//
// Threads: the layout and effect steps run on one thread at a time - the
// asset loader thread (StartUiEffects, LoadUiEffectsSync) before the HUD
// may start, or the main thread (StepUiResources) during the HUD's set-up.
// Everything else is the main thread's.

#include <cstdint>

namespace LayoutAnime {
class LayAniManager;
}
namespace dav {
class Texture;
}

namespace Btl {

struct Slate;
class WipeEffect;

// The HUD's screen effects: the ability text's base flash, the damage
// display's blue flash, the critical and super critical banners' effects
// and the over kill's.
enum class UiEffect : int { kBase = 0, kBlue, kCritical, kSuperCritical, kOver };
inline constexpr int kUiEffectCount = 5;
// The over kill's effect is drawn at this scale (the others at 7.5).
inline constexpr float kUiOverEffectScale = 15.0f;

inline constexpr const char* kUiPackagePath = "data/layout/battle/btl_ui.zip";
inline constexpr const char* kUiPackageName = "btl_ui";
// Unit chips of machines that are not units (warships) come from files in
// this folder named by the unit's 11-character id.
inline constexpr const char* kUiWarshipChipFolder = "data/images/ws_btl/";

// Status of the layout with the effects, and of the chips: 0 not loaded,
// 1 loading, 2 done.
int32_t GetUiLayoutStatus();
int32_t GetUiChipStatus();

// The chips are always loaded again; the layout and effects only on the
// first start since the last shutdown (StartUiEffects). The chips are
// taken from `slate`'s requests.
void StartUiResources(const Slate* slate);
// The layout and effect part of the start: the asset loader thread's.
void StartUiEffects();
// At most two steps of one machine: the chips first, then the layout and
// effects.
void StepUiResources();
bool AreUiResourcesReady();
// The layout package and the effects have loaded or failed (a missing
// package is reported once; the HUD then goes on without what it holds).
bool AreUiEffectsReady();
// Off the main thread: runs layout and effect steps while they load, until
// one has to wait for the layout package or an effect package's read (the
// caller pauses and calls again). Package files are read by the file
// thread on either thread's turn, so the HUD's set-up never blocks a frame;
// a package that cannot be read is reported once and left out. The layout manager is stepped
// without touching the pointer record.
void LoadUiEffectsSync();
// Asks the icon cache for every named chip, so that it keeps them.
void TouchUiChips();
// Forgets every chip and frees the file-read ones.
void ResetUiChips();
// Releases the layout manager and the chips (the map ends).
void ShutdownUiResources();

LayoutAnime::LayAniManager& GetUiLayoutManager();

// The chips of a request (side 0 or 1, its index); null when empty.
struct UiChips {
  dav::Texture* unit = nullptr;
  dav::Texture* character = nullptr;
};
UiChips GetUiChips(int side, int unitIndex);
// A screen effect (hidden until shown); null when its package or entry is
// missing or before the effects have loaded.
WipeEffect* GetUiEffect(UiEffect effect);
// Crew chip 0..4 of a side whose first unit is a warship; null when empty.
dav::Texture* GetUiCrewChip(int side, int crewIndex);

}  // namespace Btl
