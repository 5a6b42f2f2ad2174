#include "common/source/module/tmap/core/resource/resourcemanager.h"

#include <algorithm>
#include <cstdio>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/zip.h"
#include "engine/renderer/devicetexture.h"
#include "native/log.h"

namespace TMap {
namespace {

// A package entry name: ".zip" added when the name has no extension.
std::string ZipEntryName(const char* name) {
  std::string entry = name;
  if (entry.find('.') == std::string::npos) entry += ".zip";
  return entry;
}

template <typename T>
std::shared_ptr<T> AsKind(const ResourceLoaderPtr& loader, uint8_t kind) {
  if (loader == nullptr || loader->GetKind() != kind) return nullptr;
  return std::static_pointer_cast<T>(loader);
}

}  // namespace

std::string GetResidentPath(const char* name) {
  if (name == nullptr || name[0] == '\0') return {};
  return std::string("data/tmap/resident/") + name;
}

ResourceManager* FindResourceManager(const TaskRegistry* registry) {
  return registry != nullptr
             ? dynamic_cast<ResourceManager*>(registry->FindTask(TaskType::kResourceManager))
             : nullptr;
}

dav::Texture* FindCommonDeviceTexture(const char* name) {
  const ResourceManager* manager = FindResourceManager(GetRoot());
  const Drawing::Texture* texture = manager != nullptr ? manager->GetCommonTexture(name) : nullptr;
  if (texture == nullptr || texture->texture == nullptr || texture->texture->Get() == nullptr) {
    return nullptr;
  }
  return texture->texture;
}

bool GetDeviceTextureSize(const dav::Texture* texture, float* width, float* height) {
  if (texture == nullptr || texture->Get() == nullptr) return false;
  *width = static_cast<float>(texture->Get()->GetWidth());
  *height = static_cast<float>(texture->Get()->GetHeight());
  return *width > 0.0f && *height > 0.0f;
}

ResourceManager::ResourceManager() : Task(TaskType::kResourceManager, false) {}

ResourceManager::~ResourceManager() {
  dictionaryCache_.clear();
  for (const ResourceLoaderPtr& loader : loaded_) loader->Release();
  for (const ResourceLoaderPtr& loader : loading_) loader->Release();
  loaded_.clear();
  loading_.clear();
}

void ResourceManager::Update(const TaskParam& param) {
  (void)param;
  Update();
}

void ResourceManager::Update() {
  // Step every working loader once; ready ones move on, failed and idle
  // ones are left to their requesters. (The list is walked as a copy, so a
  // request made while stepping is queued for the next update.)
  std::vector<ResourceLoaderPtr> working;
  working.swap(loading_);
  for (ResourceLoaderPtr& loader : working) {
    loader->Update();
    const uint8_t state = loader->GetState();
    if (state == ResourceLoader::kReading || state == ResourceLoader::kUnpacking) {
      loading_.push_back(std::move(loader));
    } else if (state == ResourceLoader::kReady) {
      loaded_.push_back(std::move(loader));
    }
  }
  // Drop what nobody but the manager holds, unless resident.
  std::erase_if(loaded_, [](const ResourceLoaderPtr& loader) {
    return !loader->IsResident() && loader.use_count() == 1;
  });
}

ResourceLoaderPtr ResourceManager::Request(uint8_t kind, const char* name, bool resident,
                                           const uint8_t* image, size_t imageSize,
                                           uint8_t subtype) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (ResourceLoaderPtr found = FindLoader(kind, subtype, name)) return found;

