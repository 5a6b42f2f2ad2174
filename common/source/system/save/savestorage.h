#pragma once
// The local side of save storage: the save folder under the user's data
// folder and whole-file reads and writes in it. A write goes to a
// temporary file in the same folder, is flushed to disk and renamed over
// the old file, so a write that fails or is cut short leaves the previous
// file as it was.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "native/userfiles.h"

namespace SaveLoad::Storage {

// "$XDG_DATA_HOME/TAVIS/", or "$HOME/.local/share/TAVIS/" when
// XDG_DATA_HOME is unset or not an absolute path; always ends in '/'.
// Read from the environment at every call; not created here.
std::string LocalSaveRoot();

// Creates the folder and its missing parents; true when it is a folder
// afterwards.
using native::MakeFolders;

enum class WriteResult {
  kOk,
  kOpenFailed,   // the temporary file could not be made
  kWriteFailed,  // writing, flushing or renaming failed; nothing was changed
};
// Replaces the file at `path` with `size` bytes; the folder must exist.
WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size);

enum class ReadResult { kOk, kOpenFailed, kReadFailed };
// Reads up to `capacity` bytes from the start of the file. `bytesRead`
// gets the count read, `fileSize` (optional) the file's full size.
ReadResult ReadFile(const std::string& path, void* buffer, size_t capacity, size_t* bytesRead,
                    uint64_t* fileSize = nullptr);

// True when a regular file is there.
bool FileExists(const std::string& path);
// True when the file was there and is removed.
bool RemoveFile(const std::string& path);

// The function every local save write goes through, POSIX write() by
// default. Tests put a failing one in its place to cut a save short;
// null restores write().
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTest(WriteFunction function);

}  // namespace SaveLoad::Storage
