#pragma once
// Filling and emptying the user music library of the store (userbgm.h)
// from the player's music folder. Main thread only; nothing is saved here
// (the music editor saves the system data afterwards).

#include <cstddef>

namespace UserBgm {

// Deepest folder level below the imported folder that is still walked:
// deeper folders (and symbolic links to folders, which could loop) are
// not entered.
inline constexpr int kMaxImportDepth = 32;
// Most entries (files and folders) the walk of one import looks at: a
// folder picked high up a large disk ends the walk there, taking the
// music found so far.
inline constexpr size_t kMaxImportEntries = 200000;

// Whether a file name ends in exactly ".mp3" (".MP3" does not).
bool IsMp3File(const char* name);

// Scans `folder` for MP3 files and merges them into the 4,000-entry list:
// files directly in the folder get an empty album, files below a
// first-level folder that folder's name; at most 4,000 files are taken
// below the first-level folders. Entries of files still there keep their
// index, start position and volume; entries of vanished files are emptied
// and their user-track slots become inactive, remembering path and
// volume; new files take the first empty entries (start 0, volume 1.0);
// inactive slots whose remembered path is listed again are active once
// more, with their volume. The folder becomes the music root (ending in a
// separator). Nothing happens for an empty folder text or one longer
// than 1,022 characters. The walk looks at `maxEntries` entries at most
// (files and folders); past them it ends with one diagnostic line and
// the import goes on with the files found so far.
void Import(const char* folder, size_t maxEntries = kMaxImportEntries);

// Empties the list and the music root; every active user-track slot
// becomes inactive, remembering its entry's path and volume, so that a
// later import of the same files brings the assignments back.
void RemoveAll();

}  // namespace UserBgm
