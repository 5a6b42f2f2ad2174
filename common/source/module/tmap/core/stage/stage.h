#pragma once
// The stage: the map task (type 103) that loads the stage file and the
// stage script of the current stage through the resource manager, builds
// the maps and the units from the file, owns the maps, keeps the current
// map and the turn counter, and switches between its enabled maps. Other
// map tasks reach it with FindTask(TaskType::kStage). Main thread only.
//
// Loading: state 0 waits for "stage.dat" of the first variant's folder,
// state 1 for "script.luac" of the stage's own folder, state 2 runs. A
// file that cannot be read ends the task with one "[TMapStage]"
// diagnostic; a damaged stage file gives a stage without maps (one
// diagnostic), and the script is still asked for.
//
// Building fresh (no save being restored) also sums the stage's
// difficulty power, registers the specs of the units placed at the start
// in the player's profile lists, and collects the quests that are open for
// this stage. Saving writes the stage's own state (file checksums, turn,
// difficulty power, quests, current map) with fixed widths; restoring
// refuses a save made with another stage file or one that is damaged and
// marks the load failed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stageunits.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/system/save/savestream.h"

namespace Drawing {
struct Texture;
}

namespace TMap {

// Held through pointers only: the many readers of the stage do not rebuild
// when the background, its effects or the loaders change.
class Background;
class BinaryLoader;
class Donpachi;
class MapSsaList;

// The open minimap (task type 61) as the stage sees it. The minimap stands
// on the player's input, above this library: the map's set-up installs its
// maker (SetMiniMapFactory).
class MiniMapView {
 public:
  static constexpr uint16_t kTypeId = 61;
  virtual ~MiniMapView() = default;
  // The map the stage switched to, with its picture (null without one).
  virtual void ShowMap(Map* map, const Drawing::Texture* picture) = 0;
};
// Makes a minimap of the map and its picture (null: none is made).
using MiniMapFactory = Task* (*)(Map* map, const Drawing::Texture* picture);
void SetMiniMapFactory(MiniMapFactory factory);

// The map switcher (task type 62) as the stage sees it: the stage makes
// it once, when it starts (through the maker the map's set-up installs,
// SetMapSwitcherFactory), and hands it the map links and the thumbnails.
class MapSwitcherView {
 public:
  static constexpr uint16_t kTypeId = 62;
  virtual ~MapSwitcherView() = default;
  // The stage's map links (GetMapLinks): map indices, each group of
  // linked maps closed by a negative entry.
  virtual void SetMapList(std::vector<int32_t> list) = 0;
  // One picture per map index (null for a map without one).
  virtual void SetThumbnails(std::vector<const Drawing::Texture*> thumbnails) = 0;
  // 0 waiting for its layout, 1 the strip, 2 the link view open, 3 an
  // animation of the link view running.
  virtual int32_t GetSwitcherState() const = 0;
};
using MapSwitcherFactory = Task* (*)();
void SetMapSwitcherFactory(MapSwitcherFactory factory);

class Stage final : public Task,
                    public SaveLoad::Serializable,
                    public ResourceReloadManager::Reloader {
 public:
  enum LoadState : uint8_t { kWaitStageFile = 0, kWaitScript = 1, kRunning = 2 };

  struct Options {
    int32_t stageNumber = 0;
    // The campaign difficulty (clamped to 0..3).
    int32_t difficulty = 0;
    // A saved map is being restored: the unit blocks are not read.
    bool restoring = false;
    // Seeds the generic-crew counters and random classes.
    uint32_t seed = 1;
    // The map types table as the resident lists hold it (it may arrive
    // after the stage file); null: maps without type records.
    const std::unique_ptr<MapTypeTable>* mapTypes = nullptr;
  };

  explicit Stage(const Options& options);
  // Releases the units' pool records and the loaders held.
  ~Stage() override;

  // Asks the resource manager (found in the running registry) for the
  // stage file and collects the stage's open quests.
  void Initialize(const TaskParam& param) override;
  // Running: the current map's objects update (when it is enabled) and
  // draw.
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // Parses a stage file image and builds maps and units from it (what
  // loading does once the file is read). False for a wrong magic or a
  // damaged file: the stage then has no maps.
  bool Build(const uint8_t* image, size_t size);

  uint8_t GetLoadState() const { return loadState_; }
  bool IsReady() const { return loadState_ == kRunning; }
  uint32_t GetFileVersion() const { return fileVersion_; }
  int32_t GetMapCount() const { return static_cast<int32_t>(maps_.size()); }
  Map* GetMap(int32_t index) const;
  // The map at the pending switch's target while one waits, else the
  // current map; null when that index is negative.
  Map* GetCurrentMap() const;
  int32_t GetCurrentMapIndex() const { return currentMap_; }
  int32_t GetMapIndex(const Map* map) const;
  void CollectEnabledMaps(std::vector<Map*>* out) const;
  // Looks for the first enabled map other than the current one from
  // `index` on (wrapping; forward when index > current, else backward)
  // and starts the switch; it completes on the next Update.
  void SwitchMap(int32_t index);
  void SwitchToMap(const Map* map);
  bool IsSwitchPending() const { return switchPending_; }
  // The current map's ambient and placed background effects, set up again
  // at every map switch; the background is uncovered only once both have
  // their effects under way.
  Donpachi& GetAmbientEffects() { return *ambientEffects_; }
  MapSsaList& GetPlacedEffects() { return *placedEffects_; }
  // The current map's background model, lights and grid (never null).
  Background* GetBackground() const { return background_.get(); }
  // The map links for the mini map: per enabled map its index, its
  // partners (at most two) and -1.
  void UpdateMapLinks();
  const std::vector<int32_t>& GetMapLinks() const { return mapLinks_; }

  // The script image while running; null and 0 otherwise.
  const uint8_t* GetScriptImage(size_t* size) const;
  uint32_t GetStageFileChecksum() const { return stageFileChecksum_; }
  uint32_t GetScriptChecksum() const { return scriptChecksum_; }
  int32_t GetTurn() const { return turn_; }
  // The campaign difficulty the stage was built for (0..3).
  int32_t GetDifficulty() const { return options_.difficulty; }
  void AddTurn() { ++turn_; }
  void SetTurn(int32_t turn) { turn_ = turn; }
  // Goes on with the script of the current stage record's number (a
  // stage's second variant on the same maps): the stage is not ready again
  // until that script is read; a script that cannot be read ends the stage
  // as at loading.
  void LoadVariantScript();
  uint8_t GetBaseBonus() const { return baseBonus_; }
  const std::vector<std::unique_ptr<Unit>>& GetUnits() const { return units_; }
  // Takes a unit restored from a save into the unit list. Members of the
  // map's own pool (pool 1) are released with the stage's records; the
  // player's and other pools' members are left alone.
  Unit* AdoptUnit(std::unique_ptr<Unit> unit);
  // The unit list of the running map: RegisterUnit takes a unit a map
  // task made (sortie, appearance) unless it is listed already; RemoveUnit
  // takes a listed unit off its map and deletes it. Both ignore null and
  // answer whether the list changed (a unit not taken stays the caller's).
  bool RegisterUnit(Unit* unit);
  bool RemoveUnit(Unit* unit);
  const StageUnitBuilder& GetUnitBuilder() const { return builder_; }

  // The sum of the values (Database::CalcTable::ComputeDefeatExperience)
  // of the units of armies hostile to the player, leaving out the units
  // whose placement flags say they do not count.
  int32_t GetDifficultyPower() const { return difficultyPower_; }
  // The ids of the quests open for this stage (status 1 in the player's
  // quest records, and the quest names the stage's series, its stage or
  // any stage), in quest-table order.
  const std::vector<uint16_t>& GetQuests() const { return quests_; }
  void CollectQuests();
  // The minimap textures of the maps that have one (map order), looked up
  // once the stage file is read, and again each frame while the stage's
  // minimap dictionary is still on its way; the small minimap shows them.
  const std::vector<const Drawing::Texture*>& GetMiniMapTextures() const {
    return miniMapTextures_;
  }
  // The picture of the map at `index` in the stage's minimap dictionary
  // (the texture named like the map); null without one.
  const Drawing::Texture* GetMiniMapPicture(int32_t index) const;
  // Adds a minimap of the current map with its picture, last in the
  // root's order (so it takes the focus). Nothing without a current map,
  // without its picture, without a maker, or while a minimap is open.
  void OpenMiniMap();
  // The map switcher the stage made, or null.
  MapSwitcherView* FindMapSwitcher() const;

  // Saving, in this order: u32 stage-file checksum, u32 script checksum,
  // every map's record (Map::Write) in index order, u32 turn, u32
  // difficulty power, u32 quest count and a u16 id per quest, u32 current
  // map. Write only writes (a reading stream is left as it is, as the maps
  // do). Serialize reads them back; it refuses (IsLoadFailed, one
  // diagnostic) a save of another stage file (except the stages 150010
  // and 150012..150019, whose variants differ in their files), a map
  // record the map refuses, a quest count the save cannot hold, and a
  // save that ends early; the turn, power, quests and current map are
  // taken only from a whole save. Unknown quest ids are left out; the
  // stored current map is switched to.
  void Write(SaveLoad::SaveStream& stream) const override;
  void Serialize(SaveLoad::SaveStream& stream) override;
  bool IsLoadFailed() const { return loadFailed_; }

  // Around a battle scene: every enabled map releases and reloads its
  // units' resources; reloaded once every enabled map is.
  void ReleaseResources() override;
  void ReloadResources() override;
  bool IsReloaded() override;

 private:
  void CompleteSwitch();
  // The profile registration and difficulty power of the units built from
  // one unit block (those from `first` on).
  void AccountNewUnits(size_t first);
  // True once the lookup is final: every map's picture found, or the
  // dictionary loaded or failed.
  bool LookUpMiniMapTextures();
  // Each map's type record from the table, once the table is there.
  void ResolveMapTypes();
  // The new units of a map's block that start placed stand on its grid.
  void PlaceStartUnits(Map* map, size_t firstNew);

  Options options_;
  uint8_t loadState_ = kWaitStageFile;
  uint32_t fileVersion_ = 0;
  uint8_t baseBonus_ = 0;
  std::vector<std::unique_ptr<Map>> maps_;
  std::vector<std::unique_ptr<Unit>> units_;
  StageUnitBuilder builder_;
  std::vector<int32_t> mapLinks_;
  std::shared_ptr<BinaryLoader> request_;
  uint32_t stageFileChecksum_ = 0;
  uint32_t scriptChecksum_ = 0;
  int32_t turn_ = 0;
  int32_t currentMap_ = -1;
  int32_t switchTarget_ = -1;
  CellPos switchCursorCell_ = CellPos::None();
  bool switchPending_ = false;
  int32_t difficultyPower_ = 0;
  std::vector<uint16_t> quests_;
  std::vector<const Drawing::Texture*> miniMapTextures_;
  bool miniMapPending_ = false;
  bool loadFailed_ = false;
  std::unique_ptr<Background> background_;
  std::unique_ptr<Donpachi> ambientEffects_;
  std::unique_ptr<MapSsaList> placedEffects_;
};

// Stages whose saves are restored whatever their stage file's checksum.
bool IsStageChecksumExempt(int32_t stageNumber);

// Stage::RegisterUnit and RemoveUnit on the running map's stage; false
// (the unit stays the caller's) without one.
bool RegisterMapUnit(Unit* unit);
bool RemoveMapUnit(Unit* unit);

// The stage's music for phase 0..4 from its stage list record: with the
// alternative-music condition the record's phase music (phases 0..4);
// else its first music table for a stage number ending in 1 (an event
// battle), its second otherwise (phases 0..3; 0 for phase 4). -1 without
// a record. The player's own music assignment is the caller's to ask.
int16_t GetStageBgmNo(const Database::Stage& record, int32_t stageNumber, int phase,
                      bool alternative);

// The stage number the map plays from the number the game flow gives:
// with a stage record for it, the record's id + 1, + 1 more when the
// record's variant field is not positive; else the number itself.
int32_t NormalizeStageNumber(int32_t number);

}  // namespace TMap
