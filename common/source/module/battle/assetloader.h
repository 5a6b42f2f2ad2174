#pragma once
// The battle-asset loader: while the player is on the tactical map, a
// background thread prepares what every battle of the map will need - the
// map wipes of the battle backgrounds the map's cells use (into the wipe
// cache, mapwipe.h), the HUD's layout and effects (hud/uiresources.h), the
// battle's sound-effect bank, and those backgrounds' scenes, parsed and set
// up (into the preloaded scenes, resourcecache.h). The map collects the
// names on the main thread and hands them over when its first command
// screen opens; the thread works on its own copy. Its state rises 1 -> 3
// (wipes) -> 4 (HUD) -> 5 (done), or goes to 0 at once for a map without
// battle backgrounds; the battle loader holds its children back until the
// state it needs, so the two never use the battle's stores at the same
// time. The map's end (Btl::Shutdown) cancels the thread between steps and
// joins it before the stores are released.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Database {
class CellAttribute;
}
namespace Sound {
class SeBank;
}

namespace Btl {

// Names in first-use order, each kept once.
class NameSet {
 public:
  // False when the name is empty or already kept.
  bool Insert(std::string_view name);
  const std::vector<std::string>& Names() const { return order_; }
  size_t Size() const { return order_.size(); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> order_;
};

// The battle backgrounds used by the cells of the current stage's maps.
struct MapBattleAssets {
  NameSet backgrounds;  // background names
  NameSet mapWipes;     // their map wipes' names
};

// Adds each of the cell's two battle backgrounds that exists: its name and
// its map wipe's name.
void AddCellBattleAssets(MapBattleAssets* assets, const Database::CellAttribute& cell);

// The map's first command screen: when the loader is not running (state
// 0), state 1 and a below-normal thread ("btl_asset_loader", 1 MiB stack)
// takes the names over; true then. Otherwise nothing.
bool StartAssetLoader(MapBattleAssets assets);
// Sets the cancel flag, joins the thread (a scene in the middle of its
// set-up finishes first and is not kept) and waits, an idle frame at a
// time, for the sound bank job the thread posted. Then releases that bank.
// The state is left as the thread left it.
void StopAssetLoader();
// The sound-effect bank the thread had made for "battle.pkd" (main
// thread), or null.
Sound::SeBank* GetAssetSeBank();

}  // namespace Btl
