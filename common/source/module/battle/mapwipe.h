#pragma once
// The map wipe: the full-screen wipe that hides the tactical map while it
// releases its resources and the battle's first scene loads. Its package
// "data/battle/bg/wipe/map/<name>.zip" holds a start effect that closes
// over the screen ("s.fgv"), a loop effect that holds while the screen is
// covered ("l.fgv") and an end effect that opens again ("e.fgv").
//
// A prepared wipe set stays in the wipe cache (the three most recently
// used) for the next battles of the map; the battle-asset loader fills the
// cache before the first battle with the same loader, stepped in a loop on
// its own thread. The map wipe task itself (Btl::MapWipe, battletasks.h)
// runs on the main thread. The cache has no lock: the battle loader keeps
// the map wipe task from starting while the asset loader still fills it.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "common/source/module/battle/wipes.h"

namespace File {
class Handle;
}

namespace Btl {

// Draw priorities and scale of a map wipe's effects: 7,000,002 - i.
inline constexpr int32_t kMapWipePriority = 7000002;
inline constexpr float kMapWipeScale = 2.0f;

// The three effects of a map wipe: 0 start, 1 loop, 2 end.
struct WipeSet {
  WipeEffect effects[3];
};

class WipeCache {
 public:
  static constexpr size_t kDefaultCapacity = 3;

  // The set of that name (same bytes), moved to the front; null when
  // absent. The cache keeps owning it.
  WipeSet* Find(std::string_view name);
  // Keeps the set at the front under the name; a full cache first drops
  // its least recently used set. Nothing for a null set.
  void Add(std::string_view name, std::unique_ptr<WipeSet> set);
  // Drops every set.
  void Clear();
  // Drops every set and restores the capacity.
  void Reset();
  size_t GetCount() const { return entries_.size(); }
  void SetCapacity(size_t capacity) { capacity_ = capacity; }

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<WipeSet> set;
  };
  std::list<Entry> entries_;  // most recently used first
  size_t capacity_ = kDefaultCapacity;
};

// The process-wide cache.
WipeCache& GetWipeCache();

// Builds the set of one map wipe, one step per call, so that the same code
// runs a step per frame on the main thread or in a loop on a loader thread.
class MapWipeLoader {
 public:
  explicit MapWipeLoader(std::string name);
  ~MapWipeLoader();
  MapWipeLoader(const MapWipeLoader&) = delete;
  MapWipeLoader& operator=(const MapWipeLoader&) = delete;

  // One step; true while steps remain. A package that cannot be read,
  // unpacked or lacks an effect finishes the loader unloaded, with one
  // line naming the package.
  bool Step();
  bool IsFinished() const { return step_ == -1; }
  bool IsLoaded() const { return loaded_; }
  // The built set, moved out (null unless loaded).
  std::unique_ptr<WipeSet> TakeSet();
  const std::string& GetName() const { return name_; }

 private:
  void Fail();

  std::string name_;
  std::string path_;
  std::unique_ptr<File::Handle> request_;
  std::shared_ptr<ZipHolder> package_;
  std::unique_ptr<WipeSet> set_;
  int32_t step_ = 0;
  bool loaded_ = false;
};

// The map wipe of the running battle.
// 2 when a set is ready; otherwise 0 without a pending load, 1 while it
// loads, 3 when it failed. The battle loader holds its battle task back
// while the wipe still loads.
int32_t GetMapWipeLoadState();
// For the loader's own tests, which stand in for the map wipe.
void SetMapWipeLoadState(int32_t state);
// The first scene plays: the wipe opens (at once when it still closes).
void RequestMapUncover();
// The battle is aborted: the wipe ends at its next update, unless its
// package still loads (a load that finishes afterwards plays on).
void ClearMapWipeReady();
// The effect on screen: 0 start, 1 loop, 2 end.
int32_t GetMapWipeEffectIndex();
// The ready set's effect i, or null.
const WipeEffect* GetMapWipeEffect(int i);

}  // namespace Btl