  ResourceLoaderPtr loader;
  bool refused = false;
  switch (kind) {
    case ResourceLoader::kKindTextureDictionary:
      loader = std::make_shared<TxdLoader>(name, subtype, resident);
      refused = !IsSafeDataName(name) || TxdLoader::MakePath(subtype, name).empty();
      break;
    case ResourceLoader::kKindBinary:
      loader = std::make_shared<BinaryLoader>(name, resident);
      break;
    case ResourceLoader::kKindKomaPackage:
      loader = std::make_shared<KomaLoader>(name, image, imageSize, resident);
      refused = !IsSafeDataName(name);
      break;
    case ResourceLoader::kKindZip:
      loader = std::make_shared<ZipLoader>(name, image, imageSize, resident);
      break;
    case ResourceLoader::kKindPkd:
      loader = std::make_shared<PkdLoader>(name, resident);
      break;
    case ResourceLoader::kKindEffectPackage:
      loader = std::make_shared<EffectLoader>(name, image, imageSize, resident);
      refused = !IsSafeDataName(name);
      break;
    default:
      native::Log("[TMap::ResourceManager] 不明なリソースの種類です。(%u)\n", kind);
      return nullptr;
  }
  if (refused) {
    // A name that would leave its folder (or a pattern that does not
    // exist) never reads anything: the requester sees a failed loader.
    native::Log("[TMap::ResourceManager] 使えないリソース名です。(%s)\n", name);
    loader->Fail();
    return loader;
  }
  loading_.push_back(loader);
  return loader;
}

std::shared_ptr<BinaryLoader> ResourceManager::LoadBinary(const char* path, bool resident) {
  return AsKind<BinaryLoader>(Request(ResourceLoader::kKindBinary, path, resident),
                              ResourceLoader::kKindBinary);
}

std::shared_ptr<KomaLoader> ResourceManager::LoadKomaPackage(const char* name, const uint8_t* image,
                                                             size_t imageSize, bool resident) {
  return AsKind<KomaLoader>(
      Request(ResourceLoader::kKindKomaPackage, name, resident, image, imageSize),
      ResourceLoader::kKindKomaPackage);
}

std::shared_ptr<ZipLoader> ResourceManager::LoadZip(const char* path, const uint8_t* image,
                                                    size_t imageSize, bool resident) {
  return AsKind<ZipLoader>(Request(ResourceLoader::kKindZip, path, resident, image, imageSize),
                           ResourceLoader::kKindZip);
}

std::shared_ptr<PkdLoader> ResourceManager::LoadPkd(const char* path, bool resident) {
  return AsKind<PkdLoader>(Request(ResourceLoader::kKindPkd, path, resident),
                           ResourceLoader::kKindPkd);
}

std::shared_ptr<PkdLoader> ResourceManager::LoadKomaPkd(const Database::SpecId& id, bool resident) {
  const std::string path = kKomaFolder + Database::formatSpecId(id) + ".pkd";
  return LoadPkd(path.c_str(), resident);
}

std::shared_ptr<EffectLoader> ResourceManager::LoadEffectPackage(const char* name,
                                                                 const uint8_t* image,
                                                                 size_t imageSize, bool resident) {
  return AsKind<EffectLoader>(
      Request(ResourceLoader::kKindEffectPackage, name, resident, image, imageSize),
      ResourceLoader::kKindEffectPackage);
}

std::shared_ptr<TxdLoader> ResourceManager::LoadTextureDictionary(const char* name, bool resident,
                                                                  bool useCache, uint8_t subtype) {
  constexpr uint8_t kKind = ResourceLoader::kKindTextureDictionary;
  if (!useCache)
    return AsKind<TxdLoader>(Request(kKind, name, resident, nullptr, 0, subtype), kKind);
  if (name == nullptr || name[0] == '\0') return nullptr;
  // A cached dictionary that failed is forgotten, so asking again reads
  // the file again (as a request outside the cache does).
  std::erase_if(dictionaryCache_,
                [](const CachedDictionary& cached) { return cached.loader->IsFailed(); });
  for (const CachedDictionary& cached : dictionaryCache_)
    if (cached.subtype == subtype && cached.name == name)
      return AsKind<TxdLoader>(cached.loader, kKind);
  ResourceLoaderPtr loader = Request(kKind, name, resident, nullptr, 0, subtype);
  if (loader == nullptr) return nullptr;
  if (dictionaryCache_.size() >= kDictionaryCacheSize) {
    // Held by the cache and the manager only: nobody uses it.
    const auto unused =
        std::find_if(dictionaryCache_.begin(), dictionaryCache_.end(),
                     [](const CachedDictionary& cached) { return cached.loader.use_count() < 3; });
    if (unused != dictionaryCache_.end()) dictionaryCache_.erase(unused);
  }
  dictionaryCache_.push_back({loader, subtype, name});
  return AsKind<TxdLoader>(loader, kKind);
}

