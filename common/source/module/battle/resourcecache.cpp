#include "common/source/module/battle/resourcecache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_map>

#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/system/file/file.h"
#include "engine/effect/effectfactory.h"
#include "engine/platform/asyncwork.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/renderer.h"
#include "native/log.h"

namespace Btl {
namespace {

// Both maps start with 8 buckets and are cut back to 8 when cleared.
constexpr size_t kMapBuckets = 8;

template <typename Value>
std::unordered_map<std::string, std::shared_ptr<Value>>& Map() {
  static std::unordered_map<std::string, std::shared_ptr<Value>> map = [] {
    std::unordered_map<std::string, std::shared_ptr<Value>> made(kMapBuckets);
    made.max_load_factor(1.0f);
    return made;
  }();
  return map;
}

template <typename Value>
void ClearMap() {
  auto& map = Map<Value>();
  map.clear();
  map.rehash(kMapBuckets);
}

struct LoaderContext {
  std::atomic<bool> held{false};
  std::unique_ptr<dav::Renderer::ContextLock> lock;
};

LoaderContext& Context() {
  static LoaderContext context;
  return context;
}

}  // namespace

DataHolder::~DataHolder() { File::FreeBuffer(buffer_); }

ZipHolder::~ZipHolder() {
  zip_.close();
  File::FreeBuffer(buffer_);
}

HolderPtr FileCache::Find(std::string_view key) {
  const std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key.size() != key.size() || it->key != key) continue;
    std::printf("File cache hit - \"%s\"\n", it->key.c_str());
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().holder;
  }
  return nullptr;
}

void FileCache::Insert(std::string_view key, HolderPtr holder) {
  if (holder == nullptr) return;
  const std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key != key) continue;
    usedBytes_ -= it->holder->Size();
    entries_.erase(it);
    break;
  }
  const int64_t size = holder->Size();
  if (budget_ != 0 && usedBytes_ + size > budget_) {
    std::printf("Btl file cache full. Discards the least recently used items.\n");
  }
  while (usedBytes_ + size > budget_) {
    if (entries_.empty()) return;
    usedBytes_ -= entries_.back().holder->Size();
    entries_.pop_back();
  }
  entries_.push_front({std::string(key), std::move(holder)});
  usedBytes_ += size;
}

HolderPtr FileCache::Get(std::string_view path) {
  if (HolderPtr hit = Find(path)) return hit;
  const std::string text(path);
  uint32_t size = 0;
  uint8_t* bytes = ReadWholeFile(text.c_str(), &size);
  if (bytes == nullptr) return nullptr;
  HolderPtr holder = std::make_shared<DataHolder>(bytes, size);
  Insert(path, holder);
  return holder;
}

void FileCache::Clear() {
  const std::lock_guard<std::mutex> hold(mutex_);
  entries_.clear();
  usedBytes_ = 0;
}

int64_t FileCache::GetBudget() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return budget_;
}

void FileCache::SetBudget(int64_t budget) {
  const std::lock_guard<std::mutex> hold(mutex_);
  budget_ = budget;
}

size_t FileCache::GetCount() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return entries_.size();
}

int64_t FileCache::GetUsedBytes() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return usedBytes_;
}

FileCache& GetFileCache() {
  static FileCache cache;
  return cache;
}

std::shared_ptr<ZipHolder> MakeZipHolder(uint8_t* buffer, uint32_t fileSize) {
  if (buffer == nullptr) return nullptr;
  std::shared_ptr<ZipHolder> holder(new ZipHolder());
  holder->buffer_ = buffer;
  ZipFile& zip = holder->zip_;
  zip.open(buffer, fileSize);
  // Sizes are added in 64 bits and checked before anything is unpacked: the
  // headers are the package's own word, and a lying one must not make the
  // cache allocate what it never keeps.
  int64_t total = fileSize;
  for (int i = 0; i < zip.getCount(); ++i) {
    const int64_t entrySize = zip.getSize(i);
    total += entrySize;
    if (entrySize > kMaxZipEntryBytes || total > kMaxZipPackageBytes) {
      native::Log("## Btl::MakeZipHolder - \"%s\" unpacks to more than a package may hold\n",
                  zip.getName(i));
      return nullptr;
    }
  }
  holder->size_ = total;
  for (int i = 0; i < zip.getCount(); ++i) {
    Zip::Entry* entry = zip.getEntry(i);
    DecompressionPool::Decompress(entry);
    if (entry->failed != 0) {
      // Its callers would read a picture or model that is not there.
      native::Log("## Btl::MakeZipHolder - entry \"%s\" does not unpack; the package is refused\n",
                  entry->name);
      return nullptr;
    }
  }
  return holder;
}

