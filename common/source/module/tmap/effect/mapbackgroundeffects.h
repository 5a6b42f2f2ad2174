#pragma once
// The current map's background effects, two managers the stage keeps and
// sets up again whenever its current map changes:
//
// - AmbientEffects (TMap::Donpachi): the map's ambient definitions (its
//   other-settings records of kind 3): each runs `count` effects at once
//   that appear one after another (delays of 0.1..0.7 s drawn from the
//   manager's own engine, seeded 5489) at random places: a wandering
//   effect on a random cell round the map, within 18 cells of its edges,
//   drifting along its heading; another one on the ground the camera
//   shows. Each effect moves to a new place whenever its animation starts
//   over. The manager owns and drives its effect players (they loop and
//   play without their sound cues). During an event skip it spawns nothing
//   until the skip ends.
// - PlacedMapEffects (TMap::MapSsaList): the map's placed effects (kind
//   4): one effect player each, added to the root, at a fixed place, scale
//   and height, silent; scripts move and show them by their record name.
//
// The stage holds the end of a map switch until both have their effects
// under way (Started). An effect that fails to load gives the effect
// task's one diagnostic and counts as done: it is dropped, so no map
// switch waits for it. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/mapinfo.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/system/random/sharedrandom.h"

namespace TMap {

class Map;
struct TaskParam;

class Donpachi {
 public:
  enum State : uint8_t { kLoading = 0, kRunning = 1, kDeferred = 2 };
  static constexpr int32_t kBackPriority = 50100;
  static constexpr int32_t kFrontPriority = 150200;
  // Cells beyond the map's bounds a wandering effect may start on.
  static constexpr int16_t kWanderMargin = 18;
  static constexpr float kDelayMin = 0.1f;
  static constexpr float kDelayMax = 0.7f;

  // What the map's kind-3 record says (see MapOtherSettings::DonpachiInfo).
  struct Definition {
    uint8_t count = 0;
    float scaleMin = 1.0f, scaleMax = 1.0f;
    bool fixedRotation = false;
    int16_t heightMin = 0, heightMax = 0;
    bool front = false;
    bool wanders = false;
    uint16_t speed = 0;
    int16_t heading = 0;
    uint8_t animation = 0;
    std::string effect;
    static Definition From(const MapOtherSettings::DonpachiInfo& record);
  };
  struct Entry {
    std::unique_ptr<EffectPlayer> player;
    float startTime = 0.0f;
    float lastTime = 0.0f;
    uint8_t definition = 0;
    bool wanders = false;
    bool front = false;
    bool started = false;
  };

  Donpachi();
  ~Donpachi();
  Donpachi(const Donpachi&) = delete;
  Donpachi& operator=(const Donpachi&) = delete;

  // Takes the map's kind-3 records (null: none) and spawns their effects,
  // or defers that while the root's event skip runs.
  void Setup(const Map* map);
  void Update(const TaskParam& param);
  void Draw(const TaskParam& param);
  void SetVisible(bool visible);
  void ReleaseAll();

  // Every effect is under way (or there are none, or none can be).
  bool IsStarted() const { return state_ == kRunning || entries_.empty(); }
  uint8_t GetState() const { return state_; }
  bool IsVisible() const { return visible_; }
  float GetTime() const { return time_; }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  const std::vector<Definition>& GetDefinitions() const { return definitions_; }

 private:
  void Spawn();
  void Place(Entry& entry);
  void ShowEntry(Entry& entry);

  bool visible_ = true;
  uint8_t state_ = kLoading;
  std::vector<Entry> entries_;
  float time_ = 0.0f;
  std::vector<Definition> definitions_;
  // The map's bounds at Setup, for wandering placements.
  int16_t xMin_ = 0, yMin_ = 0, xMax_ = -1, yMax_ = -1;
  // The delays' own sequence, kept for the stage's whole life.
  MersenneTwister delays_{MersenneTwister::kDefaultSeed};
};

class MapSsaList {
 public:
  static constexpr int32_t kPriority = 50200;

  struct Entry {
    EffectHandle player;
    MapOtherSettings::MapSSAInfo* record = nullptr;  // the map's
  };

  MapSsaList() = default;
  ~MapSsaList();
  MapSsaList(const MapSsaList&) = delete;
  MapSsaList& operator=(const MapSsaList&) = delete;

  // Ends the effects of the previous map and adds one effect task per
  // kind-4 record of `map` (null: none) to the root, paused and silent.
  void Setup(Map* map);
  // Once every effect plays (or has failed), places, scales and shows
  // them; then Started.
  void Update();
  void ReleaseAll();
  // The first effect named `name` moves to the cell's centre; false when
  // none has that name.
  bool Position(const std::string& name, CellPos cell);
  // Every effect named `name` is shown or hidden; false when none is.
  bool SetShown(const std::string& name, bool shown);

  bool IsStarted() const { return started_ != 0 || entries_.empty(); }
  const std::vector<Entry>& GetEntries() const { return entries_; }

 private:
  int32_t started_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace TMap
