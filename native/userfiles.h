#pragma once
// The user's data folder and folder creation, shared by everything that
// keeps files for the user (saves, the offline platform client).

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace native {

// "$XDG_DATA_HOME", or "$HOME/.local/share" when XDG_DATA_HOME is unset or
// not an absolute path (the home folder from the password database when
// HOME is unset); no trailing '/'. Read at every call; not created here.
std::string UserDataHome();

// Creates the folder and its missing parents (mode 0700); true when it is
// a folder afterwards.
bool MakeFolders(const std::string& path);

// Replaces a file's contents so that a crash or a full disk leaves either
// the old file or the new one, never a partial one: the bytes go to a
// fresh temporary file beside `path` (mode 0600), are flushed to disk, the
// file is renamed over `path` and the folder is flushed so the rename
// lasts. The folder must exist. On failure the temporary file is removed
// and `path` is untouched.
enum class ReplaceResult { kOk, kOpenFailed, kWriteFailed };
// The call that writes the bytes; tests pass one that fails part-way.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
ReplaceResult ReplaceFileContents(const std::string& path, const void* data, size_t size,
                                  WriteFunction write = nullptr);

}  // namespace native
