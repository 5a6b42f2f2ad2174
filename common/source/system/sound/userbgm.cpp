#include "common/source/system/sound/userbgm.h"

#include <sys/mman.h>

#include <cstring>
#include <optional>
#include <type_traits>

#include "native/untouchedpages.h"

namespace UserBgm {
namespace {

struct Store {
  MyCharaTrack myCharaTracks[kMyCharaTrackCount];
  UserMusicEntry userMusic[kUserMusicCount];
  CharacterMusicRecord characters[kCharacterRecordCount];
  MusicSlot menuSlots[kMenuSlotCount];
  MusicSlot sceneSlots[kSceneSlotCount];
  char musicRoot[1024] = {};
};

// All-zero bytes are the store's state at program start.
static_assert(std::is_aggregate_v<Store> && std::is_trivially_destructible_v<Store>);

// About 11 MB, kept out of the stack and of static initialisation order,
// made on first use from pages of its own (a save buffer, kept to the end
// like all program state): the system provides a page only when it is
// first written, so the parts nobody fills (most of the 4,000-entry user
// music list and of the 800 character records) take no memory.
Store& S() {
  static Store* store = reinterpret_cast<Store*>(SaveLoad::MakeSaveBuffer(sizeof(Store)).release());
  return *store;
}

std::vector<MusicSlot*>& Registry() {
  static std::vector<MusicSlot*> registry;
  return registry;
}

const MasterData*& Source() {
  static const MasterData* source = nullptr;
  return source;
}

}  // namespace

void SetMasterData(const MasterData* source) { Source() = source; }
const MasterData* GetMasterData() { return Source(); }

void Initialize() {
  Store& s = S();
  if (const MasterData* source = Source()) {
    int n = 0;
    for (int32_t track : source->MyCharaTracks()) {
      if (n >= kMyCharaTrackCount) break;
      s.myCharaTracks[n].track = track;
      s.myCharaTracks[n].fromStartPosition = 0;
      ++n;
    }
  }
  for (int r = 0; r < kOwnCharacterRecords; ++r) {
    for (MusicSlot& slot : s.characters[r].slots) slot.active = 1;
  }
  if (const MasterData* source = Source()) {
    int r = kOwnCharacterRecords;
    for (const MusicCharacter& c : source->MusicCharacters()) {
      if (r >= kCharacterRecordCount) break;
      CharacterMusicRecord& record = s.characters[r++];
      std::memcpy(record.specId, c.specId, 8);
      for (MusicSlot& slot : record.slots) {
        slot.source = static_cast<uint32_t>(c.defaultTrack) << 2;
        slot.active = 1;
      }
    }
  }
  ResetSceneAndMenuSlots();

  auto& registry = Registry();
  registry.clear();
  registry.reserve(kRegistrySize);
  for (CharacterMusicRecord& record : s.characters) {
    for (MusicSlot& slot : record.slots) registry.push_back(&slot);
  }
  for (MusicSlot& slot : s.menuSlots) registry.push_back(&slot);
  for (MusicSlot& slot : s.sceneSlots) registry.push_back(&slot);
}

void AddMissingEntries() {
  const MasterData* source = Source();
  if (!source) return;
  Store& s = S();
  for (int32_t track : source->MyCharaTracks()) {
    int n = 0;
    while (n < kMyCharaTrackCount && s.myCharaTracks[n].track != 0 &&
           s.myCharaTracks[n].track != track)
      ++n;
    if (n == kMyCharaTrackCount) break;  // the list is full
    if (s.myCharaTracks[n].track == track) continue;
    s.myCharaTracks[n].track = track;
    s.myCharaTracks[n].fromStartPosition = 0;
  }
  static constexpr uint8_t kNone[8] = {};
  for (const MusicCharacter& c : source->MusicCharacters()) {
    if (std::memcmp(c.specId, kNone, 8) == 0 || FindCharacterRecord(c.specId)) continue;
    int r = kOwnCharacterRecords;
    while (r < kCharacterRecordCount && std::memcmp(s.characters[r].specId, kNone, 8) != 0) ++r;
    if (r == kCharacterRecordCount) break;  // no free record left
    CharacterMusicRecord& record = s.characters[r];
    std::memcpy(record.specId, c.specId, 8);
    for (MusicSlot& slot : record.slots) {
      slot.source = static_cast<uint32_t>(c.defaultTrack) << 2;
      slot.active = 1;
    }
  }
}

void ResetSceneAndMenuSlots() {
  Store& s = S();
  for (int i = 0; i < kMenuSlotCount; ++i) {
    s.menuSlots[i].SetNumber(static_cast<uint32_t>(kMenuDefaults[i]));
    s.menuSlots[i].active = 1;
  }
  for (int k = 0; k < kSceneSlotCount; ++k) {
    s.sceneSlots[k].SetNumber(static_cast<uint32_t>(kSceneDefaults[k]));
    s.sceneSlots[k].active = 1;
  }
}

MyCharaTrack* GetMyCharaTracks() { return S().myCharaTracks; }
UserMusicEntry* GetUserMusicList() { return S().userMusic; }
CharacterMusicRecord* GetCharacterRecords() { return S().characters; }
MusicSlot* GetMenuSlots() { return S().menuSlots; }

MusicSlot* GetSceneSlot(int kind) {
  if (kind < 0 || kind >= kSceneSlotCount) return nullptr;
  return &S().sceneSlots[kind];
}

int32_t GetSceneDefault(int kind) {
  if (kind < 0 || kind >= kSceneSlotCount) return -1;
  return kSceneDefaults[kind];
}

CharacterMusicRecord* FindCharacterRecord(const uint8_t specId[8]) {
  if (specId == nullptr) return nullptr;
  for (CharacterMusicRecord& record : S().characters) {
    if (std::memcmp(record.specId, specId, 8) == 0) return &record;
  }
  return nullptr;
}

const std::vector<MusicSlot*>& GetSlotRegistry() { return Registry(); }

char* GetMusicRoot() { return S().musicRoot; }

namespace {

constexpr size_t kReservedTail = 128;

// While the store is written out: the pages of it that were never
// touched. Their bytes are zeros, written as such without reading them,
// since reading a page makes it resident on some systems: saving the
// system data would otherwise make the whole store (mostly the unused
// part of the user music list) resident memory.
thread_local const native::UntouchedPages* t_untouched = nullptr;

// The largest field of the store (a path).
constexpr size_t kLargestField = 1024;

// Writes the bytes of a field of the store, zeros for its untouched
// pages; false (nothing written) when no pages are known.
bool WriteUntouched(SaveLoad::SaveStream& stream, const void* field, size_t size) {
  if (t_untouched == nullptr || size > kLargestField) return false;
  uint8_t bytes[kLargestField];
  t_untouched->Copy(field, size, bytes);
  stream.WriteBytes(bytes, size);
  return true;
}

// Reading stores only bytes that differ from what the store holds: a
// system data image whose music tables are mostly empty then leaves the
// untouched pages of the store unmade (an equal write would make them).
void Bytes(SaveLoad::SaveStream& stream, void* field, size_t size) {
  if (!stream.IsReading()) {
    if (!WriteUntouched(stream, field, size)) stream.SerializeBytes(field, size);
    return;
  }
  uint8_t read[1024];
  static_assert(sizeof(UserMusicEntry::path) <= sizeof(read));
  if (size > sizeof(read) || !stream.SerializeBytes(read, size)) return;
  if (std::memcmp(field, read, size) != 0) std::memcpy(field, read, size);
}

template <typename T>
void Value(SaveLoad::SaveStream& stream, T* field) {
  if (!stream.IsReading()) {
    // A value never straddles two pages.
    if (t_untouched != nullptr && t_untouched->Contains(field, sizeof(T))) {
      stream.WriteValue(T{});
    } else {
      stream.SerializeValue(field);
    }
    return;
  }
  T value{};
  if (!stream.SerializeValue(&value)) return;
  if (std::memcmp(field, &value, sizeof(T)) != 0) *field = value;
}

// A text field: its bytes, ended with a zero when read.
template <size_t N>
void Text(SaveLoad::SaveStream& stream, char (&text)[N]) {
  Bytes(stream, text, N);
  if (stream.IsReading() && text[N - 1] != '\0') text[N - 1] = '\0';
}

void Slot(SaveLoad::SaveStream& stream, MusicSlot& slot) {
  Value(stream, &slot.source);
  Value(stream, &slot.active);
  Text(stream, slot.rememberedPath);
  Bytes(stream, slot.padding, sizeof(slot.padding));
  Value(stream, &slot.rememberedVolume);
}

}  // namespace

bool Serialize(SaveLoad::SaveStream& stream) {
  if (stream.GetRemaining() < kStoredSize) return stream.Skip(kStoredSize);
  Store& s = S();
  std::optional<native::UntouchedPages> untouched;
  if (!stream.IsReading()) untouched.emplace(&s, sizeof(Store));
  struct Scope {
    explicit Scope(const native::UntouchedPages* pages) { t_untouched = pages; }
    ~Scope() { t_untouched = nullptr; }
  } scope(untouched ? &*untouched : nullptr);
  for (MyCharaTrack& t : s.myCharaTracks) {
    Value(stream, &t.track);
    Value(stream, &t.fromStartPosition);
    Bytes(stream, t.padding, sizeof(t.padding));
  }
  for (UserMusicEntry& e : s.userMusic) {
    Text(stream, e.path);
    Text(stream, e.album);
    Text(stream, e.fileName);
    Value(stream, &e.startMilliseconds);
    Value(stream, &e.volume);
  }
  for (CharacterMusicRecord& r : s.characters) {
    Bytes(stream, r.specId, sizeof(r.specId));
    for (MusicSlot& slot : r.slots) Slot(stream, slot);
  }
  for (MusicSlot& slot : s.menuSlots) Slot(stream, slot);
  for (MusicSlot& slot : s.sceneSlots) Slot(stream, slot);
  Text(stream, s.musicRoot);
  const uint8_t zeros[kReservedTail] = {};
  stream.WriteBytes(zeros, sizeof(zeros));
  return true;
}

void Clear() {
  // Every field of the store is zero by default. The store is a private
  // anonymous mapping: handing its pages back clears it without touching
  // them, so a cleared store stays untouched (and costs no memory) until
  // something is written.
  Store& s = S();
  if (madvise(static_cast<void*>(&s), sizeof(Store), MADV_DONTNEED) != 0)
    std::memset(static_cast<void*>(&s), 0, sizeof(Store));
  Registry().clear();
}

}  // namespace UserBgm
