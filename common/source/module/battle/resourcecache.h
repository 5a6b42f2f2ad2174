#pragma once
// The battle's resource stores: what its scenes read is kept in memory so
// that a file or package read once is served from memory when the next
// scene (loaded on a worker thread while the current one plays) asks again.
//
//  - the file cache: whole files and unpacked zip packages, most recently
//    used first, under a byte budget; the least recently used entries go
//    first when a new one needs room, and one larger than the whole budget
//    is handed to its caller without being kept;
//  - the effect-package map and the texture map: shared effect factories
//    and textures by name, emptied when a battle ends;
//  - the loader context: the renderer's worker context a loader thread
//    holds while it runs, so that textures can be made off the main thread.
//
// Holders are shared: the cache holds one reference and every caller
// another, so an entry evicted while in use lives until its last user lets
// it go. The file cache has a lock: the battle's wipes read their packages
// through it on the main thread while a scene loads on its loader thread.
// The other stores have none: the battle's sequencing lets one thread at a
// time use them (one scene loader at a time, the asset loader stopped
// before a reset). The resource loaders (resourceloaders.h) are the only
// code that fills them.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/source/system/file/zip.h"

namespace File {
class Handle;
}
namespace Scene {
class SceneManager;
}
namespace dav {
class Texture;
namespace effect {
class EffectFactory;
}
}  // namespace dav

namespace Btl {

// Everything the file cache stores.
class IHolder {
 public:
  virtual ~IHolder() = default;
  // The held content (a whole file's bytes, or the package's ZipFile).
  virtual const void* Data() const = 0;
  // The bytes the entry counts against the budget.
  virtual int64_t Size() const = 0;
};
using HolderPtr = std::shared_ptr<IHolder>;

// One whole file: the bytes the file layer read (freed with its free
// function when the holder dies).
class DataHolder final : public IHolder {
 public:
  DataHolder(uint8_t* buffer, uint32_t size) : buffer_(buffer), size_(size) {}
  ~DataHolder() override;
  DataHolder(const DataHolder&) = delete;
  DataHolder& operator=(const DataHolder&) = delete;

  const void* Data() const override { return buffer_; }
  int64_t Size() const override { return size_; }
  const uint8_t* Bytes() const { return buffer_; }
  uint32_t ByteCount() const { return size_; }

 private:
  uint8_t* buffer_;
  uint32_t size_;
};

// A zip view of a cached package: every entry already holds its data, so
// getData answers at once and no decompression thread is involved.
class ZipFile final : public Zip::Handle {};

// One zip package, unpacked whole. Counts the package's file size plus the
// uncompressed sizes of its entries.
class ZipHolder final : public IHolder {
 public:
  ~ZipHolder() override;
  const void* Data() const override { return &zip_; }
  int64_t Size() const override { return size_; }
  ZipFile* Zip() { return &zip_; }

 private:
  friend std::shared_ptr<ZipHolder> MakeZipHolder(uint8_t* buffer, uint32_t fileSize);
  ZipHolder() = default;

  uint8_t* buffer_ = nullptr;
  ZipFile zip_;
  int64_t size_ = 0;
};

class FileCache {
 public:
  static constexpr int64_t kDefaultBudget = 52428800;  // 50 MiB

  // The holder of that key (exact bytes, case matters), moved to the front
  // with the line "File cache hit - "<key>"", or null.
  HolderPtr Find(std::string_view key);
  // Adds the holder at the front after dropping the least recently used
  // entries as far as needed; a holder larger than the whole budget empties
  // the cache and is not kept. A holder under a key the cache holds already
  // (two threads read the same file at once) replaces that entry.
  void Insert(std::string_view key, HolderPtr holder);
  // The whole file through the cache (a DataHolder unless the key was
  // filled otherwise), or null when it cannot be read (nothing is kept).
  HolderPtr Get(std::string_view path);
  // Drops every entry; the budget stays.
  void Clear();

  int64_t GetBudget() const;
  void SetBudget(int64_t budget);
  size_t GetCount() const;
  int64_t GetUsedBytes() const;

