#pragma once
// The platform's remote (cloud) file storage. The offline client keeps the
// "cloud" as a folder of its own beside its data folder, so files written
// here survive a restart and are kept apart from the game's local save
// folder. Settings:
//   TAVIS_CLIENT_CLOUD        "0": cloud storage is switched off for the
//                             account; every file operation then fails, as
//                             with a cloud that cannot be reached.
//   TAVIS_CLIENT_CLOUD_QUOTA  total bytes the cloud may hold (decimal);
//                             a write that would go beyond it fails.
//                             Default kDefaultCloudQuota.
// Both are read at every call.
//
// File names are relative, with '/' or '\' between folders; the names
// "SaveData\savedata1.dat" and "SaveData/savedata1.dat" are one file. A name
// that is empty, absolute, longer than kMaxCloudNameLength or holds an
// empty, "." or ".." part is refused.
//
// Any thread may call; writes replace a file as a whole (a temporary file
// renamed over the old one), so a failed write leaves the old file.

#include <cstdint>
#include <string>

namespace native::client {

inline constexpr uint64_t kDefaultCloudQuota = uint64_t{1} << 30;
inline constexpr uint32_t kMaxCloudNameLength = 259;
// Largest single file, as on the real service.
inline constexpr int32_t kMaxCloudFileSize = 100 * 1024 * 1024;

class RemoteStorageInterface {
 public:
  // True when the whole file was stored.
  bool FileWrite(const char* name, const void* data, int32_t size);
  // Reads up to `size` bytes from the start of the file; the number of
  // bytes read, 0 on any failure (missing file included).
  int32_t FileRead(const char* name, void* data, int32_t size);
  // True when the file existed and was removed.
  bool FileDelete(const char* name);
  bool FileExists(const char* name) const;
  // Bytes; 0 when the file is missing.
  int32_t GetFileSize(const char* name) const;
  bool IsCloudEnabledForAccount() const;
  bool IsCloudEnabledForApp() const;
  // Quota and what is left of it.
  bool GetQuota(uint64_t* totalBytes, uint64_t* availableBytes) const;
};

// Null before Init and after Shutdown.
RemoteStorageInterface* RemoteStorage();

// "$XDG_DATA_HOME/TAVIS/cloud" (beside ClientDataFolder()); the folder the
// cloud files live in. Not created here.
std::string CloudFolder();

}  // namespace native::client
