#include "common/source/system/sound/userbgm.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "common/source/system/sound/userbgmplay.h"
#include "engine/platform/filesystem/path.h"
#include "native/log.h"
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

MusicSlot*& Current() {
  static MusicSlot* current = nullptr;
  return current;
}

constexpr uint8_t kNoSpecId[8] = {};
// The longest joined path (with its terminator) that playback takes.
constexpr size_t kMaxPlayPath = 1024;

bool IsFreeRecord(const CharacterMusicRecord& record) {
  return std::memcmp(record.specId, kNoSpecId, 8) == 0;
}

void FillRecord(CharacterMusicRecord& record, const MusicCharacter& c) {
  std::memcpy(record.specId, c.specId, 8);
  for (MusicSlot& slot : record.slots) {
    slot.source = static_cast<uint32_t>(c.defaultTrack) << 2;
    slot.active = 1;
  }
}

// Every slot of the store in registry order, whether or not the registry
// is built yet (the system data may be read before Initialize).
template <typename F>
void ForEachSlot(F&& f) {
  Store& s = S();
  for (CharacterMusicRecord& record : s.characters)
    for (MusicSlot& slot : record.slots) f(slot);
  for (MusicSlot& slot : s.menuSlots) f(slot);
  for (MusicSlot& slot : s.sceneSlots) f(slot);
}

}  // namespace

bool MasterData::CharacterDefaultTrack(const uint8_t specId[8], int32_t* track) const {
  for (const MusicCharacter& c : MusicCharacters()) {
    if (std::memcmp(c.specId, specId, 8) != 0) continue;
    *track = c.defaultTrack;
    return true;
  }
  return false;
}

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
      FillRecord(s.characters[r++], c);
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

void AddNewMyCharaTracks() {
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
}

void AddNewCharacters() {
  const MasterData* source = Source();
  if (!source) return;
  Store& s = S();
  for (const MusicCharacter& c : source->MusicCharacters()) {
    if (std::memcmp(c.specId, kNoSpecId, 8) == 0 || FindCharacterRecord(c.specId)) continue;
    int r = kOwnCharacterRecords;
    while (r < kCharacterRecordCount && !IsFreeRecord(s.characters[r])) ++r;
    if (r == kCharacterRecordCount) break;  // no free record left
    FillRecord(s.characters[r], c);
  }
}

void Refresh() {
  AddNewMyCharaTracks();
  AddNewCharacters();
}

void ResetAll() {
  Store& s = S();
  ForEachSlot([](MusicSlot& slot) {
    slot.source &= ~3u;
    slot.active = 1;
    std::memset(slot.rememberedPath, 0, sizeof(slot.rememberedPath));
    slot.rememberedVolume = 0.0f;
  });
  for (int r = 0; r < kOwnCharacterRecords; ++r)
    for (MusicSlot& slot : s.characters[r].slots) slot.source = 0;
  const MasterData* source = Source();
  for (int r = kOwnCharacterRecords; source != nullptr && r < kCharacterRecordCount; ++r) {
    CharacterMusicRecord& record = s.characters[r];
    int32_t track = 0;
    if (IsFreeRecord(record) || !source->CharacterDefaultTrack(record.specId, &track)) break;
    for (MusicSlot& slot : record.slots) slot.source = static_cast<uint32_t>(track) << 2;
  }
  ResetSceneAndMenuSlots();
}

void FillCharacterDefaults() {
  const MasterData* source = Source();
  if (source == nullptr) return;
  Store& s = S();
  for (int r = kOwnCharacterRecords; r < kCharacterRecordCount; ++r) {
    CharacterMusicRecord& record = s.characters[r];
    int32_t track = 0;
    if (IsFreeRecord(record) || !source->CharacterDefaultTrack(record.specId, &track)) break;
    for (MusicSlot& slot : record.slots)
      if (slot.Kind() == kGameTrack) slot.source = static_cast<uint32_t>(track) << 2;
  }
}

void CheckMissingFiles() {
  Store& s = S();
  int outside = 0;
  ForEachSlot([&s, &outside](MusicSlot& slot) {
    if (slot.active == 0 || slot.Kind() != kUserTrack || slot.Number() >= kUserMusicCount) return;
    const UserMusicEntry& entry = s.userMusic[slot.Number()];
    // A path leaving the music folder is not even looked for.
    const bool inside = IsInsideMusicFolder(entry.path, sizeof(entry.path));
    if (!inside) ++outside;
    // The stored path need not end in a terminator; it never runs past its field.
    const std::string path =
        std::string(s.musicRoot) + std::string(entry.path, strnlen(entry.path, sizeof(entry.path)));
    // A path longer than the player takes cannot be played either.
    if (inside && path.size() < kMaxPlayPath && dav::filesystem::PathExists(path.c_str())) return;
    std::memcpy(slot.rememberedPath, entry.path, sizeof(slot.rememberedPath));
    slot.rememberedVolume = entry.volume;
    slot.active = 0;
  });
  if (outside > 0)
    native::Log(
        "## UserBgm::CheckMissingFiles - %d assignments name a file outside the music folder; "
        "they are set aside\n",
        outside);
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

MusicSlot* GetCurrentSlot() { return Current(); }
void SetCurrentSlot(MusicSlot* slot) { Current() = slot; }

const char* GetSlotFileName(const MusicSlot* slot) {
  if (slot == nullptr) return "";
  const char* name = slot->rememberedPath;
  for (const char* p = slot->rememberedPath; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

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

bool SaveSection(SaveLoad::SaveStream& stream) {
  stream.SetReading(false);
  return Serialize(stream);
}

bool LoadSection(SaveLoad::SaveStream& stream) {
  stream.SetReading(true);
  if (!Serialize(stream)) return false;
  // A user-track slot is an index into the list: one outside it (a
  // damaged or foreign save) plays its default instead of indexing past
  // the list.
  Store& s = S();
  for (int i = 0; i < kMenuSlotCount; ++i) {
    MusicSlot& slot = s.menuSlots[i];
    if (slot.Kind() == kUserTrack && slot.Number() >= kUserMusicCount)
      slot = MusicSlot{static_cast<uint32_t>(kMenuDefaults[i]) << 2, 1};
  }
  for (int k = 0; k < kSceneSlotCount; ++k) {
    MusicSlot& slot = s.sceneSlots[k];
    if (slot.Kind() == kUserTrack && slot.Number() >= kUserMusicCount)
      slot = MusicSlot{static_cast<uint32_t>(kSceneDefaults[k]) << 2, 1};
  }
  for (CharacterMusicRecord& record : s.characters) {
    for (MusicSlot& slot : record.slots) {
      // Kind 0 with number 0: the character's default (filled below for
      // the other characters' records).
      if (slot.Kind() == kUserTrack && slot.Number() >= kUserMusicCount) slot = MusicSlot{0, 1};
    }
  }
  Current() = nullptr;
  FillCharacterDefaults();
  CheckMissingFiles();
  Refresh();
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
  Current() = nullptr;
}

}  // namespace UserBgm