std::shared_ptr<ZipHolder> LoadZip(std::string_view pathWithoutZip) {
  if (HolderPtr hit = GetFileCache().Find(pathWithoutZip)) {
    return std::dynamic_pointer_cast<ZipHolder>(hit);
  }
  const std::string path = std::string(pathWithoutZip) + ".zip";
  uint32_t size = 0;
  uint8_t* bytes = ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) return nullptr;
  std::shared_ptr<ZipHolder> holder = MakeZipHolder(bytes, size);
  if (holder != nullptr) GetFileCache().Insert(pathWithoutZip, holder);
  return holder;
}

std::shared_ptr<dav::effect::EffectFactory> FindEffectPackage(const std::string& key) {
  auto& map = Map<dav::effect::EffectFactory>();
  const auto it = map.find(key);
  return it != map.end() ? it->second : nullptr;
}

void StoreEffectPackage(const std::string& key,
                        std::shared_ptr<dav::effect::EffectFactory> factory) {
  Map<dav::effect::EffectFactory>()[key] = std::move(factory);
}

std::shared_ptr<dav::Texture> FindTexture(const std::string& key) {
  auto& map = Map<dav::Texture>();
  const auto it = map.find(key);
  return it != map.end() ? it->second : nullptr;
}

void StoreTexture(const std::string& key, std::shared_ptr<dav::Texture> texture) {
  Map<dav::Texture>()[key] = std::move(texture);
}

void ClearEffectPackages() { ClearMap<dav::effect::EffectFactory>(); }
void ClearTextures() { ClearMap<dav::Texture>(); }
size_t GetEffectPackageCount() { return Map<dav::effect::EffectFactory>().size(); }
size_t GetTextureCount() { return Map<dav::Texture>().size(); }

void AcquireLoaderContext() {
  LoaderContext& context = Context();
  if (context.held.load()) return;
  context.held.store(true);
  context.lock.reset();
  if (dav::Renderer* renderer = dav::Renderer::GetInstance())
    context.lock = renderer->LockContext();
}

void ReleaseLoaderContext() {
  LoaderContext& context = Context();
  if (!context.held.load()) return;
  context.held.store(false);
  context.lock.reset();
}

bool IsLoaderContextHeld() { return Context().held.load(); }

void WaitForFile(File::Handle* request) {
  if (request == nullptr) return;
  if (IsLoaderContextHeld()) {
    // A fixed-step frame holds its thread's loads back to the frame's end:
    // one waited for here starts now, or the wait would never end.
    if (dav::AreLoadsHeld()) File::Manager::ReleaseHeld();
    while (request->wait(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } else {
    request->wait(true);
  }
}

uint8_t* ReadWholeFile(const char* path, uint32_t* size) {
  File::Handle request;
  if (!request.open(path)) return nullptr;
  request.read(0, 0, nullptr);
  WaitForFile(&request);
  if (request.getState() == File::Handle::kError) return nullptr;
  uint8_t* bytes = request.getData(true);
  if (bytes == nullptr) return nullptr;
  if (size != nullptr) *size = request.getSize();
  return bytes;
}

PreloadedScenes::PreloadedScenes() = default;
PreloadedScenes::~PreloadedScenes() = default;

void PreloadedScenes::Add(std::string_view name, std::unique_ptr<Scene::SceneManager> manager) {
  if (manager == nullptr) return;
  while (!entries_.empty() && entries_.size() >= std::max<size_t>(capacity_, 1)) {
    entries_.pop_back();
  }
  entries_.push_front(Entry{std::string(name), std::move(manager)});
}

bool PreloadedScenes::Holds(const Scene::SceneManager* manager) const {
  if (manager == nullptr) return false;
  for (const Entry& entry : entries_) {
    if (entry.manager.get() == manager) return true;
  }
  return false;
}

Scene::SceneManager* PreloadedScenes::Find(std::string_view name) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name != name) continue;
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().manager.get();
  }
  return nullptr;
}

void PreloadedScenes::Clear() {
  entries_.clear();
  capacity_ = kDefaultCapacity;
}

PreloadedScenes& GetPreloadedScenes() {
  static PreloadedScenes scenes;
  return scenes;
}

void ResetResources() {
  GetFileCache().Clear();
  GetPreloadedScenes().Clear();
  GetFileCache().SetBudget(FileCache::kDefaultBudget);
  ClearTextures();
  ClearEffectPackages();
  Scene::ReleaseResidentTables();
  ReleaseLoaderContext();
}

}  // namespace Btl
