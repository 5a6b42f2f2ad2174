#pragma once
// What the battle HUD draws from: its layout package "btl_ui" in a layout
// manager of its own, and the chip pictures of the units, pilots and crews
// of the running battle. Both load through resumable step machines, so
// that the HUD's set-up never blocks a frame: the layout is loaded once
// while the map runs and kept across its battles; the chips are loaded
// for each battle and dropped when the HUD ends. Main thread only.

#include <cstdint>

namespace LayoutAnime {
class LayAniManager;
}
namespace dav {
class Texture;
}

namespace Btl {

struct Slate;

inline constexpr const char* kUiPackagePath = "data/layout/battle/btl_ui.zip";
inline constexpr const char* kUiPackageName = "btl_ui";
// Unit chips of machines that are not units (warships) come from files in
// this folder named by the unit's 11-character id.
inline constexpr const char* kUiWarshipChipFolder = "data/images/ws_btl/";

// Status of the layout and of the chips: 0 not loaded, 1 loading, 2 done.
int32_t GetUiLayoutStatus();
int32_t GetUiChipStatus();

// The chips are always loaded again; the layout only on the first start
// since the last shutdown. The chips are taken from `slate`'s requests.
void StartUiResources(const Slate* slate);
// At most two steps of one machine: the chips first, then the layout.
void StepUiResources();
bool AreUiResourcesReady();
// The layout package has loaded or failed (a missing package was
// reported by the layout loader; the HUD then goes on without panels).
bool AreUiEffectsReady();
// Runs the layout steps while the layout is loading.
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
// Crew chip 0..4 of a side whose first unit is a warship; null when empty.
dav::Texture* GetUiCrewChip(int side, int crewIndex);

}  // namespace Btl
