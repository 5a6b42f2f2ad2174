#pragma once
// The resident icon cache: one texture dictionary, "data/images/schips.txd",
// read whole at start-up and kept in memory compressed. Named icons are
// decompressed (on the decompression threads) and made into textures on
// first use, fade in once they exist, and are evicted again when the cache
// holds `capacity` icons or more and an icon was not asked for since the
// previous update (oldest-created first).
//
// Life of an icon:
//   Get (first time)   decompression queued; the record has index >= 0,
//                      loaded 0 and no texture.
//   Update             once the decompression is done: texture made (or
//                      null for undecodable data), loaded 1.
//   Update (later)     fade rises by 2 x seconds up to 1.0.
//   evicted            by Update (cache full, not requested since the
//                      update before), Clear, SetCapacity or Finalize.
// A texture pointer handed out stays valid until its icon is evicted, so a
// caller that keeps drawing an icon asks for it again between two updates.
//
// Main thread only. Initialize belongs to start-up (after the resident
// tables and the game-state pools, before the common layouts), Update to
// every frame update (after the task tree and the audio update, before the
// draw manager's update), Finalize to shutdown (after the layout manager,
// the mouse cursor and the common resident data are released).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/source/system/drawing/texture.h"

namespace dav {
class Texture;
}

namespace Drawing::TextureCache {

inline constexpr const char* kDictionaryPath = "data/images/schips.txd";
inline constexpr int kDefaultCapacity = 60;

// One icon, as the cache keeps it and hands it out (by value).
struct Entry {
  float fade = 0.0f;                // 0.0 until loaded, then rises to 1.0: the icon's alpha
  dav::Texture* texture = nullptr;  // owned by the cache; null until loaded or when undecodable
  Palette* palette = nullptr;       // palette of an indexed raw texture; owned by the cache
  int32_t index = -1;               // entry index in the dictionary; -1: no such icon
  uint8_t loaded = 0;               // 1 once the load finished (with or without a texture)
  uint8_t requested = 0;            // 1 when asked for since the last Update
};

// Reads the dictionary (Finalize runs first, so a second call starts
// clean). The wait for the file runs idle frames. False when the file
// cannot be read or is not a texture dictionary; the cache then stays
// empty and every Get answers the empty record.
bool Initialize();
// Clear, forgets the name index and frees the dictionary.
void Finalize();
// Releases every icon's textures and forgets every icon.
void Clear();
// n <= 0: nothing. Otherwise Clear, then the new capacity (also when it is
// the current one).
void SetCapacity(int n);
int GetCapacity();
// Evicts the icons not asked for since the previous update, oldest first,
// until fewer than the capacity remain (what Update does when the cache is
// full); the map calls it before a battle scene takes the memory.
void Trim();
// Once per frame with the frame's seconds: evicts when full, makes the
// textures of finished decompressions, advances the fades and clears the
// requested flags.
void Update(float seconds);

// The icon of that dictionary entry name (without folders). Unknown names
// give the empty record and change nothing.
Entry Get(std::string_view name);
// Icons by number: "sk%04d", "op%04d" and "wp%02d".
Entry GetSkillIcon(uint16_t number);
Entry GetOptionPartIcon(uint16_t number);
Entry GetWeaponIcon(uint8_t number);
// The icon of a master-data record, named by its spec id's 11-character
// text (the database's SpecId, whose formatSpecId gives that text).
template <typename SpecIdType>
Entry GetIcon(const SpecIdType& specId) {
  return Get(specId.formatSpecId());
}

// Inspection.
bool IsInitialized();           // a dictionary is resident
size_t GetLiveCount();          // icons created and not evicted
int GetDictionaryEntryCount();  // names in the index

}  // namespace Drawing::TextureCache
