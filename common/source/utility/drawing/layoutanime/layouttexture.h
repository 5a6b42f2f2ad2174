#pragma once
// The registry of texture dictionaries that every layout manager owns (and
// that screens may keep for pictures of their own).
//
// A texture dictionary is one ".txd" file: a zip archive whose entries are
// images (PNG, DDS, the program's raw format and the others that
// Drawing::Texture reads), each entry one sub-texture named after the
// entry up to its last '.'. A dictionary is read from a file (through the
// "File Manager" thread), from a zip image in memory (the dictionary of a
// layout package) or made of one texture shared with another owner. Its
// entries are inflated on the decompression threads; the registry only
// polls them. Once read, a dictionary fades in (2.0 a second from its
// initial fade) and is loaded at 1.0.
//
// Sub-textures are found by name in one named dictionary or in any; a name
// found in any dictionary is remembered in a name cache (the soft reset
// empties it). IsReady tells whether every dictionary that blocks readiness
// had settled before the last Update; the layout packages wait for it.
//
// A dictionary that cannot be read (a missing or unreadable file) or whose
// archive is damaged fails, with one line in the log. A dictionary that
// could not be read at all is settled at once: it never loads, holds no
// sub-texture and never holds the registry's readiness up, so screens go
// on and show what the other dictionaries hold. A damaged archive keeps
// the entries listed before the damage and loads with them.
//
// With a byte budget, Update keeps the loaded dictionaries of eviction
// classes 1, 2 and 4 under it: those not looked up since the previous
// update go, least recently used first, lowest class first. Other classes
// (layout packages register theirs with class 16) are never evicted. A
// shared-texture dictionary that is not looked up between two updates is
// dropped while there is a budget.
//
// Keys: AddTxdFile keys a dictionary by the file name after the last '/'
// up to the last '.' ("ui/icons.txd" is "icons"); AddTxdData by the name up
// to its last '.', folders included ("ui/icons.txd" is "ui/icons");
// AddSharedTexture by the name as given. Names compare byte for byte.
//
// Textures are device textures: stepping the registry (Update) makes them,
// so it runs where a GL context of the render device is current (the main
// thread, or a thread holding the renderer's context lock).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/system/drawing/texture.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/txd.h"
#include "engine/renderer/devicetexture.h"

namespace LayoutAnime {

// One dictionary.
class DecorateTexture {
 public:
  // An empty dictionary that loads nothing until one of the Load forms
  // starts it; the initial fade is where its fade-in starts.
  DecorateTexture(std::string name, bool synchronous, bool blocksReadiness, int evictionClass,
                  float initialFade);
  // Releases every sub-texture (or the shared texture's reference), and
  // closes the archive view and the file request (cancelling what is still
  // inflating or being read).
  virtual ~DecorateTexture();
  DecorateTexture(const DecorateTexture&) = delete;
  DecorateTexture& operator=(const DecorateTexture&) = delete;

  // File form: starts reading the dictionary file at `path` (relative to
  // the data root).
  void LoadFile(const char* path);
  // Memory form: a dictionary over a copy of a zip image; the inflation of
  // its entries is queued at once.
  void LoadImage(const uint8_t* image, size_t size);
  // Shared form: one sub-texture named like the dictionary, loaded at once
  // (fade 1.0, used); its size counts the texture's bytes.
  void HoldTexture(dav::TexturePtr texture);

  // One loading step: the fade rises by 2 a second once the entries are
  // read (loaded at 1.0); the entries become sub-textures once the file is
  // read and its entries inflated. A file that cannot be read is reported
  // once and leaves the dictionary failed and never loaded; a damaged
  // archive is reported once and loads with the entries it lists.
  void Step(float dt);

  // The sub-texture of that name (exact compare), marking the dictionary
  // used; null when it has none (or its image could not be decoded).
  dav::Texture* FindSubTexture(const std::string& name);
  // The same as a counted reference: a holder keeps the texture alive
  // after the dictionary is evicted or removed.
  dav::TexturePtr FindSubTextureRef(const std::string& name);
  bool HasSubTexture(const std::string& name) const;

  const std::string& GetName() const { return name_; }
  bool IsLoaded() const { return loaded_; }
  bool AreEntriesRead() const { return entriesRead_; }
  bool BlocksReadiness() const { return blocksReadiness_; }
  bool IsShared() const { return shared_ != nullptr; }
  // The file could not be read or its archive is damaged.
  bool IsFailed() const { return failed_; }
  // Loaded, or failed with nothing left to load: no longer waited for.
  bool IsSettled() const {
    return loaded_ || (failed_ && !entriesRead_ && request_ == nullptr && view_ == nullptr);
  }
  float GetFade() const { return fade_; }
  int GetEvictionClass() const { return evictionClass_; }
  int64_t GetTotalBytes() const { return totalBytes_; }
  size_t GetSubTextureCount() const { return IsShared() ? 1 : subTextures_.size(); }
  bool IsUsed() const { return used_; }
  void MarkUsed() { used_ = true; }
  void ClearUsed() { used_ = false; }

 private:
  void ReadEntries();
  // Opens the archive view over `size` bytes and queues every entry; a
  // damaged archive is reported once and marks the dictionary failed.
  void OpenView(const uint8_t* image, size_t size);

