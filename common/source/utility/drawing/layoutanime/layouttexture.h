#pragma once
// The registry of texture dictionaries that every layout manager owns.
//
// A texture dictionary is one ".txd" file: a zip archive whose entries are
// images, each entry one named sub-texture. The layout packages register
// the dictionary they carry (from the package's own bytes) when they load,
// wait until every dictionary that blocks readiness has finished loading,
// and remove it again with the package.
//
// The registry keys a dictionary by its name up to the last '.' ("menu.txd"
// is "menu"), folders included. Lookups by sub-texture name are remembered
// in a name cache, which the soft reset empties.
//
// Textures are device textures: stepping the registry (Update) makes them,
// so it runs where a GL context of the render device is current (the main
// thread, or a thread holding the renderer's context lock).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/txd.h"

namespace LayoutAnime {

// One dictionary.
class DecorateTexture {
 public:
  // A dictionary over a copy of a zip image; the inflation of its entries
  // is queued at once.
  DecorateTexture(std::string name, const uint8_t* image, size_t size, bool synchronous,
                  bool blocksReadiness, int evictionClass, float initialFade);
  // Releases every sub-texture and cancels inflation still under way.
  virtual ~DecorateTexture();
  DecorateTexture(const DecorateTexture&) = delete;
  DecorateTexture& operator=(const DecorateTexture&) = delete;

  // One loading step: the entries become sub-textures once inflated, then
  // the fade rises by 2 a second and the dictionary is loaded at 1.0.
  void Step(float dt);

  // The sub-texture of that name (exact compare), marking the dictionary
  // used; null when it has none.
  dav::Texture* FindSubTexture(const std::string& name);
  bool HasSubTexture(const std::string& name) const;

  const std::string& GetName() const { return name_; }
  bool IsLoaded() const { return loaded_; }
  bool AreEntriesRead() const { return entriesRead_; }
  bool BlocksReadiness() const { return blocksReadiness_; }
  float GetFade() const { return fade_; }
  int GetEvictionClass() const { return evictionClass_; }
  int64_t GetTotalBytes() const { return totalBytes_; }
  size_t GetSubTextureCount() const { return subTextures_.size(); }
  bool IsUsed() const { return used_; }
  void MarkUsed() { used_ = true; }
  void ClearUsed() { used_ = false; }

 private:
  void ReadEntries();

  std::string name_;
  // The dictionary's zip image, copied so that it never depends on the
  // lifetime of the package that supplied it; freed once read.
  std::vector<uint8_t> image_;
  std::unique_ptr<Txd::Handle> view_;
  bool synchronous_;
  std::map<std::string, Drawing::Texture> subTextures_;
  bool loaded_ = false;
  bool entriesRead_ = false;
  float fade_;
  bool blocksReadiness_;
  bool used_ = false;
  int64_t totalBytes_ = 0;
  int evictionClass_;
};

class LayoutTexture {
 public:
  // Bytes in one MiB of the budget.
  static constexpr int64_t kBytesPerMiB = 1048576;

  // A budget above 0 MiB bounds the evictable dictionaries; otherwise the
  // registry has none.
  explicit LayoutTexture(float budgetMiB);
  virtual ~LayoutTexture();
  LayoutTexture(const LayoutTexture&) = delete;
  LayoutTexture& operator=(const LayoutTexture&) = delete;

  // Adds a dictionary over a zip image in memory (copied). The name must
  // end in ".txd" or ".TXD": a name without '.' is reported and ignored,
  // another extension ignored silently. A dictionary of the same key
  // already registered is only marked used. With blocksReadiness the
  // registry is not ready until the dictionary has loaded.
  void AddTxdData(const uint8_t* image, size_t size, const char* name, bool synchronous,
                  bool blocksReadiness, int evictionClass, float initialFade);

  // The dictionary of that key, marked used; null when none.
  DecorateTexture* FindDictionary(const std::string& name);
  // True when some dictionary holds a sub-texture of that name; fills the
  // name cache.
  bool HasTexture(const char* name);
  // Removes the dictionary of exactly that key (nothing when none).
  void RemoveDictionary(const std::string& name);
  // Empties the sub-texture name cache (soft reset).
  void ClearNameCache() { nameCache_.clear(); }

  // Recomputes readiness (every blocking dictionary loaded before this
  // step) and steps every dictionary still loading.
  void Update(float dt);
  bool IsReady() const { return ready_; }

  // -1 without a budget.
  int64_t GetBudget() const { return budget_; }
  size_t GetDictionaryCount() const { return dictionaries_.size(); }
  size_t GetNameCacheSize() const { return nameCache_.size(); }

 private:
  std::map<std::string, std::unique_ptr<DecorateTexture>> dictionaries_;
  std::map<std::string, DecorateTexture*> nameCache_;
  bool ready_ = false;
  int64_t budget_ = -1;
};

// The key of a dictionary name: everything before the last '.'.
std::string DictionaryKey(const std::string& name);

}  // namespace LayoutAnime
