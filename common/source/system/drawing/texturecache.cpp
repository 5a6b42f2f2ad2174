#include "common/source/system/drawing/texturecache.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/system/file/txd.h"

namespace Drawing::TextureCache {
namespace {

// The one cache (main thread only).
struct State {
  uint8_t* image = nullptr;  // the whole dictionary file (File::FreeBuffer)
  size_t imageSize = 0;
  std::unique_ptr<Txd::Handle> dictionary;  // view of image
  std::map<std::string, int, std::less<>> nameIndex;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> live;
  std::vector<std::string> order;  // live names, oldest first
  int capacity = kDefaultCapacity;
};

State& Cache() {
  static State state;
  return state;
}

// Gives the entry's textures back and drops decompressed bytes that were
// never turned into a texture (the decompression may still be running).
void ReleaseEntry(State& cache, Entry& entry) {
  Texture textures{entry.texture, entry.palette};
  textures.Release();
  entry.texture = nullptr;
  entry.palette = nullptr;
  if (!entry.loaded && cache.dictionary && entry.index >= 0) {
    if (Zip::Entry* zipEntry = cache.dictionary->getEntry(entry.index);
        zipEntry != nullptr && zipEntry->busy.load(std::memory_order_acquire)) {
      DecompressionPool::Cancel(zipEntry);
    }
    cache.dictionary->unload(entry.index);
  }
}

// Evicts icons not asked for since the previous update, oldest first,
// until fewer than `capacity` remain.
void Trim(State& cache) {
  size_t i = 0;
  while (i < cache.order.size() && cache.order.size() >= static_cast<size_t>(cache.capacity)) {
    auto it = cache.live.find(cache.order[i]);
    if (it == cache.live.end()) {
      cache.order.erase(cache.order.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (it->second->requested) {
      ++i;
      continue;
    }
    ReleaseEntry(cache, *it->second);
    cache.live.erase(it);
    cache.order.erase(cache.order.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Turns the finished decompression of an icon into its textures.
void FinishLoad(State& cache, Entry& entry) {
  Txd::Handle& dictionary = *cache.dictionary;
  const int index = entry.index;
  Zip::Entry* zipEntry = dictionary.getEntry(index);
  if (zipEntry != nullptr && zipEntry->data == nullptr && !zipEntry->failed) {
    // The decompression was cancelled (a soft reset cancels every queued
    // one) before it produced anything: queue it again.
    dictionary.load(index);
    return;
  }
  if (!dictionary.isFailed(index)) {
    Texture made = dictionary.getTexture(index);
    entry.texture = made.texture;
    entry.palette = made.palette;
  }
  entry.loaded = 1;
  dictionary.unload(index);
}

Entry GetFormatted(const char* format, unsigned number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return Get(name);
}

}  // namespace

bool Initialize() {
  Finalize();
  State& cache = Cache();

  File::Handle file;
  if (!file.open(kDictionaryPath)) return false;
  file.read();
  file.wait(true);
  if (file.getState() != File::Handle::kDone || file.detectArchive() != File::kArchiveTxd) {
    file.close();
    return false;
  }
  Txd::Handle* view = file.getTxd();
  for (int i = 0; i < view->getCount(); ++i) {
    const char* name = view->getName(i);
    // Folder entries carry no texture.
    if (name[0] != '\0') cache.nameIndex[name] = i;
  }
  const size_t size = file.getSize();
  file.closeArchive();
  cache.image = file.detachData();
  cache.imageSize = size;
  file.close();

  cache.dictionary = std::make_unique<Txd::Handle>();
  cache.dictionary->open(cache.image, cache.imageSize);
  cache.order.reserve(static_cast<size_t>(cache.capacity));
  return true;
}

void Finalize() {
  State& cache = Cache();
  Clear();
  cache.nameIndex.clear();
  cache.dictionary.reset();
  File::FreeBuffer(cache.image);
  cache.image = nullptr;
  cache.imageSize = 0;
}

void Clear() {
  State& cache = Cache();
  for (auto& [name, entry] : cache.live) ReleaseEntry(cache, *entry);
  cache.live.clear();
  cache.order.clear();
}

void SetCapacity(int n) {
  if (n <= 0) return;
  State& cache = Cache();
  Clear();
  cache.capacity = n;
  cache.order.reserve(static_cast<size_t>(n));
}

int GetCapacity() { return Cache().capacity; }

void Trim() { Trim(Cache()); }

void Update(float seconds) {
  State& cache = Cache();
  if (cache.live.size() >= static_cast<size_t>(cache.capacity)) Trim(cache);
  for (auto& [name, entry] : cache.live) {
    entry->requested = 0;
    if (entry->loaded) {
      if (entry->fade < 1.0f) entry->fade = std::min(1.0f, entry->fade + 2.0f * seconds);
    } else if (cache.dictionary && !cache.dictionary->isBusy(entry->index, false)) {
      FinishLoad(cache, *entry);
    }
  }
}

Entry Get(std::string_view name) {
  State& cache = Cache();
  if (!cache.dictionary) return {};
  if (auto it = cache.live.find(name); it != cache.live.end()) {
    it->second->requested = 1;
    return *it->second;
  }
  auto found = cache.nameIndex.find(name);
  if (found == cache.nameIndex.end()) return {};

  const int index = found->second;
  cache.dictionary->load(index);
  auto entry = std::make_unique<Entry>();
  entry->index = index;
  entry->requested = 1;
  Entry copy = *entry;
  cache.live.emplace(std::string(name), std::move(entry));
  cache.order.emplace_back(name);
  return copy;
}

Entry GetSkillIcon(uint16_t number) { return GetFormatted("sk%04u", number); }

Entry GetOptionPartIcon(uint16_t number) { return GetFormatted("op%04u", number); }

Entry GetWeaponIcon(uint8_t number) { return GetFormatted("wp%02u", number); }

bool IsInitialized() { return Cache().dictionary != nullptr; }

size_t GetLiveCount() { return Cache().live.size(); }

int GetDictionaryEntryCount() { return static_cast<int>(Cache().nameIndex.size()); }

}  // namespace Drawing::TextureCache
