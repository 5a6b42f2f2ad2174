#pragma once
// Sound-effect banks: groups of effect files loaded in advance so that
// effects play from memory. An entry is either a whole PKD package of
// effects ("system.pkd", loaded from data/sound/se/) or one effect file
// (an 11-character name such as "sa00010.hqa" from data/sound/se/system/,
// any other name from data/sound/se/battle/). Reads go through the file
// layer's loader thread; everything else runs on the main thread.
//
// A bank whose release was requested is freed by the list's per-frame
// step once no channel uses it and nothing is loading.
//
// Effect names come from scripts and effect data and end up in a path, so
// a name with a folder separator ('/' or '\\') or "..", or one too long
// for an entry (32 characters or more), is refused.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/system/file/file.h"

namespace Sound {

// Whether a name may name an effect file: not null, at most 31
// characters, no '/', '\\' or "..".
bool IsValidEffectName(const char* name);

class SeBank {
 public:
  static constexpr size_t kNameCapacity = 32;

  SeBank() = default;
  ~SeBank() { Clear(); }
  SeBank(const SeBank&) = delete;
  SeBank& operator=(const SeBank&) = delete;

  // Queues the read of a package or a single effect file. False for a
  // name shorter than 5 characters, an invalid name (with a message), and
  // for a single file that the bank already holds (as a file, or inside
  // its loaded package).
  bool Add(const char* name);
  // The data and size of an effect by name (case-insensitive). Searches
  // the single files up to the first package, then that package only.
  // False while the file or package is still loading or when absent; a
  // single file found with both outputs null gives true at once.
  bool Find(const char* name, const uint8_t** data, uint32_t* size);
  // True while an entry is still loading; with wait, first waits (idle
  // frames) for every entry, so the result is then false.
  bool IsLoading(bool wait);
  // A package entry of exactly this name.
  bool ContainsPackage(const char* name) const;
  // Frees the entries once the release is requested, the bank is unused
  // and nothing loads.
  void UpdateRelease();
  // Closes every entry and empties the bank.
  void Clear();

  size_t GetEntryCount() const { return entries_.size(); }
  int useCount = 0;
  bool releaseRequested = false;

 private:
  struct Entry {
    char name[kNameCapacity] = {};
    File::Handle handle;
    bool package = false;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

// The one list of banks.
namespace SeBankList {

// A new empty bank appended to the list.
SeBank* Create();
// Requests the release of a bank of the list; it is deleted by Update
// once the release has completed.
void Release(SeBank* bank);
// Closes and deletes every bank (shutdown). The list is empty before the
// first bank is closed: closing a handle still loading runs the frame
// services, whose sound step walks the list.
void Clear();
// The first bank of the list that finds the effect.
SeBank* Find(const char* name, const uint8_t** data, uint32_t* size);
bool Contains(const SeBank* bank);
bool ContainsPackage(const char* name);
size_t Count();
// Whether an entry of any bank is still loading.
bool IsAnyLoading();
// Per frame, from Sound::Update: each bank's release step, then the
// deletion of banks whose release has completed.
void Update();

}  // namespace SeBankList
}  // namespace Sound