 private:
  struct Entry {
    std::string key;
    HolderPtr holder;
  };
  mutable std::mutex mutex_;  // each operation holds it; reads run outside it
  std::list<Entry> entries_;  // most recently used first
  int64_t usedBytes_ = 0;
  int64_t budget_ = kDefaultBudget;
};

// The process-wide file cache.
FileCache& GetFileCache();

// Caps of an unpacked package: one entry, and the package with all its
// entries. A package over either is refused with one line.
inline constexpr int64_t kMaxZipEntryBytes = int64_t{64} << 20;
inline constexpr int64_t kMaxZipPackageBytes = int64_t{256} << 20;

// The package `path` + ".zip" through the cache, keyed by the path without
// the extension. Null when it cannot be read or is refused.
std::shared_ptr<ZipHolder> LoadZip(std::string_view pathWithoutZip);
// A new, unshared holder that takes over the buffer (a file-layer buffer of
// fileSize bytes) and unpacks every entry now. Null, with the buffer freed
// and one line, for a package over the caps or with an entry that does not
// unpack.
std::shared_ptr<ZipHolder> MakeZipHolder(uint8_t* buffer, uint32_t fileSize);

// Effect-package map (key: package folder below "data/battle/" followed by
// the ".fgv" entry name) and texture map (key: a path below "data/battle/"
// followed by the texture name).
std::shared_ptr<dav::effect::EffectFactory> FindEffectPackage(const std::string& key);
void StoreEffectPackage(const std::string& key,
                        std::shared_ptr<dav::effect::EffectFactory> factory);
std::shared_ptr<dav::Texture> FindTexture(const std::string& key);
void StoreTexture(const std::string& key, std::shared_ptr<dav::Texture> texture);
void ClearEffectPackages();
void ClearTextures();
size_t GetEffectPackageCount();
size_t GetTextureCount();

// Loader threads bracket their work with these: the renderer's worker
// context for the calling thread. Acquiring twice keeps one context;
// releasing without one does nothing.
void AcquireLoaderContext();
void ReleaseLoaderContext();
bool IsLoaderContextHeld();

// Waits for a file request: polling while a loader context is held (a
// loader thread must not run the main thread's idle frames), else the
// request's blocking wait.
void WaitForFile(File::Handle* request);
// Reads a whole file with a request and WaitForFile. The bytes (the caller
// frees them with File::FreeBuffer) and their size, or null.
uint8_t* ReadWholeFile(const char* path, uint32_t* size);

// The background scenes kept set up for the next battles: most recently
// used first, at most `capacity` of them. The battle-asset loader fills it
// before a battle; a scene's background load takes from it and adds to it
// during one. The list owns its managers; a caller of Find borrows one
// until the next Add, which may evict (delete) it. No lock: the two users
// never run at the same time.
class PreloadedScenes {
 public:
  static constexpr size_t kDefaultCapacity = 5;

  PreloadedScenes();
  ~PreloadedScenes();
  PreloadedScenes(const PreloadedScenes&) = delete;
  PreloadedScenes& operator=(const PreloadedScenes&) = delete;

  // Keeps the manager under the name (the scene file's path) at the front;
  // a full list first deletes its least recently used manager. Nothing for
  // a null manager.
  void Add(std::string_view name, std::unique_ptr<Scene::SceneManager> manager);
  // The manager of that name (same bytes), moved to the front; null when
  // absent.
  Scene::SceneManager* Find(std::string_view name);
  // Whether the list keeps this manager (the order stays).
  bool Holds(const Scene::SceneManager* manager) const;
  // Deletes every manager; the capacity goes back to the default.
  void Clear();
  size_t GetCount() const { return entries_.size(); }
  size_t GetCapacity() const { return capacity_; }
  void SetCapacity(size_t capacity) { capacity_ = capacity; }

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<Scene::SceneManager> manager;
  };
  std::list<Entry> entries_;  // most recently used first
  size_t capacity_ = kDefaultCapacity;
};

// The process-wide list.
PreloadedScenes& GetPreloadedScenes();

// The full reset when the map ends: the file cache (budget restored), the
// preloaded scenes, the texture and effect-package maps, the resident scene tables (read again by
// the next start-up) and the loader context.
void ResetResources();

}  // namespace Btl