  std::unique_ptr<File::Handle> request_;
  std::unique_ptr<Txd::Handle> view_;
  // The zip image of the memory form, copied so that it never depends on
  // the lifetime of whoever supplied it; freed once read.
  std::vector<uint8_t> image_;
  bool synchronous_;
  // Counted references whose last owner releases the texture with its
  // palette; null for an entry whose image could not be decoded.
  std::map<std::string, dav::TexturePtr> subTextures_;
  bool loaded_ = false;
  bool entriesRead_ = false;
  bool failed_ = false;
  float fade_;
  std::string name_;
  bool blocksReadiness_;
  bool used_ = false;
  int64_t totalBytes_ = 0;
  int evictionClass_;
  dav::TexturePtr shared_;
};

class LayoutTexture {
 public:
  // Bytes in one MiB of the budget.
  static constexpr int64_t kBytesPerMiB = 1048576;
  // The only eviction classes the budget evicts, in the order it tries
  // them.
  static constexpr int kEvictableClasses[] = {1, 2, 4};

  // A budget above 0 MiB bounds the evictable dictionaries; otherwise the
  // registry has none.
  explicit LayoutTexture(float budgetMiB);
  // Empties the name cache and the eviction list and deletes every
  // dictionary.
  virtual ~LayoutTexture();
  LayoutTexture(const LayoutTexture&) = delete;
  LayoutTexture& operator=(const LayoutTexture&) = delete;

  // AddTxdFile, not synchronous, with initial fade 0.
  void AddTxd(const char* path, int evictionClass, bool blocksReadiness);
  // Adds a dictionary read from the file at `path`. A path without '.' is
  // reported as a bad file name, one whose extension is not ".txd" or
  // ".TXD" as not a dictionary; neither adds anything. A dictionary of the
  // same key already registered is only marked used. With blocksReadiness
  // the registry is not ready until the dictionary has loaded.
  void AddTxdFile(const char* path, bool synchronous, bool blocksReadiness, int evictionClass,
                  float initialFade);
  // Adds a dictionary over a zip image in memory (copied). The name must
  // end in ".txd" or ".TXD": a name without '.' is reported and ignored,
  // another extension ignored silently.
  void AddTxdData(const uint8_t* image, size_t size, const char* name, bool synchronous,
                  bool blocksReadiness, int evictionClass, float initialFade);
  // Adds a one-texture dictionary holding a reference to `texture`; a null
  // texture is reported and adds nothing.
  void AddSharedTexture(dav::TexturePtr texture, const char* name, int evictionClass);

  // The dictionary of that key, marked used and most recently used; the
  // shared empty dictionary (no name, no sub-textures, fade 0) when none.
  DecorateTexture* FindDictionary(const std::string& name);
  // Whether a dictionary of that key exists (nothing is marked).
  bool HasDictionary(const std::string& name) const;
  // True when some dictionary holds a sub-texture of that name; fills the
  // name cache.
  bool HasTexture(const char* name);
  // The sub-texture `name`: with a dictionary name only from that
  // dictionary, else from the dictionary the name cache gives or the first
  // in name order that holds it (then cached). `dictionary` (may be null)
  // receives the dictionary that answered, or null.
  dav::Texture* FindTexture(const char* name, DecorateTexture** dictionary,
                            const std::string& dictionaryName = {});
  // FindTexture as a counted reference (what nodes that keep a texture
  // across frames hold).
  dav::TexturePtr FindTextureRef(const char* name, DecorateTexture** dictionary,
                                 const std::string& dictionaryName = {});
  // FindTexture with the answering dictionary's fade (0 when not found).
  std::pair<dav::Texture*, float> GetTexture(const char* name,
                                             const std::string& dictionaryName = {});
  // The fade of the dictionary the name cache gives for a sub-texture of
  // that name, else of the dictionary of that key; 0 when neither exists.
  float GetFade(const std::string& name) const;
  // Removes the dictionary of exactly that key (nothing when none).
  void RemoveDictionary(const std::string& name);
  // Empties the sub-texture name cache (soft reset).
  void ClearNameCache() { nameCache_.clear(); }

  // Evicts over the budget (by the bytes the previous update counted),
  // recomputes readiness and the used bytes, steps every dictionary still
  // loading and drops the shared-texture dictionaries left unused.
  void Update(float dt);
  bool IsReady() const { return ready_; }
  // Whether a dictionary is still on its way: neither loaded nor failed.
  // A texture looked for in vain counts as missing only once this is
  // false.
  bool IsLoading() const;

  bool HasBudget() const { return budget_ >= 0; }
  // -1 without a budget.
  int64_t GetBudget() const { return budget_; }
  // The bytes of every dictionary as the last update counted them; 0
  // without a budget.
  int64_t GetUsedBytes() const { return usedBytes_; }
  size_t GetDictionaryCount() const { return dictionaries_.size(); }
  size_t GetNameCacheSize() const { return nameCache_.size(); }
  // Dictionaries added while there was a budget, least recently used
  // first.
  const std::vector<DecorateTexture*>& GetEvictionList() const { return evictionList_; }

 private:
  DecorateTexture* Find(const std::string& key) const;
  // Registers a new dictionary under `key` (the caller checked it is not
  // there).
  DecorateTexture* Insert(const std::string& key, std::unique_ptr<DecorateTexture> dictionary);
  // Moves a dictionary to the most recently used end of the eviction list.
  void Touch(DecorateTexture* dictionary);
  void Remove(DecorateTexture* dictionary);
  void Evict();

  std::map<std::string, std::unique_ptr<DecorateTexture>> dictionaries_;
  std::map<std::string, DecorateTexture*> nameCache_;
  bool ready_ = false;
  int64_t usedBytes_ = 0;
  int64_t budget_ = -1;
  std::vector<DecorateTexture*> evictionList_;
};

// The key of a dictionary name: everything before the last '.'.
std::string DictionaryKey(const std::string& name);

}  // namespace LayoutAnime
