#include "common/source/system/sound/userbgmimport.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/source/system/sound/userbgm.h"
#include "engine/platform/filesystem/directoryiterator.h"
#include "engine/platform/filesystem/path.h"
#include "native/log.h"

namespace UserBgm {
namespace {

namespace fs = dav::filesystem;

constexpr size_t kMaxFolderLength = 1022;
// Files taken directly from the imported folder: the list cannot hold
// more, and a folder with a million files must not fill the memory.
constexpr size_t kMaxDirectFiles = 65536;

struct ScannedMusicFile {
  std::string album;
  std::string path;  // full, then relative to the imported folder
  bool listed = false;
  int index = -1;  // its entry in the list
};

// Copies text into a NUL-terminated field, cut to fit.
template <size_t N>
void SetImportText(char (&field)[N], std::string_view text) {
  const size_t n = text.size() < N ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// Walks a folder below the imported one, each file with the album of its
// first-level folder. Symbolic links to folders are not entered and the
// walk goes no deeper than kMaxImportDepth: a link loop or a pathological
// tree ends the walk there instead of never.
// `visited` counts the entries seen by the whole walk: past `maxEntries`
// it ends, so a folder picked high up a large disk (or the root) cannot
// keep the game waiting for long.
void ScanMusicFolder(const fs::Path& folder, const std::string& album, int depth, size_t maxEntries,
                     std::vector<ScannedMusicFile>* files, size_t* visited) {
  if (depth > kMaxImportDepth) return;
  for (const fs::DirectoryEntry& e : fs::DirectoryIterator(folder)) {
    if (files->size() >= static_cast<size_t>(kUserMusicCount)) return;
    if (++*visited > maxEntries) return;
    if (e.isDirectory) {
      if (!e.isLink)
        ScanMusicFolder(fs::Append(folder, e.name), album, depth + 1, maxEntries, files, visited);
    } else if (IsMp3File(e.name.c_str())) {
      files->push_back({album, fs::Append(folder, e.name).String()});
    }
  }
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The entry's path as a string (it may fill its field without a zero).
std::string_view EntryPath(const UserMusicEntry& entry) {
  return {entry.path, strnlen(entry.path, sizeof(entry.path))};
}

// Empties the marked entries; every active user-track slot of one
// remembers its path and volume and becomes inactive. An inactive slot
// keeps what it remembers: its number may name an entry that was reused
// since its own file vanished.
void ForgetEntries(const std::vector<bool>& gone) {
  UserMusicEntry* list = GetUserMusicList();
  for (MusicSlot* slot : GetSlotRegistry()) {
    if (slot->active == 0 || slot->Kind() != kUserTrack || slot->Number() >= gone.size() ||
        !gone[slot->Number()])
      continue;
    const UserMusicEntry& entry = list[slot->Number()];
    std::memcpy(slot->rememberedPath, entry.path, sizeof(slot->rememberedPath));
    slot->rememberedPath[sizeof(slot->rememberedPath) - 1] = '\0';
    slot->rememberedVolume = entry.volume;
    slot->active = 0;
  }
  for (size_t i = 0; i < gone.size(); ++i)
    if (gone[i]) list[i] = UserMusicEntry{};
}

}  // namespace

bool IsMp3File(const char* name) {
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, ".mp3") == 0;
}

void Import(const char* folder, size_t maxEntries) {
  if (folder == nullptr) return;
  const size_t folderLength = std::strlen(folder);
  if (folderLength == 0 || folderLength > kMaxFolderLength) return;
  const fs::Path root(folder);

  // 1. Scan: files directly in the folder, then each first-level folder
  // as an album.
  std::vector<ScannedMusicFile> files;
  size_t visited = 0;
  for (const fs::DirectoryEntry& e : fs::DirectoryIterator(root)) {
    if (++visited > maxEntries) break;
    if (e.isDirectory) {
      if (!e.isLink)
        ScanMusicFolder(fs::Append(root, e.name), e.name, 1, maxEntries, &files, &visited);
    } else if (IsMp3File(e.name.c_str()) && files.size() < kMaxDirectFiles) {
      files.push_back({std::string(), fs::Append(root, e.name).String()});
    }
  }
  if (visited > maxEntries)
    native::Log(
        "## UserBgm::Import - the folder holds more than %zu entries; the rest is not read\n",
        maxEntries);
  // 2. Paths relative to the folder.
  for (ScannedMusicFile& f : files) {
    size_t cut = folderLength;
    if (cut < f.path.size() && !IsSeparator(folder[folderLength - 1]) && IsSeparator(f.path[cut]))
      ++cut;
    f.path.erase(0, cut);
  }
  // 3. The music root, ending in a separator.
  char* musicRoot = GetMusicRoot();
  std::snprintf(musicRoot, 1024, "%s%s", folder, IsSeparator(folder[folderLength - 1]) ? "" : "/");
  const size_t rootLength = std::strlen(musicRoot);

  // 4. Entries of files that are still there keep their index; the others
  // are emptied and their slots remember them.
  std::unordered_map<std::string_view, size_t> scanned;
  scanned.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) scanned.emplace(files[i].path, i);
  UserMusicEntry* list = GetUserMusicList();
  std::vector<bool> gone(kUserMusicCount, false);
  bool anyGone = false;
  for (int index = 0; index < kUserMusicCount; ++index) {
    if (list[index].path[0] == '\0') continue;
    const auto found = scanned.find(EntryPath(list[index]));
    if (found != scanned.end() && !files[found->second].listed) {
      files[found->second].listed = true;
      files[found->second].index = index;
    } else {
      gone[static_cast<size_t>(index)] = true;
      anyGone = true;
    }
  }
  if (anyGone) ForgetEntries(gone);
  // 5. New files take the first empty entries. A file whose full path
  // would not fit the path buffer of playback is not listed: it could
  // never be played.
  int next = 0;
  for (ScannedMusicFile& f : files) {
    if (f.listed) continue;
    if (f.path.empty() || f.path.size() >= sizeof(UserMusicEntry::path) ||
        rootLength + f.path.size() >= sizeof(UserMusicEntry::path))
      continue;
    while (next < kUserMusicCount && list[next].path[0] != '\0') ++next;
    if (next == kUserMusicCount) break;  // the list is full
    UserMusicEntry& entry = list[next];
    SetImportText(entry.path, f.path);
    SetImportText(entry.album, f.album);
    SetImportText(entry.fileName, fs::Path(f.path).Filename().String());
    entry.startMilliseconds = 0.0f;
    entry.volume = 1.0f;
    f.index = next;
  }
  // 6. Relink: an inactive user-track slot whose remembered file is
  // listed again plays it once more, at the volume it had.
  std::unordered_map<std::string_view, int> listed;
  for (const ScannedMusicFile& f : files)
    if (f.index >= 0) listed.emplace(EntryPath(list[f.index]), f.index);
  for (MusicSlot* slot : GetSlotRegistry()) {
    if (slot->active != 0 || slot->Kind() != kUserTrack) continue;
    const auto found =
        listed.find(std::string_view(slot->rememberedPath, strnlen(slot->rememberedPath, 1024)));
    if (found == listed.end()) continue;
    list[found->second].volume = slot->rememberedVolume;
    slot->SetNumber(static_cast<uint32_t>(found->second));
    std::memset(slot->rememberedPath, 0, sizeof(slot->rememberedPath));
    slot->rememberedVolume = 0.0f;
    slot->active = 1;
  }
}

void RemoveAll() {
  UserMusicEntry* list = GetUserMusicList();
  for (MusicSlot* slot : GetSlotRegistry()) {
    if (slot->active == 0 || slot->Kind() != kUserTrack) continue;
    if (slot->Number() < static_cast<uint32_t>(kUserMusicCount)) {
      const UserMusicEntry& entry = list[slot->Number()];
      std::memcpy(slot->rememberedPath, entry.path, sizeof(slot->rememberedPath));
      slot->rememberedPath[sizeof(slot->rememberedPath) - 1] = '\0';
      slot->rememberedVolume = entry.volume;
    }
    slot->active = 0;
  }
  for (int i = 0; i < kUserMusicCount; ++i) {
    // Only entries in use are written: the untouched pages of the list
    // stay untouched.
    if (list[i].path[0] != '\0' || list[i].volume != 0.0f) list[i] = UserMusicEntry{};
  }
  std::memset(GetMusicRoot(), 0, 1024);
}

}  // namespace UserBgm
