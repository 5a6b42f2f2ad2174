#pragma once
// The map's resource manager: the one map task (type 80) every file the
// map reads after start-up goes through. Callers ask for a resource by
// kind and name and get the shared loader of that key (TMap::ResourceLoader
// and its kinds); every caller asking for the same key while the loader is
// held gets the same loader. Each frame the manager steps the loaders still
// working, moves the ready ones to its loaded list, lets failed ones go
// (only their requesters hold them; the next request makes a fresh loader)
// and drops the non-resident loaders nobody but itself holds any more.
//
// It also answers lookups into the map's resident packages (the common
// texture dictionary, the common script zip, the map layout package, the
// effect package, the stage's minimap textures) and keeps a small cache of
// texture dictionaries screens load again and again.
//
// Names that become parts of paths (dictionary keys, piece and effect
// package names, layout package names) must be plain names (see
// TMap::IsSafeDataName): any other name gets one diagnostic and a loader
// that has already failed. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/task/maptask.h"

namespace dav {
class Texture;
}

namespace Drawing {
struct Texture;
}

namespace TMap {

// The manager hands out loaders it shares; its callers that read them
// include resourceloader.h, so a change to the loaders rebuilds those.
class BinaryLoader;
class EffectLoader;
class KomaLoader;
class PkdLoader;
class ResourceLoader;
class TxdLoader;
class ZipLoader;
using ResourceLoaderPtr = std::shared_ptr<ResourceLoader>;

// "data/tmap/resident/" + name; empty for a null or empty name.
std::string GetResidentPath(const char* name);

class ResourceManager final : public Task, public LayoutPackageSource {
 public:
  static constexpr const char* kCommonDictionary = "TMapCommon";
  static constexpr const char* kCommonLuaPath = "data/tmap/txds/TMapCommonLua.zip";
  static constexpr const char* kLayoutPackagePath = "data/layout/map/tmapLayout.pkd";
  static constexpr const char* kEffectPackagePath = "data/tmap/resident/tmapEffect.pkd";
  static constexpr const char* kKomaFolder = "data/tmap/koma/";
  // The dictionary cache evicts one unused entry once it holds this many.
  static constexpr size_t kDictionaryCacheSize = 10;
  // Texture-dictionary path patterns (the loader's subtype).
  enum DictionaryKind : uint8_t {
    kDictionaryMap = 1,          // "data/tmap/txds/%s.txd"
    kDictionaryMiniMap = 2,      // "data/tmap/stage/%s/miniMap.txd"
    kDictionaryBackground = 3,   // "data/tmap/txds/bg/%s.txd"
    kDictionaryTalkChara = 4,    // "data/tmap/txds/talkChara/%s.txd"
    kDictionaryCharaStatus = 5,  // "data/images/chara_status/%s_status.txd"
    kDictionaryUnitStatus = 6,   // "data/images/unit_status/%s_status.txd"
    kDictionarySeriesLogo = 7,   // "data/images/series_logo_l/%s_l.txd"
    kDictionaryStageTitle = 8,   // "data/images/stage_title/%s.txd"
    kDictionaryLevelUp = 9,      // "data/images/ws_lvup/%s_lvup.txd"
  };

  ResourceManager();
  // Frees the dictionary cache, releases every loader of both lists and
  // empties them (requesters' pointers stay valid, their data released).
  ~ResourceManager() override;

  // Steps the loaders (see above). Also called by the reload manager while
  // the map is not updated.
  void Update(const TaskParam& param) override;
  void Update();

  // The loader of (kind, subtype, key), else a new one appended to the
  // working list. `image`/`imageSize`: a zip image in memory for kinds 2,
  // 3 and 5 (not owned; it must outlive the loader); `subtype` for kind 0.
  ResourceLoaderPtr Request(uint8_t kind, const char* name, bool resident,
                            const uint8_t* image = nullptr, size_t imageSize = 0,
                            uint8_t subtype = 0);
  std::shared_ptr<BinaryLoader> LoadBinary(const char* path, bool resident);
  std::shared_ptr<KomaLoader> LoadKomaPackage(const char* name, const uint8_t* image,
                                              size_t imageSize, bool resident);
  std::shared_ptr<ZipLoader> LoadZip(const char* path, const uint8_t* image, size_t imageSize,
                                     bool resident);
  std::shared_ptr<PkdLoader> LoadPkd(const char* path, bool resident);
  // "data/tmap/koma/<11-character id>.pkd".
  std::shared_ptr<PkdLoader> LoadKomaPkd(const Database::SpecId& id, bool resident);
  std::shared_ptr<EffectLoader> LoadEffectPackage(const char* name, const uint8_t* image,
                                                  size_t imageSize, bool resident);
  // With `useCache` the cached loader of (subtype, name) when there is
  // one; a new cached loader evicts the oldest cached one nobody else
  // holds once the cache is full (none when all are in use).
  std::shared_ptr<TxdLoader> LoadTextureDictionary(const char* name, bool resident, bool useCache,
                                                   uint8_t subtype);

  // The loader of that key, loaded list first; empty for a null or empty
  // key or none.
  ResourceLoaderPtr FindLoader(uint8_t kind, uint8_t subtype, const char* key) const;
  // Takes the loader with the same key out of the loaded list, else out of
  // the working list; the caller's pointer stays valid.
  void Remove(const ResourceLoaderPtr& loader);
  // A texture of the common dictionary; null when not held or absent.
  const Drawing::Texture* GetCommonTexture(const char* name) const;
  // A texture of the current stage's minimap dictionary.
  const Drawing::Texture* GetMiniMapTexture(const char* name) const;
  // An entry of the common script zip; the zip keeps the data.
  const uint8_t* GetCommonLuaData(const char* name, uint32_t* size) const;
  // An entry of the ready PKD loader of that path; else null.
  const uint8_t* GetPkdEntry(const char* path, const char* name, uint32_t* size = nullptr) const;
  // The zip image of an effect package in the resident effect package
  // (".zip" appended when the name has no extension).
  const uint8_t* GetEffectPackageData(const char* name, uint32_t* size = nullptr) const;
  // LayoutPackageSource: the zip image of a layout package in the map
  // layout package (".zip" appended when the name has no extension).
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override;
  void ClearTextureCache();

  // Loaders still working (the start-up waits for none).
  size_t GetLoadingCount() const { return loading_.size(); }
  size_t GetLoadedCount() const { return loaded_.size(); }
  size_t GetCachedDictionaryCount() const { return dictionaryCache_.size(); }

 private:
  struct CachedDictionary {
    ResourceLoaderPtr loader;
    uint8_t subtype = 0;
    std::string name;
  };

  std::vector<ResourceLoaderPtr> loading_;
  std::vector<ResourceLoaderPtr> loaded_;
  std::vector<CachedDictionary> dictionaryCache_;
};

// The resource manager the registry holds (its first task of type 80 that
// has not ended); null for a null registry, when there is none, or when
// the task of that type is of another class (a test double).
ResourceManager* FindResourceManager(const TaskRegistry* registry);
// The device texture of the running map's common texture of that name;
// null while its dictionary does not hold it or it has no device texture.
dav::Texture* FindCommonDeviceTexture(const char* name);
// The device texture's size in texels; false without one or when empty.
bool GetDeviceTextureSize(const dav::Texture* texture, float* width, float* height);

}  // namespace TMap
