#include "common/source/system/save/savestorage.h"

#include "native/userfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace SaveLoad::Storage {
namespace {

std::atomic<WriteFunction> g_write{nullptr};

}  // namespace

std::string LocalSaveRoot() { return native::UserDataHome() + "/TAVIS/"; }

WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size) {
  return native::ReplaceFileContents(path, data, size, g_write.load());
}

ReadResult ReadFile(const std::string& path, void* buffer, size_t capacity, size_t* bytesRead,
                    uint64_t* fileSize) {
  *bytesRead = 0;
  if (fileSize) *fileSize = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadResult::kOpenFailed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::kOpenFailed;
  }
  if (fileSize) *fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < capacity) {
    const ssize_t n = ::read(fd, out + done, capacity - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      *bytesRead = done;
      return ReadResult::kReadFailed;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  *bytesRead = done;
  return ReadResult::kOk;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) { return FileExists(path) && ::unlink(path.c_str()) == 0; }

void SetWriteFunctionForTest(WriteFunction function) { g_write.store(function); }

}  // namespace SaveLoad::Storage