ResourceLoaderPtr ResourceManager::FindLoader(uint8_t kind, uint8_t subtype,
                                              const char* key) const {
  if (key == nullptr || key[0] == '\0') return nullptr;
  const std::string wanted = key;
  for (const auto* list : {&loaded_, &loading_})
    for (const ResourceLoaderPtr& loader : *list)
      if (loader->HasKey(kind, subtype, wanted)) return loader;
  return nullptr;
}

void ResourceManager::Remove(const ResourceLoaderPtr& loader) {
  if (loader == nullptr) return;
  for (auto* list : {&loaded_, &loading_}) {
    const auto it = std::find_if(list->begin(), list->end(), [&](const ResourceLoaderPtr& held) {
      return held->HasKey(loader->GetKind(), loader->GetSubtype(), loader->GetKey());
    });
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
}

const Drawing::Texture* ResourceManager::GetCommonTexture(const char* name) const {
  auto dictionary = AsKind<TxdLoader>(
      FindLoader(ResourceLoader::kKindTextureDictionary, kDictionaryMap, kCommonDictionary),
      ResourceLoader::kKindTextureDictionary);
  return dictionary != nullptr ? dictionary->FindTexture(name) : nullptr;
}

const Drawing::Texture* ResourceManager::GetMiniMapTexture(const char* name) const {
  // The stage's pictures are read once, from its first variant's folder:
  // the main part after an opening event battle keeps them.
  const int32_t stage = GetCurrentStageRecord().stageNumber / 10 * 10 + 1;
  char folder[32];
  std::snprintf(folder, sizeof folder, "%03d_%03d", stage / 1000, stage % 1000);
  auto dictionary = AsKind<TxdLoader>(
      FindLoader(ResourceLoader::kKindTextureDictionary, kDictionaryMiniMap, folder),
      ResourceLoader::kKindTextureDictionary);
  return dictionary != nullptr ? dictionary->FindTexture(name) : nullptr;
}

const uint8_t* ResourceManager::GetCommonLuaData(const char* name, uint32_t* size) const {
  if (size != nullptr) *size = 0;
  auto zip = AsKind<ZipLoader>(FindLoader(ResourceLoader::kKindZip, 0, kCommonLuaPath),
                               ResourceLoader::kKindZip);
  return zip != nullptr ? zip->FindEntryData(name, size, false) : nullptr;
}

const uint8_t* ResourceManager::GetPkdEntry(const char* path, const char* name,
                                            uint32_t* size) const {
  if (size != nullptr) *size = 0;
  auto package =
      AsKind<PkdLoader>(FindLoader(ResourceLoader::kKindPkd, 0, path), ResourceLoader::kKindPkd);
  return package != nullptr ? package->FindEntry(name, size) : nullptr;
}

const uint8_t* ResourceManager::GetEffectPackageData(const char* name, uint32_t* size) const {
  if (size != nullptr) *size = 0;
  if (name == nullptr || !IsSafeDataName(name)) return nullptr;
  return GetPkdEntry(kEffectPackagePath, ZipEntryName(name).c_str(), size);
}

const uint8_t* ResourceManager::LoadLayoutPackage(const char* name, size_t* size) {
  if (size != nullptr) *size = 0;
  if (name == nullptr || !IsSafeDataName(name)) return nullptr;
  uint32_t entrySize = 0;
  const uint8_t* data = GetPkdEntry(kLayoutPackagePath, ZipEntryName(name).c_str(), &entrySize);
  if (size != nullptr) *size = entrySize;
  return data;
}

void ResourceManager::ClearTextureCache() { dictionaryCache_.clear(); }

}  // namespace TMap
