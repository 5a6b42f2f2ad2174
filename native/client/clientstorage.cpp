#include "native/client/clientstorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "native/client/clientfiles.h"
#include "native/client/platformclient.h"

namespace native::client {
namespace {

// Writes and deletes hold it, so the quota check and the change it allows
// are one step.
std::mutex& StorageMutex() {
  static std::mutex mutex;
  return mutex;
}

bool CloudSwitchedOn() {
  const char* v = std::getenv("TAVIS_CLIENT_CLOUD");
  return !(v && std::strcmp(v, "0") == 0);
}

uint64_t Quota() {
  const char* v = std::getenv("TAVIS_CLIENT_CLOUD_QUOTA");
  if (!v || !*v) return kDefaultCloudQuota;
  char* end = nullptr;
  errno = 0;
  unsigned long long q = std::strtoull(v, &end, 10);
  if (errno != 0 || end == v || *end != '\0') return kDefaultCloudQuota;
  return q;
}

// The file's path in the cloud folder, or "" for a refused name.
std::string PathOf(const char* name) {
  if (!name || !*name) return {};
  std::string rel(name);
  if (rel.size() > kMaxCloudNameLength) return {};
  for (char& c : rel)
    if (c == '\\') c = '/';
  if (rel.front() == '/') return {};
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string_view part(rel.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    start = end + 1;
  }
  return CloudFolder() + "/" + rel;
}

bool Usable() { return RemoteStorage() != nullptr && CloudSwitchedOn(); }

int64_t SizeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

uint64_t UsedBytes() {
  uint64_t used = 0;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(CloudFolder(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      uintmax_t size = it->file_size(sizeError);
      if (!sizeError) used += size;
    }
  }
  return used;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Temporary file in the same folder, flushed, renamed over the target.
bool ReplaceWhole(const std::string& path, const uint8_t* data, size_t size) {
  const size_t slash = path.rfind('/');
  const std::string folder = path.substr(0, slash);
  if (!MakeFolders(folder)) return false;
  std::string temp = PartialFileTemplate(path);
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

std::string CloudFolder() {
  std::string client = ClientDataFolder();
  return client.substr(0, client.rfind('/')) + "/cloud";
}

bool RemoteStorageInterface::FileWrite(const char* name, const void* data, int32_t size) {
  if (!Usable() || size < 0 || size > kMaxCloudFileSize || (size > 0 && !data)) return false;
  const std::string path = PathOf(name);
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lock(StorageMutex());
  const int64_t old = SizeOf(path);
  const uint64_t used = UsedBytes() - static_cast<uint64_t>(old > 0 ? old : 0);
  if (used + static_cast<uint64_t>(size) > Quota()) return false;
  return ReplaceWhole(path, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
}

int32_t RemoteStorageInterface::FileRead(const char* name, void* data, int32_t size) {
  if (!Usable() || size <= 0 || !data) return 0;
  const std::string path = PathOf(name);
  if (path.empty()) return 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  uint8_t* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  const size_t want = static_cast<size_t>(size);
  while (done < want) {
    ssize_t n = ::read(fd, out + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return 0;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return static_cast<int32_t>(done);
}

bool RemoteStorageInterface::FileDelete(const char* name) {
  if (!Usable()) return false;
  const std::string path = PathOf(name);
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lock(StorageMutex());
  if (SizeOf(path) < 0) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RemoteStorageInterface::FileExists(const char* name) const {
  if (!Usable()) return false;
  const std::string path = PathOf(name);
  return !path.empty() && SizeOf(path) >= 0;
}

int32_t RemoteStorageInterface::GetFileSize(const char* name) const {
  if (!Usable()) return 0;
  const std::string path = PathOf(name);
  const int64_t size = path.empty() ? -1 : SizeOf(path);
  if (size < 0) return 0;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool RemoteStorageInterface::IsCloudEnabledForAccount() const { return Usable(); }

bool RemoteStorageInterface::IsCloudEnabledForApp() const { return RemoteStorage() != nullptr; }

bool RemoteStorageInterface::GetQuota(uint64_t* totalBytes, uint64_t* availableBytes) const {
  if (!Usable()) return false;
  std::lock_guard<std::mutex> lock(StorageMutex());
  const uint64_t quota = Quota();
  const uint64_t used = UsedBytes();
  if (totalBytes) *totalBytes = quota;
  if (availableBytes) *availableBytes = used < quota ? quota - used : 0;
  return true;
}

RemoteStorageInterface* RemoteStorage() {
  static RemoteStorageInterface storage;
  return IsInitialized() ? &storage : nullptr;
}

}  // namespace native::client
