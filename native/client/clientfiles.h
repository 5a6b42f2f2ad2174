#pragma once
// Where the offline platform client keeps what must survive a restart
// (achievements, the local user id), and the file writes it uses.

#include <cstdint>
#include <string>
#include <vector>

#include "native/userfiles.h"

namespace native::client {

// "$XDG_DATA_HOME/TAVIS/client", or "$HOME/.local/share/TAVIS/client" when
// XDG_DATA_HOME is unset or not an absolute path. Read from the
// environment at every call; the folder is not created here.
std::string ClientDataFolder();

enum class ReadResult { kOk, kMissing, kError };
ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// Writes the bytes to a temporary file beside `path`, flushes it to disk
// and renames it over `path`, so a crash leaves either the old or the new
// file, never a partial one. Creates the folder when needed.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes);

// 32-bit FNV-1a, the check word of the client's own files.
uint32_t Fnv1a32(const uint8_t* data, size_t size);

}  // namespace native::client
